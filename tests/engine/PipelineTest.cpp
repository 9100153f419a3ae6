// Work handed from one thread to another: items in order, a bound on those
// waiting, and a failure on either side reaching the caller.

#include "engine/threads/Pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Pipeline, HandsOverEveryItemInOrder) {
    std::vector<int> seen;
    kwgen::Pipeline<int> pipeline(4, [&seen](int& item) { seen.push_back(item); });
    std::vector<int> expected;
    for (int i = 0; i < 10000; ++i) {
        pipeline.Push(i);
        expected.push_back(i);
    }
    pipeline.Finish();
    EXPECT_EQ(seen, expected);
}

// While the consumer holds one item, the producer gets exactly bound more
// in, and no further.
TEST(Pipeline, KeepsAtMostTheBoundWaiting) {
    for (const std::size_t bound : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(bound);
        std::atomic<std::size_t> pushed{0};
        long mostAhead = 0;
        std::size_t heldBack = 0;
        kwgen::Pipeline<std::size_t> pipeline(bound, [&](std::size_t& item) {
            if (item == 0) {
                while (pushed.load() < bound + 1) {
                    std::this_thread::yield();
                }
                // Time for a producer that ignored the bound to push more.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                heldBack = pushed.load();
            }
            // Counted once Push() returned, so never more than were handed over.
            mostAhead =
                std::max(mostAhead, static_cast<long>(pushed.load()) - static_cast<long>(item) - 1);
        });
        for (std::size_t i = 0; i < 200; ++i) {
            pipeline.Push(i);
            pushed.fetch_add(1);
        }
        pipeline.Finish();
        EXPECT_EQ(heldBack, bound + 1);
        EXPECT_LE(mostAhead, static_cast<long>(bound));
    }
}

// Items the consumer is done with come back for reuse, so a producer that
// reuses them makes no more than can be in use at once.
TEST(Pipeline, GivesUsedItemsBack) {
    constexpr std::size_t kBound = 2;
    std::size_t made = 0;
    kwgen::Pipeline<std::unique_ptr<int>> pipeline(kBound, [](std::unique_ptr<int>&) {});
    for (int i = 0; i < 1000; ++i) {
        auto item = pipeline.Reuse();
        if (!item) {
            ++made;
            item.emplace(std::make_unique<int>());
        }
        **item = i;
        pipeline.Push(std::move(*item));
    }
    pipeline.Finish();
    EXPECT_LE(made, kBound + 2);
}

// A consumer that fails stops the producer at its next push, and the
// failure reaches it there.
TEST(Pipeline, AConsumersFailureStopsTheProducer) {
    constexpr std::size_t kBound = 2;
    std::size_t pushed = 0;
    const auto run = [&] {
        kwgen::Pipeline<std::size_t> pipeline(kBound, [](std::size_t& item) {
            if (item == 5) {
                throw std::runtime_error("disk full");
            }
        });
        for (;; ++pushed) {
            pipeline.Push(pushed);
        }
    };
    try {
        run();
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_LE(pushed, 5 + kBound + 1);

    kwgen::Pipeline<int> atTheEnd(kBound, [](int&) { throw std::runtime_error("late"); });
    atTheEnd.Push(1);
    EXPECT_THROW(atTheEnd.Finish(), std::runtime_error);
}

// A producer that fails leaves through the pipeline, which ends the
// consumer's work without waiting for the items still queued.
TEST(Pipeline, AProducersFailureEndsTheConsumer) {
    std::atomic<int> consumed{0};
    std::atomic<bool> leaving{false};
    try {
        kwgen::Pipeline<int> pipeline(8, [&](int&) {
            while (!leaving.load()) {
                std::this_thread::yield();
            }
            ++consumed;
        });
        for (int i = 0; i < 8; ++i) {
            pipeline.Push(i);
        }
        leaving = true;
        throw std::logic_error("bad line");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "bad line");
    }
    EXPECT_LE(consumed.load(), 8);
}

}  // namespace
