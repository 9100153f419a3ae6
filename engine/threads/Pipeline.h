#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kwgen {

// Items made on this thread and used up on a second one, in the order they
// were pushed, with at most a bound of them waiting: how the engine hands
// work from one thread to another (a read-only input walked in two halves
// goes to SplitWalk instead). Items are owned and moved across; what an item
// points into must stay put until Finish() or the destructor returns.
//
// A failure of the consumer reaches the producer at its next Push() and again
// at Finish(); a producer that stops early (by an exception) destroys the
// pipeline, which drops the waiting items and joins. Where no thread can be
// had, each item is used up inside Push().
template <typename Item>
class Pipeline final {
public:
    Pipeline(std::size_t bound, std::function<void(Item&)> consume)
        : bound_(bound), consume_(std::move(consume)) {
        try {
            thread_ = std::thread([this] { Consume(); });
        } catch (const std::system_error&) {
            inline_ = true;
        }
    }
    ~Pipeline() { Stop(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Hands item over, waiting while bound items wait. Throws what the
    // consumer threw.
    void Push(Item item) {
        if (inline_) {
            consume_(item);
            Keep(std::move(item));
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < bound_ || failure_; });
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        waiting_.push_back(std::move(item));
        changed_.notify_all();
    }

    // An item the consumer is done with, for the producer to fill again.
    std::optional<Item> Reuse() {
        const std::lock_guard lock(mutex_);
        if (spare_.empty()) {
            return std::nullopt;
        }
        std::optional<Item> item(std::move(spare_.back()));
        spare_.pop_back();
        return item;
    }

    // Waits until every item is used up and the thread ended. Throws what
    // the consumer threw.
    void Finish() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
            changed_.notify_all();
        }
        Join();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    void Consume() {
        for (;;) {
            std::optional<Item> item;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !waiting_.empty() || closed_ || stopped_; });
                if (stopped_ || waiting_.empty()) {
                    return;
                }
                item.emplace(std::move(waiting_.front()));
                waiting_.pop_front();
                changed_.notify_all();
            }
            try {
                consume_(*item);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            const std::lock_guard lock(mutex_);
            Keep(std::move(*item));
        }
    }

    // Keeps a used item for Reuse(); no more than can be in use at once:
    // those waiting, the one used up and the one the producer fills.
    void Keep(Item&& item) {
        if (spare_.size() < bound_ + 2) {
            spare_.push_back(std::move(item));
        }
    }

    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        }
        Join();
    }

    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    const std::size_t bound_;
    const std::function<void(Item&)> consume_;
    bool inline_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    std::deque<Item> waiting_;
    std::vector<Item> spare_;
    std::exception_ptr failure_;
    bool closed_ = false;
    bool stopped_ = false;
    // Last, so that it starts once everything it uses is made.
    std::thread thread_;
};

}  // namespace kwgen
