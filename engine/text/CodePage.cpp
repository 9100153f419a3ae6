/*
 * Converts text between UTF-8 and the 8-bit code pages a character at a time, passing ASCII
 * through untouched. Bytes from 80 up become characters by direct index into a page's table; the
 * way back is a binary search in a sorted copy of it. Windows-1252 takes its own pair of functions
 * instead. Malformed UTF-8 never stops a conversion: one byte is replaced and reading goes on at
 * the next.
 */
#include "engine/text/CodePage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "engine/text/Cp1252.h"
#include "engine/text/Utf8.h"

namespace kwgen {

namespace {

#include "engine/text/CodePageTables.inc"

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 80 to FF of each code page, from 1250 on.
constexpr std::array<const std::array<char16_t, 128>*, 9> kHighTables = {
    &kCp1250High, &kCp1251High, &kCp1252High, &kCp1253High, &kCp1254High,
    &kCp1255High, &kCp1256High, &kCp1257High, &kCp1258High,
};

// The subtraction is unsigned, so a number below 1250 wraps to a huge value and fails the same
// test as one above 1258. Both fall back to index 2, the 1252 table: 1253 gives 3, but 65001 gives
// 63751 and so 2.
std::size_t PageIndex(Encoding page) {
    const auto n = static_cast<std::size_t>(page) - 1250;
    return n < kHighTables.size() ? n : 2;
}

const std::array<char16_t, 128>& HighTable(Encoding page) {
    return *kHighTables[PageIndex(page)];
}

// The characters of bytes 80 to FF, sorted, each with its byte.
using Reverse = std::array<std::pair<char16_t, unsigned char>, 128>;

Reverse MakeReverse(const std::array<char16_t, 128>& high) {
    Reverse reverse{};
    for (std::size_t i = 0; i < high.size(); ++i) {
        reverse[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
    }
    // Pairs sort by character first, the order the binary search in CodePageFromUnicode needs.
    std::sort(reverse.begin(), reverse.end());
    return reverse;
}

// The first call builds the tables of all nine pages, whichever page it asks for; the reference
// stays valid as they are static.
const Reverse& ReverseTable(Encoding page) {
    // Made on first use; a function's statics are made once, also across threads.
    static const std::array<Reverse, kHighTables.size()> tables = [] {
        std::array<Reverse, kHighTables.size()> made{};
        for (std::size_t n = 0; n < made.size(); ++n) {
            made[n] = MakeReverse(*kHighTables[n]);
        }
        return made;
    }();
    return tables[PageIndex(page)];
}

}  // namespace

char32_t CodePageToUnicode(Encoding page, unsigned char byte) {
    if (page == Encoding::Cp1252) {
        return ToUnicode(byte);
    }
    return byte < 0x80 ? char32_t{byte} : char32_t{HighTable(page)[byte - 0x80u]};
}

std::optional<char> CodePageFromUnicode(Encoding page, char32_t c) {
    if (page == Encoding::Cp1252) {
        return TryFromUnicode(c);
    }
    if (c < 0x80) {
        return static_cast<char>(c);
    }
    // Must come before the cast to 16 bits below, which would cut 120AC to 20AC and find the byte
    // of a different character.
    if (c > 0xFFFF) {
        return std::nullopt;
    }
    const Reverse& reverse = ReverseTable(page);
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), static_cast<char16_t>(c),
                                        [](const std::pair<char16_t, unsigned char>& entry,
                                           char16_t x) { return entry.first < x; });
    // The search gives the first entry not below c, which may be a larger character or the end, so
    // equality is checked here.
    if (found == reverse.end() || found->first != c) {
        return std::nullopt;
    }
    return static_cast<char>(found->second);
}

std::string ToUtf8(Encoding encoding, std::string_view bytes) {
    std::string out;
    // Enough for pure ASCII only; the string grows beyond it when characters take more bytes, as
    // E9 in Windows-1252 becomes C3 A9.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
        } else if (encoding != Encoding::Utf8) {
            AppendUtf8(out, CodePageToUnicode(encoding, b));
            ++i;
        } else if (const Utf8Char c = DecodeUtf8(bytes.substr(i)); c.length != 0) {
            out.append(bytes.substr(i, c.length));
            i += c.length;
        } else {
            // Stepping a single byte lets a good character right after a bad byte still be read.
            AppendUtf8(out, kReplacement);
            ++i;
        }
    }
    return out;
}

std::string FromUtf8(Encoding encoding, std::string_view utf8) {
    std::string out;
    // No step writes more bytes than it reads, so this room is enough for any input.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const Utf8Char c = DecodeUtf8(utf8.substr(i));
        if (c.length == 0) {
            out.push_back('?');
            ++i;
        } else if (encoding == Encoding::Utf8) {
            out.append(utf8.substr(i, c.length));
            i += c.length;
        } else {
            // One '?' stands for the whole missing character, however many bytes it took, whereas
            // malformed input gets one for each bad byte.
            out.push_back(CodePageFromUnicode(encoding, c.code).value_or('?'));
            i += c.length;
        }
    }
    return out;
}

}  // namespace kwgen
