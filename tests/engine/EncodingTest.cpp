/*
 * Checks how the encoding of a GEDCOM file is settled and named. DetectEncoding weighs a byte
 * order mark, the header's CHAR line and the bytes themselves, and returns its choice with a doubt
 * beside it where these disagree in a way worth telling. IsValidUtf8 is tried at each offset of
 * its eight-byte steps and against a slow walk. PreviewEncoding gives the same kind of answer for
 * a file known by name.
 */
#include "engine/text/Encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "ScratchDir.h"
#include "engine/job/MediaBase.h"
#include "engine/text/Utf8.h"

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
    // E4 opens a three-byte character in UTF-8 and the i after it cannot continue one, so this
    // body is not valid UTF-8.
    const std::string cp1252Body = "0 @M1@ OBJE\r\n1 _KEYS \xE4iti\r\n0 TRLR\r\n";
    // A mark or a CHAR line for UTF-8 wins even over bytes that contradict it; the other cases
    // fall to Cp1252. A doubt is raised in two situations: UTF-8 declared over bytes that are not,
    // and no CHAR over bytes that are. A stated ANSI raises none.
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
        // Nineteen bytes make two steps of eight and three bytes left over.
        std::string text(19, 'a');
        EXPECT_TRUE(kwgen::IsValidUtf8(text));
        text[at] = '\xE4';
        EXPECT_FALSE(kwgen::IsValidUtf8(text)) << at;
        // The letter takes two bytes, so at 7 it lies across the first two steps, C3 at 7 and A4
        // at 8.
        text.replace(at, 1, "\xC3\xA4");
        EXPECT_TRUE(kwgen::IsValidUtf8(text)) << at;
    }
    EXPECT_FALSE(kwgen::IsValidUtf8("ab\xC3"));  // cut short at the end
}

// Against a plain walk a character at a time, over texts made of the bytes
// that matter at every place of the eight-byte steps: ASCII, two-byte leads
// and continuations, the overlong C0 and C1, leads of longer characters.
TEST(IsValidUtf8Test, AgreesWithAPlainWalk) {
    // DecodeUtf8 gives length 0 for a bad sequence, which has to end the walk, as adding 0 would
    // loop for good.
    const auto plain = [](std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = static_cast<unsigned char>(text[i]) < 0x80
                                           ? 1
                                           : kwgen::DecodeUtf8(text.substr(i)).length;
            if (length == 0) {
                return false;
            }
            i += length;
        }
        return true;
    };
    // Repeating a, C3 and A4 makes valid texts more frequent. E2 82 AC spells a whole character,
    // while ED A0 begins a surrogate, which UTF-8 forbids.
    static constexpr char kBytes[] = {
        'a',    'a',    'a',    '\xC3', '\xC3', '\xA4', '\xA4', '\x80', '\xBF', '\xC0', '\xC1',
        '\xC2', '\xDF', '\xE2', '\x82', '\xAC', '\xF0', '\x9F', '\xED', '\xA0', '\xF5', '\xFF'};
    std::mt19937 random(28);
    std::size_t valid = 0;
    for (int n = 0; n < 200000; ++n) {
        // Up to 25 bytes: three full steps and one byte over.
        std::string text(random() % 26, 'a');
        for (char& c : text) {
            c = kBytes[random() % std::size(kBytes)];
        }
        const bool expected = plain(text);
        valid += expected ? 1 : 0;
        ASSERT_EQ(kwgen::IsValidUtf8(text), expected) << ::testing::PrintToString(text);
    }
    EXPECT_GT(valid, 1000u);  // the texts test both answers
}

TEST(EncodingNameTest, NamesReadBack) {
    // The cast relies on the enumerators having their page numbers as values.
    for (unsigned page = 1250; page <= 1258; ++page) {
        const auto encoding = static_cast<Encoding>(page);
        EXPECT_EQ(kwgen::EncodingFromName(kwgen::EncodingName(encoding)), encoding);
    }
    EXPECT_EQ(kwgen::EncodingName(Encoding::Utf8), "UTF-8");
    EXPECT_EQ(kwgen::EncodingFromName("UTF-8"), Encoding::Utf8);
    EXPECT_EQ(kwgen::EncodingFromName("Latin-1"), std::nullopt);
}

// Step 1's encoding for a name in Windows form, as every name is on Windows
// (here a plain name in the scratch folder): the file is read like any other.
TEST(PreviewEncodingTest, ReadsAFileNamedInWindowsForm) {
    ScratchDir dir;
    dir.Write(R"(C:\Gen\tree.ged)", "0 HEAD\r\n1 CHAR UTF-8\r\n0 TRLR\r\n");
    dir.Write(R"(C:\Gen\ansi.ged)", "0 HEAD\r\n1 CHAR ANSI\r\n0 TRLR\r\n");
    struct Case {
        const char* name;
        std::optional<Encoding> encoding;
    };
    const Case cases[] = {
        {R"(C:\Gen\tree.ged)", Encoding::Utf8},
        {R"(C:\Gen\ansi.ged)", Encoding::Cp1252},
        {R"(C:\Gen\missing.ged)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure the name counts as Windows form at all; otherwise the check below would prove
        // nothing about such names.
        ASSERT_TRUE(kwgen::IsWindowsFormName(c.name));
        // A missing file gives no encoding rather than an exception.
        EXPECT_EQ(kwgen::PreviewEncoding(c.name), c.encoding);
    }
}
