#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/Errors.h"
#include "engine/files/FileIo.h"
#include "engine/files/LockedFile.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/win32/FileMetadata.h"
#include "engine/files/win32/OwnedHandle.h"
#include "engine/files/win32/RetryWhileHeld.h"
#include "engine/files/win32/SystemCallEntries.h"
#include "engine/files/win32/Win32Calls.h"

namespace kwgen {

namespace {

[[noreturn]] void ThrowOpen(const std::string& path, DWORD err) {
    throw EFOpenError(CannotOpenMessage(path, SystemText(static_cast<int>(err))));
}

}  // namespace

LockedFile::LockedFile(const std::string& path) : path_(path) {
    // Shared for reading only: a program that has the file open for writing
    // makes this fail, once it has not let go within a while, and none may
    // open it for writing while it is held.
    const std::wstring wide = Wide(path);
    OwnedHandle file;
    RetryWhileHeld(HeldCall::Open, [&] {
        file = OwnedHandle(sys::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return file.Valid();
    });
    if (!file.Valid()) {
        ThrowOpen(path, ::GetLastError());
    }
    // A device or a pipe may never end.
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
        ThrowOpen(path, ERROR_INVALID_PARAMETER);
    }
    // Somebody else holding the lock is no passing handle: it fails at once.
    if (!LockWhole(file.Get(), false)) {
        const auto err = static_cast<int>(::GetLastError());
        throw EFOpenError(CannotOpenMessage(path, LockFailure(err)));
    }
    if (!IdentityOf(file.Get(), RealPath(file.Get()), identity_)) {
        ThrowOpen(path, ::GetLastError());
    }
    identity_.named = FullPath(path);
    file_ = file.Release();
}

}  // namespace kwgen
