#include "engine/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/RunBeside.h"

namespace kwgen {

namespace {

namespace fs = std::filesystem;

// Linux moves at most about 2 GiB per read or write call, so ask for less.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
// Small: the save's stages add to its peak memory, and larger ones wrote no faster.
constexpr std::size_t kStageSize = std::size_t{256} << 10;
// Write-back is started for this many written bytes at a time: per stage, the
// calls cost a tenth of the save.
constexpr std::size_t kWritebackBytes = std::size_t{4} << 20;
// Small enough that what was just read is still in the cache when it is indexed.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
constexpr std::size_t kHugePageThreshold = std::size_t{8} << 20;
constexpr int kMaxLinks = 40;
constexpr int kNameTries = 100;

constexpr std::string_view kInUse = "The file is in use by another program.";
constexpr std::string_view kChangedOutside =
    "The file was changed by another program after it was loaded. Go back to step 1 to load it "
    "again.";
constexpr std::string_view kAccessList = "system.posix_acl_access";
constexpr std::string_view kUnfinishedBackupMark = ".unfinished-backup-";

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
    int Release() { return std::exchange(fd_, -1); }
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
    TempFile(TempFile&& other) noexcept
        : path_(std::move(other.path_)),
          fd_(std::move(other.fd_)),
          kept_(std::exchange(other.kept_, true)) {}
    TempFile& operator=(TempFile&&) = delete;

    int Handle() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    Fd fd_;
    bool kept_ = false;
};

// Raised inside a save when writing or syncing the new file fails; turned
// into EWriteError where the save ends.
struct WriteFailed : std::exception {
    const char* what() const noexcept override { return "Stream write error"; }
};

// Raised inside a save when the new file cannot be set up or put in place:
// the system's error and, where the system's text would not say it, ours.
struct CreateFailed : std::exception {
    CreateFailed(int e, std::string r) : err(e), reason(std::move(r)) {}
    const char* what() const noexcept override { return "Cannot create file"; }

    int err = 0;
    std::string reason;
};

[[noreturn]] void FailCreate(int err, std::string reason = {}) {
    throw CreateFailed{err, std::move(reason)};
}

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

// The reason a lock could not be taken: somebody else holds it, or the system's text.
std::string LockFailure(int err) {
    return err == EWOULDBLOCK ? std::string(kInUse) : SystemText(err);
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

// Starts writing the range to disk without waiting, so that the sync at the
// end finds little left to do. Only advice: the sync still checks every byte.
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

// Gathers the pieces into stages that a second thread writes out, so the
// bytes are made while the ones before them are written. A write that fails
// stops the producer at its next full stage.
class StagedWriter final : public ByteSink {
public:
    explicit StagedWriter(int fd) : fd_(fd) {
        for (auto& stage : stages_) {
            stage = std::make_unique_for_overwrite<char[]>(kStageSize);
        }
        Open(0);
    }

    // Writes stages as they fill, until Close(). Runs on the second thread.
    void WriteStages() {
        std::uint64_t offset = 0;   // where write-back has not been started yet
        std::size_t unstarted = 0;  // bytes written from there
        for (std::size_t stage = 0;; ++stage) {
            std::size_t size = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stage < filled_ || closed_; });
                if (stage == filled_) {
                    return;
                }
                size = sizes_[stage % kStages];
            }
            try {
                WriteAll(fd_, stages_[stage % kStages].get(), size);
            } catch (const WriteFailed&) {
                const std::lock_guard lock(mutex_);
                failed_ = true;
                changed_.notify_all();
                return;
            }
            unstarted += size;
            if (unstarted >= kWritebackBytes) {
                StartWriteback(fd_, offset, unstarted);
                offset += unstarted;
                unstarted = 0;
            }
            const std::lock_guard lock(mutex_);
            written_ = stage + 1;
            changed_.notify_all();
        }
    }

    // Hands over the last stage and lets the writing thread end.
    void Finish() {
        Handover();
        Close();
    }

    // Lets the writing thread end once it has written what it was handed.
    void Close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    // Throws WriteFailed when a write failed; call once the writing thread ended.
    void Check() const {
        if (failed_) {
            throw WriteFailed{};
        }
    }

