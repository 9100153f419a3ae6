/*
 * Runs folder scans on small GEDCOM files written to a scratch folder and checks the folder table,
 * the line store and the record of folders they leave. A scan loads the file into a GedLines,
 * gives each media path a folder key and fills the table with one sorted row per distinct key, its
 * keywords suggested from the key. Most tests scan again into the same store and table, because
 * what an earlier scan left there must neither leak into the next result nor be lost when a load
 * fails. The last test goes through KeywordJob instead and compares its counts of media files
 * without keywords before and after a merge.
 */
#include "engine/job/FolderScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/job/KeywordJob.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/MediaCount.h"
#include "engine/job/MediaWalk.h"
#include "engine/job/Tables.h"
#include "engine/lines/GedLines.h"

namespace {

// A folder table as the window builds it.
kwgen::TextGrid NewDirList() {
    // The captions go in here and not in the scan, so the tests can check that a scan, even a
    // failed one, leaves row 0 as it was.
    kwgen::TextGrid grid = kwgen::folder_table::Make();
    grid.SetCells(0, 0, "Directory");
    grid.SetCells(1, 0, "Keywords");
    return grid;
}

// Writes one OBJE record of two lines per path between HEAD and TRLR, so n paths give 2n + 2
// lines: a single path makes the 4 lines that a later test counts. An empty path still gets its
// _FILE line, with nothing after the blank.
std::string MediaFile(const std::vector<std::string>& paths) {
    std::string text = "0 HEAD\r\n";
    int n = 0;
    for (const auto& path : paths) {
        text += "0 @M" + std::to_string(++n) + "@ OBJE\r\n1 _FILE " + path + "\r\n";
    }
    return text + "0 TRLR\r\n";
}

}  // namespace

// Two steps show in these results: "..\" is taken out wherever it stands, then each backslash left
// becomes " ,". So "..\..\Scans\Letters" shrinks to "Scans\Letters" and ends as "Scans ,Letters".
// A backslash at the end leaves an empty keyword behind the comma, as in "P Q ,".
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
    // Letter case is ignored in the base and in "media" but not in the key itself:
    // c:\gen\MEDIA\P\c.jpg shares the row of P, while Holidays and holidays get a row each. Digits
    // sort as text, so 10 comes before 2.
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
        // With default options the base comes from the file's own name, here C:\Gen\, which is why
        // the expected keys are relative to that folder.
        kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList, nullptr, std::nullopt);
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
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList, nullptr, std::nullopt);
    // Row 1 is folder A's. After the second scan B takes that row, so text surviving from the
    // first scan would show up as B's keywords.
    dirList.SetCells(1, 1, "typed");
    dir.Write("C:\\Gen\\x.ged", MediaFile({"media\\B\\1.jpg"}));
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList, nullptr, std::nullopt);
    EXPECT_EQ(RowsOf(dirList), (Rows{{"B", "B"}}));
}

