#include "engine/lines/ReplacedLines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Steps = std::vector<std::pair<std::size_t, std::string>>;

// Sets lines in the order given and checks every line, and the walk in line
// order, against a plain map.
void Check(std::size_t lineCount, const Steps& steps) {
    kwgen::ReplacedLines list(lineCount);
    std::map<std::size_t, std::string_view> expected;
    for (const auto& [line, text] : steps) {
        list.Set(line, text);
        expected[line] = text;
        ASSERT_EQ(list.Text(line), text) << "line " << line;
    }
    EXPECT_EQ(list.Size(), expected.size());
    for (std::size_t line = 0; line < lineCount; ++line) {
        ASSERT_EQ(list.Has(line), expected.count(line) == 1) << "line " << line;
        if (list.Has(line)) {
            EXPECT_EQ(list.Text(line).data(), expected[line].data()) << "line " << line;
            EXPECT_EQ(list.Text(line).size(), expected[line].size()) << "line " << line;
        }
    }
    std::vector<std::pair<std::size_t, std::string_view>> walked;
    for (const auto& [line, text] : list) {
        walked.emplace_back(line, text);
    }
    EXPECT_EQ(walked, (std::vector<std::pair<std::size_t, std::string_view>>(expected.begin(),
                                                                             expected.end())));
}

TEST(ReplacedLines, FindsEachLineWhateverTheOrderItWasSetIn) {
    const std::string longText(70000, 'k');  // too long to pack with its length
    struct Case {
        const char* what;
        std::size_t lineCount;
        Steps steps;
    };
    const Case cases[] = {
        {"none", 200, {}},
        {"in line order, across words", 300, {{0, "a"}, {63, "b"}, {64, "c"}, {250, "d"}}},
        {"the last line only", 300, {{299, "z"}}},
        {"before the earlier ones, in other words",
         300,
         {{250, "d"}, {64, "c"}, {63, "b"}, {0, "a"}, {130, "e"}, {65, "f"}}},
        {"the same lines again", 300, {{5, "a"}, {200, "b"}, {5, "c"}, {200, "d"}, {100, "e"}}},
        {"empty and long texts",
         200,
         {{1, ""}, {2, longText}, {3, "x"}, {2, "short"}, {2, longText}, {1, longText}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Check(c.lineCount, c.steps);
    }
}

// A reload keeps the replaced lines retired: a line replaced again by the text
// it had takes that very view back, and nothing else does.
TEST(ReplacedLines, RetiredTextsComeBackForTheSameTextOnly) {
    const std::string a = "a", b = "b", c = "c", x = "x", fresh = "fresh";
    kwgen::ReplacedLines list(300);
    list.Set(3, a);
    list.Set(70, b);
    list.Set(200, c);
    list.Retire();
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_FALSE(list.Has(3) || list.Has(70) || list.Has(200));
    EXPECT_FALSE(list.begin() != list.end());

    EXPECT_EQ(list.Revive(3, "a").value_or("").data(), a.data());
    EXPECT_FALSE(list.Revive(3, "a"));  // already replaced again
    EXPECT_FALSE(list.Revive(70, "x"));
    EXPECT_FALSE(list.Has(70));
    EXPECT_FALSE(list.Revive(5, "a"));  // never replaced
    list.Set(70, x);
    list.Set(100, fresh);  // a new entry among retired ones
    EXPECT_EQ(list.Revive(200, "c").value_or("").data(), c.data());

    const std::map<std::size_t, std::string_view> expected = {
        {3, a}, {70, x}, {100, fresh}, {200, c}};
    EXPECT_EQ(list.Size(), expected.size());
    std::map<std::size_t, std::string_view> walked;
    for (const auto& [line, text] : list) {
        walked.emplace(line, text);
        EXPECT_EQ(text.data(), expected.at(line).data()) << "line " << line;
    }
    EXPECT_EQ(walked, expected);

    // Retired again, a text set after the first retirement comes back too.
    list.Retire();
    list.Set(150, "y");
    EXPECT_EQ(list.Revive(100, "fresh").value_or("").data(), fresh.data());
    EXPECT_FALSE(list.Has(3));
    EXPECT_EQ(list.Size(), 2u);
}

}  // namespace
