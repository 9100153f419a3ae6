#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

// Failures injected into the system calls a save makes, for the faults that a
// test cannot bring about on a healthy disk. FaultInjection.cpp puts calls of
// its own in the file layer's table of system calls, which fail as told and
// otherwise call the system's own.
namespace fault {

enum class Call {
    None,
    Rename,         // renaming a save's new file into place
    BackupRename,   // renaming anything to a name ending in ".bak"
    RestoreRename,  // renaming the previous version back to the file's name
    FolderSync,     // syncing a folder
    FileSync,       // syncing anything else
    SetAttribute,   // setting the extended attribute named in Inject()
    Link,           // making a second link to a file
    Write,          // writing to a save's new file, or to the file whose path ends as named
    NameStat,       // looking up a name's file
    DirectFlag,     // turning a file to writes past the system's cache (POSIX)
    DirectWrite,    // a write past the cache (POSIX)
    Lock,           // locking the file whose path ends as named (POSIX)
};

// From now on the call fails with err, a system error number; nothing else
// fails. name: the attribute of SetAttribute, the end of the written file's
// path for Write.
void Inject(Call call, int err, std::string name = {});
// The same for several calls at once.
void Inject(std::initializer_list<Call> calls, int err, std::string name = {});
// As Inject, but only the first times such calls fail; the rest go through.
void InjectTimes(Call call, int err, int times, std::string name = {});
// Lets every call through again and forgets what was seen.
void Clear();

#ifndef _WIN32
// From now on every read() returns at most bytes, as a network file system
// may, and the first slowReads of them take a few milliseconds, so that
// whoever works on the bytes as they arrive sees each of those reads alone.
// 0 bytes lifts the limit.
void LimitReads(std::size_t bytes, int slowReads = 0);

// From now on every write past the cache stores at most bytes, as a file
// system may; 0 lifts the limit.
void LimitDirectWrites(std::size_t bytes);

// From now on every file seems to lie on a file system of this type (a
// statfs f_type), as a network file system's files do; 0 lifts it.
void PretendFileSystem(long type);

// How many writes went past the cache, and how many bytes they stored, since
// the last Clear().
struct DirectWrites {
    std::size_t writes = 0;
    std::size_t bytes = 0;
};
DirectWrites DirectWritesSeen();

// The mode and size a file had when a save first changed its owner.
struct FirstOwnerChange {
    bool seen = false;
    mode_t mode = 0;
    off_t size = 0;
};
FirstOwnerChange FirstChown();

// Runs hook once, right before the call after the first skip such calls
// (Link, or Write or Lock of the file named as for Inject()); it does not fail.
// For what another program does at that moment.
void RunBefore(Call call, std::function<void()> hook, int skip = 0, std::string name = {});
#endif

}  // namespace fault
