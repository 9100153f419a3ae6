#include "engine/text/KeywordList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "PlainKeywordList.h"
#include "engine/text/Cp1252.h"

namespace kwgen {
namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

std::string Folded(std::string_view s) {
    std::string out;
    for (const char c : s) {
        out += static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    }
    return out;
}

// Keywords built from bytes that stress every level of the order.
std::vector<std::string> RandomKeywords(std::size_t count, std::string_view alphabet,
                                        std::size_t maxLength, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> out(count);
    for (std::string& s : out) {
        for (std::size_t n = length(rng); n > 0; --n) {
            s += alphabet[pick(rng)];
        }
    }
    return out;
}

constexpr std::string_view kOrderAlphabet = "aAbeE\xE9\xC9sS\xDF\x9A\x8A-'12! ";

TEST(CompareKeywordsTest, AscendingChain) {
    // Each keyword sorts strictly after all before it.
    static constexpr std::string_view kAscending[] = {
        "",
        "'-",  // hyphens and apostrophes alone: only the last level sees them
        "-",
        "!a",
        "~",
        "\xD7",  // × is a symbol, not a letter
        "1",
        "10",
        "2",
        "9",
        "a",
        "\xE0",  // à
        "\xC1",  // Á
        "\xE2",  // â
        "\xE3",  // ã
        "\xE4",  // ä
        "\xE5",  // å
        "\xC6",  // Æ
        "alpha",
        "b",
        "Beach",
        "c",
        "\xE7",  // ç
        "cooo",
        "co'op",
        "co-op",
        "coop",
        "coopa",
        "d",
        "\xF0",  // ð
        "e",
        "\xE9",  // é
        "\xE9"
        "a",  // éa
        "eb",
        "f",
        "\x83",  // ƒ
        "g",
        "i",
        "\xCF",  // Ï
        "n",
        "\xF1",  // ñ
        "o",
        "\xF6",  // ö
        "\xF8",  // ø
        "\x8C",  // Œ
        "p",
        "s",
        "\x9A",  // š
        "\xDF",  // ß
        "ss",
        "t",
        "\xFE",  // þ
        "u",
        "\xFC",  // ü
        "y",
        "\xDD",  // Ý
        "\xFF",  // ÿ
        "z",
        "\x9E",  // ž
        "Zeta",
    };
    constexpr std::size_t n = std::size(kAscending);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(std::string(kAscending[i]) + " / " + std::string(kAscending[j]));
            EXPECT_EQ(Sign(CompareKeywords(kAscending[i], kAscending[j])),
                      i < j ? -1 : (i > j ? 1 : 0));
        }
    }
}

TEST(CompareKeywordsTest, FirstAccentDifferenceDecidesBeforeLetterCase) {
    struct Case {
        std::string_view less;
        std::string_view greater;
    };
    static constexpr Case kCases[] = {
        {"e\xE1",
         "\xE9"
         "a"},  // eá before éa
        {"\x9A\xE0",
         "\xDF"
         "a"},               // šà before ßa
        {"\xF8", "\x9C"},    // ø before œ, though œ has the smaller byte
        {"E\xE9", "e\xEA"},  // Eé before eê, whatever the case
        {"\xC9"
         "a",
         "\xE9"
         "b"},  // Éa before éb: the letters decide first
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.less) + " / " + std::string(c.greater));
        EXPECT_LT(CompareKeywords(c.less, c.greater), 0);
        EXPECT_GT(CompareKeywords(c.greater, c.less), 0);
    }
}

TEST(CompareKeywordsTest, EqualExactlyWhenTheFoldedTextsAre) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    static constexpr Case kCases[] = {
        {"Beach", "beach", true},
        {"CO-OP", "co-op", true},
        {"\xC0\xC9\xCE", "\xE0\xE9\xEE", true},          // ÀÉÎ and àéî
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},  // ŠŒŽŸ and šœžÿ
        {"co-op", "coop", false},
        {"co'op", "co-op", false},
        {"\xE9", "e", false},   // é
        {"\xDF", "ss", false},  // ß
        {"\xE6", "ae", false},  // æ
        {"a b", "a  b", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(CompareKeywords(c.a, c.b) == 0, c.equal);
        EXPECT_EQ(CompareKeywords(c.b, c.a) == 0, c.equal);
    }
}

