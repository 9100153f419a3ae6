#include "engine/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "engine/Errors.h"
#include "engine/Fd.h"
#include "engine/FileIo.h"
#include "engine/FileMetadata.h"
#include "engine/SystemCalls.h"

namespace kwgen {

namespace {

[[noreturn]] void ThrowOpen(const std::string& path, int err) {
    throw EFOpenError(CannotOpenMessage(path, SystemText(err)));
}

// Asks for large pages for a large fresh buffer: its first touch then takes a
// few hundred faults instead of one per 4 KiB page. Only advice; may do nothing.
void AdviseHugePages(char* data, std::size_t size) {
    static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) / kPage * kPage;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / kPage * kPage;
    if (end > begin + LockedFile::kHugePageThreshold) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

}  // namespace

LockedFile::LockedFile(const std::string& path) : path_(path) {
    // Non-blocking, so that a named pipe is refused instead of waited on.
    Fd fd(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.Valid()) {
        ThrowOpen(path, errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        ThrowOpen(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        ThrowOpen(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowOpen(path, EINVAL);
    }
    if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max()) {
        ThrowOpen(path, EFBIG);
    }
    if (!LockFile(fd.Get(), LOCK_SH)) {
        throw EFOpenError(CannotOpenMessage(path, LockFailure(errno)));
    }
    // Taken again under the lock: a writer that held it has finished by now.
    if (::fstat(fd.Get(), &info) != 0) {
        ThrowOpen(path, errno);
    }
    identity_ = IdentityOf(RealPath(path), info);
    identity_.named = FullPath(path);
    file_ = std::exchange(fd, Fd()).Release();
}

LockedFile::~LockedFile() {
    Fd(file_).Reset();
}

FileBytes LockedFile::Read(const std::function<void(const char*, std::size_t)>& onRead) const {
    const auto size = static_cast<std::size_t>(identity_.size);
    FileBytes bytes{std::make_unique_for_overwrite<char[]>(size), 0, identity_};
    AdviseHugePages(bytes.data.get(), size);
    while (bytes.size < size) {
        const ssize_t got =
            ::read(file_, bytes.data.get() + bytes.size, std::min(size - bytes.size, kReadPiece));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ThrowOpen(path_, errno);
        }
        if (got == 0) {
            break;  // the file shrank since fstat
        }
        bytes.size += static_cast<std::size_t>(got);
        if (onRead) {
            onRead(bytes.data.get(), bytes.size);
        }
    }
    return bytes;
}

}  // namespace kwgen
