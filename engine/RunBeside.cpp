/*
 * Runs two functions in parallel and joins before leaving on either path, because the thread uses
 * this frame's locals; side's exception is dropped if main throws.
 */
#include "engine/RunBeside.h"

#include <exception>
#include <thread>

namespace kwgen {

void RunBeside(const std::function<void()>& side, const std::function<void()>& main) {
    std::exception_ptr sideFailure;
    std::thread thread([&] {
        try {
            side();
        } catch (...) {
            sideFailure = std::current_exception();
        }
    });
    try {
        main();
    } catch (...) {
        thread.join();
        throw;
    }
    thread.join();
    if (sideFailure) {
        std::rethrow_exception(sideFailure);
    }
}

}  // namespace kwgen
