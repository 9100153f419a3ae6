/*
 * Opens a regular file for reading under a shared lock, taken without waiting, and notes the
 * identity of the version it locked. A failed check on the way throws EFOpenError while the
 * descriptor is still held by a local Fd; the object takes it over in the last step.
 */
#include "engine/files/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "engine/Errors.h"
#include "engine/files/FileIo.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/posix/Fd.h"
#include "engine/files/posix/FileMetadata.h"
#include "engine/files/posix/PosixCalls.h"
#include "engine/files/posix/SystemCallEntries.h"

namespace kwgen {

namespace {

[[noreturn]] void ThrowOpen(const std::string& path, int err) {
    throw EFOpenError(CannotOpenMessage(path, SystemText(err)));
}

}  // namespace

LockedFile::LockedFile(const std::string& path) : path_(path) {
    // Non-blocking, so that a named pipe is refused instead of waited on.
    Fd fd(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.Valid()) {
        ThrowOpen(path, errno);
    }
    struct stat info {};
    if (sys::fstat(fd.Get(), &info) != 0) {
        ThrowOpen(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        ThrowOpen(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ThrowOpen(path, EINVAL);
    }
    // Where size_t has 32 bits, a file of 5 GiB is refused here, as its size would not fit.
    if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max()) {
        ThrowOpen(path, EFBIG);
    }
    if (!LockFile(fd.Get(), LOCK_SH)) {
        throw EFOpenError(CannotOpenMessage(path, LockFailure(errno)));
    }
    // Taken again under the lock: a writer that held it has finished by now.
    if (sys::fstat(fd.Get(), &info) != 0) {
        ThrowOpen(path, errno);
    }
    // The identity's path has its links resolved; named keeps the way the caller reached the file.
    identity_ = IdentityOf(RealPath(path), info);
    identity_.named = FullPath(path);
    file_ = std::exchange(fd, Fd()).Release();
}

}  // namespace kwgen
