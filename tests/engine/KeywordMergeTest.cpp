/*
 * Checks the merge that walks the lines of a GEDCOM file and adds keywords to each _KEYS line:
 * those of the folder named by the last _FILE line that had a row in the folder list, and those
 * the _KEYS lines since then left. Load puts a text into lines_, DirList builds the folder rows,
 * and Merge rewrites lines_ in place. Each merged line also appends a row to results_, which is
 * never cleared within a test, so several merges pile up there.
 */
#include "engine/job/KeywordMerge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PlainKeywordList.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/job/MediaWalk.h"
#include "engine/job/Tables.h"
#include "engine/lines/GedLines.h"
#include "engine/text/KeywordOrder.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";
constexpr const char* kBase = "C:\\Fam\\";

// Row 0 is not a folder. With no rows given, the count stays 1 and the number of fixed rows stays
// as Make set it.
kwgen::TextGrid DirList(const Rows& rows) {
    kwgen::TextGrid grid = kwgen::folder_table::Make();
    grid.SetRowCount(1);
    for (const auto& [key, text] : rows) {
        const int r = grid.RowCount();
        grid.SetCells(0, r, key);
        grid.SetCells(1, r, text);
        grid.SetRowCount(r + 1);
    }
    if (grid.RowCount() > 1) {
        grid.SetFixedRows(1);
    }
    return grid;
}

// Returns the media path and merged text of each row after row 0, and checks on the way that the
// third column is empty.
Rows ResultRows(const kwgen::TextGrid& grid) {
    Rows rows;
    for (int r = 1; r < grid.RowCount(); ++r) {
        rows.emplace_back(grid.Cells(0, r), grid.Cells(1, r));
        EXPECT_EQ(grid.Cells(2, r), "");
    }
    return rows;
}

class KeywordMergeTest : public ::testing::Test {
protected:
    // Loads text as the GEDCOM file C:\Fam\tree.ged.
    void Load(const std::string& text) {
        dir_.Write(kGed, text);
        lines_.Load(kGed);
    }

    // Merges with a fresh record of folder keys, worked out as the walk meets them.
    void Merge(const kwgen::TextGrid& dirList, kwgen::TextGrid* previous = nullptr) {
        // Both objects live for one call, so no folder key carries over from an earlier merge. For
        // C:\Fam\media\Holidays\Spain\a.jpg the key has to come out as Holidays\Spain to match its
        // row.
        kwgen::KeywordOrder cp1252(kwgen::Encoding::Cp1252);
        kwgen::MediaFolders folders(kBase, cp1252);
        kwgen::KeywordMerge(lines_, folders, dirList, results_, previous, cp1252);
    }

    ScratchDir dir_;
    kwgen::GedLines lines_;
    kwgen::TextGrid results_ = kwgen::result_table::Make();
};

// In the second record the keywords come before the media line, so they are merged while a.jpg is
// still the current file. No keyword line follows b.jpg, so the text of Scans is never used.
const char* const kWorkedExample =
    "0 @M1@ OBJE\r\n"
    "1 _FILE C:\\Fam\\media\\Holidays\\Spain\\a.jpg\r\n"
    "1 _KEYS beach\r\n"
    "0 @M2@ OBJE\r\n"
    "1 _KEYS old\r\n"
    "1 _FILE C:\\Fam\\media\\Scans\\b.jpg\r\n";

}  // namespace

TEST_F(KeywordMergeTest, WorkedExampleRunTwice) {
    Load(kWorkedExample);
    const auto dirList = DirList({{"Holidays\\Spain", "Holidays ,Spain"}, {"Scans", "Scans"}});
    const std::string path = "C:\\Fam\\media\\Holidays\\Spain\\a.jpg";
    const Rows once = {{path, "beach,Holidays,Spain"}, {path, "beach,Holidays,old,Spain"}};

    Merge(dirList);
    EXPECT_EQ(lines_.Line(2), "1 _KEYS beach,Holidays,Spain");
    EXPECT_EQ(lines_.Line(4), "1 _KEYS beach,Holidays,old,Spain");
    EXPECT_EQ(ResultRows(results_), once);
    EXPECT_EQ(results_.Cells(0, 0), "");

    // Merging its own output adds nothing, because a keyword already present is not repeated; only
    // the result rows double, from two to four.
    Merge(dirList);
    EXPECT_EQ(lines_.Line(2), "1 _KEYS beach,Holidays,Spain");
    EXPECT_EQ(lines_.Line(4), "1 _KEYS beach,Holidays,old,Spain");
    Rows twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(ResultRows(results_), twice);
}

