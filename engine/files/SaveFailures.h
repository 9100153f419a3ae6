#pragma once

#include <exception>
#include <functional>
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

// The failure's own reason, or else the system's text for its error.
std::string ReasonOf(const CreateFailed& failure);

// Runs a save's steps; after any failure runs undo, and turns the failures
// above into EFCreateError (for path) and EWriteError.
void RunSaveSteps(const std::string& path, const std::function<void()>& steps,
                  const std::function<void()>& undo);

}  // namespace kwgen
