/*
 * Checks that DecodeUtf8 reports the code and byte length of the first character in a view, or
 * length 0 where no whole valid character starts, and that AppendUtf8 writes what it reads back.
 * The tables sit at the edges where the byte count changes and around the ranges that UTF-8
 * excludes.
 */
#include "engine/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kwgen {
namespace {

TEST(DecodeUtf8Test, ReadsTheFirstCharacterOnly) {
    struct Case {
        std::string_view text;
        char32_t code;
        std::size_t length;
    };
    // The NUL case states its length, because a view made from the bare literal would stop at the
    // NUL and be empty. Its code 0 with length 1 is a character, unlike a refusal with length 0.
    static constexpr Case kCases[] = {
        {"a\xC3\xA9", 'a', 1},
        {std::string_view("\0x", 2), 0, 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},  // the least of each length
        {"\xC3\xA9x", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},  // the most of each length
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},  // either side of the surrogates
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<unsigned>(c.code));
        const Utf8Char read = DecodeUtf8(c.text);
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.length, c.length);
    }
}

TEST(DecodeUtf8Test, RefusesWhatIsNoWholeCharacter) {
    // The forms lie just outside the accepted edges: E0 9F BF would spell U+07FF, which fits in
    // two bytes, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000.
    static constexpr std::string_view kRefused[] = {
        "",
        "\x80",      // a continuation byte first
        "\xC0\xAF",  // overlong forms
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80",  // surrogates
        "\xED\xBF\xBF",
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xE2\x82",  // cut short
        "\xF0\x90\x80",
        "\xE2(\xAC",  // a continuation byte missing
        "\xC3\xC3\xA9",
    };
    for (const std::string_view text : kRefused) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(DecodeUtf8(text).length, 0u);
    }
}

TEST(AppendUtf8Test, WritesWhatDecodeReadsBack) {
    for (const char32_t c :
         {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
          char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        // The x shows that the text is appended to rather than replaced. It is skipped before
        // decoding and taken off the expected length.
        std::string out = "x";
        AppendUtf8(out, c);
        const Utf8Char read = DecodeUtf8(std::string_view(out).substr(1));
        EXPECT_EQ(read.code, c);
        EXPECT_EQ(read.length, out.size() - 1);
    }
    std::string euro;
    // A fixed answer, since a round trip alone would miss a mistake that writer and reader share.
    // 20AC splits into the bits 0010, 000010 and 101100, giving E2, 82 and AC.
    AppendUtf8(euro, 0x20AC);
    EXPECT_EQ(euro, "\xE2\x82\xAC");
}

}  // namespace
}  // namespace kwgen