private:
    static constexpr std::size_t kStages = 3;

    void Overflow(std::string_view bytes) override {
        while (bytes.size() > static_cast<std::size_t>(end_ - next_)) {
            const auto room = static_cast<std::size_t>(end_ - next_);
            std::memcpy(next_, bytes.data(), room);
            next_ = end_;
            bytes.remove_prefix(room);
            Handover();
        }
        std::memcpy(next_, bytes.data(), bytes.size());
        next_ += bytes.size();
    }

    // Queues the stage being filled for writing and opens the next one once
    // it is free.
    void Handover() {
        std::size_t next = 0;
        {
            std::unique_lock lock(mutex_);
            const std::size_t current = filled_ % kStages;
            sizes_[current] = static_cast<std::size_t>(next_ - stages_[current].get());
            next = ++filled_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return next - written_ < kStages || failed_; });
            if (failed_) {
                throw WriteFailed{};
            }
        }
        Open(next);
    }

    void Open(std::size_t stage) {
        next_ = stages_[stage % kStages].get();
        end_ = next_ + kStageSize;
    }

    int fd_;
    std::unique_ptr<char[]> stages_[kStages];
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_: stages handed over and written, in order.
    std::size_t sizes_[kStages] = {};
    std::size_t filled_ = 0;
    std::size_t written_ = 0;
    bool closed_ = false;
    bool failed_ = false;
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

// Tries names "<name><mark>XXXXXX.tmp" in folder until make(path) gives
// something other than EEXIST; returns that path with errno as make left it.
template <typename Make>
std::string MakeUnique(const fs::path& folder, const std::string& name, std::string_view mark,
                       Make&& make) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves room for the mark and suffix within the usual name limit of 255.
    std::string stem(std::string_view(name).substr(0, 200));
    stem += mark;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string leaf = stem;
        std::uint64_t noise = NameNoise();
        for (int i = 0; i < 6; ++i) {
            leaf += kLetters[noise % kLetters.size()];
            noise /= kLetters.size();
        }
        leaf += ".tmp";
        std::string made = (folder / leaf).string();
        if (make(made) || errno != EEXIST) {
            return made;
        }
    }
    errno = EEXIST;
    return {};
}

// The reason a new file cannot be made in folder.
[[noreturn]] void FailNewFile(const fs::path& folder, int err) {
    if (err == EACCES) {
        FailCreate(err,
                   "The folder \"" + FullPath(folder.string()) + "\" does not allow new files.");
    }
    FailCreate(err);
}

// Creates the save's new file beside the target, named so that a user who
// finds one after a crash sees what it is. When it replaces a file it starts
// with no access for anybody else; a file of its own gets the usual mode,
// which lets the umask and the folder's default permissions apply.
TempFile CreateTempBeside(const fs::path& folder, const std::string& name, std::string_view mark,
                          mode_t mode) {
    Fd fd;
    const std::string made = MakeUnique(folder, name, mark, [&fd, mode](const std::string& p) {
        fd = Fd(OpenFile(p.c_str(), O_RDWR | O_CREAT | O_EXCL, mode));
        return fd.Valid();
    });
    if (!fd.Valid()) {
        FailNewFile(folder, errno);
    }
    return TempFile(made, std::move(fd));
}

// An extended attribute's value, or nothing with errno set.
std::optional<std::string> ReadAttribute(int fd, const char* name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) {
            return std::nullopt;  // ERANGE: it grew meanwhile, so ask again
        }
    }
}

// The names of fd's extended attributes; none where the file system has none.
std::vector<std::string> AttributeNames(int fd) {
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return {};
            }
            FailCreate(errno,
                       "The file's extended attributes cannot be read: " + SystemText(errno));
        }
        names.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            FailCreate(errno,
                       "The file's extended attributes cannot be read: " + SystemText(errno));
        }
    }
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < names.size();) {
        const std::size_t end = std::min(names.find('\0', pos), names.size());
        if (end > pos) {
            out.emplace_back(names, pos, end - pos);
        }
        pos = end + 1;
    }
    return out;
}

