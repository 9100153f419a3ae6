/*
 * Closes a POSIX descriptor when its owner goes away; moving from an owner or releasing it leaves
 * -1 behind, which Reset() skips.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace kwgen {

// Owns a file descriptor.
class Fd final {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // The descriptor held so far is closed first, or overwriting it would leak it.
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

}  // namespace kwgen
