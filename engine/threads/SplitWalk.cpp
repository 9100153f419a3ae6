#include "engine/threads/SplitWalk.h"

#include <exception>
#include <thread>

namespace kwgen {

void RunBoth(const std::function<void()>& low, const std::function<void()>& high) {
    std::exception_ptr highFailure;
    // Joined on every road out: no thread outlives the walk.
    std::thread thread([&high, &highFailure] {
        try {
            high();
        } catch (...) {
            highFailure = std::current_exception();
        }
    });
    try {
        low();
    } catch (...) {
        thread.join();
        throw;
    }
    thread.join();
    if (highFailure) {
        std::rethrow_exception(highFailure);
    }
}

}  // namespace kwgen
