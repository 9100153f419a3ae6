#include "engine/files/Replacement.h"

#include <exception>
#include <utility>

#include "engine/Errors.h"
#include "engine/files/FileMessages.h"
#include "engine/files/StagedWriter.h"

namespace kwgen {

Replacement::Replacement(std::string path, Backup backup)
    : path_(std::move(path)), backup_(backup) {}

Replacement::~Replacement() = default;

void Replacement::SetName(std::string name) {
    name_ = std::move(name);
    bakName_ = name_ + ".bak";
}

FileIdentity Replacement::Run(const std::function<void(ByteSink&)>& produce) {
    FileIdentity saved;
    bool inPlace = false;
    RunSaveSteps(
        path_,
        [&] {
            Open();
            CheckLoaded();
            CheckReplaceable();
            if (exists_) {
                if (!PrepareNewFile()) {
                    saved = WriteInPlace(produce);
                    inPlace = true;
                    return;
                }
                PrepareBackup();
            } else {
                temp_.emplace(CreateNewFile());
            }
            Write(temp_->Handle(), produce);
            CheckBeforeReplace();
            PutInPlace();
            // Taken after every rename, as each may move the change time.
            saved = IdentityOfNew();
        },
        [this] { Undo(); });
    if (!inPlace) {
        SyncFolder();
    }
    return saved;
}

void Replacement::Write(FileHandle file, const std::function<void(ByteSink&)>& produce) const {
    StagedWriter writer(file);
    produce(writer);
    writer.Finish();
    SyncWritten(file);
}

// The new file goes in place first; only then does the previous version
// replace an older .bak, so a failed save leaves the older .bak as it was.
void Replacement::PutInPlace() {
    MoveNewInPlace();
    KeepPrevious();
}

// Should the previous version not become the .bak, it goes back in place of
// the new file; should that fail too, it stays under its own name, the only
// one it has left, and the message gives that name.
void Replacement::KeepPrevious() {
    if (!previous_) {
        return;
    }
    if (backup_ != Backup::Keep) {
        previous_->Remove();
        return;
    }
    if (previous_->RenameTo(bakName_)) {
        return;
    }
    const int err = LastError();
    if (previous_->RenameTo(name_)) {
        FailBackup(CreateFailed{err, {}});
    }
    previous_->Keep();
    FailCreate(err, BackupFailure(bakName_, SystemText(err)) + PreviousKeptNote(previous_->Name()));
}

// For a file that keeps its identity: a complete, synced copy of it becomes
// "<name>.bak" first, whatever the backup choice, and then the new bytes
// are written over it.
FileIdentity Replacement::WriteInPlace(const std::function<void(ByteSink&)>& produce) {
    try {
        CopyPrevious();
    } catch (const CreateFailed& failure) {
        FailBackup(failure);
    } catch (const WriteFailed& failure) {
        FailBackup(CreateFailed{failure.err, {}});
    }
    CheckBeforeReplace();
    if (!previous_->RenameTo(bakName_)) {
        FailBackup(CreateFailed{LastError(), {}});
    }
    SyncFolder();
    const FileHandle old = OldFile();
    try {
        Rewind(old);
        Write(old, produce);
        TruncateHere(old);
        SyncWritten(old);
    } catch (const WriteFailed& failure) {
        throw EWriteError(WriteMessage(SystemText(failure.err)) + InPlaceNote(bakName_));
    } catch (const std::exception& failure) {
        throw EWriteError(WriteMessage(failure.what()) + InPlaceNote(bakName_));
    }
    return IdentityOfOld();
}

void Replacement::FailBackup(const CreateFailed& failure) const {
    FailCreate(failure.err, BackupFailure(bakName_, ReasonOf(failure)));
}

void Replacement::Undo() {
    temp_.reset();
    previous_.reset();
    RetakeOwnChange();
}

}  // namespace kwgen
