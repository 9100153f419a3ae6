#include "engine/files/TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace kwgen {

TempFile::TempFile(int folder, std::string name, Fd fd)
    : folder_(folder), name_(std::move(name)), fd_(std::move(fd)) {}

TempFile::~TempFile() {
    fd_.Reset();
    if (!kept_) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      fd_(std::move(other.fd_)),
      kept_(std::exchange(other.kept_, true)) {}

bool TempFile::RenameTo(const std::string& to) {
    if (::renameat(folder_, name_.c_str(), folder_, to.c_str()) != 0) {
        return false;
    }
    kept_ = true;
    return true;
}

}  // namespace kwgen