TEST(CompareKeywordsTest, IsAStrictWeakOrderOnASample) {
    std::vector<std::string> sample = RandomKeywords(300, kOrderAlphabet, 4, 7);
    for (const std::string& a : sample) {
        for (const std::string& b : sample) {
            const int ab = Sign(CompareKeywords(a, b));
            ASSERT_EQ(ab, -Sign(CompareKeywords(b, a))) << a << " / " << b;
            ASSERT_EQ(ab == 0, Folded(a) == Folded(b)) << a << " / " << b;
        }
    }
    std::sort(sample.begin(), sample.end(),
              [](const std::string& a, const std::string& b) { return CompareKeywords(a, b) < 0; });
    // Sorted by its own order, no later item may come before an earlier one.
    for (std::size_t i = 0; i < sample.size(); ++i) {
        for (std::size_t j = i + 1; j < sample.size(); ++j) {
            ASSERT_LE(CompareKeywords(sample[i], sample[j]), 0) << sample[i] << " / " << sample[j];
        }
    }
}

TEST(SortKeywordsTest, OrderOfEqualKeys) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    const Case kCases[] = {
        {{}, {}},
        {{"x"}, {"x"}},
        {{"x", "X"}, {"X", "x"}},
        {{"Holidays", "holidays"}, {"holidays", "Holidays"}},
        {{"b", "B", "a"}, {"a", "B", "b"}},
        {{"ab", "Ab", "aB", "AB"}, {"aB", "AB", "ab", "Ab"}},
        // All equal: both stretches left after the first pass are sorted again.
        {{"abc", "abC", "aBc", "aBC", "Abc"}, {"aBC", "Abc", "aBc", "abc", "abC"}},
        {{"Zeta", "co-op", "alpha", "coop", "10", "2"},
         {"10", "2", "alpha", "co-op", "coop", "Zeta"}},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> items = c.in;
        SortKeywords(items);
        EXPECT_EQ(items, c.out);
    }
}

TEST(SortKeywordsTest, SortsManyEqualKeysInOrder) {
    for (const std::size_t size : {3u, 10u, 57u, 400u, 2000u, 9000u}) {
        SCOPED_TRACE(size);
        // Few distinct keys in many letter cases: lots of ties.
        std::vector<std::string> items =
            RandomKeywords(size, "aAbB-", 3, static_cast<unsigned>(size));
        std::vector<std::string> expected = items;
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return CompareKeywords(a, b) < 0;
        });
        SortKeywords(items);
        // Equal keys may lie in another order; each place holds an equal key,
        // and the same items are there, none lost or copied twice.
        ASSERT_EQ(items.size(), expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            ASSERT_EQ(CompareKeywords(items[i], expected[i]), 0) << i;
        }
        std::sort(items.begin(), items.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items, expected);
    }
}

TEST(SortKeywordsTest, SortsLargeListsInOrder) {
    std::vector<std::string> items = RandomKeywords(5000, kOrderAlphabet, 6, 11);
    std::vector<std::string> sortedCopy = items;
    std::sort(sortedCopy.begin(), sortedCopy.end());
    // Already sorted input and its reverse must not upset the sort either.
    for (int round = 0; round < 3; ++round) {
        SortKeywords(items);
        for (std::size_t i = 1; i < items.size(); ++i) {
            ASSERT_LE(CompareKeywords(items[i - 1], items[i]), 0) << i;
        }
        std::vector<std::string> check = items;
        std::sort(check.begin(), check.end());
        ASSERT_EQ(check, sortedCopy);  // the same items, none lost or copied twice
        if (round == 1) {
            std::reverse(items.begin(), items.end());
        }
    }
}

struct ParseCase {
    std::string_view text;
    std::vector<std::string> items;
    std::string_view written;
};

// Each case's items hold the plain rules to what is meant; the written text
// holds the engine to it.
void ExpectParsed(const std::vector<ParseCase>& cases) {
    KeywordList list;  // one list for all: each text must leave nothing behind
    PlainKeywordList model;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        model.SetText(c.text);
        EXPECT_EQ(model.Items(), c.items);
        EXPECT_EQ(model.Text(), c.written);
        std::string out;
        list.Normalize(c.text, out);
        EXPECT_EQ(out, c.written);
    }
}

