// The save's replace of the file on Windows, in named steps:
//   Open          the old file, shared with nobody (but for the replace
//                 itself), locked
//   CheckLoaded   the name leads to the very version loaded
//   PrepareNewFile    a new file beside it, shared with nobody; a file with
//                 other hard links is written in place instead (WriteInPlace)
//   Write         the bytes, through StagedWriter, flushed
//   CheckBeforeReplace  the version is still the one locked, right before
//   PutInPlace    ReplaceFileW: the new file takes the old one's name,
//                 attributes, access list and owner, and the old one a name
//                 of its own, which then becomes the .bak or goes (or all is
//                 undone)
// Opens, renames and deletes that another program's passing handle refuses
// are tried again for a while (RetryWhileHeld); the lock is not.

#include <windows.h>
// windows.h names ReplaceFileW so; the save's ReplaceFile is ours.
#undef ReplaceFile

#include <optional>
#include <string>
#include <utility>

#include "engine/Errors.h"
#include "engine/files/FileIo.h"
#include "engine/files/FileMessages.h"
#include "engine/files/FileMetadata.h"
#include "engine/files/SaveFailures.h"
#include "engine/files/StagedWriter.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/TempFile.h"
#include "engine/files/TempNames.h"
#include "engine/files/win32/OwnedHandle.h"
#include "engine/files/win32/RetryWhileHeld.h"

