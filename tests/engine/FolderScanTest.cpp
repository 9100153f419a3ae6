#include "engine/FolderScan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/GedLines.h"
#include "engine/Tables.h"

namespace {

// A folder table as the window builds it.
kwgen::TextGrid NewDirList() {
    kwgen::TextGrid grid = kwgen::folder_table::Make();
    grid.SetCells(0, 0, "Directory");
    grid.SetCells(1, 0, "Keywords");
    return grid;
}

std::string MediaFile(const std::vector<std::string>& paths) {
    std::string text = "0 HEAD\r\n";
    int n = 0;
    for (const auto& path : paths) {
        text += "0 @M" + std::to_string(++n) + "@ OBJE\r\n1 _FILE " + path + "\r\n";
    }
    return text + "0 TRLR\r\n";
}

}  // namespace

TEST(DefaultKeywordText, FolderNamesBecomeKeywords) {
    const std::pair<std::string, std::string> cases[] = {
        {"Holidays", "Holidays"},
        {"Holidays\\2005", "Holidays ,2005"},
        {"..\\..\\Scans\\Letters", "Scans ,Letters"},
        {"D:\\Pictures\\Cats", "D: ,Pictures ,Cats"},
        {"", ""},
        {"..\\Gen", "Gen"},
        {"..\\", ""},
        {"...\\a", ".a"},      // the removal joins "." and "a"; nothing is looked at again
        {"a..\\\\b", "a ,b"},  // one "..\" removed, the next backslash replaced
        {"P Q\\", "P Q ,"},
    };
    for (const auto& [key, text] : cases) {
        EXPECT_EQ(kwgen::DefaultKeywordText(key), text) << key;
    }
}

TEST(FolderScan, OneSortedRowPerDistinctKey) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        Rows rows;
    };
    const Case cases[] = {
        {"several lines, one key",
         {"C:\\Gen\\media\\P\\a.jpg", "C:\\Gen\\media\\P\\b.jpg", "c:\\gen\\MEDIA\\P\\c.jpg"},
         {{"P", "P"}}},
        {"one key the beginning of another",
         {"C:\\Gen\\media\\Holidays\\a.jpg", "C:\\Gen\\media\\Hol\\a.jpg"},
         {{"Hol", "Hol"}, {"Holidays", "Holidays"}}},
        {"keys differing only in case keep the quicksort's order",
         {"C:\\Gen\\media\\Holidays\\a.jpg", "C:\\Gen\\media\\holidays\\a.jpg"},
         {{"holidays", "holidays"}, {"Holidays", "Holidays"}}},
        {"a file in the GEDCOM file's own folder", {"C:\\Gen\\a.jpg"}, {{"..\\Gen", "Gen"}}},
        {"values without a folder give one empty key", {"a.jpg", "", "b.jpg"}, {{"", ""}}},
        {"another drive",
         {"D:\\Pictures\\Cats\\a.jpg"},
         {{"D:\\Pictures\\Cats", "D: ,Pictures ,Cats"}}},
        {"keyword order",
         {"C:\\Gen\\media\\Zeta\\a.jpg", "C:\\Gen\\media\\alpha\\a.jpg",
          "C:\\Gen\\media\\10\\a.jpg", "C:\\Gen\\media\\2\\a.jpg", "C:\\Other\\Pics\\a.jpg"},
         {{"..\\Other\\Pics", "Other ,Pics"},
          {"10", "10"},
          {"2", "2"},
          {"alpha", "alpha"},
          {"Zeta", "Zeta"}}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.Write("C:\\Gen\\x.ged", MediaFile(c.paths));
        kwgen::GedLines lines;
        auto dirList = NewDirList();
        kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList);
        EXPECT_EQ(RowsOf(dirList), c.rows) << c.what;
        EXPECT_EQ(dirList.FixedRows(), 1) << c.what;
        EXPECT_EQ(dirList.Cells(0, 0), "Directory");
        EXPECT_EQ(dirList.Cells(1, 0), "Keywords");
    }
}

TEST(FolderScan, SecondScanWithFewerKeysShowsOnlyTheNewRows) {
    ScratchDir dir;
    kwgen::GedLines lines;
    auto dirList = NewDirList();
    dir.Write("C:\\Gen\\x.ged",
              MediaFile({"media\\A\\1.jpg", "media\\B\\1.jpg", "media\\C\\1.jpg"}));
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList);
    dirList.SetCells(1, 1, "typed");
    dir.Write("C:\\Gen\\x.ged", MediaFile({"media\\B\\1.jpg"}));
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList);
    EXPECT_EQ(RowsOf(dirList), (Rows{{"B", "B"}}));
}

TEST(FolderScan, FileWithoutMediaLinksFailsAndLeavesTheCaptionRowUnfixed) {
    ScratchDir dir;
    dir.Write("C:\\Gen\\x.ged", "0 HEAD\r\n1 _KEYS a\r\n0 TRLR\r\n");
    kwgen::GedLines lines;
    auto dirList = NewDirList();
    try {
        kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList);
        FAIL() << "no error";
    } catch (const kwgen::EInvalidGridOperation& e) {
        EXPECT_STREQ(e.what(), "Fixed row count must be less than row count");
    }
    EXPECT_EQ(dirList.RowCount(), 1);
    EXPECT_EQ(dirList.FixedRows(), 0);
    EXPECT_EQ(dirList.Cells(0, 0), "Directory");
    EXPECT_EQ(lines.Count(), 3u);

    // A later file with media links makes row 0 fixed again.
    dir.Write("C:\\Gen\\x.ged", MediaFile({"media\\A\\1.jpg"}));
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList);
    EXPECT_EQ(dirList.FixedRows(), 1);
    EXPECT_EQ(RowsOf(dirList), (Rows{{"A", "A"}}));
}

TEST(FolderScan, UnreadableFileLeavesStoreAndTableAsTheyWere) {
    ScratchDir dir;
    dir.Write("C:\\Gen\\x.ged", MediaFile({"C:\\Gen\\media\\P\\a.jpg"}));
    kwgen::GedLines lines;
    auto dirList = NewDirList();
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList);
    EXPECT_THROW(kwgen::FolderScan(lines, "C:\\Gen\\missing.ged", {}, dirList), kwgen::EFOpenError);
    EXPECT_EQ(RowsOf(dirList), (Rows{{"P", "P"}}));
    EXPECT_EQ(dirList.FixedRows(), 1);
    EXPECT_EQ(lines.Count(), 4u);
}
