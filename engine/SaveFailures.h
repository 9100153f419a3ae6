#pragma once

#include <exception>
#include <string>
#include <utility>

// The failures raised inside the file layer while a save runs; the save turns
// them into EWriteError and EFCreateError where it ends.
namespace kwgen {

// Writing or syncing a file failed, with the system's error.
struct WriteFailed : std::exception {
    explicit WriteFailed(int e) : err(e) {}
    const char* what() const noexcept override { return "Stream write error"; }

    int err = 0;
};

// The new file cannot be set up or put in place: the system's error and,
// where the system's text would not say it, ours.
struct CreateFailed : std::exception {
    CreateFailed(int e, std::string r) : err(e), reason(std::move(r)) {}
    const char* what() const noexcept override { return "Cannot create file"; }

    int err = 0;
    std::string reason;
};

[[noreturn]] inline void FailCreate(int err, std::string reason = {}) {
    throw CreateFailed{err, std::move(reason)};
}

}  // namespace kwgen
