#pragma once

#include <optional>
#include <string>

#include "engine/files/SystemCalls.h"

namespace kwgen {

class SaveFolder;

// A file that a save made in a folder, removed again unless it was kept.
// posix/TempFile.cpp and win32/TempFile.cpp reach it through its folder.
class TempFile final {
public:
    // folder: outlives this. file: open on it, closed by this; none where
    // the name was made without opening the file.
    TempFile(const SaveFolder& folder, std::string name, std::optional<FileHandle> file);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;

    FileHandle Handle() const { return *file_; }
    const std::string& Name() const { return name_; }

    // Renames it to to in its folder, replacing what has that name; false
    // with the error set when that fails. Kept from then on, named to.
    bool RenameTo(const std::string& to);
    // Lets go of the open file, which stays to be kept or removed.
    void Close() noexcept;
    // Kept from now on, where it is.
    void Keep() { kept_ = true; }
    // Removes it now, whatever it holds.
    void Remove();

private:
    const SaveFolder* folder_;
    std::string name_;
    std::optional<FileHandle> file_;
    bool kept_ = false;
};

}  // namespace kwgen
