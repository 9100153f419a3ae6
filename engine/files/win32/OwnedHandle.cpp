/*
 * Turns CreateFileW's failure value into null, so a single null test serves both closing and
 * validity.
 */
#include <windows.h>

#include "engine/files/win32/OwnedHandle.h"

namespace kwgen {

OwnedHandle::OwnedHandle(void* handle)
    : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}

void OwnedHandle::Reset() noexcept {
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
        handle_ = nullptr;
    }
}

}  // namespace kwgen