TEST(KeywordListTest, ParsesAndWritesKeywordText) {
    ExpectParsed({
        {"b,A,Photos ,Smith Reunion",
         {"A", "b", "Photos", "Reunion", "Smith"},
         "A,b,Photos,Reunion,Smith"},
        {"photos,Photos ,Reunion", {"photos", "Reunion"}, "photos,Reunion"},
        {"b,A,a", {"A", "b"}, "A,b"},
        {"Zeta,alpha", {"alpha", "Zeta"}, "alpha,Zeta"},
        {"10,9,2", {"10", "2", "9"}, "10,2,9"},
        {"a  b", {"a", "b"}, "a,b"},
        {"", {}, ""},
        {"   ", {}, ""},
        {",", {""}, "\"\""},
        {"a,", {"", "a"}, ",a"},
        {"a, ", {"a"}, "a"},
        {",a,", {"", "a"}, ",a"},
        {" ,a, ", {"", "a"}, ",a"},
        {", a ,", {"", "a"}, ",a"},
        {"a,,b", {"", "a", "b"}, ",a,b"},
        // Every control character is a blank; NUL is not.
        {"a\r\nb\tc\x1F"
         "d",
         {"a", "b", "c", "d"},
         "a,b,c,d"},
        {std::string_view("a\0b", 3), {std::string("a\0b", 3)}, std::string_view("a\0b", 3)},
        // The first letter case wins, accents included.
        {"\xC9,\xE9,e", {"e", "\xC9"}, "e,\xC9"},
        {"co-op,CO-OP,coop", {"co-op", "coop"}, "co-op,coop"},
        {"Smith,holidays,\"\",Holidays,smith,Aunt,\"\"",
         {"", "Aunt", "holidays", "Smith"},
         ",Aunt,holidays,Smith"},
    });
}

TEST(KeywordListTest, QuotedItems) {
    ExpectParsed({
        {"\"Smith Reunion\",Wedding", {"Smith Reunion", "Wedding"}, "\"Smith Reunion\",Wedding"},
        {"\"\"", {""}, "\"\""},
        {"ab\"c", {"ab\"c"}, "\"ab\"\"c\""},
        {"\"abc", {"abc"}, "abc"},
        {"\"a\"b", {"a", "b"}, "a,b"},
        {"\"x,y\"", {"x,y"}, "\"x,y\""},
        {"\"a\"\"b\"", {"a\"b"}, "\"a\"\"b\""},
        {"\"a\"\"b", {"a\"b"}, "\"a\"\"b\""},       // unterminated, doubled quote inside
        {"\"ab\"\"", {"ab\""}, "\"ab\"\"\""},       // the last two quotes are a pair
        {"a\"b c", {"a\"b", "c"}, "\"a\"\"b\",c"},  // a quote inside an unquoted item
        {"\"a\tb\", \"\"", {"", "a\tb"}, ",\"a\tb\""},
        {"  \"  \"  ,  x", {"  ", "x"}, "\"  \",x"},
        {"\"a\",", {"", "a"}, ",a"},
        {"a,\"b c\",d", {"a", "b c", "d"}, "a,\"b c\",d"},  // plain items around a quoted one
        // A line break inside quotes is a blank, so no written text holds one.
        {"\"Mary Brown\r\n", {"Mary Brown  "}, "\"Mary Brown  \""},
        {"\"a\nb\rc\",d", {"a b c", "d"}, "\"a b c\",d"},
        {"\"x\"\"\r\ny\"", {"x\"  y"}, "\"x\"\"  y\""},
    });
}

// Normalizing a text gives the same as adding its keywords one by one: which
// of several equal forms stays, and where, included.
TEST(KeywordListTest, NormalizeMatchesAddingOneByOne) {
    struct Case {
        const char* what;
        std::vector<std::string> keywords;
    };
    std::vector<std::string> ascending = RandomKeywords(300, "abc", 4, 5);
    std::sort(ascending.begin(), ascending.end(),
              [](const std::string& a, const std::string& b) { return CompareKeywords(a, b) < 0; });
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::string> distinct = ascending;
    distinct.erase(std::unique(distinct.begin(), distinct.end(),
                               [](const std::string& a, const std::string& b) {
                                   return CompareKeywords(a, b) == 0;
                               }),
                   distinct.end());
    const Case cases[] = {
        {"many forms of few keys", RandomKeywords(2000, "aAbB-'\xE9\xC9", 3, 3)},
        {"every level of the order", RandomKeywords(2000, kOrderAlphabet, 5, 4)},
        {"ascending with repeats", ascending},
        {"descending with repeats", descending},
        {"strictly ascending", distinct},
        {"one key in many cases", RandomKeywords(500, "xX", 1, 6)},
    };
    KeywordList parsed;
    PlainKeywordList added;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Quoted, so blanks and commas in a keyword stay inside it.
        std::string text;
        added.Clear();
        for (const std::string& k : c.keywords) {
            text += '"';
            for (const char ch : k) {
                text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            }
            text += "\",";
            added.Add(k);
        }
        text.pop_back();
        std::string out;
        parsed.Normalize(text, out);
        EXPECT_EQ(out, added.Text());
    }
}

