/*
 * Checks that SplitWalk runs a callable over [0, split) and [split, count) and hands back both
 * results, low first. The callables report the bounds and thread they saw, or mark their own
 * element of a vector, so that the checks can tell who walked what. With two threads the low range
 * stays on the calling thread; the Linux case takes threads away and expects the same results from
 * one.
 */
#include "engine/threads/SplitWalk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>

#include "FileTestSupport.h"
#endif

namespace {

struct Range {
    std::size_t first;
    std::size_t last;
    std::thread::id thread;
};

}  // namespace

TEST(SplitWalk, GivesEachRangeItsOwnResultInRangeOrder) {
    // Either range may be empty: 0 of 5 gives [0, 0) and [0, 5), and 5 of 5 gives [0, 5) and [5,
    // 5). Even an empty high range is expected to run on another thread.
    for (const auto& [split, count] :
         {std::pair<std::size_t, std::size_t>{0, 0}, {0, 5}, {5, 5}, {3, 10}}) {
        SCOPED_TRACE(std::to_string(split) + " of " + std::to_string(count));
        // Move-only results, as the scan's are.
        auto [low, high] = kwgen::SplitWalk(split, count, [](std::size_t first, std::size_t last) {
            return std::make_unique<Range>(Range{first, last, std::this_thread::get_id()});
        });
        EXPECT_EQ(low->first, 0u);
        EXPECT_EQ(low->last, split);
        EXPECT_EQ(high->first, split);
        EXPECT_EQ(high->last, count);
        EXPECT_EQ(low->thread, std::this_thread::get_id());
        EXPECT_NE(high->thread, std::this_thread::get_id());
    }
}

TEST(SplitWalk, ThrowsTheLowRangesFailureFirstAndAlwaysJoins) {
    struct Case {
        bool lowFails;
        bool highFails;
        const char* thrown;
    };
    const Case cases[] = {{true, false, "low"}, {false, true, "high"}, {true, true, "low"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        std::vector<int> seen(2, 0);  // each range writes only its own element
        try {
            // The ranges are [0, 1) and [1, 2), so first is 0 for low and 1 for high and serves as
            // the index into seen.
            kwgen::SplitWalk(1, 2, [&](std::size_t first, std::size_t) {
                // The other range runs to its end: it is joined, not left behind.
                seen[first] = 1;
                if ((first == 0 && c.lowFails) || (first == 1 && c.highFails)) {
                    throw std::runtime_error(first == 0 ? "low" : "high");
                }
                return first;
            });
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.thrown);
        }
        // The sum reaches 2 only when both ranges were walked, whichever of them threw.
        EXPECT_EQ(std::accumulate(seen.begin(), seen.end(), 0), 2);
    }
}

#if defined(__linux__)
// With no second thread to be had, both ranges are walked on this one, and
// end as they do with two: results in range order, low's failure first, both
// walked to their end.
TEST(SplitWalk, WalksBothRangesHereWhereNoThreadCanBeStarted) {
    const auto noThreads = [] {
        // Privileges go first, because Linux does not hold a privileged process to RLIMIT_NPROC.
        BecomeUnprivileged();
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    };
    const auto walk = [] {
        try {
            // Shows that the limit works before anything is concluded from it. The runtime_error
            // is no system_error, so it passes the catch below and fails the case.
            std::thread([] {}).join();
            throw std::runtime_error("a thread started all the same");
        } catch (const std::system_error&) {
        }
        const auto [low, high] = kwgen::SplitWalk(3, 10, [](std::size_t first, std::size_t last) {
            return Range{first, last, std::this_thread::get_id()};
        });
        if (low.first != 0 || low.last != 3 || high.first != 3 || high.last != 10) {
            throw std::runtime_error("ranges out of order");
        }
        if (low.thread != std::this_thread::get_id() || high.thread != low.thread) {
            throw std::runtime_error("walked on another thread");
        }
        std::vector<int> seen(2, 0);
        try {
            // The return type is written out because a body that only throws would be deduced as
            // void.
            kwgen::SplitWalk(1, 2, [&seen](std::size_t first, std::size_t) -> std::size_t {
                seen[first] = 1;
                throw std::runtime_error(first == 0 ? "low" : "high");
            });
            // A logic_error, so that the catch for runtime_error below cannot mistake it for a
            // failure of the walk.
            throw std::logic_error("nothing thrown");
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()) != "low" || seen != std::vector<int>{1, 1}) {
                throw std::runtime_error(std::string("failed with ") + e.what());
            }
        }
    };
    EXPECT_EQ(OutcomeInChild(noThreads, walk), "ok");
}
#endif
