#include "engine/lines/PageAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/lines/PageChunks.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The aligned forms of new and delete, which the heap's blocks come from,
// counted. They are this program's own, replacing the library's.
namespace {

std::atomic<int> alignedNews{0};
std::atomic<int> alignedDeletes{0};

void* AlignedNew(std::size_t bytes, std::align_val_t alignment) {
    ++alignedNews;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a whole number of alignments, and at least one.
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + align - 1) / align * align;
    void* block = std::aligned_alloc(align, size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* AlignedNewOrNull(std::size_t bytes, std::align_val_t alignment) noexcept {
    try {
        return AlignedNew(bytes, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void AlignedDelete(void* block) noexcept {
    if (block != nullptr) {
        ++alignedDeletes;
        std::free(block);
    }
}
}  // namespace

void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return AlignedNew(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return AlignedNew(bytes, alignment);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AlignedNewOrNull(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
    return AlignedNewOrNull(bytes, alignment);
}
void operator delete(void* block, std::align_val_t) noexcept {
    AlignedDelete(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    AlignedDelete(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    AlignedDelete(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    AlignedDelete(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    AlignedDelete(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    AlignedDelete(block);
}
#endif

namespace {

// Blocks below the page-block size come from the heap, the others from the
// system's pages; each must hold all its bytes, aligned, and go back whole.
TEST(PageAllocator, BlocksOnBothSidesOfThePageBlockSizeHoldTheirBytes) {
    const std::size_t sizes[] = {kwgen::kPageBlock - 64, kwgen::kPageBlock,
                                 kwgen::kPageBlock * 4 + 4096};
    for (const std::size_t bytes : sizes) {
        for (const std::size_t alignment : {alignof(std::max_align_t), std::size_t{64}}) {
            SCOPED_TRACE(bytes);
            void* block = kwgen::AllocatePages(bytes, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0U);
            std::memset(block, 0xA5, bytes);
            const auto* first = static_cast<const unsigned char*>(block);
            EXPECT_EQ(first[0], 0xA5);
            EXPECT_EQ(first[bytes - 1], 0xA5);
            kwgen::FreePages(block, bytes, alignment);
        }
    }
}

TEST(PageAllocator, AContainerGrowsAcrossThePageBlockSize) {
    std::vector<std::uint64_t, kwgen::PageAllocator<std::uint64_t>> values;
    const std::size_t count = kwgen::kPageBlock / sizeof(std::uint64_t) * 3;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(i * 7);
    }
    for (std::size_t i = 0; i < count; i += 4099) {
        ASSERT_EQ(values[i], i * 7);
    }
}

#if defined(__linux__)
// Whether one of the process's mappings overlaps [block, block + bytes).
// maps is read into buffer, which is made beforehand: the reading must map
// nothing itself, or it could take the very pages just handed back.
bool Mapped(const void* block, std::size_t bytes, std::vector<char>& buffer) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open /proc/self/maps";
        return false;
    }
    std::size_t size = 0;
    while (size < buffer.size() - 1) {
        const ssize_t got = read(fd, buffer.data() + size, buffer.size() - 1 - size);
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    EXPECT_LT(size, buffer.size() - 1) << "the buffer is too small for the maps";
    buffer[size] = '\0';
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t last = first + bytes;
    // Each line begins "start-end" in hex.
    for (char* line = buffer.data(); *line != '\0';) {
        char* end = nullptr;
        const std::uintptr_t start = std::strtoull(line, &end, 16);
        const std::uintptr_t stop = std::strtoull(end + 1, &end, 16);
        if (start < last && first < stop) {
            return true;
        }
        line = std::strchr(end, '\n');
        if (line == nullptr) {
            break;
        }
        ++line;
    }
    return false;
}

// From kPageBlock bytes on, a block is whole pages of its own from the
// system and goes back to it when freed; below that it is the heap's.
TEST(PageAllocator, LargeBlocksComeFromTheSystemAndGoBackToIt) {
    struct Case {
        std::size_t bytes;
        bool fromTheSystem;
    };
    const Case cases[] = {{kwgen::kPageBlock - 64, false},
                          {kwgen::kPageBlock, true},
                          {kwgen::kPageBlock * 4 + 4096, true}};
    std::vector<char> buffer(std::size_t{1} << 20);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const int news = alignedNews;
        const int deletes = alignedDeletes;
        void* block = kwgen::AllocatePages(c.bytes, 64);
        EXPECT_EQ(alignedNews - news, c.fromTheSystem ? 0 : 1);
        if (c.fromTheSystem) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % page, 0U);
            EXPECT_TRUE(Mapped(block, c.bytes, buffer));
        }
        kwgen::FreePages(block, c.bytes, 64);
        EXPECT_EQ(alignedDeletes - deletes, c.fromTheSystem ? 0 : 1);
        if (c.fromTheSystem) {
            EXPECT_FALSE(Mapped(block, c.bytes, buffer));
        }
    }
}
#endif

// Items come out in the order they went in, across chunk borders, whether
// the list is filled first or filled and emptied by turns; a moved list
// keeps its items and leaves none behind.
TEST(PageChunks, GivesItemsBackInOrderAcrossChunks) {
    struct Item {
        std::uint64_t value;
        std::uint64_t check;
    };
    using List = kwgen::PageChunks<Item>;
    constexpr std::size_t n = List::kChunkItems;
    static_assert(List::kChunkBytes >= kwgen::kPageBlock);
    // Each round: how many go in, then how many come out.
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> rounds;
    };
    const Case cases[] = {
        {"one", {{1, 1}}},
        {"a chunk less one", {{n - 1, n - 1}}},
        {"a chunk", {{n, n}}},
        {"a chunk and one", {{n + 1, n + 1}}},
        {"three chunks and some, in turns", {{n + n / 2, n}, {2 * n, n / 2 + 1}, {5, 2 * n + 4}}},
        {"emptied at a chunk border, then filled again", {{n, n}, {n + 1, n + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<List> list;
        list.emplace();
        std::uint64_t in = 0;
        std::uint64_t out = 0;
        for (const auto& [push, pop] : c.rounds) {
            for (std::size_t k = 0; k < push; ++k, ++in) {
                list->push_back({in, ~in});
            }
            List moved(std::move(*list));
            EXPECT_TRUE(list->empty());
            ASSERT_EQ(moved.size(), in - out);
            for (std::size_t k = 0; k < pop; ++k, ++out) {
                ASSERT_EQ(moved.front().value, out);
                ASSERT_EQ(moved.front().check, ~out);
                moved.pop_front();
            }
            list.emplace(std::move(moved));
        }
        EXPECT_TRUE(list->empty());
        EXPECT_EQ(in, out);
    }
}

}  // namespace
