// What both forms of TempFile share; the names are handled in posix/ and win32/.

#include "engine/files/TempFile.h"

#include <utility>

namespace kwgen {

TempFile::TempFile(const SaveFolder& folder, std::string name, std::optional<FileHandle> file)
    : folder_(&folder), name_(std::move(name)), file_(file) {}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      file_(std::exchange(other.file_, std::nullopt)),
      kept_(std::exchange(other.kept_, true)) {}

void TempFile::Close() noexcept {
    if (file_) {
        CloseFile(*file_);
        file_.reset();
    }
}

}  // namespace kwgen
