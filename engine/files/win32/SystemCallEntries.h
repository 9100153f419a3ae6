#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstddef>

#include "engine/files/SystemCallEntry.h"

// The Win32 calls of the file layer, each an entry of the table by its own
// name. The code calls sys::WriteFile(...) where it would call ::WriteFile(...).
// clang-format off
#define KWGEN_SYSTEM_CALLS(CALL) \
    CALL(CreateFileW) \
    CALL(ReadFile) \
    CALL(WriteFile) \
    CALL(FlushFileBuffers) \
    CALL(SetFilePointerEx) \
    CALL(SetEndOfFile) \
    CALL(MoveFileExW) \
    CALL(ReplaceFileW) \
    CALL(DeleteFileW) \
    CALL(LockFileEx) \
    CALL(GetFileInformationByHandle) \
    CALL(SetFileInformationByHandle) \
    CALL(GetSecurityInfo)
// clang-format on

KWGEN_SYSTEM_CALL_DECLARATIONS
