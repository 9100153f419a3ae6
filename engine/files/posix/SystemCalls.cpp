#include "engine/files/SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#if __has_include(<linux/magic.h>)
#include <linux/magic.h>
#endif

#include "engine/files/SaveFailures.h"
#include "engine/files/posix/PosixCalls.h"
#include "engine/files/posix/SystemCallEntries.h"

namespace kwgen {

namespace {

// Linux moves at most about 2 GiB per read or write call, so ask for less.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
// What a copy reads at a time.
constexpr std::size_t kCopyPiece = std::size_t{256} << 10;

}  // namespace

int LastError() {
    return errno;
}

std::string SystemText(int err) {
    return TrimmedReason(std::strerror(err));
}

// Works on the text alone after adding the current folder: in /home/u, "docs/../a.txt" becomes
// "/home/u/a.txt". Links are not resolved, so two results may differ and still name one file.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec || full.empty()) {
        return path;
    }
    return full.lexically_normal().string();
}

std::string LockFailure(int err) {
    return err == EWOULDBLOCK ? std::string(kInUse) : SystemText(err);
}

int OpenAt(int folder, const char* path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = sys::openat(folder, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool LockFile(int fd, int how) {
    while (sys::flock(fd, how | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// write may store less than asked, so the loop goes on from where it stopped; 3 GiB takes at least
// three calls. Writing starts at the descriptor's current position.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = sys::write(fd, data, std::min(size, kMaxIo));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            // A write that stores nothing without an error has run out of room.
            throw WriteFailed{done < 0 ? errno : ENOSPC};
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

namespace {

// Sets or clears O_DIRECT on the descriptor; false when the system refuses.
bool SetDirect(int fd, bool on) {
#ifdef O_DIRECT
    const int flags = sys::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    const int wanted = on ? flags | O_DIRECT : flags & ~O_DIRECT;
    return wanted == flags || sys::fcntl(fd, F_SETFL, wanted) == 0;
#else
    (void)fd;
    return !on;
#endif
}

// Whether the file lies on a local disk's file system, whose direct writes go
// straight to the device. On a network or user-space file system each direct
// write would wait for the server, where cached writes are sent many at once;
// a tmpfs keeps its pages either way.
bool OnLocalDisk(int fd) {
#ifdef EXT4_SUPER_MAGIC
    struct statfs info {};
    if (sys::fstatfs(fd, &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
#else
    (void)fd;
    return false;
#endif
}

}  // namespace

bool StartDirectWrites(int fd) {
    return OnLocalDisk(fd) && SetDirect(fd, true);
}

std::size_t WriteDirect(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = sys::write(fd, data + done, std::min(size - done, kMaxIo));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A file system that takes the flag but not the write, or a short
        // write that leaves the rest unaligned: the rest goes through the cache.
        if ((n < 0 && errno == EINVAL) || n == 0 ||
            (n > 0 && static_cast<std::size_t>(n) % kDirectAlignment != 0)) {
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
            EndDirectWrites(fd);
            return done;
        }
        if (n < 0) {
            throw WriteFailed{errno};
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void EndDirectWrites(int fd) {
    if (!SetDirect(fd, false)) {
        throw WriteFailed{errno};
    }
}

void CopyBytes(int from, int to, std::uint64_t size) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kCopyPiece);
    std::uint64_t done = 0;
    while (done < size) {
        // pread takes its own offset and leaves the position of from alone, whereas to is written
        // at its current position.
        const ssize_t got = sys::pread(from, buffer.get(), kCopyPiece, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The file ending before size bytes were read counts as EIO, so a short copy is not taken
        // for a whole one.
        if (got <= 0) {
            FailCreate(got < 0 ? errno : EIO);
        }
        WriteAll(to, buffer.get(), static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
}

void SyncWritten(int fd) {
    if (sys::fsync(fd) != 0) {
        throw WriteFailed{errno};
    }
}

void Rewind(int fd) {
    if (sys::lseek(fd, off_t{0}, SEEK_SET) < 0) {
        throw WriteFailed{errno};
    }
}

// Drops what lies past the current position: after 900 bytes written from the start of a 1000-byte
// file, the last 100 go. The position must therefore be at the end of the new data.
void TruncateHere(int fd) {
    const off_t size = sys::lseek(fd, off_t{0}, SEEK_CUR);
    if (size < 0 || sys::ftruncate(fd, size) != 0) {
        throw WriteFailed{errno};
    }
}

// Only starts the writing early, so the result is ignored; durability still needs SyncWritten. On
// Linux a size of 0 means up to the end of the file.
void StartWriteback(int fd, std::uint64_t offset, std::size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(size),
                            SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
}

void* MapPages(std::size_t bytes) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void UnmapPages(void* block, std::size_t bytes) noexcept {
    ::munmap(block, bytes);
}

// Advises only the pages that lie wholly inside the data, as madvise needs an aligned start. With
// 4096-byte pages, 20000 bytes at address 5000 give 8192 to 24576. Nothing happens unless that
// stretch is longer than from.
void AdviseHugePages(char* data, std::size_t size, std::size_t from) {
    static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) / kPage * kPage;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / kPage * kPage;
    if (end > begin + from) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

bool OpenToPeek(const std::string& path, FileHandle& file, bool& exists) {
    file = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK);
    // Decided before fstat can change errno. A file that may not be read exists though it cannot
    // be opened, and so does a folder, which is closed again below.
    exists = file >= 0 || (errno != ENOENT && errno != ENOTDIR);
    struct stat info {};
    if (file >= 0 && (sys::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        CloseFile(file);
        file = -1;
    }
    return file >= 0;
}

// May return fewer bytes than asked; 0 is the end of the file and -1 a failure, with errno set.
std::ptrdiff_t ReadSome(FileHandle file, char* data, std::size_t size) {
    ssize_t got = 0;
    do {
        got = sys::read(file, data, std::min(size, kMaxIo));
    } while (got < 0 && errno == EINTR);
    return got;
}

void CloseFile(FileHandle file) noexcept {
    ::close(file);
}

}  // namespace kwgen
