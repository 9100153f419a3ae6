#include "engine/files/Replacement.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "engine/Errors.h"
#include "engine/files/ContentHash.h"
#include "engine/files/FileBytes.h"
#include "engine/files/FileMessages.h"
#include "engine/files/StagedWriter.h"
#include "engine/files/TempNames.h"

namespace kwgen {

namespace {

// Passes the bytes on to a writer and hashes them on the way, a buffer at a
// time, for the check of what a write in place left.
class HashingSink final : public ByteSink {
public:
    explicit HashingSink(ByteSink& to)
        : to_(to), buffer_(std::make_unique<char[]>(Replacement::kCheckPiece)) {
        next_ = buffer_.get();
        end_ = buffer_.get() + Replacement::kCheckPiece;
    }
    HashingSink(const HashingSink&) = delete;
    HashingSink& operator=(const HashingSink&) = delete;
    ~HashingSink() = default;

    // The hash of every byte, and how many.
    std::pair<std::uint64_t, std::uint64_t> Finish() {
        Flush();
        return {hash_.Value(), total_};
    }

private:
    void Overflow(std::string_view bytes) override {
        Flush();
        if (bytes.size() < Replacement::kCheckPiece) {
            std::memcpy(next_, bytes.data(), bytes.size());
            next_ += bytes.size();
            return;
        }
        hash_.Add(bytes.data(), bytes.size());
        total_ += bytes.size();
        to_(bytes);
    }
    void Flush() {
        const std::string_view held(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
        hash_.Add(held.data(), held.size());
        total_ += held.size();
        to_(held);
        next_ = buffer_.get();
    }

    ByteSink& to_;
    std::unique_ptr<char[]> buffer_;
    ContentHash hash_;
    std::uint64_t total_ = 0;
};

}  // namespace

Replacement::Replacement(std::string path, Backup backup)
    : path_(std::move(path)), backup_(backup) {}

Replacement::~Replacement() = default;

void Replacement::SetName(std::string name) {
    name_ = std::move(name);
    bakName_ = name_ + ".bak";
    journalName_ = NameWithSuffix(name_, kSaveJournalSuffix);
}

FileIdentity Replacement::Run(const std::function<void(ByteSink&)>& produce) {
    FileIdentity saved;
    bool inPlace = false;
    const auto steps = [&] {
        Open();
        if (exists_ && NameTaken(journalName_)) {
            // An earlier save's only whole copy, and the file perhaps cut short.
            FailCreate(0, JournalInTheWay(journalName_));
        }
        if (loaded_ != nullptr && loaded_->changedOutside) {
            FailCreate(0, std::string(kChangedOutside));
        }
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
        Write(temp_->Handle(), produce, false);
        CheckBeforeReplace();
        PutInPlace();
        // Taken after every rename, as each may move the change time.
        saved = IdentityOfNew();
    };
    RunSaveSteps(
        path_,
        [&] {
            try {
                steps();
            } catch (const CreateFailed& failure) {
                // Refused on every retry until the file is loaded again.
                if (failure.reason == kChangedOutside && loaded_ != nullptr) {
                    loaded_->changedOutside = true;
                }
                throw;
            }
        },
        [this] { Undo(); });
    if (!inPlace) {
        SyncFolder();
    }
    return saved;
}

std::pair<std::uint64_t, std::uint64_t> Replacement::Write(
    FileHandle file, const std::function<void(ByteSink&)>& produce, bool hashed) const {
    StagedWriter writer(file);
    std::pair<std::uint64_t, std::uint64_t> written{};
    if (!hashed) {
        produce(writer);
    } else {
        HashingSink hashing(writer);
        produce(hashing);
        written = hashing.Finish();
    }
    writer.Finish();
    SyncWritten(file);
    return written;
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

// For a file that keeps its identity, as a transaction: a complete, synced
// copy of it becomes its journal, the new bytes are written over it, synced
// and checked, and only then does the journal become the .bak (or go). Any
// failure after the journal was made puts it back over the file.
FileIdentity Replacement::WriteInPlace(const std::function<void(ByteSink&)>& produce) {
    // The copy is what a .bak asked for would be; without one, the journal.
    const std::string& copyName = backup_ == Backup::Keep ? bakName_ : journalName_;
    try {
        CopyPrevious();
    } catch (const CreateFailed& failure) {
        if (failure.reason == kChangedOutside) {
            throw;
        }
        FailCreate(failure.err, BackupFailure(copyName, ReasonOf(failure)));
    } catch (const WriteFailed& failure) {
        FailCreate(failure.err, BackupFailure(copyName, SystemText(failure.err)));
    }
    CheckBeforeReplace();
    if (!previous_->RenameTo(journalName_)) {
        const int err = LastError();
        FailCreate(err, BackupFailure(copyName, SystemText(err)));
    }
    SyncFolder();
    const FileHandle old = OldFile();
    const std::uint64_t oldSize = IdentityOfOld().size;
    touchedOld_ = true;
    std::pair<std::uint64_t, std::uint64_t> written{};
    bool changed = false;
    try {
        Rewind(old);
        written = Write(old, produce, true);
        // Another program that wrote the file meanwhile, through another link
        // or past the lock, left it longer than the two versions, or bytes
        // that are not the ones written; then the file is not cut, which
        // would throw away what it wrote.
        changed = IdentityOfOld().size != std::max(oldSize, written.second) ||
                  HashOfOld(written.second) != written.first;
        if (!changed) {
            TruncateHere(old);
        }
        SyncWritten(old);
        changed = changed || IdentityOfOld().size != written.second;
    } catch (const WriteFailed& failure) {
        RollBack(WriteMessage(SystemText(failure.err)));
    } catch (const CreateFailed& failure) {
        RollBack(WriteMessage(ReasonOf(failure)));
    } catch (const std::exception& failure) {
        RollBack(WriteMessage(failure.what()));
    }
    if (changed) {
        if (loaded_ != nullptr) {
            loaded_->changedOutside = true;
        }
        FailCreate(0, ChangedWhileSaved(journalName_));
    }
    if (backup_ == Backup::Keep) {
        if (!previous_->RenameTo(bakName_)) {
            const int err = LastError();
            RollBack(BackupFailure(bakName_, SystemText(err)), true);
        }
    } else {
        previous_->Remove();
        // A journal left beside the saved file would make the next load put it back.
        if (NameTaken(journalName_)) {
            RollBack(JournalLeft(journalName_, SystemText(LastError())), true);
        }
    }
    SyncFolder();
    FileIdentity saved = IdentityOfOld();
    saved.contentHash = written.first;
    return saved;
}

void Replacement::RollBack(const std::string& what, bool createError) {
    std::string message = what;
    if (PutJournalBack()) {
        previous_->Remove();
        message += RolledBackNote();
    } else {
        message += InPlaceNote(journalName_);
    }
    if (createError) {
        throw EFCreateError(FileMessage("Cannot create file", path_, message));
    }
    throw EWriteError(message);
}

// Copies the journal back over the file, cut to its length and synced.
bool Replacement::PutJournalBack() const {
    FileHandle from{};
    bool exists = false;
    if (!OpenToPeek(PathInFolder(journalName_), from, exists)) {
        return false;
    }
    bool back = false;
    try {
        const FileHandle old = OldFile();
        Rewind(old);
        auto buffer = std::make_unique_for_overwrite<char[]>(Replacement::kCheckPiece);
        for (;;) {
            const std::ptrdiff_t got = ReadSome(from, buffer.get(), Replacement::kCheckPiece);
            if (got < 0) {
                throw WriteFailed(LastError());
            }
            if (got == 0) {
                break;
            }
            WriteAll(old, buffer.get(), static_cast<std::size_t>(got));
        }
        TruncateHere(old);
        SyncWritten(old);
        back = true;
    } catch (const std::exception&) {
        back = false;
    }
    CloseFile(from);
    return back;
}

std::uint64_t Replacement::HashFrom(FileHandle file, std::uint64_t upTo) {
    return HashOfBytes(file, upTo).first;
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
