#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lines/PageAllocator.h"

namespace kwgen {

// A first-in, first-out list of many small plain items that live through one
// pass, kept in chunks of whole pages from the system (AllocatePages). A
// chunk goes back to the system as soon as its last item is taken, so a list
// filled on one thread and emptied on another leaves no free heap resident
// behind in the first thread's arena, and never grows by copying.
template <typename T>
class PageChunks final {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    // At least kPageBlock bytes a chunk, so that each is pages of its own.
    static constexpr std::size_t kChunkItems = (kPageBlock + sizeof(T) - 1) / sizeof(T);
    static constexpr std::size_t kChunkBytes = kChunkItems * sizeof(T);

    PageChunks() = default;
    ~PageChunks() { FreeAll(); }
    PageChunks(PageChunks&& other) noexcept
        : chunks_(std::move(other.chunks_)),
          first_(std::exchange(other.first_, 0)),
          head_(std::exchange(other.head_, 0)),
          size_(std::exchange(other.size_, 0)) {
        other.chunks_.clear();
    }
    PageChunks& operator=(PageChunks&&) = delete;
    PageChunks(const PageChunks&) = delete;
    PageChunks& operator=(const PageChunks&) = delete;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    void push_back(const T& item) {
        const std::size_t at = head_ + size_;
        const std::size_t chunk = first_ + at / kChunkItems;
        if (chunk == chunks_.size()) {
            T* const pages = static_cast<T*>(AllocatePages(kChunkBytes, alignof(T)));
            try {
                chunks_.push_back(pages);
            } catch (...) {
                FreePages(pages, kChunkBytes, alignof(T));
                throw;
            }
        }
        std::construct_at(chunks_[chunk] + at % kChunkItems, item);
        ++size_;
    }

    const T& front() const { return chunks_[first_][head_]; }

    // Takes the front item away; its chunk goes once it has none left.
    void pop_front() {
        --size_;
        if (++head_ == kChunkItems) {
            FreePages(chunks_[first_], kChunkBytes, alignof(T));
            chunks_[first_] = nullptr;
            ++first_;
            head_ = 0;
        }
    }

private:
    void FreeAll() noexcept {
        for (T* chunk : chunks_) {
            if (chunk != nullptr) {
                FreePages(chunk, kChunkBytes, alignof(T));
            }
        }
        chunks_.clear();
    }

    // Every chunk made, those before first_ already handed back.
    std::vector<T*> chunks_;
    std::size_t first_ = 0;
    std::size_t head_ = 0;  // the front item's place in chunks_[first_]
    std::size_t size_ = 0;
};

}  // namespace kwgen
