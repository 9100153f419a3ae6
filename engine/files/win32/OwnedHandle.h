#pragma once

#include <utility>

namespace kwgen {

// Owns a Win32 handle (a HANDLE, kept as void* so that <windows.h> stays
// out of the headers).
class OwnedHandle final {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(void* handle);
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        Reset();
        handle_ = std::exchange(other.handle_, nullptr);
        return *this;
    }

    void* Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr; }
    void* Release() { return std::exchange(handle_, nullptr); }
    void Reset() noexcept;

private:
    void* handle_ = nullptr;  // never INVALID_HANDLE_VALUE
};

}  // namespace kwgen
