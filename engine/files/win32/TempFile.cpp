#include <windows.h>

#include <utility>

#include "engine/files/TempFile.h"
#include "engine/files/win32/RetryWhileHeld.h"

namespace kwgen {

TempFile::TempFile(std::wstring folder, std::string name, OwnedHandle file)
    : folder_(std::move(folder)), name_(std::move(name)), fd_(std::move(file)) {}

TempFile::~TempFile() {
    fd_.Reset();
    if (!kept_) {
        ::DeleteFileW(Path().c_str());
    }
}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      fd_(std::move(other.fd_)),
      kept_(std::exchange(other.kept_, true)) {}

std::wstring TempFile::Path() const {
    return folder_ + Wide(name_);
}

bool TempFile::RenameTo(const std::string& to) {
    fd_.Reset();
    if (!MoveWhileHeld(Path(), folder_ + Wide(to),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    kept_ = true;
    return true;
}

}  // namespace kwgen