// The empty keyword is never written: neither from an empty value or folder
// text, nor kept from a line that already had one; a line left with no
// keyword at all keeps its text.
TEST_F(KeywordMergeTest, EmptyValuesAndTexts) {
    struct Case {
        std::string line;       // the keyword line
        std::string text;       // the folder's keyword text
        std::string rewritten;  // the line after the merge
    };
    // The line's own keywords are read before the folder's, so "Beach" keeps its spelling against
    // "beach". A line break in the folder text separates keywords, and a keyword with a blank in
    // it is written back in quotes.
    const Case cases[] = {
        {"1 _KEYS ", "Holidays ,Spain", "1 _KEYS Holidays,Spain"},
        {"1 _KEYS", "Letters ,Scans", "1 _KEYS Letters,Scans"},
        {"1 _KEYS group", "", "1 _KEYS group"},
        {"1 _KEYS beach", "", "1 _KEYS beach"},
        {"1 _KEYS ", "", "1 _KEYS "},
        {"1 _KEYS", "", "1 _KEYS"},
        {"1 _KEYS   ", " ", "1 _KEYS   "},
        {"1 _KEYS \"\"", "", "1 _KEYS \"\""},
        {"1 _KEYS ,", ",", "1 _KEYS ,"},
        {"1 _KEYS ,a", "", "1 _KEYS a"},
        {"1 _KEYS a,,b", "", "1 _KEYS a,b"},
        {"1 _KEYS \"\",b", "a", "1 _KEYS a,b"},
        {"1 _KEYS a", "\"\"", "1 _KEYS a"},
        {"1 _KEYS Beach", "beach", "1 _KEYS Beach"},
        {"1 _KEYS \"Smith Reunion\",x", "a\r\nb", "1 _KEYS a,b,\"Smith Reunion\",x"},
    };
    for (const auto& c : cases) {
        Load("1 _FILE C:\\Fam\\media\\P\\a.jpg\r\n" + c.line + "\r\n");
        Merge(DirList({{"P", c.text}}));
        EXPECT_EQ(lines_.Line(1), c.rewritten) << "[" << c.line << "] / [" << c.text << "]";
    }
}

// A line left without keywords passes none on: the next line after it has
// only its own.
TEST_F(KeywordMergeTest, LineWithoutKeywordsPassesNoneOn) {
    Load(
        "1 _FILE C:\\Fam\\media\\P\\a.jpg\r\n"
        "1 _KEYS\r\n"
        "1 _KEYS b\r\n");
    Merge(DirList({{"P", ""}}));
    EXPECT_EQ(LinesOf(lines_), (std::vector<std::string>{
                                   "1 _FILE C:\\Fam\\media\\P\\a.jpg",
                                   "1 _KEYS",
                                   "1 _KEYS b",
                               }));
    // The line without keywords still gets its result row, with an empty text.
    EXPECT_EQ(ResultRows(results_),
              (Rows{{"C:\\Fam\\media\\P\\a.jpg", ""}, {"C:\\Fam\\media\\P\\a.jpg", "b"}}));
}

// A folder's text may reach the merge already sorted; every line value,
// however it ends, must still give what the joined text gives.
TEST_F(KeywordMergeTest, FolderTextsMergeAsJoinedText) {
    // Unclosed quotes are the hard values: in "x followed by a comma and Zeta ,alpha the quote
    // runs on to the end, so everything after it is one keyword and the folder's sorted keywords
    // cannot simply be added.
    const char* const values[] = {"",    " ",   "a",    "a,",      "a, ",   ",",
                                  "b a", "\"x", "a,\"", "\"x\"\"", "\"x\"", "Zeta"};
    const char* const texts[] = {"",    "  ",           ",",    "Zeta ,alpha", "\"x,y\" ,b",
                                 " ,a", "alpha ,Alpha", "b,\"", "q\"r ,p",     "a,,b , "};
    for (const char* value : values) {
        for (const char* text : texts) {
            Load(std::string("1 _FILE C:\\Fam\\media\\P\\a.jpg\r\n1 _KEYS ") + value + "\r\n");
            Merge(DirList({{"P", text}}));
            // An empty reference result means no keyword was left, and then the line must keep its
            // value, blanks and commas included.
            const std::string merged = ReferenceMergedText(std::string(value) + "," + text);
            EXPECT_EQ(lines_.Line(1), "1 _KEYS " + (merged.empty() ? std::string(value) : merged))
                << "value [" << value << "], folder text [" << text << "]";
        }
    }
}

