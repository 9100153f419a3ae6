#pragma once

#include <string>

#ifdef _WIN32
#include "engine/files/win32/OwnedHandle.h"
#else
#include "engine/files/posix/Fd.h"
#endif
#include "engine/files/SystemCalls.h"

namespace kwgen {

// A file that a save made in a folder, removed again unless it was kept.
// posix/TempFile.cpp keeps it by POSIX calls inside the folder's descriptor,
// win32/TempFile.cpp by its full path.
class TempFile final {
public:
#ifdef _WIN32
    // folder: the folder's full path, ending in a backslash.
    TempFile(std::wstring folder, std::string name, OwnedHandle file);
#else
    // folder: a descriptor of the folder, open while this lives.
    TempFile(int folder, std::string name, Fd fd);
#endif
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;

    FileHandle Handle() const {
        return fd_.Get();
    }
    const std::string& Name() const {
        return name_;
    }
    // Renames it to to in its folder; false with the error set when that
    // fails. Kept from then on.
    bool RenameTo(const std::string& to);

#ifdef _WIN32
    // Its full path.
    std::wstring Path() const;
    // Lets go of the file, which stays to be kept or removed, so that
    // another call may open it.
    void Close() {
        fd_.Reset();
    }
    // Kept without a rename of our own: another call moved it.
    void Keep() {
        kept_ = true;
    }

private:
    std::wstring folder_;
    std::string name_;
    OwnedHandle fd_;
#else
private:
    int folder_;
    std::string name_;
    Fd fd_;
#endif
    bool kept_ = false;
};

}  // namespace kwgen
