// What both forms of LockedFile share: the read and the end.

#include <algorithm>
#include <memory>

#include "engine/Errors.h"
#include "engine/files/ContentHash.h"
#include "engine/files/FileIo.h"
#include "engine/files/LockedFile.h"
#include "engine/files/SystemCalls.h"

namespace kwgen {

LockedFile::~LockedFile() {
    // Not run when the constructor throws, so a handle opened there must be closed before the
    // exception leaves it.
    CloseFile(file_);
}

FileBytes LockedFile::Read(const std::function<void(const char*, std::size_t)>& onRead) const {
    const auto size = static_cast<std::size_t>(identity_.size);
    // The buffer is left uninitialised, so only its first bytes.size bytes may be read.
    FileBytes bytes{std::make_unique_for_overwrite<char[]>(size), 0, identity_};
    AdviseHugePages(bytes.data.get(), size, kHugePageThreshold);
    ContentHash hash;
    while (bytes.size < size) {
        // Each read asks for at most 1 MiB: a file of 2.5 MiB takes at least three.
        const std::ptrdiff_t got =
            ReadSome(file_, bytes.data.get() + bytes.size, std::min(size - bytes.size, kReadPiece));
        if (got < 0) {
            throw EFOpenError(CannotOpenMessage(path_, SystemText(LastError())));
        }
        if (got == 0) {
            break;  // the file shrank since its size was taken
        }
        hash.Add(bytes.data.get() + bytes.size, static_cast<std::size_t>(got));
        bytes.size += static_cast<std::size_t>(got);
        if (onRead) {
            // Called after the count has grown, so the piece just read is already included.
            onRead(bytes.data.get(), bytes.size);
        }
    }
    // After an early end this covers bytes.size bytes, which is then less than identity.size.
    bytes.hash = hash.Value();
    return bytes;
}

}  // namespace kwgen