// Access lists and security labels decide who may use the file; losing one
// could let in somebody who was kept out. Other attributes only describe it.
bool GovernsAccess(std::string_view name) {
    return name == kAccessList || name.starts_with("security.");
}

[[noreturn]] void FailAttribute(std::string_view name, int err) {
    FailCreate(err, "The file's attribute \"" + std::string(name) +
                        "\" cannot be copied: " + SystemText(err));
}

// Copies every extended attribute of from that may be read and set. One that
// cannot be copied is left out unless it governs access.
void CopyAttributes(int from, int to) {
    bool hasAccessList = false;
    for (const std::string& name : AttributeNames(from)) {
        hasAccessList = hasAccessList || name == kAccessList;
        const std::optional<std::string> value = ReadAttribute(from, name.c_str());
        if (!value) {
            if (GovernsAccess(name)) {
                FailAttribute(name, errno);
            }
            continue;
        }
        // A label the system gave the new file already may not be ours to set.
        if (ReadAttribute(to, name.c_str()) == value) {
            continue;
        }
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0 &&
            GovernsAccess(name)) {
            FailAttribute(name, errno);
        }
    }
    // An access list the folder handed down would add to what the old file allowed.
    if (!hasAccessList && ::fremovexattr(to, kAccessList.data()) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        FailAttribute(kAccessList, errno);
    }
}

// Gives a new file the old one's owner (where allowed), extended attributes
// and permission bits, in an order that leaves the bits exactly as they were:
// a change of owner clears set-id bits, and an access list sets group bits.
void CopyMetadata(int from, int to, const struct stat& old) {
    if (::fchown(to, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the file away; the group may still be ours to give.
        (void)::fchown(to, static_cast<uid_t>(-1), old.st_gid);
    }
    CopyAttributes(from, to);
    if (::fchmod(to, old.st_mode & 07777) != 0) {
        FailCreate(errno);
    }
}

FileIdentity IdentityOf(std::string path, const struct stat& info) {
    FileIdentity id;
    id.path = std::move(path);
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    id.size = static_cast<std::uint64_t>(info.st_size);
    id.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    id.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    id.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return id;
}

// The real file's full path, folders' links resolved too, for telling
// whether two names mean the same file.
std::string RealPath(const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? FullPath(path.string()) : real.string();
}

// The file at target, as it is now, is still the version that was loaded:
// refused when it was deleted, replaced or written to since.
void CheckUnchanged(const FileIdentity* loaded, const std::string& realPath, bool exists,
                    const struct stat& now) {
    if (loaded == nullptr || loaded->path.empty()) {
        return;
    }
    const bool sameFile = exists && static_cast<std::uint64_t>(now.st_dev) == loaded->device &&
                          static_cast<std::uint64_t>(now.st_ino) == loaded->inode;
    if (!sameFile && realPath != loaded->path) {
        return;  // saved somewhere else
    }
    if (!exists) {
        FailCreate(0, std::string(kChangedOutside));
    }
    // A new link or name changes only the inode (the backup links the file),
    // not the bytes, so the change time is not compared here.
    FileIdentity current = IdentityOf(loaded->path, now);
    current.changedSeconds = loaded->changedSeconds;
    current.changedNanoseconds = loaded->changedNanoseconds;
    if (current != *loaded) {
        FailCreate(0, std::string(kChangedOutside));
    }
}

// Checks what would make the rename fail after the whole file was written.
void CheckReplaceable(const fs::path& target, const fs::path& folder, const struct stat& old) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        FailCreate(errno);
    }
    // In a sticky folder (such as /tmp) only the owners of the file or the
    // folder may replace the file.
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && me != old.st_uid && me != dir.st_uid) {
        FailCreate(EPERM, "The folder \"" + FullPath(folder.string()) +
                              "\" does not allow the file to be replaced.");
    }
#ifdef STATX_ATTR_MOUNT_ROOT
    // A file mounted over another cannot be renamed over.
    struct statx info {};
    if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        FailCreate(EBUSY);
    }
#endif
}

