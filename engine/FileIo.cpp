#include "engine/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "engine/Errors.h"

namespace kwgen {

namespace {

namespace fs = std::filesystem;

// Linux moves at most about 2 GiB per read or write call, so ask for less.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
constexpr std::size_t kStageSize = std::size_t{4} << 20;
constexpr int kMaxLinks = 40;
constexpr int kNameTries = 100;

// Owns a file descriptor.
class Fd final {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// A new file that is removed again unless it was kept.
class TempFile final {
public:
    TempFile(std::string path, Fd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    ~TempFile() {
        fd_.Reset();
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Handle() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    Fd fd_;
    bool kept_ = false;
};

// Raised inside a save when writing, syncing or renaming fails.
struct WriteFailed {};

// Windows-style system text: no blanks, control characters or full stops at its end.
std::string SystemText(int err) {
    std::string text = std::strerror(err);
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.' && last != 0x7F) {
            break;
        }
        text.pop_back();
    }
    return text;
}

// The path made absolute against the current folder, without touching the disk.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    if (ec || full.empty()) {
        return path;
    }
    return full.lexically_normal().string();
}

std::string FileMessage(std::string_view what, const std::string& path, std::string_view reason) {
    std::string message(what);
    message += " \"";
    message += FullPath(path);
    message += "\". ";
    message += reason;
    return message;
}

[[noreturn]] void ThrowOpen(const std::string& path, int err) {
    throw EFOpenError(CannotOpenMessage(path, SystemText(err)));
}

[[noreturn]] void ThrowCreate(const std::string& path, int err) {
    throw EFCreateError(FileMessage("Cannot create file", path, SystemText(err)));
}

int OpenFile(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Never waits: somebody else holding the lock is a failure with EWOULDBLOCK.
bool LockFile(int fd, int how) {
    while (::flock(fd, how | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, std::min(size, kMaxIo));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            throw WriteFailed{};
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

// Gathers small pieces into few large writes; large pieces go straight out.
class StagedWriter final {
public:
    explicit StagedWriter(int fd)
        : fd_(fd), stage_(std::make_unique_for_overwrite<char[]>(kStageSize)) {}

    void Put(std::string_view bytes) {
        if (bytes.size() > kStageSize - used_) {
            Flush();
            if (bytes.size() >= kStageSize) {
                WriteAll(fd_, bytes.data(), bytes.size());
                return;
            }
        }
        if (!bytes.empty()) {
            std::memcpy(stage_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
        }
    }

    void Flush() {
        WriteAll(fd_, stage_.get(), used_);
        used_ = 0;
    }

private:
    int fd_;
    std::unique_ptr<char[]> stage_;
    std::size_t used_ = 0;
};

// Follows symbolic links at the end of path, so the save replaces the real
// file and the link stays a link. A dangling link leads to the file to create.
fs::path ResolveLinks(const std::string& path) {
    fs::path current(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) {
            return current;
        }
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            ThrowCreate(path, ec.value());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    ThrowCreate(path, ELOOP);
}

std::uint64_t NameNoise() {
    static std::atomic<std::uint64_t> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                      (static_cast<std::uint64_t>(::getpid()) << 40) ^ counter.fetch_add(1);
    // splitmix64 finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
    return x ^ (x >> 31);
}

// Creates a hidden new file beside the target. Mode 0666 lets the umask and
// the folder's default permissions apply as for any new file.
TempFile CreateTempBeside(const std::string& path, const fs::path& folder,
                          const std::string& name) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves room for the prefix and suffix within the usual name limit of 255.
    std::string stem = ".";
    stem += std::string_view(name).substr(0, 200);
    stem += '.';
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string leaf = stem;
        std::uint64_t noise = NameNoise();
        for (int i = 0; i < 6; ++i) {
            leaf += kLetters[noise % kLetters.size()];
            noise /= kLetters.size();
        }
        const std::string tempPath = (folder / leaf).string();
        Fd fd(OpenFile(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
        if (fd.Valid()) {
            return TempFile(tempPath, std::move(fd));
        }
        if (errno != EEXIST) {
            ThrowCreate(path, errno);
        }
    }
    ThrowCreate(path, EEXIST);
}

// Gives the new file the old one's owner, where allowed, and permission bits.
void CopyOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the file away; the group may still be ours to give.
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        throw WriteFailed{};
    }
}

// Makes the rename durable. A folder we may not read cannot be synced;
// some file systems cannot sync folders at all.
void SyncFolder(const fs::path& folder) {
    Fd fd(OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.Valid() && ::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        throw WriteFailed{};
    }
}

}  // namespace

std::string CannotOpenMessage(const std::string& path, std::string_view reason) {
    return FileMessage("Cannot open file", path, reason);
}

FileBytes ReadLockedFile(const std::string& path) {
    // Non-blocking, so that a named pipe is refused instead of waited on.
    const Fd fd(OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK));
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
        ThrowOpen(path, errno);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    FileBytes bytes{std::make_unique_for_overwrite<char[]>(size), 0};
    while (bytes.size < size) {
        const ssize_t got =
            ::read(fd.Get(), bytes.data.get() + bytes.size, std::min(size - bytes.size, kMaxIo));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ThrowOpen(path, errno);
        }
        if (got == 0) {
            break;  // the file shrank since fstat
        }
        bytes.size += static_cast<std::size_t>(got);
    }
    return bytes;
}

void ReplaceFile(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    const fs::path target = ResolveLinks(path);
    struct stat old {};
    bool exists = false;
    Fd oldFd;
    if (::lstat(target.c_str(), &old) == 0) {
        exists = true;
        if (S_ISDIR(old.st_mode)) {
            ThrowCreate(path, EISDIR);
        }
        if (!S_ISREG(old.st_mode)) {
            ThrowCreate(path, EINVAL);
        }
        // Opening it for writing checks that we may write it, which rename()
        // alone would not: it ignores the file's own permission bits.
        oldFd = Fd(OpenFile(target.c_str(), O_WRONLY | O_NONBLOCK));
        if (!oldFd.Valid()) {
            ThrowCreate(path, errno);
        }
        // Held until the rename is done, so no cooperating reader sees a half-made save.
        if (!LockFile(oldFd.Get(), LOCK_EX) || ::fstat(oldFd.Get(), &old) != 0) {
            ThrowCreate(path, errno);
        }
    } else if (errno != ENOENT) {
        ThrowCreate(path, errno);
    }
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        ThrowCreate(path, path.empty() ? ENOENT : EISDIR);
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    TempFile temp = CreateTempBeside(path, folder, name);
    try {
        StagedWriter writer(temp.Handle());
        produce([&writer](std::string_view bytes) { writer.Put(bytes); });
        writer.Flush();
        if (exists) {
            CopyOwnerAndMode(temp.Handle(), old);
        }
        if (::fsync(temp.Handle()) != 0 || ::rename(temp.Path().c_str(), target.c_str()) != 0) {
            throw WriteFailed{};
        }
        temp.Keep();
        SyncFolder(folder);
    } catch (const WriteFailed&) {
        throw EWriteError("Stream write error");
    }
}

}  // namespace kwgen
