/*
 * Checks how an encoding is settled from the byte order mark, the header's CHAR line and the
 * bytes, and which doubt is reported beside it. Further tests cover UTF-8 validation and the
 * mapping between encodings and their names.
 */
#include "engine/text/Encoding.h"

#include <gtest/gtest.h>

#include <string>

using kwgen::Encoding;
using kwgen::EncodingDoubt;

TEST(DetectEncodingTest, SettlesFromMarkHeaderAndBytes) {
    struct Case {
        const char* name;
        std::string contents;
        Encoding encoding;
        EncodingDoubt doubt;
    };
    const std::string head = "0 HEAD\r\n1 SOUR X\r\n";
    const std::string body = "0 @M1@ OBJE\r\n1 _KEYS \xC3\xA4iti\r\n0 TRLR\r\n";
    // The same keyword as in body, with one byte E4 in place of C3 A4; followed by an i, E4 is not
    // valid UTF-8.
    const std::string cp1252Body = "0 @M1@ OBJE\r\n1 _KEYS \xE4iti\r\n0 TRLR\r\n";
    // A doubt does not change the encoding: undeclared UTF-8 still gives Cp1252, and a UTF-8
    // declaration holds even over invalid bytes. Declaring ANSI over the same UTF-8 bytes raises
    // no doubt.
    const Case cases[] = {
        {"declared", head + "1 CHAR UTF-8\r\n" + body, Encoding::Utf8, EncodingDoubt::None},
        {"declared without hyphen, any case", head + "1 char utf8\n" + body, Encoding::Utf8,
         EncodingDoubt::None},
        {"declared, LF and blanks after", head + "1 CHAR UTF-8  \n" + body, Encoding::Utf8,
         EncodingDoubt::None},
        {"byte order mark", "\xEF\xBB\xBF" + head + body, Encoding::Utf8, EncodingDoubt::None},
        {"declared over other bytes", head + "1 CHAR UTF-8\r\n" + cp1252Body, Encoding::Utf8,
         EncodingDoubt::DeclaredUtf8NotValid},
        {"no CHAR over UTF-8", head + body, Encoding::Cp1252, EncodingDoubt::UndeclaredUtf8},
        {"no CHAR, ASCII only", head + "0 TRLR\r\n", Encoding::Cp1252, EncodingDoubt::None},
        {"no CHAR, 8-bit bytes", head + cp1252Body, Encoding::Cp1252, EncodingDoubt::None},
        {"ANSI over UTF-8", head + "1 CHAR ANSI\r\n" + body, Encoding::Cp1252, EncodingDoubt::None},
        {"CHAR beyond the header", head + "0 @M1@ OBJE\r\n1 CHAR UTF-8\r\n", Encoding::Cp1252,
         EncodingDoubt::None},
        {"CHAR value only begins UTF-8", head + "1 CHAR UTF-80\r\n", Encoding::Cp1252,
         EncodingDoubt::None},
        {"empty file", "", Encoding::Cp1252, EncodingDoubt::None},
    };
    for (const Case& c : cases) {
        const kwgen::EncodingGuess guess = kwgen::DetectEncoding(c.contents);
        EXPECT_EQ(guess.encoding, c.encoding) << c.name;
        EXPECT_EQ(guess.doubt, c.doubt) << c.name;
    }
}

TEST(IsValidUtf8Test, FindsABadByteAtAnyPlaceOfAWord) {
    // A bad byte in each place of the eight-byte steps, and after them.
    for (std::size_t at = 0; at < 19; ++at) {
        std::string text(19, 'a');
        EXPECT_TRUE(kwgen::IsValidUtf8(text));
        text[at] = '\xE4';
        EXPECT_FALSE(kwgen::IsValidUtf8(text)) << at;
        // One byte becomes two, so at 7 and 15 the character straddles two steps.
        text.replace(at, 1, "\xC3\xA4");
        EXPECT_TRUE(kwgen::IsValidUtf8(text)) << at;
    }
    EXPECT_FALSE(kwgen::IsValidUtf8("ab\xC3"));  // cut short at the end
}

TEST(EncodingNameTest, NamesReadBack) {
    for (unsigned page = 1250; page <= 1258; ++page) {
        // This relies on the enumerators having their code page numbers as values.
        const auto encoding = static_cast<Encoding>(page);
        EXPECT_EQ(kwgen::EncodingFromName(kwgen::EncodingName(encoding)), encoding);
    }
    EXPECT_EQ(kwgen::EncodingName(Encoding::Utf8), "UTF-8");
    EXPECT_EQ(kwgen::EncodingFromName("UTF-8"), Encoding::Utf8);
    // An unknown name gives no encoding rather than a default.
    EXPECT_EQ(kwgen::EncodingFromName("Latin-1"), std::nullopt);
}
