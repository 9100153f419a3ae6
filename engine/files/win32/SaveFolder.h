#pragma once

#include <string>
#include <string_view>

#include "engine/files/TempFile.h"

namespace kwgen {

// The folder a save writes in, by its full path; every name the save
// makes is taken inside it.
class SaveFolder final {
public:
    // path: the folder's full path, ending in a backslash.
    explicit SaveFolder(std::wstring path);

    const std::wstring& Path() const { return path_; }
    // The full path of the name in it.
    std::wstring PathOf(const std::string& name) const;

    // A new file named "<name><mark>XXXXXX.tmp", shared with nobody, which a
    // user who finds one after a crash can tell for what it is; with
    // security, a SECURITY_DESCRIPTOR, made with it. Throws CreateFailed.
    TempFile CreateTemp(const std::string& name, std::string_view mark,
                        void* security = nullptr) const;

private:
    std::wstring path_;
};

}  // namespace kwgen