// Copies the open file from into to, which is empty.
void CopyBytes(int from, int to, std::uint64_t size) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kStageSize);
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(from, buffer.get(), kStageSize, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            FailCreate(got < 0 ? errno : EIO);
        }
        WriteAll(to, buffer.get(), static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
}

// The previous version under a name of its own beside the target, waiting to
// be renamed to "<name>.bak": a second link to the same file, or a copy
// where the file system cannot link.
TempFile PrepareBackup(const fs::path& target, const fs::path& folder, const std::string& name,
                       const struct stat& old) {
    bool isLinked = false;
    const std::string linked =
        MakeUnique(folder, name, kUnfinishedBackupMark, [&target, &isLinked](const std::string& p) {
            isLinked = ::link(target.c_str(), p.c_str()) == 0;
            return isLinked;
        });
    if (isLinked) {
        return TempFile(linked, Fd());
    }
    if (errno == EACCES) {
        FailNewFile(folder, errno);
    }
    TempFile copy = CreateTempBeside(folder, name, kUnfinishedBackupMark, 0600);
    const Fd from(OpenFile(target.c_str(), O_RDONLY | O_NONBLOCK));
    if (!from.Valid()) {
        FailCreate(errno);
    }
    CopyMetadata(from.Get(), copy.Handle(), old);
    try {
        CopyBytes(from.Get(), copy.Handle(), static_cast<std::uint64_t>(old.st_size));
        if (::fsync(copy.Handle()) != 0) {
            FailCreate(errno);
        }
    } catch (const WriteFailed&) {
        FailCreate(errno);
    }
    return copy;
}

[[noreturn]] void FailBackup(const std::string& backupPath, const CreateFailed& failure) {
    FailCreate(failure.err,
               "The previous version cannot be kept as \"" +
                   fs::path(backupPath).filename().string() +
                   "\": " + (failure.reason.empty() ? SystemText(failure.err) : failure.reason));
}