// Back to step 1 and Next again: a scan of the very lines that the last one
// walked, with the same base, takes its record of folders again; anything
// else makes a fresh one. Either way the table and the keys are a fresh scan's.
TEST(FolderScan, TakesTheEarlierFoldersOnlyForTheVeryLinesAndBase) {
    const std::string name = "tree.ged";  // the base comes from the options
    using Between = std::function<void(ScratchDir&, kwgen::GedLines&, kwgen::MediaFolders&,
                                       kwgen::TextGrid&, kwgen::MediaBaseOptions&)>;
    // otherStore sends the second scan into an empty GedLines; kept tells whether that scan must
    // hand back the first scan's record of folders.
    struct Case {
        const char* what;
        Between between;
        bool otherStore;
        bool kept;
    };
    const Case cases[] = {
        {"unchanged, after a merge",
         [](ScratchDir&, kwgen::GedLines& lines, kwgen::MediaFolders& folders,
            kwgen::TextGrid& dirList, kwgen::MediaBaseOptions&) {
             kwgen::TextGrid results = kwgen::result_table::Make();
             kwgen::KeywordMerge(lines, folders, dirList, results, nullptr, *folders.order);
             // Makes sure that the merge really produced rows, or the case would prove nothing
             // about reuse after one. A failed ASSERT leaves just this lambda; the rest of the
             // case still runs.
             ASSERT_GT(results.RowCount(), 1);
         },
         false, true},
        {"rewritten",
         [&name](ScratchDir& dir, kwgen::GedLines&, kwgen::MediaFolders&, kwgen::TextGrid&,
                 kwgen::MediaBaseOptions&) {
             dir.Write(name, MediaFile({"media\\A\\1.jpg", "media\\C\\22.jpg"}));
         },
         false, false},
        {"another base",
         [](ScratchDir&, kwgen::GedLines&, kwgen::MediaFolders&, kwgen::TextGrid&,
            kwgen::MediaBaseOptions& options) { options.userBase = "C:\\"; },
         false, false},
        {"a key added since",
         [](ScratchDir&, kwgen::GedLines&, kwgen::MediaFolders& folders, kwgen::TextGrid&,
            kwgen::MediaBaseOptions&) { folders.keys.Intern("Extra"); },
         false, false},
        {"another store",
         [](ScratchDir&, kwgen::GedLines&, kwgen::MediaFolders&, kwgen::TextGrid&,
            kwgen::MediaBaseOptions&) {},
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string text = MediaFile({"media\\A\\1.jpg", "media\\B\\1.jpg", "D:\\Pics\\1.jpg"});
        // The line lands before TRLR and so belongs to the last record, the one on drive D:. That
        // gives the file a record with keywords of its own beside two without.
        text.insert(text.find("0 TRLR"), "1 _KEYS own\r\n");
        dir.Write(name, text);
        kwgen::GedLines lines;
        auto dirList = NewDirList();
        kwgen::MediaBaseOptions options;
        options.userBase = "C:\\Gen\\";
        const kwgen::ScanResult first =
            kwgen::FolderScan(lines, name, options, dirList, nullptr, std::nullopt);
        // Changes the very objects that the second scan is given: the first scan's folders, the
        // store, the table and the options. The comparison scan below reads the same file and
        // options, so it sees those changes too.
        c.between(dir, lines, *first.folders, dirList, options);
        kwgen::GedLines other;
        const kwgen::ScanResult second = kwgen::FolderScan(
            c.otherStore ? other : lines, name, options, dirList, first.folders, std::nullopt);
        // Compares pointers, not contents: a fresh record with equal folders must not pass for the
        // earlier one.
        EXPECT_EQ(second.folders == first.folders, c.kept);

        // A scan with an empty store, a new table and no earlier folders gives the result that the
        // second scan has to match, whether or not it reused anything.
        kwgen::GedLines fresh;
        auto freshList = NewDirList();
        const kwgen::ScanResult expected =
            kwgen::FolderScan(fresh, name, options, freshList, nullptr, std::nullopt);
        EXPECT_EQ(RowsOf(dirList), RowsOf(freshList));
        EXPECT_EQ(second.mediaBase.base, expected.mediaBase.base);
        const kwgen::KeyNumbers& keys = second.folders->ofMediaLine;
        ASSERT_EQ(keys.Size(), expected.folders->ofMediaLine.Size());
        for (std::size_t k = 0; k < keys.Size(); ++k) {
            // Compares the keys' text, since a key's number has a meaning only within the cache
            // that gave it out.
            EXPECT_EQ(second.folders->keys.Key(keys[k]),
                      expected.folders->keys.Key(expected.folders->ofMediaLine[k]));
        }
    }
}

TEST(FolderScan, FileWithoutMediaLinksFailsAndLeavesTheCaptionRowUnfixed) {
    ScratchDir dir;
    dir.Write("C:\\Gen\\x.ged", "0 HEAD\r\n1 _KEYS a\r\n0 TRLR\r\n");
    kwgen::GedLines lines;
    auto dirList = NewDirList();
    // Caught by hand so that the message can be checked as well as the type. Its first sentence
    // fits the table's state: with the caption row alone, one fixed row is not less than one row.
    try {
        kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList, nullptr, std::nullopt);
        FAIL() << "no error";
    } catch (const kwgen::EInvalidGridOperation& e) {
        EXPECT_STREQ(e.what(),
                     "Fixed row count must be less than row count. The file links no media "
                     "files, so there is nothing to add keywords to");
    }
    EXPECT_EQ(dirList.RowCount(), 1);
    EXPECT_EQ(dirList.FixedRows(), 0);
    EXPECT_EQ(dirList.Cells(0, 0), "Directory");
    // The three lines are in the store although the scan failed: the file is loaded before the
    // missing media links are noticed.
    EXPECT_EQ(lines.Count(), 3u);

    // A later file with media links makes row 0 fixed again.
    dir.Write("C:\\Gen\\x.ged", MediaFile({"media\\A\\1.jpg"}));
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList, nullptr, std::nullopt);
    EXPECT_EQ(dirList.FixedRows(), 1);
    EXPECT_EQ(RowsOf(dirList), (Rows{{"A", "A"}}));
}

