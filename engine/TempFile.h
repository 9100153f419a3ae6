#pragma once

#include <string>

#include "engine/Fd.h"

namespace kwgen {

// A file that a save made in a folder, removed again unless it was kept.
class TempFile final {
public:
    // folder: a descriptor of the folder, open while this lives.
    TempFile(int folder, std::string name, Fd fd);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;

    int Handle() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    // Renames it to to in its folder; false with errno set when that fails.
    // Kept from then on.
    bool RenameTo(const std::string& to);

private:
    int folder_;
    std::string name_;
    Fd fd_;
    bool kept_ = false;
};

}  // namespace kwgen
