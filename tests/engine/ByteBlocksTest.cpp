// The two forms of the byte searches must agree on every block: the engine
// uses one, the other is the plain statement of what it computes.

#include "engine/lines/ByteBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

#if defined(__SSE2__)

using kwgen::kBlock;
using kwgen::PortableBlocks;
using kwgen::Sse2Blocks;

// Random blocks, mostly of the bytes that matter, with the edge bytes 0x7F,
// 0x80 and 0xFF that signed compares get wrong.
std::array<std::uint8_t, kBlock> RandomBlock(std::mt19937& random) {
    static constexpr std::uint8_t kBytes[] = {'\n', '\r', '\0', 'a', ' ', 0x7F, 0x80, 0xFF, 1};
    std::array<std::uint8_t, kBlock> block{};
    const unsigned mode = random() % 3;
    for (auto& byte : block) {
        byte = mode == 0 ? static_cast<std::uint8_t>(random())
                         : kBytes[random() % (mode == 1 ? 2 : std::size(kBytes))];
    }
    return block;
}

TEST(ByteBlocks, BothFormsScanBlocksAlike) {
    std::mt19937 random(17);
    for (int round = 0; round < 20000; ++round) {
        const auto block = RandomBlock(random);
        const char* bytes = reinterpret_cast<const char*>(block.data());
        const kwgen::BlockMasks plain = PortableBlocks::ScanBlock(bytes);
        const kwgen::BlockMasks fast = Sse2Blocks::ScanBlock(bytes);
        ASSERT_EQ(plain.lf, fast.lf) << round;
        ASSERT_EQ(plain.cr, fast.cr) << round;
        ASSERT_EQ(plain.nul != 0, fast.nul != 0) << round;
    }
}

TEST(ByteBlocks, BothFormsSumAlike) {
    std::mt19937 random(23);
    for (int round = 0; round < 2000; ++round) {
        const auto block = RandomBlock(random);
        for (std::size_t n = 1; n <= kBlock; ++n) {
            ASSERT_EQ(PortableBlocks::SumOfFirst(block.data(), n),
                      Sse2Blocks::SumOfFirst(block.data(), n))
                << round << " " << n;
        }
        std::array<std::uint16_t, kBlock> plain{};
        std::array<std::uint16_t, kBlock> fast{};
        PortableBlocks::PrefixSums(block.data(), plain.data());
        Sse2Blocks::PrefixSums(block.data(), fast.data());
        ASSERT_EQ(plain, fast) << round;
    }
}

#endif

}  // namespace