TEST(FolderScan, UnreadableFileLeavesStoreAndTableAsTheyWere) {
    ScratchDir dir;
    dir.Write("C:\\Gen\\x.ged", MediaFile({"C:\\Gen\\media\\P\\a.jpg"}));
    kwgen::GedLines lines;
    auto dirList = NewDirList();
    kwgen::FolderScan(lines, "C:\\Gen\\x.ged", {}, dirList, nullptr, std::nullopt);
    EXPECT_THROW(
        kwgen::FolderScan(lines, "C:\\Gen\\missing.ged", {}, dirList, nullptr, std::nullopt),
        kwgen::EFOpenError);
    EXPECT_EQ(RowsOf(dirList), (Rows{{"P", "P"}}));
    EXPECT_EQ(dirList.FixedRows(), 1);
    // HEAD, the record's two lines and TRLR of the first file: a file that cannot be opened must
    // not empty the store.
    EXPECT_EQ(lines.Count(), 4u);
}

// Below 65,536 lines one walk counts; from there on each half of the lines is
// walked apart, and a record across the halves' border must count as one.
TEST(FolderScan, CountsMediaFilesWithoutAKeywordLineAcrossTheSplitWalk) {
    struct Case {
        const char* what;
        std::vector<std::string> border;  // the lines from just before the border on
        std::uint32_t withoutKeys;        // of folder A's one media file
    };
    // The keyword line counts for the whole record, before or after the media line, but not beyond
    // the next level 0 line. So the _KEYS of @X@ does nothing for a file in @M1@, nor the other
    // way round. _FILESIZE must not be taken for a second media line.
    const Case cases[] = {
        {"media line, then keyword line", {"1 _FILE media\\A\\a.jpg", "1 _KEYS k"}, 0},
        {"keyword line, then media line", {"1 _KEYS k", "1 _FILE media\\A\\a.jpg"}, 0},
        {"keyword line far after",
         {"1 _FILE media\\A\\a.jpg", "1 NOTE n", "2 CONT n", "1 _KEYS k"},
         0},
        {"no keyword line", {"1 _FILE media\\A\\a.jpg", "2 _FILESIZE 1"}, 1},
        {"a record starts at the border",
         {"1 _FILE media\\A\\a.jpg", "0 @X@ OBJE", "1 _KEYS k"},
         1},
        {"a record starts right after it",
         {"1 _FILE media\\A\\a.jpg", "1 NOTE n", "0 @X@ OBJE", "1 _KEYS k"},
         1},
        {"a record starts at the border with its keyword line before",
         {"1 _KEYS k", "0 @X@ OBJE", "1 _FILE media\\A\\a.jpg"},
         1},
    };
    // The last count below the split, the first one with it, and an odd one, whose halves cannot
    // be equal.
    for (const std::size_t count :
         {kwgen::kSplitScanLines - 1, kwgen::kSplitScanLines, kwgen::kSplitScanLines + 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", lines: " + std::to_string(count));
            // The border's first line just before count / 2; the last
            // record, with a media file of its own and no keyword line, at
            // the end.
            std::vector<std::string> lines = {"0 @M1@ OBJE"};
            // For 65,536 lines this stops at 32,767, so the first border line has index 32,767,
            // the last of the first half, and the second opens the other half at 32,768. The
            // filler is level 2 and starts no record, which keeps @M1@ open up to the border.
            while (lines.size() < count / 2 - 1) {
                lines.emplace_back("2 CONT filler");
            }
            lines.insert(lines.end(), c.border.begin(), c.border.end());
            // Leaves room for the three closing lines, so that the total is exactly count; one
            // line more or less could move a case to the other side of the split.
            while (lines.size() < count - 3) {
                lines.emplace_back("2 CONT filler");
            }
            lines.insert(lines.end(), {"0 @M2@ OBJE", "1 _FILE media\\Z\\z.jpg", "0 TRLR"});
            ASSERT_EQ(lines.size(), count);
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\r\n";
            }
            ScratchDir dir;
            dir.Write("C:\\Fam\\tree.ged", text);
            kwgen::KeywordJob job;
            job.Scan("C:\\Fam\\tree.ged", {});
            // One entry per folder in table order, A before Z: the media files, then those without
            // a keyword line. Z's record never has one, hence {1, 1} in each case.
            const std::vector<kwgen::MediaCount> expected = {{1, c.withoutKeys}, {1, 1}};
            EXPECT_TRUE(job.FolderCounts() == expected) << job.FolderCounts()[0].withoutKeywordLine;
            job.Merge();
            // The merge's own list must agree with the scan's counts: Z's file is always in it,
            // and A's joins it when withoutKeys is 1, making two.
            EXPECT_EQ(job.RecordsWithoutKeys().mediaFiles.size(), c.withoutKeys + 1);
        }
    }
}
