#pragma once

#include <string>

#include "engine/files/SystemCalls.h"

// The system calls only the Windows file layer makes, beside SystemCalls.h.
namespace kwgen {

// A name from the window, in UTF-8, as Windows takes it; a name that is no
// UTF-8 is taken in the system's code page.
std::wstring Wide(const std::string& name);
// A name from Windows, in UTF-8.
std::string Narrow(const std::wstring& name);

// Takes a lock on the whole file, shared or not; never waits: somebody else
// holding it is a failure with ERROR_LOCK_VIOLATION.
bool LockWhole(FileHandle file, bool exclusive);

}  // namespace kwgen
