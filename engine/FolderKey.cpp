/*
 * Finds a path's head by text alone: "C:\pics\a.jpg" gives "C:\pics\", "C:a.jpg" gives "C:", and
 * "a.jpg" gives nothing.
 */
#include "engine/FolderKey.h"

namespace kwgen {

std::string_view PathHead(std::string_view path) {
    const auto pos = path.find_last_of("\\:");
    return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos + 1);
}

std::string FolderKey(std::string_view mediaPath, std::string_view base) {  // TODO
    (void)base;
    return std::string(PathHead(mediaPath));
}

}  // namespace kwgen