// A media line with a row replaces the pending text, so "first" is gone by the time b is merged. A
// keyword line instead leaves its merged text for the next one: b gives b,Upper, and a then gives
// a,b,Upper.
TEST_F(KeywordMergeTest, LinesAreMergedWithWhatTheLinesBeforeThemLeft) {
    Load(
        "1 _KEYS first\r\n"  // before any media line
        "1 _KEYS\r\n"        // seven characters: a space is added
        "1 _FILE C:\\Fam\\media\\P\\a.jpg\r\n"
        "1 _KEYS b\r\n"
        "1 _KEYS a\r\n"                               // merged with the previous merged text
        "1 _FILE C:\\Fam\\media\\Unknown\\a.jpg\r\n"  // no row: pending text stays
        "1 _KEYS c\r\n"
        "1 _FILE C:\\Fam\\media\\p\\a.jpg\r\n"  // matches its own row exactly
        "1 _KEYS\r\n");
    Merge(DirList({{"P", "Upper"}, {"p", "lower"}}));
    EXPECT_EQ(LinesOf(lines_), (std::vector<std::string>{
                                   "1 _KEYS first",
                                   "1 _KEYS first",
                                   "1 _FILE C:\\Fam\\media\\P\\a.jpg",
                                   "1 _KEYS b,Upper",
                                   "1 _KEYS a,b,Upper",
                                   "1 _FILE C:\\Fam\\media\\Unknown\\a.jpg",
                                   "1 _KEYS a,b,c,Upper",
                                   "1 _FILE C:\\Fam\\media\\p\\a.jpg",
                                   "1 _KEYS lower",
                               }));
    const auto rows = ResultRows(results_);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].first, "");
    EXPECT_EQ(rows[1].first, "");
    // The path follows the media line even when its folder has no row and the keywords still come
    // from P.
    EXPECT_EQ(rows[4].first, "C:\\Fam\\media\\Unknown\\a.jpg");
}

TEST_F(KeywordMergeTest, LaterRowWithTheSameKeyWins) {
    Load("1 _FILE C:\\Fam\\media\\P\\a.jpg\r\n1 _KEYS x\r\n");
    Merge(DirList({{"P", "first"}, {"P", "second"}}));
    EXPECT_EQ(lines_.Line(1), "1 _KEYS second,x");
}

// The keyword line is over 1200 characters long; the last keyword, zz, shows that its end was not
// cut off.
TEST_F(KeywordMergeTest, LongKeywordLineIsMergedWhole) {
    const std::string tail(1200, 'k');
    Load("1 _FILE C:\\Fam\\media\\P\\a.jpg\r\n1 _KEYS " + tail + ",zz\r\n");
    Merge(DirList({{"P", "a"}}));
    EXPECT_EQ(lines_.Line(1), "1 _KEYS a," + tail + ",zz");
}

TEST_F(KeywordMergeTest, ResultRowsOutliveAReload) {
    Load(kWorkedExample);
    Merge(DirList({}));
    // A weak pointer keeps nothing alive by itself, so it shows whether the result rows still hold
    // the merged texts once lines_ has loaded other text.
    const std::weak_ptr<const void> merged = lines_.Storage();
    Load("0 HEAD\r\n");
    Load("0 HEAD\r\n");
    // Must be fatal: the rows are read next, and that is valid only while their storage exists.
    ASSERT_FALSE(merged.expired()) << "the result rows must keep their texts alive";
    EXPECT_EQ(ResultRows(results_),
              (Rows{{"C:\\Fam\\media\\Holidays\\Spain\\a.jpg", "beach"},
                    {"C:\\Fam\\media\\Holidays\\Spain\\a.jpg", "beach,old"}}));
}

TEST_F(KeywordMergeTest, PreviousValuesKeptRowForRow) {
    Load(kWorkedExample);
    const auto dirList = DirList({{"Holidays\\Spain", "Holidays ,Spain"}, {"Scans", "Scans"}});
    // Rows from an earlier merge the store never saw.
    results_.SetCells(0, 1, "earlier");
    results_.SetRowCount(2);
    kwgen::TextGrid previous(1, 1, 0);

    // The first merge records the original values beach and old in rows 2 and 3, the second the
    // values the first one wrote, in rows 4 and 5.
    Merge(dirList, &previous);
    Merge(dirList, &previous);
    Load("0 HEAD\r\n");  // the views outlive the lines they came from

    // Rows 0 and 1 stay blank in previous because no merge wrote them, which keeps its row numbers
    // equal to those of results_.
    const std::vector<std::string> expected = {
        "", "", "beach", "old", "beach,Holidays,Spain", "beach,Holidays,old,Spain"};
    ASSERT_EQ(results_.RowCount(), 6);
    ASSERT_EQ(previous.RowCount(), 6);
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(previous.Cells(0, row), expected[static_cast<std::size_t>(row)]) << row;
        EXPECT_EQ(results_.Cells(2, row), "") << row;
    }
}
