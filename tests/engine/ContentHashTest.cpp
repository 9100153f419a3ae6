// The hash a save checks the file's bytes with: the same however the bytes
// arrive, and changed by any byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/ContentHash.h"

namespace {

// Since 251 is prime and 131 is no multiple of it, the values repeat only after 251 bytes: 7, 138,
// 18 and so on. The stripes of one input thus differ, and one hashed twice or out of turn shows.
std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    }
    return bytes;
}

// Sizes on both sides of a stripe and of two.
constexpr std::size_t kSizes[] = {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 1000};

TEST(ContentHash, IsTheSameHoweverTheBytesArePieced) {
    constexpr std::size_t kStripe = kwgen::ContentHash::kStripe;
    for (const std::size_t size : kSizes) {
        const std::string bytes = Bytes(size);
        const std::uint64_t whole = kwgen::HashOf(bytes.data(), bytes.size());
        // Pieces one short of a stripe or one over shift the cut by a byte each time, so a part
        // stripe is carried over with many lengths.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, kStripe - 1, kStripe,
                                        kStripe + 1, std::size_t{100}}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
            kwgen::ContentHash pieced;
            for (std::size_t at = 0; at < size; at += piece) {
                pieced.Add(bytes.data() + at, std::min(piece, size - at));
            }
            // An empty Add must change nothing; for size 0 it is the sole call, as the loop does
            // not run.
            pieced.Add(bytes.data(), 0);
            EXPECT_EQ(pieced.Value(), whole);
        }
    }
}

TEST(ContentHash, ChangesWithAnyByteAndWithTheLength) {
    for (const std::size_t size : kSizes) {
        const std::string bytes = Bytes(size);
        const std::uint64_t whole = kwgen::HashOf(bytes.data(), bytes.size());
        for (std::size_t at = 0; at < size; ++at) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 1);
            EXPECT_NE(kwgen::HashOf(changed.data(), size), whole) << size << " bytes, at " << at;
        }
        // The added byte is zero, so a hash that merely filled its last stripe with zeros would
        // not see it.
        const std::string longer = bytes + '\0';
        EXPECT_NE(kwgen::HashOf(longer.data(), longer.size()), whole) << size;
    }
}

}  // namespace
