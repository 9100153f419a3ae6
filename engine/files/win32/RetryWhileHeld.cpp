#include <windows.h>

#include "engine/files/win32/RetryWhileHeld.h"
#include "engine/files/win32/SystemCallEntries.h"

namespace kwgen {

namespace {

bool Refused(HeldCall kind, DWORD err) {
    if (err == ERROR_SHARING_VIOLATION) {
        return true;
    }
    switch (kind) {
        case HeldCall::Open:
            // Access denied to an open is a read-only file, a folder or an
            // access list, never a passing handle: it is reported at once.
            return false;
        case HeldCall::Move:
            // Windows refuses a rename or a delete of a file another handle
            // holds without sharing deletion so. The save made files in the
            // folder, so the folder itself does not refuse it; a read-only
            // target costs a second before the same message.
            return err == ERROR_ACCESS_DENIED;
        case HeldCall::Replace:
            // The two failures after which both files keep their names.
            return err == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                   err == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    }
    return false;
}

}  // namespace

bool RetryWhileHeld(HeldCall kind, const std::function<bool()>& call,
                    const std::function<void()>& beforeAgain) {
    for (int tried = 1;; ++tried) {
        if (call()) {
            return true;
        }
        const DWORD err = ::GetLastError();
        if (tried == kHeldTries || !Refused(kind, err)) {
            ::SetLastError(err);
            return false;
        }
        ::Sleep(static_cast<DWORD>(kHeldFirstPause.count() * tried));
        if (beforeAgain) {
            beforeAgain();
        }
    }
}

bool MoveWhileHeld(const std::wstring& from, const std::wstring& to, unsigned long flags,
                   const std::function<void()>& beforeAgain) {
    return RetryWhileHeld(
        HeldCall::Move, [&] { return sys::MoveFileExW(from.c_str(), to.c_str(), flags) != 0; },
        beforeAgain);
}

bool DeleteWhileHeld(const std::wstring& path) {
    return RetryWhileHeld(HeldCall::Move, [&] { return sys::DeleteFileW(path.c_str()) != 0; });
}

}  // namespace kwgen
