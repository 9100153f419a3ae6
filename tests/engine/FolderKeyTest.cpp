#include "engine/job/FolderKey.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text/KeywordOrder.h"

namespace kwgen {
namespace {

const KeywordOrder kCp1252Order(Encoding::Cp1252);

// Keys compare drives loosely, as Windows reads a path; only an absolute path
// on a named drive or share can say where a file's Windows folder was.
TEST(DrivePartTest, LooseDriveAndAbsoluteDrive) {
    struct Case {
        std::string_view path;
        std::string_view drive;
        std::size_t absolute;
    };
    static constexpr Case kCases[] = {
        {R"(C:\Gen\x.ged)", "C:", 2},
        {R"(c:\x)", "c:", 2},
        {"C:x.ged", "C:", 0},
        {"C:", "C:", 0},
        {R"(1:\x)", "1:", 0},
        {R"(\\Srv\Share\Gen\x.ged)", R"(\\Srv\Share)", 11},
        {R"(\\Srv\Share\)", R"(\\Srv\Share)", 11},
        {R"(\\Srv\Share)", R"(\\Srv\Share)", 0},
        {R"(\\Srv)", R"(\\Srv)", 0},
        {R"(\\Srv\\x)", R"(\\Srv\)", 0},
        {R"(\\\Share\x)", R"(\\\Share)", 0},
        {R"(\\)", R"(\\)", 0},
        {R"(\Gen\x.ged)", "", 0},
        {R"(Gen\x.ged)", "", 0},
        {"", "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DrivePart(c.path), c.drive);
        EXPECT_EQ(AbsoluteDriveLength(c.path), c.absolute);
    }
}

TEST(PathHeadTest, EndsAtTheLastBackslashOrColon) {
    struct Case {
        std::string_view path;
        std::string_view head;
    };
    static constexpr Case kCases[] = {
        {R"(C:\Gen\x.ged)", R"(C:\Gen\)"},
        {R"(C:x.ged)", "C:"},
        {R"(a\b:c)", R"(a\b:)"},
        {R"(\\Srv\Share\x.ged)", R"(\\Srv\Share\)"},
        {R"(C:/Gen/x.ged)", "C:"},
        {"x.ged", ""},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathHead(c.path), c.head);
    }
}

TEST(PathHeadTest, FindsTheLastSeparatorAtEveryPlaceOfALongPath) {
    // Bytes that share their low seven bits with a separator are no separator.
    const std::string filler =
        "ab\xDC\xBA"
        "cdefgh\xDC"
        "ijklmno\xBA"
        "pq";
    for (std::size_t size = 0; size <= filler.size(); ++size) {
        // Up to two separators, the later one a backslash: none where a place is size.
        for (std::size_t first = 0; first <= size; ++first) {
            for (std::size_t second = first; second <= size; ++second) {
                std::string path = filler.substr(0, size);
                if (first < size) {
                    path[first] = ':';
                }
                if (second < size && second > first) {
                    path[second] = '\\';
                }
                const std::size_t last = path.find_last_of("\\:");
                EXPECT_EQ(PathHead(path), path.substr(0, last == std::string::npos ? 0 : last + 1))
                    << path;
            }
        }
    }
}

struct KeyCase {
    std::string_view gedcom;
    std::string_view media;
    std::string_view key;
};

void ExpectKeys(const KeyCase* begin, const KeyCase* end) {
    for (const KeyCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->gedcom) + " | " + std::string(c->media));
        EXPECT_EQ(FolderKey(c->media, PathHead(c->gedcom), kCp1252Order), c->key);
    }
}

TEST(FolderKeyTest, KeysRelativeToTheGedcomFolder) {
    static constexpr std::string_view kGen = R"(C:\Gen\x.ged)";
    static constexpr KeyCase kCases[] = {
        {kGen, R"(C:\Gen\media\Photos\Smith\a.jpg)", R"(Photos\Smith)"},
        {kGen, R"(C:\Gen\a.jpg)", R"(..\Gen)"},
        {kGen, R"(C:\Gen\media\a.jpg)", "media"},
        {kGen, R"(C:\Gen\Media\Photos\a.jpg)", "Photos"},
        {kGen, R"(c:\GEN\MEDIA\P Q\a.jpg)", "P Q"},
        {kGen, R"(C:\Gen\mediaX\a.jpg)", "mediaX"},
        {kGen, R"(C:\Photos\a.jpg)", R"(..\Photos)"},
        {kGen, R"(C:\Other\Pics\a.jpg)", R"(..\Other\Pics)"},
        {kGen, R"(Media\Photos\a.jpg)", "Photos"},
        {kGen, R"(D:\Pics\Fam\a.jpg)", R"(D:\Pics\Fam)"},
        {kGen, "a.jpg", ""},
        {kGen, "", ""},
        {kGen, R"(C:\a.jpg)", R"(..\)"},
        {kGen, R"(D:\a.jpg)", R"(D:\)"},
        {kGen, "C:/Gen/media/a.jpg", R"(..\..\)"},
        {R"(C:\Users\Me\Gen\x.ged)", R"(C:\Users\Me\Pictures\Fam\a.jpg)", R"(..\Pictures\Fam)"},
        {R"(C:\A\B\C\x.ged)", R"(C:\X\Y\a.jpg)", R"(..\..\..\X\Y)"},
        {R"(C:\x.ged)", R"(C:\media\P\a.jpg)", "P"},
        {R"(C:\x.ged)", R"(C:\a.jpg)", ""},
        {R"(Gen\x.ged)", R"(media\P\a.jpg)", R"(..\media\P)"},
    };
    ExpectKeys(std::begin(kCases), std::end(kCases));
}

