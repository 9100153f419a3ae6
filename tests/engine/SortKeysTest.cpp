#include "engine/text/SortKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kwgen {
namespace {

SortKey KeyOf(const std::string& bytes) {
    SortKeys keys([&bytes](std::string_view) { return bytes; });
    return keys.Of("x");
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(SortKeysTest, ComparesAsTheBytesDo) {
    struct Case {
        std::string a;
        std::string b;
    };
    const Case cases[] = {
        {"", ""},
        {"", "a"},
        {"ab", "ab\x01"},
        {"ab", std::string("ab\0", 3)},
        {"abcdefgh", "abcdefgi"},
        {"abcdefghX", "abcdefghY"},  // the same first eight bytes
        {"abcdefgh", "abcdefgh\x01"},
        {"\xFF", "\x01\xFF"},
        {"same key", "same key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(Sign(KeyOf(c.a).Compare(KeyOf(c.b))), Sign(c.a.compare(c.b)));
        EXPECT_EQ(Sign(KeyOf(c.b).Compare(KeyOf(c.a))), Sign(c.b.compare(c.a)));
    }
}

// Keywords from below the table's first growth to well past several:
// each key made once, found again at the same place, for the keyword's own.
TEST(SortKeysTest, EveryKeywordKeepsItsKeyAsTheTableGrows) {
    for (const std::size_t count :
         {SortKeys::kFirstSlots / 2, SortKeys::kFirstSlots / 2 + 1, SortKeys::kFirstSlots * 9}) {
        SCOPED_TRACE(count);
        std::map<std::string, int> made;
        SortKeys keys([&made](std::string_view keyword) {
            ++made[std::string(keyword)];
            return "key of " + std::string(keyword);
        });
        std::vector<const SortKey*> first;
        for (std::size_t i = 0; i < count; ++i) {
            first.push_back(&keys.Of("keyword " + std::to_string(i)));
        }
        // The empty keyword, and one a prefix of another, are keywords too.
        const SortKey& empty = keys.Of("");
        EXPECT_EQ(empty.bytes, "key of ");
        for (std::size_t i = 0; i < count; ++i) {
            const std::string keyword = "keyword " + std::to_string(i);
            const SortKey& again = keys.Of(keyword);
            EXPECT_EQ(&again, first[i]) << keyword;
            EXPECT_EQ(again.bytes, "key of " + keyword);
        }
        EXPECT_EQ(&keys.Of(""), &empty);
        EXPECT_EQ(keys.Size(), count + 1);
        for (const auto& [keyword, times] : made) {
            EXPECT_EQ(times, 1) << keyword;
        }
    }
}

}  // namespace
}  // namespace kwgen
