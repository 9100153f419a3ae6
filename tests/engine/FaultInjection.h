#pragma once

#include <sys/types.h>

#include <string>

// Failures injected into the system calls a save makes, for the faults that a
// test cannot bring about on a healthy disk. The calls are interposed in
// FaultInjection.cpp for every code linked into the test.
namespace fault {

enum class Call {
    None,
    Rename,        // renaming a save's new file into place
    BackupRename,  // renaming anything to a name ending in ".bak"
    FolderSync,    // fsync of a folder
    FileSync,      // fsync of anything else
    SetAttribute,  // fsetxattr of the attribute named in Inject()
    Link,          // making a second link to a file
    Write,         // writing to a save's new file, or to the file whose path ends as named
    NameStat,      // looking up a name's file (lstat, fstatat)
};

// From now on the call fails with err; nothing else fails. name: the
// attribute of SetAttribute, the end of the written file's path for Write.
void Inject(Call call, int err, std::string name = {});
// From now on every read() returns at most bytes, as a network file system
// may, and the first slowReads of them take a few milliseconds, so that
// whoever works on the bytes as they arrive sees each of those reads alone.
// 0 bytes lifts the limit.
void LimitReads(std::size_t bytes, int slowReads = 0);
// Lets every call through again and forgets what was seen.
void Clear();

// The mode and size a file had when a save first changed its owner.
struct FirstOwnerChange {
    bool seen = false;
    mode_t mode = 0;
    off_t size = 0;
};
FirstOwnerChange FirstChown();

}  // namespace fault
