#include "engine/job/FolderKeyCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/FolderKey.h"
#include "engine/job/KeyNumbers.h"
#include "engine/text/KeywordOrder.h"

namespace {

constexpr std::string_view kBase = "C:\\Gen\\";
const kwgen::KeywordOrder kCp1252Order(kwgen::Encoding::Cp1252);

TEST(FolderKeyCache, HeadsWithOneKeyShareItsNumber) {
    kwgen::FolderKeyCache cache(kBase, kCp1252Order);
    struct Case {
        std::string path;
        std::uint32_t id;
        std::string key;
    };
    const Case cases[] = {
        {"C:\\Gen\\media\\Smith\\a.jpg", 0, "Smith"},
        {"media\\Smith\\b.jpg", 0, "Smith"},  // relative, same key
        {"C:\\Gen\\Smith\\c.jpg", 0, "Smith"},
        {"C:\\Gen\\media\\SMITH\\d.jpg", 1, "SMITH"},  // letter case counts
        {"D:\\Photos\\Smith\\e.jpg", 2, "D:\\Photos\\Smith"},
        {"e.jpg", 3, ""},
        {"", 3, ""},
        {"C:\\Gen\\media\\Smith\\f.jpg", 0, "Smith"},
    };
    for (const Case& c : cases) {
        const std::uint32_t id = cache.KeyOf(c.path);
        EXPECT_EQ(id, c.id) << c.path;
        EXPECT_EQ(cache.Key(id), c.key) << c.path;
    }
    EXPECT_EQ(cache.KeyCount(), 4u);
    EXPECT_EQ(cache.Intern("Smith"), 0u);
    EXPECT_EQ(cache.Intern("Jones"), 4u);
}

// Thousands of heads, long ones alike in their first bytes and of one
// length, looked up twice: every key must come out as computed directly,
// with the same number after the cache shrinks.
TEST(FolderKeyCache, ManyLongHeadsKeepTheirOwnKeys) {
    kwgen::FolderKeyCache cache(kBase, kCp1252Order);
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(10000 + i);
        paths.push_back("C:\\Gen\\media\\A very long folder name that runs on\\" + n + "\\x.jpg");
        paths.push_back("C:\\Gen\\media\\" + n + "\\x.jpg");
    }
    // The second round starts shrunk: the numbers stay.
    std::vector<std::uint32_t> first;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const std::uint32_t id = cache.KeyOf(paths[k]);
            EXPECT_EQ(cache.Key(id), kwgen::FolderKey(paths[k], kBase, kCp1252Order)) << paths[k];
            if (round == 0) {
                first.push_back(id);
            } else {
                EXPECT_EQ(id, first[k]) << paths[k];
            }
        }
        cache.Shrink();
    }
    EXPECT_EQ(cache.KeyCount(), paths.size());
}

// Paths looked up a group at a time must get the numbers that looking them
// up one by one gives: new keys in a group, a head met twice in one group,
// neighbours sharing a head, and a table growing in the middle of a group.
TEST(FolderKeyCache, GroupsGetTheNumbersOfSingleLookUps) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i % 1700);
        paths.push_back("C:\\Gen\\media\\" + n + "\\x.jpg");
        if (i % 3 == 0) {
            paths.push_back("C:\\Gen\\media\\" + n + "\\y.jpg");
        }
        if (i % 7 == 0) {
            paths.push_back("D:\\Photos\\" + std::to_string(i % 5) + "\\z.jpg");
        }
    }
    kwgen::FolderKeyCache single(kBase, kCp1252Order);
    std::vector<std::uint32_t> expected;
    for (const std::string& path : paths) {
        expected.push_back(single.KeyOf(path));
    }
    for (std::size_t group = 1; group <= kwgen::FolderKeyCache::kMaxPaths; group += 5) {
        kwgen::FolderKeyCache grouped(kBase, kCp1252Order);
        std::vector<std::uint32_t> got(paths.size());
        for (std::size_t k = 0; k < paths.size(); k += group) {
            const std::size_t count = std::min(group, paths.size() - k);
            std::vector<std::string_view> views(
                paths.begin() + static_cast<std::ptrdiff_t>(k),
                paths.begin() + static_cast<std::ptrdiff_t>(k + count));
            grouped.KeysOf(views.data(), count, got.data() + k);
        }
        EXPECT_EQ(got, expected) << "groups of " << group;
        EXPECT_EQ(grouped.KeyCount(), single.KeyCount());
    }
}

}  // namespace

// Numbers are kept in two bytes until one needs more; then all move to four,
// and none may change on the way.
TEST(KeyNumbers, KeepEveryNumberAcrossTheWidening) {
    for (const std::uint32_t widest : {std::uint32_t{65535}, std::uint32_t{65536}, UINT32_MAX}) {
        SCOPED_TRACE(widest);
        kwgen::KeyNumbers numbers;
        std::vector<std::uint32_t> expected;
        for (std::uint32_t k = 0; k < 1000; ++k) {
            const std::uint32_t number = k == 500 ? widest : k * 65;
            numbers.PushBack(number);
            expected.push_back(number);
        }
        ASSERT_EQ(numbers.Size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(numbers[k], expected[k]) << k;
        }
    }
}
