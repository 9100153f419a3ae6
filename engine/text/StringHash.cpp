/*
 * Hashes a byte string eight bytes at a time, one multiply and shift per word, starting from its
 * length; words are loaded in the machine's byte order, so values differ between byte orders.
 */
#include "engine/text/StringHash.h"

#include <cstring>

namespace kwgen {

namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * kMul;
    return h ^ (h >> 29);
}

}  // namespace

std::uint64_t HashBytes(std::string_view text) {
    std::uint64_t h = text.size() * kMul;
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; left -= 8, p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = Mix(h, word);
    }
    // The last one to seven bytes are padded with zeros; the length in the starting value keeps
    // "a" apart from "a" followed by a zero byte.
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        h = Mix(h, word);
    }
    return Mix(h, h >> 32);
}

}  // namespace kwgen
