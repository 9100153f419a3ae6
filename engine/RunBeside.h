#pragma once

#include <functional>

namespace kwgen {

// Runs side on a thread of its own while main runs on this thread, and returns
// once both have ended. An exception from either is thrown here, main's first.
void RunBeside(const std::function<void()>& side, const std::function<void()>& main);

}  // namespace kwgen