// Closes fd on a thread of its own. Letting go of the last hold on a file that
// a rename replaced frees its blocks and cached pages, a fifth of the whole
// save on a large file, and the save does not need to wait for that.
void CloseLater(Fd fd) {
    if (!fd.Valid()) {
        return;
    }
    try {
        std::thread([held = std::move(fd)]() mutable { held.Reset(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the descriptor closes here, with the thread's state.
    }
}

// A hold on whatever path names now, without opening it: O_PATH reads
// nothing and starts no device. Invalid when there is nothing there.
Fd HoldEntry(const std::string& path) {
#ifdef O_PATH
    return Fd(OpenFile(path.c_str(), O_PATH | O_NOFOLLOW));
#else
    (void)path;
    return Fd();  // the rename lets go of it then
#endif
}

// Makes the rename durable where it can. Once the rename is done the file is
// saved, so a folder that cannot be synced is no failure.
void SyncFolder(const fs::path& folder) {
    const Fd fd(OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.Valid()) {
        (void)::fsync(fd.Get());
    }
}

// Asks for large pages for a large fresh buffer: its first touch then takes a
// few hundred faults instead of one per 4 KiB page. Only advice; may do nothing.
void AdviseHugePages(char* data, std::size_t size) {
    static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) / kPage * kPage;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / kPage * kPage;
    if (end > begin + kHugePageThreshold) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

}  // namespace

std::string CannotOpenMessage(const std::string& path, std::string_view reason) {
    return FileMessage("Cannot open file", path, reason);
}

LockedFile::LockedFile(const std::string& path) : path_(path) {
    // Non-blocking, so that a named pipe is refused instead of waited on.
    Fd fd(OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK));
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
    fd_ = std::exchange(fd, Fd()).Release();
}

LockedFile::~LockedFile() {
    Fd(fd_).Reset();
}

FileBytes LockedFile::Read(const std::function<void(const char*, std::size_t)>& onRead) const {
    const auto size = static_cast<std::size_t>(identity_.size);
    FileBytes bytes{std::make_unique_for_overwrite<char[]>(size), 0, identity_};
    AdviseHugePages(bytes.data.get(), size);
    while (bytes.size < size) {
        const ssize_t got =
            ::read(fd_, bytes.data.get() + bytes.size, std::min(size - bytes.size, kReadPiece));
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

std::string BackupPath(const std::string& path) {
    try {
        return ResolveLinks(path).string() + ".bak";
    } catch (const EFCreateError&) {
        return path + ".bak";
    }
}

FileIdentity ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const ReplaceOptions& options) {
    const fs::path target = ResolveLinks(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        ThrowCreate(path, path.empty() ? ENOENT : EISDIR);
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string realPath = RealPath(target);

    struct stat old {};
    bool exists = false;
    Fd oldFd;
    Fd replacedBackup;
    FileIdentity saved;
    try {
        if (::lstat(target.c_str(), &old) == 0) {
            exists = true;
            if (S_ISDIR(old.st_mode)) {
                FailCreate(EISDIR);
            }
            if (!S_ISREG(old.st_mode)) {
                FailCreate(EINVAL);
            }
            // Opening it for writing checks that we may write it, which rename()
            // alone would not: it ignores the file's own permission bits.
            oldFd = Fd(OpenFile(target.c_str(), O_WRONLY | O_NONBLOCK));
            if (!oldFd.Valid()) {
                FailCreate(errno);
            }
            // Held until the rename is done, so no cooperating reader sees a half-made save.
            if (!LockFile(oldFd.Get(), LOCK_EX)) {
                FailCreate(errno, LockFailure(errno));
            }
            if (::fstat(oldFd.Get(), &old) != 0) {
                FailCreate(errno);
            }
        } else if (errno != ENOENT) {
            FailCreate(errno);
        }
        CheckUnchanged(options.loaded, realPath, exists, old);
        if (exists) {
            CheckReplaceable(target, folder, old);
        }

        TempFile temp = CreateTempBeside(folder, name, kUnfinishedSaveMark, exists ? 0600 : 0666);
        if (exists) {
            CopyMetadata(oldFd.Get(), temp.Handle(), old);
        }
        const std::string backupPath = target.string() + ".bak";
        std::optional<TempFile> backup;
        if (exists && options.backup == Backup::Keep) {
            try {
                backup.emplace(PrepareBackup(target, folder, name, old));
            } catch (const CreateFailed& failure) {
                FailBackup(backupPath, failure);
            }
        }
        struct stat written {};
        try {
            StagedWriter writer(temp.Handle());
            RunBeside([&writer] { writer.WriteStages(); },
                      [&writer, &produce] {
                          try {
                              produce(writer);
                              writer.Finish();
                          } catch (...) {
                              writer.Close();
                              throw;
                          }
                      });
            writer.Check();
            if (::fsync(temp.Handle()) != 0 || ::fstat(temp.Handle(), &written) != 0) {
                throw WriteFailed{};
            }
        } catch (const WriteFailed&) {
            throw EWriteError("Stream write error");
        }

        // Once more, right before the file is replaced: the write took a while.
        if (exists) {
            struct stat now {};
            const bool stillThere = ::lstat(target.c_str(), &now) == 0 &&
                                    now.st_dev == old.st_dev && now.st_ino == old.st_ino;
            if (stillThere && ::fstat(oldFd.Get(), &now) != 0) {
                FailCreate(errno);
            }
            CheckUnchanged(options.loaded, realPath, stillThere, now);
        }
        if (backup) {
            // A "<name>.bak" of an earlier save is let go of later, as the file is.
            replacedBackup = HoldEntry(backupPath);
            if (::rename(backup->Path().c_str(), backupPath.c_str()) != 0) {
                FailBackup(backupPath, CreateFailed{errno, {}});
            }
            backup->Keep();
        }
        if (::rename(temp.Path().c_str(), target.c_str()) != 0) {
            FailCreate(errno);
        }
        temp.Keep();
        saved = IdentityOf(realPath, written);
    } catch (const CreateFailed& failure) {
        throw EFCreateError(
            FileMessage("Cannot create file", path,
                        failure.reason.empty() ? SystemText(failure.err) : failure.reason));
    }
    SyncFolder(folder);
    CloseLater(std::move(oldFd));
    CloseLater(std::move(replacedBackup));
    return saved;
}

}  // namespace kwgen