TEST(FolderKeyTest, NetworkShareIsTheDrivePart) {
    static constexpr std::string_view kShare = R"(\\Server\Share\Gen\x.ged)";
    static constexpr KeyCase kCases[] = {
        {kShare, R"(\\SERVER\share\Gen\media\P\a.jpg)", "P"},
        {kShare, R"(\\Server\Share\Gen\a.jpg)", R"(..\Gen)"},
        // The share's root: its drive part has no trailing backslash either.
        {kShare, R"(\\Server\Share\a.jpg)", R"(..\..\Share)"},
        {kShare, R"(C:\Pics\Fam\a.jpg)", R"(C:\Pics\Fam)"},
        {kShare, R"(\\Server\Other\Gen\media\P\a.jpg)", R"(\\Server\Other\Gen\media\P)"},
        {R"(C:\Gen\x.ged)", R"(\\Server\Share\P\a.jpg)", R"(\\Server\Share\P)"},
    };
    ExpectKeys(std::begin(kCases), std::end(kCases));
}

TEST(FolderKeyTest, EdgeCases) {
    static constexpr std::string_view kGen = R"(C:\Gen\x.ged)";
    static constexpr KeyCase kCases[] = {
        // A relative GEDCOM path: a bare file name lies one folder up.
        {R"(Gen\x.ged)", "a.jpg", R"(..\)"},
        {R"(Gen\x.ged)", "", R"(..\)"},
        // Beside the GEDCOM file and inside its media folder alike.
        {kGen, R"(C:\Gen\Photos\a.jpg)", "Photos"},
        {kGen, R"(C:\Gen\media\Photos\a.jpg)", "Photos"},
        // The key keeps the media path's letters.
        {kGen, R"(C:\Gen\PHOTOS\a.jpg)", "PHOTOS"},
        {kGen, R"(C:\GEN\Media\PHOTOS\a.jpg)", "PHOTOS"},
        // A blank before the drive letter: no drive part, the whole folder.
        {kGen, R"( C:\Pics\a.jpg)", R"( C:\Pics)"},
        // Accented folder names match without regard to case.
        {"C:\\G\xE9n\\x.ged", "C:\\G\xC9N\\media\\P\\a.jpg", "P"},
        // Folders after a colon or a doubled backslash.
        {kGen, "C:a.jpg", R"(..\..\)"},
        {kGen, R"(\a.jpg)", R"(\)"},
        {kGen, R"(C:\Gen\\a.jpg)", ""},
        {kGen, R"(C:\Gen\media\P:Q\a.jpg)", "P:Q"},
        {kGen, R"(C:\Gen\media\\a.jpg)", R"(\)"},
        {kGen, R"(C:\Gen\media\\P\a.jpg)", R"(\P)"},
        // A base without a folder.
        {"x.ged", R"(Pics\a.jpg)", "Pics"},
        {"x.ged", R"(C:\Pics\a.jpg)", R"(C:\Pics)"},
    };
    ExpectKeys(std::begin(kCases), std::end(kCases));
}

TEST(FolderKeyTest, OnlyAMediaPrefixedKeyIsCutToAThousandCharacters) {
    const std::string longName(1100, 'x');
    EXPECT_EQ(FolderKey(R"(C:\Gen\media\)" + longName + R"(\a.jpg)", R"(C:\Gen\)", kCp1252Order),
              longName.substr(0, 1000));
    EXPECT_EQ(FolderKey(R"(C:\Gen\)" + longName + R"(\a.jpg)", R"(C:\Gen\)", kCp1252Order),
              longName);
}

}  // namespace
}  // namespace kwgen
