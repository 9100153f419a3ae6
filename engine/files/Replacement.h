#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/files/ByteSink.h"
#include "engine/files/FileBytes.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/FileIo.h"
#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/TempFile.h"

namespace kwgen {

// The save's replace of a file: its steps, in the one order every system
// takes, and what each failure leaves. A system gives the steps
// (posix/FileIo.cpp, win32/FileIo.cpp):
//   Open              the old file, locked, where there is one
//   CheckLoaded       the name leads, through the same links, to the loaded version
//   CheckReplaceable  what would stop the replace, before a byte is written
//   PrepareNewFile    a private new file beside the old one that takes its
//                     metadata; where it cannot, the file is written in place
//                     (WriteInPlace)
//   PrepareBackup     the previous version under a name of its own, where the
//                     system keeps it so before the write
//   Write             the bytes, through StagedWriter, synced
//   CheckBeforeReplace  the version is still the one locked, right before
//   PutInPlace        the new file takes the name and the previous version
//                     one of its own (MoveNewInPlace), which then becomes the
//                     .bak or goes (KeepPrevious)
// After any failure what the save made goes, but a previous version that
// has no other name: that stays, and the message says where.
// Written in place, the file's complete, synced copy is first its journal
// ("<name>.save-journal"), which a write that fails puts back and which
// becomes the .bak (or goes) only once the file is written, synced and
// checked; one that a crash left, the next load puts back.
class Replacement {
public:
    virtual ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    FileIdentity Run(const std::function<void(ByteSink&)>& produce);

    // The bytes a write in place hashes, and a check or a put-back reads, at a time.
    static constexpr std::size_t kCheckPiece = kHashPiece;

protected:
    Replacement(std::string path, Backup backup);

    // Sets the real file's name in its folder, and the .bak's from it.
    void SetName(std::string name);

    virtual void Open() = 0;
    virtual void CheckLoaded() const = 0;
    virtual void CheckReplaceable() const = 0;
    // Sets temp_; false when the file is to be written in place.
    virtual bool PrepareNewFile() = 0;
    virtual void PrepareBackup() = 0;
    // The new file where there is no old one.
    virtual TempFile CreateNewFile() = 0;
    virtual void CheckBeforeReplace() const = 0;
    // Renames temp_ over the old file; the previous version, where the system
    // moves it away, is then previous_. Throws CreateFailed; on failure the old
    // file is back in place.
    virtual void MoveNewInPlace() = 0;
    // previous_ becomes a complete, synced copy of the old file. Throws
    // CreateFailed or WriteFailed.
    virtual void CopyPrevious() = 0;
    // The old file, open for writing.
    virtual FileHandle OldFile() const = 0;
    virtual FileIdentity IdentityOfNew() const = 0;
    virtual FileIdentity IdentityOfOld() const = 0;
    // Makes the folder's renames durable, where the renames themselves do not.
    virtual void SyncFolder() const = 0;
    // After a failure: a version that the save's own renames, links or
    // writes moved is taken again while the file holds the loaded bytes, so
    // the next save does not take it for another's change.
    virtual void RetakeOwnChange() = 0;
    // The hash of the old file's bytes as they are now, up to upTo of
    // them. Throws CreateFailed.
    virtual std::uint64_t HashOfOld(std::uint64_t upTo = kWhole) const = 0;
    // Whether anything in the folder has the name.
    virtual bool NameTaken(const std::string& name) const = 0;
    // The full path of a name in the folder.
    virtual std::string PathInFolder(const std::string& name) const = 0;

    [[noreturn]] void FailBackup(const CreateFailed& failure) const;
    // The hash of a file's bytes from its position on, up to upTo of them.
    // Throws CreateFailed.
    static std::uint64_t HashFrom(FileHandle file, std::uint64_t upTo);
    static constexpr std::uint64_t kWhole = ~std::uint64_t{0};

    std::string path_;  // as named
    std::string name_;  // the real file's name in its folder
    std::string bakName_;
    Backup backup_;
    bool exists_ = false;
    std::optional<TempFile> temp_;
    std::optional<TempFile> previous_;  // the previous version, waiting to become .bak
    std::string journalName_;           // the previous version while the file is written in place
    FileIdentity* loaded_ = nullptr;    // the version this save must replace, if any
    bool touchedOld_ = false;           // the save itself wrote the old file

private:
    // Hashed: returns the hash of the bytes written, and how many.
    std::pair<std::uint64_t, std::uint64_t> Write(FileHandle file,
                                                  const std::function<void(ByteSink&)>& produce,
                                                  bool hashed) const;
    void PutInPlace();
    void KeepPrevious();
    FileIdentity WriteInPlace(const std::function<void(ByteSink&)>& produce);
    // After a failure while the file was written in place: the journal goes
    // back over it; what says so, or where the previous version is, follows
    // what, in an EWriteError, or else as the reason of an EFCreateError.
    [[noreturn]] void RollBack(const std::string& what, bool createError = false);
    bool PutJournalBack() const;
    void Undo();
};

}  // namespace kwgen
