/*
 * Checks the conversions between UTF-8 and the Windows code pages, and the keyword order built on
 * them. The first tests go byte by byte through CodePageToUnicode and CodePageFromUnicode, later
 * ones through whole strings with FromUtf8 and ToUtf8, where a lossy step shows as question marks.
 * The last one encodes keywords into a page, sorts and merges them there, and decodes the result
 * to compare it with the UTF-8 it began with.
 */
#include "engine/text/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/Cp1252.h"
#include "engine/text/KeywordList.h"
#include "engine/text/KeywordOrder.h"

namespace kwgen {
namespace {

// UTF-8 is left out: the loop over this list treats each of the 256 bytes as a whole character.
constexpr Encoding kPages[] = {
    Encoding::Cp1250, Encoding::Cp1251, Encoding::Cp1252, Encoding::Cp1253, Encoding::Cp1254,
    Encoding::Cp1255, Encoding::Cp1256, Encoding::Cp1257, Encoding::Cp1258,
};

// A code page's bytes for UTF-8 text, each character required.
std::string Bytes(Encoding page, const std::string& utf8) {
    // FromUtf8 turns a missing character into a question mark without an error, so decoding again
    // is what shows that the text fits the page.
    const std::string bytes = FromUtf8(page, utf8);
    EXPECT_EQ(ToUtf8(page, bytes), utf8) << "the code page lacks a character of " << utf8;
    return bytes;
}

TEST(CodePageTest, ReadsEachPagesOwnLetters) {
    struct Case {
        Encoding page;
        unsigned char byte;
        char32_t code;
    };
    static constexpr Case kCases[] = {
        {Encoding::Cp1250, 0xA3, 0x0141},  // Ł
        {Encoding::Cp1250, 0x8F, 0x0179},  // Ź
        {Encoding::Cp1250, 0xF3, 0x00F3},  // ó
        {Encoding::Cp1251, 0xC0, 0x0410},  // А
        {Encoding::Cp1251, 0x88, 0x20AC},  // €
        {Encoding::Cp1252, 0x80, 0x20AC},  // €
        {Encoding::Cp1252, 0x8A, 0x0160},  // Š
        {Encoding::Cp1253, 0xD3, 0x03A3},  // Σ
        {Encoding::Cp1253, 0xF2, 0x03C2},  // ς
        {Encoding::Cp1254, 0xD0, 0x011E},  // Ğ
        {Encoding::Cp1254, 0xFD, 0x0131},  // ı
        {Encoding::Cp1255, 0xE0, 0x05D0},  // א
        {Encoding::Cp1256, 0xC7, 0x0627},  // ا
        {Encoding::Cp1257, 0xC0, 0x0104},  // Ą
        {Encoding::Cp1258, 0xD2, 0x0309},  // the combining hook above
        {Encoding::Cp1258, 0xFE, 0x20AB},  // ₫
        // Undefined bytes stand for the character of their own number.
        {Encoding::Cp1250, 0x81, 0x0081},
        {Encoding::Cp1253, 0xAA, 0x00AA},
        {Encoding::Cp1255, 0xFF, 0x00FF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(EncodingName(c.page));
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(CodePageToUnicode(c.page, c.byte), c.code);
        // The cast matters where char is signed: 0xA3 is then -93, which would not equal the
        // number 163.
        EXPECT_EQ(CodePageFromUnicode(c.page, c.code), static_cast<char>(c.byte));
    }
}

// Undefined bytes have to map to distinct characters as well, or two bytes would decode alike and
// one of them would come back as the other.
TEST(CodePageTest, EveryByteComesBackUnchanged) {
    for (const Encoding page : kPages) {
        SCOPED_TRACE(EncodingName(page));
        std::string all;
        for (int b = 0; b < 256; ++b) {
            all.push_back(static_cast<char>(b));
            const char32_t code = CodePageToUnicode(page, static_cast<unsigned char>(b));
            EXPECT_EQ(CodePageFromUnicode(page, code), static_cast<char>(b)) << b;
            if (b < 0x80) {
                EXPECT_EQ(code, static_cast<char32_t>(b));
            }
        }
        // The string begins with a NUL, so this also shows that the conversions go by size and not
        // by a terminator.
        EXPECT_EQ(FromUtf8(page, ToUtf8(page, all)), all);
    }
}

TEST(CodePageTest, Windows1252IsItsOwnTable) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(CodePageToUnicode(Encoding::Cp1252, byte), ToUnicode(byte)) << b;
    }
}

TEST(CodePageTest, TextThePageLacksBecomesQuestionMarks) {
    struct Case {
        Encoding encoding;
        const char* utf8;
        const char* bytes;
    };
    // Marks count characters, not UTF-8 bytes: the two-byte Ł gives one, and so does the four-byte
    // 😀. The Cp1252 literal is split because a d right after \xF3 would be read as a further hex
    // digit.
    static constexpr Case kCases[] = {
        {Encoding::Cp1250, "Łódź", "\xA3\xF3\x64\x9F"},
        {Encoding::Cp1250, "Σ a", "? a"},
        {Encoding::Cp1251, "Жена ł", "\xC6\xE5\xED\xE0 ?"},
        {Encoding::Cp1252, "Łódź",
         "?\xF3"
         "d?"},
        {Encoding::Cp1253, "😀", "?"},
        {Encoding::Utf8, "Łódź", "Łódź"},
        // Bytes that are no UTF-8 each become one mark.
        {Encoding::Cp1250, "a\xFF\xFE", "a??"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(FromUtf8(c.encoding, c.utf8), c.bytes);
    }
    // C3 opens a two-byte character but ( cannot continue it, so the lone C3 becomes U+FFFD, the
    // bytes EF BF BD, and ( is kept.
    EXPECT_EQ(ToUtf8(Encoding::Utf8, "a\xC3(\xE2\x82\xAC"), "a\xEF\xBF\xBD(\xE2\x82\xAC");
}

// The other code pages sort and fold as their text decoded does.
TEST(CodePageTest, KeywordOrderOfOtherPagesFollowsTheirLetters) {
    struct Case {
        Encoding page;
        std::vector<std::string> keywords;  // in order, UTF-8
        std::string same;                   // a keyword of keywords in another case
    };
    const Case cases[] = {
        {Encoding::Cp1250, {"Lipa", "Łódź", "Mazury", "Zakopane", "Źródło"}, "ŁÓDŹ"},
        {Encoding::Cp1251, {"Anna", "Zoe", "Анна", "Ёлка", "Жена"}, "ЖЕНА"},
        {Encoding::Cp1253, {"Alpha", "Άλφα", "Σοφία", "Ωμέγα"}, "ΣΟΦΊΑ"},
        {Encoding::Cp1254, {"Cem", "Çiçek", "Dede", "Göl", "Zeki"}, "ÇIÇEK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EncodingName(c.page));
        KeywordOrder order(c.page, "en_US");
        std::vector<std::string> items;
        // Reversed, so a Sort that did nothing would fail.
        for (auto it = c.keywords.rbegin(); it != c.keywords.rend(); ++it) {
            items.push_back(Bytes(c.page, *it));
        }
        order.Sort(items);
        for (std::string& item : items) {
            item = ToUtf8(c.page, item);
        }
        EXPECT_EQ(items, c.keywords);

        const std::string same = Bytes(c.page, c.same);
        // Without this flag a page where same matched no keyword would pass, the check inside the
        // loop not having run once.
        bool found = false;
        for (const std::string& keyword : c.keywords) {
            const std::string bytes = Bytes(c.page, keyword);
            if (order.Compare(bytes, same) == 0) {
                found = true;
                EXPECT_TRUE(order.SameName(bytes, same)) << keyword;
            }
        }
        EXPECT_TRUE(found) << c.same;

        // The list keeps each keyword once, in the form first met, in order.
        std::string text = c.same;
        std::string expected;
        for (auto it = c.keywords.rbegin(); it != c.keywords.rend(); ++it) {
            text += ", " + *it;
        }
        for (const std::string& keyword : c.keywords) {
            // The form first met is c.same, as text starts with it. For Cp1250 the text is ŁÓDŹ,
            // Źródło, Zakopane, Mazury, Łódź, Lipa and the result
            // Lipa,ŁÓDŹ,Mazury,Zakopane,Źródło, with no blank after the commas.
            const bool isSame = order.Compare(Bytes(c.page, keyword), same) == 0;
            expected += (expected.empty() ? "" : ",") + (isSame ? c.same : keyword);
        }
        KeywordList list(order);
        std::string out;
        list.Normalize(Bytes(c.page, text), out);
        EXPECT_EQ(ToUtf8(c.page, out), expected);
    }
}

}  // namespace
}  // namespace kwgen
