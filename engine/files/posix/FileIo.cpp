// The save's replace of the file on POSIX: the steps that Replacement takes
// in its order. Every name is taken inside the folder, opened with no link
// followed; the previous version waits for its .bak as a second link to the
// old file, made before the write.

#include "engine/files/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include "engine/Errors.h"
#include "engine/files/FileBytes.h"
#include "engine/files/FileMessages.h"
#include "engine/files/Replacement.h"
#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/TempFile.h"
#include "engine/files/TempNames.h"
#include "engine/files/posix/Fd.h"
#include "engine/files/posix/FileMetadata.h"
#include "engine/files/posix/PosixCalls.h"
#include "engine/files/posix/SaveFolder.h"
#include "engine/files/posix/SystemCallEntries.h"

namespace kwgen {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;
constexpr int kAsFoundTries = 100;

[[noreturn]] void FailChanged() {
    FailCreate(0, std::string(kChangedOutside));
}

[[noreturn]] void ThrowCreate(const std::string& path, int err) {
    throw EFCreateError(FileMessage("Cannot create file", path, SystemText(err)));
}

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The identity with the change time of info: for a change the save made itself.
FileIdentity WithChangeTime(FileIdentity id, const struct stat& info) {
    id.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    id.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return id;
}

class PosixReplacement final : public Replacement {
public:
    PosixReplacement(const std::string& path, const ReplaceOptions& options);
    ~PosixReplacement() override;

private:
    void Open() override;
    void CheckLoaded() const override;
    void CheckReplaceable() const override;
    bool PrepareNewFile() override;
    void PrepareBackup() override;
    TempFile CreateNewFile() override;
    void CheckBeforeReplace() const override;
    void MoveNewInPlace() override;
    void CopyPrevious() override;
    FileHandle OldFile() const override { return oldFd_.Get(); }
    FileIdentity IdentityOfNew() const override { return IdentityOfFd(temp_->Handle()); }
    FileIdentity IdentityOfOld() const override { return IdentityOfFd(oldFd_.Get()); }
    void SyncFolder() const override { folder_->Sync(); }
    void RetakeOwnChange() override;
    std::uint64_t HashOfOld(std::uint64_t upTo = kWhole) const override;
    bool NameTaken(const std::string& name) const override;
    std::string PathInFolder(const std::string& name) const override;

    void CopyOldTo(TempFile& copy) const;
    Fd OpenOldToRead() const;
    // Takes the change time again after the save's own link changed it.
    void RecordOwnChange();
    FileIdentity IdentityOfFd(int fd) const;

