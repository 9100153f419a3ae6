#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kwgen {

// Text searched eight bytes at a time: each byte of a word is one byte of text.

// A word with every byte set to 1.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// Eight bytes from p, the first in the lowest place whatever the machine.
inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, p, 8);
    } else {
        for (int k = 7; k >= 0; --k) {
            word = word << 8 | static_cast<unsigned char>(p[k]);
        }
    }
    return word;
}

}  // namespace kwgen
