#include "engine/threads/SplitWalk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Range {
    std::size_t first;
    std::size_t last;
    std::thread::id thread;
};

}  // namespace

TEST(SplitWalk, GivesEachRangeItsOwnResultInRangeOrder) {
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
        EXPECT_EQ(std::accumulate(seen.begin(), seen.end(), 0), 2);
    }
}
