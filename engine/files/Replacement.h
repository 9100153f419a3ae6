#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/files/ByteSink.h"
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
class Replacement {
public:
    virtual ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    FileIdentity Run(const std::function<void(ByteSink&)>& produce);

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
    // After a failure: a change time that the save's own renames or links
    // moved is taken again, so the next save does not take it for another's.
    virtual void RetakeOwnChange() = 0;

    [[noreturn]] void FailBackup(const CreateFailed& failure) const;

    std::string path_;  // as named
    std::string name_;  // the real file's name in its folder
    std::string bakName_;
    Backup backup_;
    bool exists_ = false;
    std::optional<TempFile> temp_;
    std::optional<TempFile> previous_;  // the previous version, waiting to become .bak

private:
    void Write(FileHandle file, const std::function<void(ByteSink&)>& produce) const;
    void PutInPlace();
    void KeepPrevious();
    FileIdentity WriteInPlace(const std::function<void(ByteSink&)>& produce);
    void Undo();
};

}  // namespace kwgen
