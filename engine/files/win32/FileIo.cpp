// The save's replace of the file on Windows: the steps that Replacement
// takes in its order. The old file is shared with nobody (but for the replace
// itself) while the save runs; ReplaceFileW puts the new file in place, with
// the old one's attributes, access list and owner, and moves the old one to
// a name of its own, which then becomes the .bak or goes.
// Opens, renames and deletes that another program's passing handle refuses
// are tried again for a while (RetryWhileHeld); the lock is not.

#include <windows.h>
// windows.h names ReplaceFileW so; the save's ReplaceFile is ours.
#undef ReplaceFile
#include <sddl.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/Errors.h"
#include "engine/files/FileBytes.h"
#include "engine/files/FileIo.h"
#include "engine/files/FileMessages.h"
#include "engine/files/Replacement.h"
#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/TempFile.h"
#include "engine/files/TempNames.h"
#include "engine/files/win32/FileMetadata.h"
#include "engine/files/win32/OwnedHandle.h"
#include "engine/files/win32/RetryWhileHeld.h"
#include "engine/files/win32/SaveFolder.h"
#include "engine/files/win32/SystemCallEntries.h"
#include "engine/files/win32/Win32Calls.h"

namespace kwgen {

namespace {

constexpr int kAsFoundTries = 100;

[[noreturn]] void FailChanged() {
    FailCreate(0, std::string(kChangedOutside));
}

[[noreturn]] void ThrowCreate(const std::string& path, int err) {
    throw EFCreateError(FileMessage("Cannot create file", path, SystemText(err)));
}

// Opens only to look at the file or folder, whatever the sharing of the
// handles others hold; links are followed.
OwnedHandle LookAt(const std::wstring& path) {
    return OwnedHandle(sys::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsFolder(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return sys::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A complete, synced copy of file's size bytes beside it, under a temporary
// name, with the file's access list or else the saver's access alone.
// Throws CreateFailed or WriteFailed.
TempFile CopyOf(FileHandle file, const SaveFolder& folder, const std::string& name,
                std::uint64_t size) {
    PSECURITY_DESCRIPTOR security = nullptr;
    if (sys::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                             nullptr, nullptr, &security) != ERROR_SUCCESS &&
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                &security, nullptr)) {
        FailCreate(LastError());
    }
    struct Freed {
        PSECURITY_DESCRIPTOR held;
        ~Freed() { ::LocalFree(held); }
    } freed{security};
    TempFile copy = folder.CreateTemp(name, kUnfinishedBackupMark, security);
    CopyBytes(file, copy.Handle(), size);
    SyncWritten(copy.Handle());
    return copy;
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

class WindowsReplacement final : public Replacement {
public:
    WindowsReplacement(const std::string& path, const ReplaceOptions& options);
    ~WindowsReplacement() override;

private:
    void Open() override;
    void CheckLoaded() const override;
    void CheckReplaceable() const override {}
    bool PrepareNewFile() override;
    void PrepareBackup() override {}
    TempFile CreateNewFile() override;
    void CheckBeforeReplace() const override;
    void MoveNewInPlace() override;
    void CopyPrevious() override;
    FileHandle OldFile() const override { return old_.Get(); }
    FileIdentity IdentityOfNew() const override;
    FileIdentity IdentityOfOld() const override;
    // The renames write through.
    void SyncFolder() const override {}
    void RetakeOwnChange() override;
    std::uint64_t HashOfOld(std::uint64_t upTo = kWhole) const override;
    bool NameTaken(const std::string& name) const override {
        return ::GetFileAttributesW(folder_->PathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string PathInFolder(const std::string& name) const override {
        return Narrow(folder_->PathOf(name));
    }

    void CheckStillThere() const;
    // Two renames where the file system has no ReplaceFileW.
    void RenameInPlace();

    std::string real_;   // the real file's full path
    std::wstring wide_;  // the same, for Windows
    std::optional<SaveFolder> folder_;
    FileIdentity* given_;
    bool relinked_ = false;
    DWORD attributes_ = 0;
    OwnedHandle old_;
    FileIdentity expected_;
    bool moved_ = false;  // the save's renames moved the old file
};

WindowsReplacement::WindowsReplacement(const std::string& path, const ReplaceOptions& options)
    : Replacement(path, options.backup), given_(options.loaded) {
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
    folder_.emplace(wide_.substr(0, cut == std::wstring::npos ? 0 : cut + 1));
    SetName(Narrow(wide_.substr(folder_->Path().size())));
    if (name_.empty()) {
        ThrowCreate(path, ERROR_ACCESS_DENIED);
    }
    loaded_ = LoadedVersionOf(given_, FullPath(path), real_);
    relinked_ = loaded_ != nullptr && real_ != loaded_->path;
}

// The files the save made refer to its folder, which must outlive them.
WindowsReplacement::~WindowsReplacement() {
    temp_.reset();
    previous_.reset();
}

FileIdentity WindowsReplacement::IdentityOfNew() const {
    FileIdentity saved;
    if (std::optional<FileIdentity> now = IdentityByName(wide_)) {
        saved = *now;
        saved.path = real_;
        saved.named = FullPath(path_);
    }
    return saved;
}

void WindowsReplacement::Open() {
    if (relinked_) {
        FailChanged();  // before anything where the name leads now is touched
    }
    // Shared with nobody while the save runs; deleting is shared only so
    // that this save's own replace may move it.
    RetryWhileHeld(HeldCall::Open, [this] {
        old_ = OwnedHandle(sys::CreateFileW(wide_.c_str(), GENERIC_READ | GENERIC_WRITE,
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
    if (!sys::GetFileInformationByHandle(old_.Get(), &info)) {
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

void WindowsReplacement::CheckLoaded() const {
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
bool WindowsReplacement::PrepareNewFile() {
    const std::optional<FileIdentity> bak = IdentityByName(folder_->PathOf(bakName_));
    const bool bakIsThisFile = bak && SameFile(*bak, expected_);
    if (LinkCount(old_.Get()) > (bakIsThisFile ? 2U : 1U)) {
        return false;
    }
    temp_.emplace(folder_->CreateTemp(name_, kUnfinishedSaveMark));
    // ReplaceFileW merges the attributes too, but not every implementation
    // of it does (Wine's does not), so the new file takes them first.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes_ & kKeptAttributes;
    if (basic.FileAttributes != 0 &&
        !sys::SetFileInformationByHandle(temp_->Handle(), FileBasicInfo, &basic, sizeof basic)) {
        FailCreate(LastError());
    }
    return true;
}

TempFile WindowsReplacement::CreateNewFile() {
    return folder_->CreateTemp(name_, kUnfinishedSaveMark);
}

// Right before the file is replaced, as the write took a while: the name
// still leads to the version locked, and it is unchanged.
void WindowsReplacement::CheckBeforeReplace() const {
    if (!exists_) {
        const DWORD folder = ::GetFileAttributesW(folder_->Path().c_str());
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
void WindowsReplacement::CheckStillThere() const {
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

void WindowsReplacement::MoveNewInPlace() {
    temp_->Close();
    if (!exists_) {
        if (!MoveWhileHeld(folder_->PathOf(temp_->Name()), wide_, MOVEFILE_WRITE_THROUGH)) {
            FailCreate(LastError());
        }
        temp_->Keep();
        return;
    }
    // Reserves the name the old file moves to.
    previous_.emplace(folder_->CreateTemp(name_, kUnfinishedBackupMark));
    previous_->Close();
    // ReplaceFileW opens the old file itself.
    old_.Reset();
    const bool replaced = RetryWhileHeld(
        HeldCall::Replace,
        [this] {
            return sys::ReplaceFileW(wide_.c_str(), folder_->PathOf(temp_->Name()).c_str(),
                                     folder_->PathOf(previous_->Name()).c_str(), 0, nullptr,
                                     nullptr) != 0;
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
                if (!MoveWhileHeld(folder_->PathOf(previous_->Name()), wide_,
                                   MOVEFILE_WRITE_THROUGH)) {
                    previous_->Keep();
                }
            }
            FailCreate(static_cast<int>(err));
        }
    }
    temp_->Keep();
    moved_ = true;
}

void WindowsReplacement::RenameInPlace() {
    if (!MoveWhileHeld(wide_, folder_->PathOf(previous_->Name()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
                       [this] { CheckStillThere(); })) {
        FailCreate(LastError());
    }
    moved_ = true;
    if (!MoveWhileHeld(folder_->PathOf(temp_->Name()), wide_, MOVEFILE_WRITE_THROUGH)) {
        const int err = LastError();
        if (!MoveWhileHeld(folder_->PathOf(previous_->Name()), wide_, MOVEFILE_WRITE_THROUGH)) {
            previous_->Keep();
        }
        FailCreate(err);
    }
    (void)::SetFileAttributesW(wide_.c_str(), attributes_);
}

// The copy is born with the file's access list, which names whom it lets in
// whoever owns the copy; where that cannot be read, with its owner's access
// alone. Never with what the folder hands down, which may let in more.
void WindowsReplacement::CopyPrevious() {
    previous_.emplace(CopyOf(old_.Get(), *folder_, name_, expected_.size));
}

FileIdentity WindowsReplacement::IdentityOfOld() const {
    FileIdentity saved;
    if (!IdentityOf(old_.Get(), real_, saved)) {
        FailCreate(LastError());
    }
    saved.named = FullPath(path_);
    return saved;
}

// Only while the file holds the very bytes loaded, or, for a version whose
// bytes were never hashed, while only a rename moved its change time.
void WindowsReplacement::RetakeOwnChange() {
    if ((!moved_ && !touchedOld_) || loaded_ == nullptr || loaded_->changedOutside) {
        old_.Reset();
        return;
    }
    bool loadedBytes = false;
    if (loaded_->contentHash) {
        try {
            loadedBytes = HashOfOld() == *loaded_->contentHash;
        } catch (const CreateFailed&) {
            loadedBytes = false;
        }
    }
    old_.Reset();
    std::optional<FileIdentity> now = IdentityByName(wide_);
    if (!now || !SameFile(*now, *loaded_) || now->size != loaded_->size) {
        return;
    }
    now->path = loaded_->path;
    now->named = loaded_->named;
    now->contentHash = loaded_->contentHash;
    if (!loaded_->contentHash) {
        FileIdentity was = *loaded_;
        was.changedSeconds = now->changedSeconds;
        was.changedNanoseconds = now->changedNanoseconds;
        loadedBytes = was == *now;
    }
    if (loadedBytes) {
        *loaded_ = *now;
    }
}

std::uint64_t WindowsReplacement::HashOfOld(std::uint64_t upTo) const {
    if (old_.Valid()) {
        // Read through the save's own handle, which shares no reading; its
        // position, where a write in place is cut off, is put back.
        const LARGE_INTEGER none{};
        LARGE_INTEGER at{};
        if (!sys::SetFilePointerEx(old_.Get(), none, &at, FILE_CURRENT) ||
            !sys::SetFilePointerEx(old_.Get(), none, nullptr, FILE_BEGIN)) {
            FailCreate(LastError());
        }
        const std::uint64_t hash = HashFrom(old_.Get(), upTo);
        if (!sys::SetFilePointerEx(old_.Get(), at, nullptr, FILE_BEGIN)) {
            FailCreate(LastError());
        }
        return hash;
    }
    FileHandle file{};
    bool exists = false;
    if (!OpenToPeek(real_, file, exists)) {
        FailCreate(LastError());
    }
    const OwnedHandle held(file);
    return HashFrom(held.Get(), upTo);
}

// The real file a name leads to, where it is a link.
std::string RealFileOf(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (const OwnedHandle there = LookAt(wide); there.Valid()) {
            if (std::string real = RealPath(there.Get()); !real.empty()) {
                return real;
            }
        }
    }
    return path;
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// Copies the file's bytes to "<name>.as-found" (or -2 and on), unless such a
// copy of the very same bytes is there already, as a failed load leaves it.
// Returns the copy's name. Throws CreateFailed or WriteFailed.
std::string KeepAsFound(FileHandle file, const std::string& folderPath, const std::string& name,
                        std::uint64_t size) {
    const SaveFolder folder(Wide(folderPath));
    for (int n = 1; n <= kAsFoundTries; ++n) {
        const std::string keptName = AsFoundName(name, n);
        FileHandle earlier{};
        bool exists = false;
        if (OpenToPeek(folderPath + keptName, earlier, exists)) {
            const OwnedHandle held(earlier);
            if (SameBytes(file, held.Get())) {
                return keptName;
            }
            continue;
        }
        if (exists) {
            continue;
        }
        TempFile copy = CopyOf(file, folder, name, size);
        copy.Close();
        if (!copy.RenameTo(keptName)) {
            FailCreate(LastError());
        }
        Rewind(file);
        return keptName;
    }
    FailCreate(ERROR_FILE_EXISTS);
}

}  // namespace

std::string BackupPath(const std::string& path) {
    return RealFileOf(path) + ".bak";
}

void PutBackCutShortSave(const std::string& path) {
    const std::string real = RealFileOf(path);
    const std::size_t cut = real.find_last_of("\\/");
    const std::string folderPath =
        cut == std::string::npos ? std::string() : real.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? real : real.substr(cut + 1);
    const std::string journalName = NameWithSuffix(name, kSaveJournalSuffix);
    const std::string journal = folderPath + journalName;
    const auto fail = [&](int err) {
        throw EFOpenError(NotPutBackMessage(path, journalName, SystemText(err)));
    };
    FileHandle file{};
    bool exists = false;
    if (!OpenToPeek(journal, file, exists)) {
        if (!exists) {
            return;
        }
        fail(LastError());
    }
    CloseFile(file);
    std::string keptName;
    {
        // Held, shared with nobody, before the journal is opened: a save that
        // holds the file may still finish and make its journal the .bak.
        const OwnedHandle to(sys::CreateFileW(Wide(real).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        if (!to.Valid()) {
            if (LastError() == ERROR_SHARING_VIOLATION) {
                // Most likely a save under way, which nothing says was cut short.
                throw EFOpenError(CannotOpenMessage(path, kInUse));
            }
            fail(LastError());
        }
        if (!OpenToPeek(journal, file, exists)) {
            if (!exists) {
                return;  // that save finished
            }
            fail(LastError());
        }
        const OwnedHandle from(file);
        BY_HANDLE_FILE_INFORMATION journalInfo{};
        BY_HANDLE_FILE_INFORMATION info{};
        if (!sys::GetFileInformationByHandle(from.Get(), &journalInfo) ||
            !sys::GetFileInformationByHandle(to.Get(), &info)) {
            fail(LastError());
        }
        try {
            // Nothing tells a save's part from another program's edit made
            // since: what the file holds is kept before the journal goes over
            // it, unless the journal holds it all.
            if (!IsPrefixOf(to.Get(), from.Get())) {
                keptName = KeepAsFound(to.Get(), folderPath, name, SizeOf(info));
            }
            CopyBytes(from.Get(), to.Get(), SizeOf(journalInfo));
            TruncateHere(to.Get());
            SyncWritten(to.Get());
        } catch (const WriteFailed& failure) {
            fail(failure.err);
        } catch (const CreateFailed& failure) {
            fail(failure.err);
        }
    }
    if (!DeleteWhileHeld(Wide(journal))) {
        fail(LastError());
    }
    if (!keptName.empty()) {
        throw EFOpenError(PutBackKeptMessage(path, keptName));
    }
    throw EFOpenError(PutBackMessage(path));
}

FileIdentity ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const ReplaceOptions& options) {
    return WindowsReplacement(path, options).Run(produce);
}

}  // namespace kwgen
