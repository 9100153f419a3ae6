#include "engine/lines/PageAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace
