/*
 * Compares Windows-1252 names without regard to case, through a 256-entry table built at compile
 * time that maps each capital to its small letter and other bytes to themselves, so no locale is
 * involved.
 */
#include "engine/Cp1252.h"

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
    // Small forms lie 20 hex higher: É (C9) becomes é (E9). DF, ß, has no capital here and stays
    // itself.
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

}  // namespace

unsigned char FoldCase(unsigned char c) {
    return kFold[c];
}

// Folding maps byte to byte, so names of different lengths can't match.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kFold[static_cast<unsigned char>(a[i])] != kFold[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

}  // namespace kwgen