// The merge's usual text: a line's own keywords, unsorted and with repeats,
// before a list's written text. Adding the keywords one by one must give the
// same list and text, whichever side a tie comes from.
TEST(KeywordListTest, NewKeywordsBeforeAWrittenListMatchAddingOneByOne) {
    constexpr std::string_view kAlphabet = "aAbB\xE9\xC9-' ,\"";
    PlainKeywordList written;
    KeywordList parsed;
    PlainKeywordList added;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        // Heads past a few items take the general sort, so sizes reach 40.
        const std::vector<std::string> head = RandomKeywords(1 + seed % 40, kAlphabet, 3, seed);
        const std::vector<std::string> tail =
            RandomKeywords(1 + (seed * 7) % 60, kAlphabet, 3, seed + 1000);
        written.Clear();
        for (const std::string& k : tail) {
            written.Add(k);
        }
        std::string text;
        added.Clear();
        for (const std::string& k : head) {
            text += '"';
            for (const char ch : k) {
                text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            }
            text += "\",";
            added.Add(k);
        }
        text += written.Text();
        for (const std::string& k : written.Items()) {
            added.Add(k);
        }
        std::string out;
        parsed.Normalize(text, out);
        ASSERT_EQ(out, added.Text()) << text;
    }
}

// The merge writes a line's text after its tag, and joins two texts that
// may both lie in the string it appends to.
TEST(KeywordListTest, NormalizeAppendsToWhatIsThere) {
    KeywordList list;
    std::string out = "1 _KEYS ";
    list.Normalize("b a", out);
    EXPECT_EQ(out, "1 _KEYS a,b");

    std::string both = "z \"q r\"|y,x";
    const std::string_view view = both;
    list.Normalize(view.substr(0, 7), view.substr(8), both);
    EXPECT_EQ(both, "z \"q r\"|y,x\"q r\",x,y,z");
}

TEST(KeywordListTest, WrittenTextParsesBackUnchanged) {
    PlainKeywordList list;
    KeywordList reparsed;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        list.Clear();
        for (const std::string& k : RandomKeywords(6, "aB\xE9\" ,\t-", 4, seed)) {
            list.Add(k);
        }
        const std::string text = list.Text();
        SCOPED_TRACE(text);
        ASSERT_EQ(ReferenceParse(text), list.Items());
        std::string out;
        reparsed.Normalize(text, out);
        ASSERT_EQ(out, text);
    }
}

// Keyword text as it comes: words in several letter cases, accented bytes,
// hyphens and apostrophes, blanks and commas in runs, quotes of every kind.
std::string RandomKeywordText(std::mt19937& rng) {
    static constexpr std::string_view kPieces[] = {
        "beach",     "Beach",     "BEACH",   "co-op",      "coop", "co'op",  "CO-OP", "10", "2",
        "\xC9t\xE9", "\xE9t\xE9", "\xC0",    "\xFF",       "\xDF", "ss",     "-",     "'",  "x",
        ",",         ",",         ", ",      " ,",         " ",    "\t",     "\x01",  ",,", "\"",
        "\"\"",      "\"a b\"",   "\"x,y\"", "\"q\"\"r\"", "a\"b", "\"open", "\r\n",  "\n"};
    std::uniform_int_distribution<std::size_t> count(0, 10);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::string text;
    for (std::size_t n = count(rng); n > 0; --n) {
        text += kPieces[pick(rng)];
    }
    return text;
}

// The merge's fast path against the rules read plainly and keywords added one
// by one: same items, same bytes, on random text and on the merge's own shape
// (new keywords, a comma, then what the last text gave).
TEST(KeywordListTest, NormalizeMatchesTheRulesReadPlainly) {
    std::mt19937 rng(2024);
    KeywordList list;
    PlainKeywordList added;
    std::string previous;
    for (int round = 0; round < 6000; ++round) {
        std::string text = RandomKeywordText(rng);
        if (round % 2 == 1) {
            text += ',';
            text += previous;
        }
        SCOPED_TRACE(text);
        added.SetText(text);
        const std::string expected = added.Text();

        std::string out = "1 _KEYS ";  // appended to, as the merge writes a line
        list.Normalize(text, out);
        ASSERT_EQ(out, "1 _KEYS " + expected);
        previous = expected;
    }
}

}  // namespace
}  // namespace kwgen
