/*
 * Checks the rules that split a GEDCOM line by fixed character positions and put it together again
 * with a new value. Characters are counted from 1: the tag stands at 3 to 7, character 8
 * separates, and the value starts at 9. One rule recognises the tag, two read the value with and
 * without a length limit, and one writes a line back. The tests share no state; most run a table
 * of cases.
 */
#include "engine/lines/LineRules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kwgen {
namespace {

TEST(ClampedSubstringTest, ClampsStartAndCount) {
    struct Case {
        std::string_view text;
        std::ptrdiff_t start;
        std::ptrdiff_t count;
        std::string_view result;
    };
    // The start counts from 1, and a start past the end gives an empty result. The PTRDIFF_MAX
    // cases matter because adding start and count would overflow a signed number; the count has to
    // be limited by what is left of the text.
    static constexpr Case kCases[] = {
        {"", 1, 5, ""},
        {"", 0, 0, ""},
        {"abcdefg", 0, 6, "abcdef"},  // start below 1 keeps the count
        {"abc", -5, 2, "ab"},
        {"abc", 1, 3, "abc"},
        {"abc", 2, 100, "bc"},
        {"abc", 3, 1, "c"},
        {"abc", 4, 1, ""},
        {"abc", 2, 0, ""},
        {"abc", 2, -1, ""},
        {"abc", PTRDIFF_MAX, PTRDIFF_MAX, ""},
        {"abc", 1, PTRDIFF_MAX, "abc"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.start) + " " +
                     std::to_string(c.count));
        EXPECT_EQ(ClampedSubstring(c.text, c.start, c.count), c.result);
    }
}

// Characters 3 to 7 hold the tag, which ends the line or is followed by a
// space; the level and the rest of the line are not looked at.
TEST(IsTaggedLineTest, TagEndsTheLineOrIsFollowedByASpace) {
    struct Case {
        std::string_view line;
        std::string_view tag;
        bool tagged;
    };
    // A level of two digits moves the tag one place on: in "10 _FILE" characters 3 to 7 are "
    // _FIL", so the line does not match. "_KEYS" alone is too short to reach character 7.
    static constexpr Case kCases[] = {
        {"1 _FILE", kFileTag, true},
        {"1 _FIL", kFileTag, false},
        {"2 _FILE C:\\Gen\\a.jpg", kFileTag, true},
        {"xx_FILE C:\\Gen\\a.jpg", kFileTag, true},
        {"1 _FILE ", kFileTag, true},
        // Other programs' longer tags that begin like ours.
        {"1 _FILES", kFileTag, false},
        {"2 _FILESIZE 1234", kFileTag, false},
        {"1 _KEYSTONE arch", kKeysTag, false},
        {"xx_FILEyC:\\Gen\\a.jpg", kFileTag, false},
        {"1 _FILE\tC:\\Gen\\a.jpg", kFileTag, false},
        {"1 _KEYS,a", kKeysTag, false},
        {"10 _FILE C:\\Gen\\a.jpg", kFileTag, false},
        {"1 _file C:\\Gen\\a.jpg", kFileTag, false},
        {"1 _KEYS Smith", kKeysTag, true},
        {"1 _KEYS Smith", kFileTag, false},
        {"", kKeysTag, false},
        {"_KEYS", kKeysTag, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsTaggedLine(c.line, c.tag), c.tagged);
    }
}

TEST(TagValueTest, TakesUpToAThousandCharactersFromNine) {
    struct Case {
        std::string_view line;
        std::string_view value;
    };
    // Character 8 is skipped whatever it is, so "1 _FILEx" has an empty value and a tab there is
    // dropped. Checking the separator is left to IsTaggedLine.
    static constexpr Case kCases[] = {
        {"1 _FILE", ""},
        {"1 _FILE ", ""},
        {"1 _FILEx", ""},
        {"1 _FILE C:\\Gen\\a.jpg", "C:\\Gen\\a.jpg"},
        {"1 _FILE  C:\\Gen\\a.jpg  ", " C:\\Gen\\a.jpg  "},  // blanks are kept
        {"1 _FILE\t\xE9t\xE9", "\xE9t\xE9"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TagValue(c.line), c.value);
    }
}

// Eight characters and 1,092 letters make 1,100; the value stops after 1,000, leaving out the last
// 92. Neighbouring letters differ, so a cut that is off by one shows.
TEST(TagValueTest, LongLineKeepsCharactersNineTo1008) {
    std::string line = "1 _FILE ";
    for (int i = 0; i < 1092; ++i) {
        line += static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(line.size(), 1100u);
    EXPECT_EQ(TagValue(line), std::string_view(line).substr(8, 1000));
}

// Unlike TagValue this has no limit: the value of 1,505 characters must come back with its
// ",last". Blanks at the end are kept as well.
TEST(KeysValueTest, TakesEverythingAfterCharacterEight) {
    std::string longLine = "1 _KEYS ";
    longLine.append(1500, 'k');
    longLine += ",last";
    EXPECT_EQ(KeysValue(longLine), std::string_view(longLine).substr(8));
    EXPECT_EQ(KeysValue("1 _KEYS"), "");
    EXPECT_EQ(KeysValue("1 _KEYS "), "");
    EXPECT_EQ(KeysValue("1 _KEYS a, b "), "a, b ");
}

TEST(RewriteLineTest, KeepsTheFirstEightCharacters) {
    struct Case {
        std::string_view line;
        std::string_view value;
        std::string_view result;
    };
    // Without the added space a bare tag would become "1 _KEYSV", which IsTaggedLine no longer
    // accepts as a keyword line.
    static constexpr Case kCases[] = {
        {"1 _KEYS Smith", "Holidays,Smith", "1 _KEYS Holidays,Smith"},
        {"1 _KEYS", "V", "1 _KEYS V"},  // a bare tag gets its space
        {"1 _KEYS", "", "1 _KEYS "},
        {"1 _KEYS ", "V", "1 _KEYS V"},
        {"1 _KEYS Old,Words", "", "1 _KEYS "},
        {"2 _KEYSxOld", "New", "2 _KEYSxNew"},  // character 8 is kept as it is
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // Appended after what out holds already.
        std::string out = "x";
        AppendRewrittenLine(c.line, c.value, out);
        EXPECT_EQ(out, "x" + std::string(c.result));
    }
}

}  // namespace
}  // namespace kwgen