    std::string real_;       // the real file's full path
    FileIdentity* given_;    // the loaded version passed in, if any
    bool relinked_ = false;  // the name now leads elsewhere than at the load
    std::optional<SaveFolder> folder_;
    struct stat old_ {};
    Fd oldFd_;
    FileIdentity expected_;         // the old version as it must still be
    bool touched_ = false;          // the save changed the old file's change time
    std::uint64_t loadedHash_ = 0;  // the loaded bytes' hash, once touched_
};

PosixReplacement::PosixReplacement(const std::string& path, const ReplaceOptions& options)
    : Replacement(path, options.backup), given_(options.loaded) {
    const fs::path target = ResolveLinks(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        ThrowCreate(path, path.empty() ? ENOENT : EISDIR);
    }
    real_ = RealPath(target);
    SetName(fs::path(real_).filename().string());
    loaded_ = LoadedVersionOf(given_, FullPath(path), real_);
    relinked_ = loaded_ != nullptr && real_ != loaded_->path;
}

// The files the save made refer to its folder, which must outlive them.
PosixReplacement::~PosixReplacement() {
    temp_.reset();
    previous_.reset();
}

void PosixReplacement::Open() {
    if (relinked_) {
        FailChanged();  // before anything where the name leads now is touched
    }
    try {
        folder_.emplace(fs::path(real_).parent_path().string());
    } catch (const CreateFailed& failure) {
        // A folder on the way replaced by a link or taken away.
        if (loaded_ != nullptr &&
            (failure.err == ENOENT || failure.err == ENOTDIR || failure.err == ELOOP)) {
            FailChanged();
        }
        throw;
    }
    struct stat entry {};
    if (!folder_->Stat(name_, entry)) {
        return;
    }
    if (S_ISLNK(entry.st_mode)) {
        // A link put where the real file was.
        if (loaded_ != nullptr) {
            FailChanged();
        }
        FailCreate(ELOOP);
    }
    if (S_ISDIR(entry.st_mode)) {
        FailCreate(EISDIR);
    }
    if (!S_ISREG(entry.st_mode)) {
        FailCreate(EINVAL);
    }
    // Opening it for writing checks that we may write it, which a rename
    // alone would not: it ignores the file's own permission bits.
    oldFd_ = Fd(OpenAt(folder_->Handle(), name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW));
    if (!oldFd_.Valid()) {
        if (errno == ELOOP && loaded_ != nullptr) {
            FailChanged();
        }
        FailCreate(errno);
    }
    // Held until the file is replaced, so no cooperating reader sees a half-made save.
    if (!LockFile(oldFd_.Get(), LOCK_EX)) {
        FailCreate(errno, LockFailure(errno));
    }
    if (sys::fstat(oldFd_.Get(), &old_) != 0) {
        FailCreate(errno);
    }
    exists_ = true;
    expected_ = IdentityOf(real_, old_);
    // The loaded file saved by a name of another link of it.
    if (loaded_ == nullptr && given_ != nullptr && !given_->path.empty() &&
        given_->device == static_cast<std::uint64_t>(old_.st_dev) &&
        given_->inode == static_cast<std::uint64_t>(old_.st_ino)) {
        loaded_ = given_;
    }
}

// Under the lock: the name leads, through the links it led through at the
// load, to the very version loaded, unchanged in any way since.
void PosixReplacement::CheckLoaded() const {
    if (loaded_ == nullptr) {
        return;
    }
    if (!exists_ || !SameVersion(*loaded_, old_)) {
        FailChanged();
    }
    struct stat byName {};
    if (!folder_->Stat(name_, byName) || !SameFile(byName, old_)) {
        FailChanged();
    }
}

// What would make the rename fail after the whole file was written.
void PosixReplacement::CheckReplaceable() const {
    const struct stat& dir = folder_->Info();
    const std::string refused = FolderRefusal(folder_->Path(), "the file to be replaced");
    // In a sticky folder (such as /tmp) only the owners of the file or the
    // folder may replace the file.
    const uid_t me = ::geteuid();
    if (exists_ && (dir.st_mode & S_ISVTX) != 0 && me != 0 && me != old_.st_uid &&
        me != dir.st_uid) {
        FailCreate(EPERM, refused);
    }
#ifdef FS_IOC_GETFLAGS
    // An append-only folder takes new files but lets none be renamed or
    // removed: the save's own files would stay.
    const Fd listed(OpenAt(folder_->Handle(), ".", O_RDONLY | O_DIRECTORY));
    int flags = 0;
    if (listed.Valid() && ::ioctl(listed.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
        FailCreate(EPERM, refused);
    }
#endif
#ifdef STATX_ATTR_MOUNT_ROOT
    // A file mounted over another cannot be renamed over.
    struct statx info {};
    if (exists_ &&
        ::statx(folder_->Handle(), name_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) ==
            0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        FailCreate(EBUSY);
    }
#endif
}

// The new file, private from the start, with the old one's owner, metadata
// and bits. False when the file is to be written in place: it has other
// links than a .bak of itself, or the new file cannot take its owner.
bool PosixReplacement::PrepareNewFile() {
    struct stat bak {};
    const bool bakIsThisFile = folder_->Stat(bakName_, bak) && SameFile(bak, old_);
    if (old_.st_nlink > (bakIsThisFile ? 2U : 1U)) {
        return false;
    }
    TempFile temp = folder_->CreateTemp(name_, kUnfinishedSaveMark, 0600);
    if (!CopyMetadata(oldFd_.Get(), temp.Handle(), old_)) {
        return false;
    }
    temp_.emplace(std::move(temp));
    return true;
}

// The previous version under a name of its own, waiting to be renamed to
// "<name>.bak": a second link to the same file, or a copy where the file
// system cannot link.
void PosixReplacement::PrepareBackup() {
    if (backup_ != Backup::Keep) {
        return;
    }
    struct stat bak {};
    if (folder_->Stat(bakName_, bak) && SameFile(bak, old_)) {
        return;  // a save stopped between its renames left the .bak as it should be
    }
    // The link moves the change time, which then cannot tell another's
    // change made meanwhile: the bytes will.
    if (loaded_ != nullptr) {
        if (loaded_->contentHash) {
            loadedHash_ = *loaded_->contentHash;
        } else {
            loadedHash_ = HashOfOld();
            struct stat now {};
            if (sys::fstat(oldFd_.Get(), &now) != 0) {
                FailCreate(errno);
            }
            if (!SameVersion(expected_, now)) {
                FailChanged();
            }
        }
    }
    try {
        if (auto linked = folder_->LinkTemp(name_, kUnfinishedBackupMark)) {
            previous_.emplace(std::move(*linked));
            RecordOwnChange();
            return;
        }
        if (errno == EACCES) {
            folder_->FailNewFile(errno);
        }
        previous_.emplace(folder_->CreateTemp(name_, kUnfinishedBackupMark, 0600));
        CopyOldTo(*previous_);
    } catch (const CreateFailed& failure) {
        FailBackup(failure);
    }
}

// A complete, synced copy of the old file, with its metadata as far as it
// may be given. Throws CreateFailed.
void PosixReplacement::CopyOldTo(TempFile& copy) const {
    const Fd from = OpenOldToRead();
    // A copy that cannot keep the owner and group would open it to whoever
    // the file's group or an access list keeps out: the saver's alone.
    if (!CopyMetadata(from.Get(), copy.Handle(), old_)) {
        if (sys::fremovexattr(copy.Handle(), "system.posix_acl_access") != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            FailCreate(errno);
        }
        if (sys::fchmod(copy.Handle(), 0600) != 0) {
            FailCreate(errno);
        }
    }
    try {
        CopyBytes(from.Get(), copy.Handle(), static_cast<std::uint64_t>(old_.st_size));
        SyncWritten(copy.Handle());
    } catch (const WriteFailed& failure) {
        FailCreate(failure.err);
    }
}

void PosixReplacement::RecordOwnChange() {
    touched_ = true;
    struct stat now {};
    if (sys::fstat(oldFd_.Get(), &now) != 0) {
        FailCreate(errno);
    }
    // Only the change time may have moved.
    if (!SameVersion(WithChangeTime(expected_, now), now)) {
        FailChanged();
    }
    expected_ = WithChangeTime(expected_, now);
}

// Right before the file is replaced, as the write took a while: the folder
// and the name still lead to the version locked, and it is unchanged.
void PosixReplacement::CheckBeforeReplace() const {
    if (!folder_->StillThere()) {
        if (!exists_) {
            FailCreate(ENOENT);
        }
        FailChanged();
    }
    if (!exists_) {
        return;
    }
    struct stat byName {};
    struct stat now {};
    if (!folder_->Stat(name_, byName) || !SameFile(byName, old_)) {
        FailChanged();
    }
    if (touched_ && loaded_ != nullptr && HashOfOld() != loadedHash_) {
        FailChanged();
    }
    if (sys::fstat(oldFd_.Get(), &now) != 0) {
        FailCreate(errno);
    }
    if (!SameVersion(expected_, now)) {
        FailChanged();
    }
}

void PosixReplacement::MoveNewInPlace() {
    if (!temp_->RenameTo(name_)) {
        FailCreate(errno);
    }
}

TempFile PosixReplacement::CreateNewFile() {
    // A file of its own gets the usual mode: the umask and the folder's
    // default permissions apply.
    return folder_->CreateTemp(name_, kUnfinishedSaveMark, 0666);
}

void PosixReplacement::CopyPrevious() {
    previous_.emplace(folder_->CreateTemp(name_, kUnfinishedBackupMark, 0600));
    CopyOldTo(*previous_);
}

FileIdentity PosixReplacement::IdentityOfFd(int fd) const {
    struct stat info {};
    if (sys::fstat(fd, &info) != 0) {
        FailCreate(errno);
    }
    FileIdentity id = IdentityOf(real_, info);
    id.named = FullPath(path_);
    return id;
}

// Under the lock, and only while the file holds the very bytes loaded: the
// hash read between two looks at a version that did not move.
void PosixReplacement::RetakeOwnChange() {
    if ((!touched_ && !touchedOld_) || loaded_ == nullptr || loaded_->changedOutside ||
        !loaded_->contentHash) {
        return;
    }
    struct stat before {};
    struct stat after {};
    try {
        if (sys::fstat(oldFd_.Get(), &before) != 0 || !SameFile(before, old_) ||
            static_cast<std::uint64_t>(before.st_size) != loaded_->size ||
            HashOfOld() != *loaded_->contentHash || sys::fstat(oldFd_.Get(), &after) != 0) {
            return;
        }
    } catch (const CreateFailed&) {
        return;
    }
    FileIdentity now = IdentityOf(loaded_->path, after);
    if (!SameVersion(now, before)) {
        return;
    }
    now.named = loaded_->named;
    now.contentHash = loaded_->contentHash;
    *loaded_ = now;
}

std::uint64_t PosixReplacement::HashOfOld(std::uint64_t upTo) const {
    return HashFrom(OpenOldToRead().Get(), upTo);
}

// The old file by its name, opened to read, as long as it is still the file locked.
Fd PosixReplacement::OpenOldToRead() const {
    Fd from(OpenAt(folder_->Handle(), name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    struct stat info {};
    if (!from.Valid() || sys::fstat(from.Get(), &info) != 0) {
        FailCreate(errno);
    }
    if (!SameFile(info, old_)) {
        FailChanged();
    }
    return from;
}

bool PosixReplacement::NameTaken(const std::string& name) const {
    struct stat info {};
    return folder_->Stat(name, info);
}

std::string PosixReplacement::PathInFolder(const std::string& name) const {
    return (fs::path(folder_->Path()) / name).string();
}

// Copies the file's bytes to "<name>.as-found" (or -2 and on), unless such a
// copy of the very same bytes is there already, as a failed load leaves it.
// Returns the copy's name.
std::string KeepAsFound(int file, const fs::path& target, const struct stat& info,
                        const std::function<void(std::string_view)>& fail) {
    const std::string name = target.filename().string();
    for (int n = 1; n <= kAsFoundTries; ++n) {
        const std::string keptName = AsFoundName(name, n);
        const std::string keptPath = (target.parent_path() / keptName).string();
        const Fd kept(
            OpenAt(AT_FDCWD, keptPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (kept.Valid()) {
            CopyBytes(file, kept.Get(), static_cast<std::uint64_t>(info.st_size));
            SyncWritten(kept.Get());
            const Fd folder(OpenAt(AT_FDCWD, target.parent_path().c_str(), O_RDONLY | O_DIRECTORY));
            if (folder.Valid()) {
                (void)sys::fsync(folder.Get());
            }
            Rewind(file);
            return keptName;
        }
        if (errno != EEXIST) {
            break;
        }
        const Fd earlier(OpenAt(AT_FDCWD, keptPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
        struct stat earlierInfo {};
        if (earlier.Valid() && sys::fstat(earlier.Get(), &earlierInfo) == 0 &&
            S_ISREG(earlierInfo.st_mode) && SameBytes(file, earlier.Get())) {
            return keptName;
        }
    }
    fail(SystemText(errno));
    return {};
}

}  // namespace

std::string BackupPath(const std::string& path) {
    try {
        return ResolveLinks(path).string() + ".bak";
    } catch (const EFCreateError&) {
        return path + ".bak";
    }
}

FileIdentity ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const ReplaceOptions& options) {
    return PosixReplacement(path, options).Run(produce);
}

void PutBackCutShortSave(const std::string& path) {
    fs::path target;
    try {
        target = ResolveLinks(path);
    } catch (const EFCreateError&) {
        return;  // the load says what is wrong with the name
    }
    const std::string name = target.filename().string();
    const std::string journalName = NameWithSuffix(name, kSaveJournalSuffix);
    const std::string journal = (target.parent_path() / journalName).string();
    struct stat info {};
    if (sys::fstatat(AT_FDCWD, journal.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    const auto fail = [&](std::string_view reason) {
        throw EFOpenError(NotPutBackMessage(path, journalName, reason));
    };
    if (!S_ISREG(info.st_mode)) {
        fail(SystemText(EINVAL));
    }
    // Locked before the journal is opened: a save that holds the lock may
    // still finish and make its journal the .bak.
    const Fd to(OpenAt(AT_FDCWD, target.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW));
    if (!to.Valid()) {
        fail(SystemText(errno));
    }
    if (!LockFile(to.Get(), LOCK_EX)) {
        if (errno == EWOULDBLOCK) {
            // Most likely a save under way, which nothing says was cut short.
            throw EFOpenError(CannotOpenMessage(path, kInUse));
        }
        fail(LockFailure(errno));
    }
    const Fd from(OpenAt(AT_FDCWD, journal.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    if (!from.Valid()) {
        if (errno == ENOENT) {
            return;  // that save finished
        }
        fail(SystemText(errno));
    }
    struct stat journalNow {};
    struct stat byName {};
    struct stat locked {};
    if (sys::fstat(from.Get(), &journalNow) != 0 || sys::fstat(to.Get(), &locked) != 0) {
        fail(SystemText(errno));
    }
    if (!S_ISREG(journalNow.st_mode)) {
        fail(SystemText(EINVAL));
    }
    // The name still leads to the file locked.
    if (sys::fstatat(AT_FDCWD, target.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(byName, locked)) {
        fail(std::string(kInUse));
    }
    std::string keptName;
    try {
        // Nothing tells a save's part from another program's edit made since:
        // what the file holds is kept before the journal goes over it, unless
        // the journal holds it all.
        if (!IsPrefixOf(to.Get(), from.Get())) {
            keptName = KeepAsFound(to.Get(), target, locked, fail);
        }
        CopyBytes(from.Get(), to.Get(), static_cast<std::uint64_t>(journalNow.st_size));
        TruncateHere(to.Get());
        SyncWritten(to.Get());
    } catch (const WriteFailed& failure) {
        fail(SystemText(failure.err));
    } catch (const CreateFailed& failure) {
        fail(ReasonOf(failure));
    }
    if (sys::unlinkat(AT_FDCWD, journal.c_str(), 0) != 0) {
        fail(SystemText(errno));
    }
    if (!keptName.empty()) {
        throw EFOpenError(PutBackKeptMessage(path, keptName));
    }
    throw EFOpenError(PutBackMessage(path));
}

}  // namespace kwgen
