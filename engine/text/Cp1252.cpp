/*
 * Folds the case of single Windows-1252 bytes and converts them to and from Unicode by table
 * lookup. Both tables are compile-time constants, so no call changes any state. Bytes outside 80
 * to 9F have the same number in Unicode, so only those 32 need a conversion table, which is
 * searched for the way back.
 */
#include "engine/text/Cp1252.h"

#include <array>
#include <cstddef>

namespace kwgen {

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<unsigned char>(c);
    }
    for (std::size_t c = 0x41; c <= 0x5A; ++c) {
        table[c] = static_cast<unsigned char>(c + 0x20);
    }
    // Stops at DE because DF is ß, which has no capital here; adding 20 (hex) would wrongly turn
    // it into FF, the ÿ.
    for (std::size_t c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) {  // the multiplication sign is no letter
            table[c] = static_cast<unsigned char>(c + 0x20);
        }
    }
    // Š Œ Ž Ÿ: their small forms lie elsewhere in 80 to FF.
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// Bytes 80 to 9F; 81, 8D, 8F, 90 and 9D stand for themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

unsigned char FoldCase(unsigned char c) {
    return kFold[c];
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter where char is signed: a byte such as E9 would otherwise become a
        // negative index.
        if (kFold[static_cast<unsigned char>(a[i])] != kFold[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

char32_t ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80u] : char32_t{byte};
}

std::optional<char> TryFromUnicode(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    // The index found gives the byte: 20AC stands at place 0 and becomes 80, 0178 at place 31 and
    // becomes 9F.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

char FromUnicode(char32_t c) {
    return TryFromUnicode(c).value_or('?');
}

}  // namespace kwgen