namespace kwgen {

namespace {

[[noreturn]] void FailChanged() {
    FailCreate(0, std::string(kChangedOutside));
}

int LastError() {
    return static_cast<int>(::GetLastError());
}

[[noreturn]] void ThrowCreate(const std::string& path, int err) {
    throw EFCreateError(FileMessage("Cannot create file", path, SystemText(err)));
}

// Opens only to look at the file or folder, whatever the sharing of the
// handles others hold; links are followed.
OwnedHandle LookAt(const std::wstring& path) {
    return OwnedHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsFolder(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// The identity of what path names now; nothing when there is nothing.
std::optional<FileIdentity> IdentityByName(const std::wstring& path) {
    const OwnedHandle file = LookAt(path);
    FileIdentity id;
    if (!file.Valid() || !IdentityOf(file.Get(), {}, id)) {
        return std::nullopt;
    }
    return id;
}

// What a user or a program set on the file that the new one keeps; read-only
// files are not written.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// ReplaceFileW fails so where the file system cannot do what it does.
bool ReplaceUnsupported(DWORD err) {
    return err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
           err == ERROR_INVALID_PARAMETER;
}

class Replacement final {
public:
    Replacement(const std::string& path, const ReplaceOptions& options);
    FileIdentity Run(const std::function<void(ByteSink&)>& produce);

private:
    void Open();
    void CheckLoaded() const;
    bool PrepareNewFile();
    TempFile CreateTemp(std::string_view mark) const;
    void Write(FileHandle file, const std::function<void(ByteSink&)>& produce) const;
    void CheckBeforeReplace() const;
    void CheckStillThere() const;
    void PutInPlace();
    // Two renames where the file system has no ReplaceFileW.
    void RenameInPlace();
    void KeepPrevious();
    FileIdentity WriteInPlace(const std::function<void(ByteSink&)>& produce);
    [[noreturn]] void FailBackup(const CreateFailed& failure) const;
    // After a failure: what the save made goes, and the change time the
    // save's own renames moved is taken again.
    void Undo();

    std::string path_;     // as named
    std::string real_;     // the real file's full path
    std::wstring wide_;    // the same, for Windows
    std::wstring folder_;  // its folder, with the backslash
    std::string name_;     // its name in its folder
    std::string bakName_;
    Backup backup_;
    FileIdentity* given_;
    FileIdentity* loaded_ = nullptr;
    bool relinked_ = false;
    bool exists_ = false;
    DWORD attributes_ = 0;
    OwnedHandle old_;
    FileIdentity expected_;
    bool moved_ = false;  // the save's renames moved the old file
    std::optional<TempFile> temp_;
    std::optional<TempFile> previous_;  // the name the old file moves to
};

Replacement::Replacement(const std::string& path, const ReplaceOptions& options)
    : path_(path), backup_(options.backup), given_(options.loaded) {
    if (path.empty()) {
        ThrowCreate(path, ERROR_PATH_NOT_FOUND);
    }
    real_ = FullPath(path);
    if (const OwnedHandle there = LookAt(Wide(path)); there.Valid()) {
        if (IsFolder(there.Get())) {
            ThrowCreate(path, ERROR_ACCESS_DENIED);
        }
        if (std::string resolved = RealPath(there.Get()); !resolved.empty()) {
            real_ = std::move(resolved);
        }
    }
    wide_ = Wide(real_);
    const std::size_t cut = wide_.find_last_of(L"\\/");
    folder_ = wide_.substr(0, cut == std::wstring::npos ? 0 : cut + 1);
    name_ = Narrow(wide_.substr(folder_.size()));
    if (name_.empty()) {
        ThrowCreate(path, ERROR_ACCESS_DENIED);
    }
    bakName_ = name_ + ".bak";
    loaded_ = LoadedVersionOf(given_, FullPath(path), real_);
    relinked_ = loaded_ != nullptr && real_ != loaded_->path;
}

FileIdentity Replacement::Run(const std::function<void(ByteSink&)>& produce) {
    std::optional<FileIdentity> inPlace;
    RunSaveSteps(
        path_,
        [&] {
            Open();
            CheckLoaded();
            if (exists_ && !PrepareNewFile()) {
                inPlace = WriteInPlace(produce);
                return;
            }
            if (!exists_) {
                temp_.emplace(CreateTemp(kUnfinishedSaveMark));
            }
            Write(temp_->Handle(), produce);
            CheckBeforeReplace();
            PutInPlace();
        },
        [this] { Undo(); });
    if (inPlace) {
        return *inPlace;
    }
    // Taken after every rename, as each moves the change time.
    FileIdentity saved;
    if (std::optional<FileIdentity> now = IdentityByName(wide_)) {
        saved = *now;
        saved.path = real_;
        saved.named = FullPath(path_);
    }
    return saved;
}

void Replacement::Open() {
    if (relinked_) {
        FailChanged();  // before anything where the name leads now is touched
    }
    // Shared with nobody while the save runs; deleting is shared only so
    // that this save's own replace may move it.
    RetryWhileHeld(HeldCall::Open, [this] {
        old_ = OwnedHandle(::CreateFileW(wide_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
        return old_.Valid();
    });
    if (!old_.Valid()) {
        const int err = LastError();
        if (err == ERROR_FILE_NOT_FOUND) {
            return;
        }
        if (err == ERROR_PATH_NOT_FOUND && loaded_ != nullptr) {
            FailChanged();  // a folder on the way taken away
        }
        FailCreate(err);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(old_.Get(), &info)) {
        FailCreate(LastError());
    }
    // A link put where the real file was leads elsewhere. (Not every reparse
    // point is a link: files kept in a cloud folder are reparse points too.)
    if (RealPath(old_.Get()) != real_) {
        if (loaded_ != nullptr) {
            FailChanged();
        }
        FailCreate(ERROR_CANT_ACCESS_FILE);
    }
    if (::GetFileType(old_.Get()) != FILE_TYPE_DISK) {
        FailCreate(ERROR_INVALID_PARAMETER);
    }
    attributes_ = info.dwFileAttributes;
    if (!LockWhole(old_.Get(), true)) {
        const int err = LastError();
        FailCreate(err, LockFailure(err));
    }
    if (!IdentityOf(old_.Get(), real_, expected_)) {
        FailCreate(LastError());
    }
    exists_ = true;
    // The loaded file saved by a name of another link of it.
    if (loaded_ == nullptr && given_ != nullptr && !given_->path.empty() &&
        SameFile(*given_, expected_)) {
        loaded_ = given_;
    }
}

void Replacement::CheckLoaded() const {
    if (loaded_ == nullptr) {
        return;
    }
    if (!exists_ || !SameVersion(*loaded_, old_.Get())) {
        FailChanged();
    }
}

// The new file, shared with nobody until it replaces the old one. False
// when the file is to be written in place: it has other links than a .bak
// of itself, which a replace would part from it.
bool Replacement::PrepareNewFile() {
    const std::optional<FileIdentity> bak = IdentityByName(folder_ + Wide(bakName_));
    const bool bakIsThisFile = bak && SameFile(*bak, expected_);
    if (LinkCount(old_.Get()) > (bakIsThisFile ? 2U : 1U)) {
        return false;
    }
    temp_.emplace(CreateTemp(kUnfinishedSaveMark));
    // ReplaceFileW merges the attributes too, but not every implementation
    // of it does (Wine's does not), so the new file takes them first.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes_ & kKeptAttributes;
    if (basic.FileAttributes != 0 &&
        !::SetFileInformationByHandle(temp_->Handle(), FileBasicInfo, &basic, sizeof basic)) {
        FailCreate(LastError());
    }
    return true;
}

TempFile Replacement::CreateTemp(std::string_view mark) const {
    OwnedHandle made;
    int err = 0;
    const std::string leaf = TryTempNames(name_, mark, [&](const std::string& tried) {
        made = OwnedHandle(::CreateFileW((folder_ + Wide(tried)).c_str(),
                                         GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        err = made.Valid() ? 0 : LastError();
        if (made.Valid()) {
            return NameTry::Made;
        }
        return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? NameTry::Taken
                                                                       : NameTry::Failed;
    });
    if (!made.Valid()) {
        if (err == ERROR_ACCESS_DENIED) {
            FailCreate(err, FolderRefusal(Narrow(folder_), "new files"));
        }
        FailCreate(err);
    }
    return TempFile(folder_, leaf, std::move(made));
}

void Replacement::Write(FileHandle file, const std::function<void(ByteSink&)>& produce) const {
    StagedWriter writer(file);
    produce(writer);
    writer.Finish();
    SyncWritten(file);
}

// Right before the file is replaced, as the write took a while: the name
// still leads to the version locked, and it is unchanged.
void Replacement::CheckBeforeReplace() const {
    if (!exists_) {
        const DWORD folder = ::GetFileAttributesW(folder_.c_str());
        if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            FailCreate(ERROR_PATH_NOT_FOUND);
        }
        return;
    }
    const std::optional<FileIdentity> byName = IdentityByName(wide_);
    if (!byName || !SameFile(*byName, expected_) || RealPath(old_.Get()) != real_ ||
        !SameVersion(expected_, old_.Get())) {
        FailChanged();
    }
}

// Between tries at moving the old file, which the save no longer holds open:
// the name still leads to the version checked before.
void Replacement::CheckStillThere() const {
    std::optional<FileIdentity> now = IdentityByName(wide_);
    if (!now) {
        FailChanged();
    }
    now->path = expected_.path;
    now->named = expected_.named;
    if (*now != expected_) {
        FailChanged();
    }
}

void Replacement::PutInPlace() {
    temp_->Close();
    if (!exists_) {
        if (!MoveWhileHeld(temp_->Path(), wide_, MOVEFILE_WRITE_THROUGH)) {
            FailCreate(LastError());
        }
        temp_->Keep();
        return;
    }
    // Reserves the name the old file moves to.
    previous_.emplace(CreateTemp(kUnfinishedBackupMark));
    previous_->Close();
    // ReplaceFileW opens the old file itself.
    old_.Reset();
    const bool replaced = RetryWhileHeld(
        HeldCall::Replace,
        [this] {
            return ::ReplaceFileW(wide_.c_str(), temp_->Path().c_str(), previous_->Path().c_str(),
                                  0, nullptr, nullptr) != 0;
        },
        [this] { CheckStillThere(); });
    if (!replaced) {
        const DWORD err = ::GetLastError();
        if (ReplaceUnsupported(err)) {
            RenameInPlace();
        } else {
            if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                // The old file waits under the reserved name: it goes back.
                moved_ = true;
                if (!MoveWhileHeld(previous_->Path(), wide_, MOVEFILE_WRITE_THROUGH)) {
                    previous_->Keep();
                }
            }
            FailCreate(static_cast<int>(err));
        }
    }
    temp_->Keep();
    moved_ = true;
    KeepPrevious();
}

void Replacement::RenameInPlace() {
    if (!MoveWhileHeld(wide_, previous_->Path(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
                       [this] { CheckStillThere(); })) {
        FailCreate(LastError());
    }
    moved_ = true;
    if (!MoveWhileHeld(temp_->Path(), wide_, MOVEFILE_WRITE_THROUGH)) {
        const int err = LastError();
        if (!MoveWhileHeld(previous_->Path(), wide_, MOVEFILE_WRITE_THROUGH)) {
            previous_->Keep();
        }
        FailCreate(err);
    }
    (void)::SetFileAttributesW(wide_.c_str(), attributes_);
}

// The old file, now under a name of its own, becomes the .bak, replacing an
// older one, or goes. Should the .bak not take it, it goes back in place of
// the new file, so a failed save leaves the file and the older .bak as they
// were.
void Replacement::KeepPrevious() {
    previous_->Keep();
    if (backup_ != Backup::Keep) {
        DeleteWhileHeld(previous_->Path());
        return;
    }
    if (previous_->RenameTo(bakName_)) {
        return;
    }
    const int err = LastError();
    if (MoveWhileHeld(previous_->Path(), wide_,
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        previous_.reset();
    }
    FailBackup(CreateFailed{err, {}});
}

// For a file with other links: a complete, flushed copy of it becomes
// "<name>.bak" first, whatever the backup choice, and then the new bytes are
// written over it.
FileIdentity Replacement::WriteInPlace(const std::function<void(ByteSink&)>& produce) {
    try {
        previous_.emplace(CreateTemp(kUnfinishedBackupMark));
        CopyBytes(old_.Get(), previous_->Handle(), expected_.size);
        SyncWritten(previous_->Handle());
    } catch (const CreateFailed& failure) {
        FailBackup(failure);
    } catch (const WriteFailed& failure) {
        FailBackup(CreateFailed{failure.err, {}});
    }
    CheckBeforeReplace();
    if (!previous_->RenameTo(bakName_)) {
        FailBackup(CreateFailed{LastError(), {}});
    }
    try {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(old_.Get(), start, nullptr, FILE_BEGIN)) {
            throw WriteFailed{LastError()};
        }
        Write(old_.Get(), produce);
        if (!::SetEndOfFile(old_.Get())) {
            throw WriteFailed{LastError()};
        }
        SyncWritten(old_.Get());
    } catch (const WriteFailed& failure) {
        throw EWriteError(WriteMessage(SystemText(failure.err)) + InPlaceNote(bakName_));
    } catch (const std::exception& failure) {
        throw EWriteError(WriteMessage(failure.what()) + InPlaceNote(bakName_));
    }
    FileIdentity saved;
    if (!IdentityOf(old_.Get(), real_, saved)) {
        FailCreate(LastError());
    }
    saved.named = FullPath(path_);
    return saved;
}

void Replacement::FailBackup(const CreateFailed& failure) const {
    FailCreate(failure.err, BackupFailure(bakName_, ReasonOf(failure)));
}

void Replacement::Undo() {
    temp_.reset();
    previous_.reset();
    old_.Reset();
    if (!moved_ || loaded_ == nullptr) {
        return;
    }
    // The old file is back; a rename moved its change time, nothing else.
    std::optional<FileIdentity> now = IdentityByName(wide_);
    if (!now) {
        return;
    }
    now->path = loaded_->path;
    now->named = loaded_->named;
    FileIdentity was = *loaded_;
    was.changedSeconds = now->changedSeconds;
    was.changedNanoseconds = now->changedNanoseconds;
    if (was == *now) {
        *loaded_ = was;
    }
}

}  // namespace

std::string BackupPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (const OwnedHandle there = LookAt(wide); there.Valid()) {
            if (std::string real = RealPath(there.Get()); !real.empty()) {
                return real + ".bak";
            }
        }
    }
    return path + ".bak";
}

FileIdentity ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const ReplaceOptions& options) {
    return Replacement(path, options).Run(produce);
}

}  // namespace kwgen
