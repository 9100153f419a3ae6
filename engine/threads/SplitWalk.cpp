#include "engine/threads/SplitWalk.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

namespace kwgen {

void RunBoth(const std::function<void()>& low, const std::function<void()>& high) {
    std::exception_ptr highFailure;
    const auto runHigh = [&high, &highFailure] {
        try {
            high();
        } catch (...) {
            highFailure = std::current_exception();
        }
    };
    std::optional<std::thread> thread;
    try {
        thread.emplace(runHigh);
    } catch (const std::system_error&) {
        // No thread to be had: high runs here once low has ended.
    }
    // Joined, or run here, on every road out: no thread outlives the walk.
    const auto endHigh = [&thread, &runHigh] {
        if (thread) {
            thread->join();
        } else {
            runHigh();
        }
    };
    try {
        low();
    } catch (...) {
        endHigh();
        throw;
    }
    endHigh();
    if (highFailure) {
        std::rethrow_exception(highFailure);
    }
}

}  // namespace kwgen
