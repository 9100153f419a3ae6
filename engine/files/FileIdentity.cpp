/*
 * Ties a save to the loaded version when either the name as given or the resolved path matches.
 */
#include "engine/files/FileIdentity.h"

namespace kwgen {

FileIdentity* LoadedVersionOf(FileIdentity* loaded, const std::string& named,
                              const std::string& real) {
    if (loaded == nullptr || loaded->path.empty()) {
        return nullptr;
    }
    return loaded->named == named || loaded->path == real ? loaded : nullptr;
}

}  // namespace kwgen
