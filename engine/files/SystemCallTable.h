#pragma once

#include <string_view>
#include <vector>

// The system calls the file layer makes go through a table of named entries,
// each holding the function in use: the system's own, or one a test put in
// its place to make the call fail where a healthy disk never would. The
// names are the functions' own: "write", "renameat" on POSIX, "WriteFile",
// "MoveFileExW" on Windows.
namespace kwgen {

// A system call's address; cast back to its own type where it is called.
using SystemCallPtr = void (*)();

// Puts call in place of the entry named name, or the system's own back for
// null. False when no entry is so named.
bool SetSystemCall(std::string_view name, SystemCallPtr call);

// The function the entry named name holds now; null when there is none.
SystemCallPtr GetSystemCall(std::string_view name);

// The system's own function of the entry named name; null when there is none.
SystemCallPtr SystemCallOf(std::string_view name);

// Puts the system's own function back in every entry.
void ResetSystemCalls();

// The entries' names, in the table's order.
std::vector<std::string_view> SystemCallNames();

}  // namespace kwgen
