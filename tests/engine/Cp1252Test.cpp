/*
 * Pins down the Windows-1252 helpers: folding of letter case, comparison of names without regard
 * to case, and conversion between bytes and Unicode. Tables give exact results for chosen bytes,
 * while loops over all 256 values check that a second folding changes nothing and that each byte
 * survives the trip to Unicode and back.
 */
#include "engine/text/Cp1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kwgen {
namespace {

TEST(FoldCaseTest, MapsCapitalsToTheirSmallForms) {
    struct Case {
        unsigned char in;
        unsigned char out;
    };
    // No single offset serves: 0xC9 + 0x20 = 0xE9, but 0x8A + 0x10 = 0x9A, and 0x9F goes to 0xFF.
    static constexpr Case kCases[] = {
        {'A', 'a'},   {'Z', 'z'}, {'M', 'm'}, {0xC0, 0xE0},  // À
        {0xC9, 0xE9},                                        // É
        {0xD6, 0xF6},                                        // Ö
        {0xD8, 0xF8},                                        // Ø
        {0xDE, 0xFE},                                        // Þ
        {0x8A, 0x9A},                                        // Š
        {0x8C, 0x9C},                                        // Œ
        {0x8E, 0x9E},                                        // Ž
        {0x9F, 0xFF},                                        // Ÿ
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        EXPECT_EQ(FoldCase(c.in), c.out);
        EXPECT_EQ(FoldCase(c.out), c.out);
    }
}

TEST(FoldCaseTest, LeavesEveryOtherByteAlone) {
    // The signs @ [ ` { stand just outside A-Z and a-z, where a wrong range bound would show. 0xD7
    // and 0xF7 are 0x20 apart like a case pair and lie among the accented letters.
    static constexpr unsigned char kUnchanged[] = {
        0x00, '@', '[', '`', '{', 'a', 'z', '0', '-',
        0x80,  // €
        0x83,  // ƒ has no capital
        0x9A,  // š is already small
        0xB5,  // µ
        0xD7,  // × is no letter
        0xDF,  // ß has no capital
        0xF7,  // ÷
        0xFF,  // ÿ
    };
    for (const unsigned char c : kUnchanged) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(FoldCase(c), c);
    }
}

TEST(FoldCaseTest, IsIdempotentOnTheWholeCodePage) {
    for (int c = 0; c < 256; ++c) {
        const auto folded = FoldCase(static_cast<unsigned char>(c));
        EXPECT_EQ(FoldCase(folded), folded) << c;
    }
}

TEST(SameNameTest, IgnoresLetterCaseAcrossTheCodePage) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    static constexpr Case kCases[] = {
        {"", "", true},
        {"Gen", "GEN", true},
        {"media", "MeDiA", true},
        {"\xC0\xC9\xCE", "\xE0\xE9\xEE", true},          // ÀÉÎ and àéî
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},  // ŠŒŽŸ and šœžÿ
        {"\\\\Srv\\Share", "\\\\SRV\\share", true},
        {"Gen", "Ge", false},
        {"", "a", false},
        {"a", "\xE1", false},     // an accent counts
        {"\xD7", "\xF7", false},  // × and ÷ are no case pair
        {"\xDF", "SS", false},    // ß
        {"co-op", "coop", false},
        {"C:", "D:", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(SameName(c.a, c.b), c.same);
        // Asked both ways round, so the answer cannot hang on which name comes first.
        EXPECT_EQ(SameName(c.b, c.a), c.same);
    }
}

TEST(UnicodeTest, MapsEachByteToItsCharacterAndBack) {
    struct Case {
        unsigned char byte;
        char32_t code;
    };
    static constexpr Case kCases[] = {
        {0x00, 0x00},   {'A', 'A'},     {0x7F, 0x7F}, {0x80, 0x20AC},  // €
        {0x81, 0x81},                    // undefined: the control character of the same number
        {0x8A, 0x0160},                  // Š
        {0x9D, 0x9D},   {0x9F, 0x0178},  // Ÿ
        {0xA0, 0xA0},   {0xE9, 0xE9},   {0xFF, 0xFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(ToUnicode(c.byte), c.code);
        EXPECT_EQ(TryFromUnicode(c.code), static_cast<char>(c.byte));
    }
    // This takes in the undefined bytes too: if two bytes shared one character, at least one of
    // them would not come back.
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(FromUnicode(ToUnicode(static_cast<unsigned char>(byte))), static_cast<char>(byte))
            << byte;
    }
}

// Merely cut to a byte, 0x100, 0x3A9 and 0x10000 would pass as 0x00, 0xA9 and 0x00; 0x20AD is one
// past the euro sign.
TEST(UnicodeTest, CharactersTheCodePageLacksHaveNoByte) {
    // 80 and 8A are the bytes of € and Š, not of these characters.
    for (const char32_t c : {char32_t{0x80}, char32_t{0x8A}, char32_t{0x100}, char32_t{0x3A9},
                             char32_t{0x20AD}, char32_t{0x10000}}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(TryFromUnicode(c), std::nullopt);
        // The '?' cannot be told from a real question mark, so a caller that must notice the loss
        // needs TryFromUnicode.
        EXPECT_EQ(FromUnicode(c), '?');
    }
}

}  // namespace
}  // namespace kwgen
