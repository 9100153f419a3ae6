// What the passes must leave alone or refuse: other programs' tags that begin
// like ours, and keyword lines that would grow without bound.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";
constexpr std::size_t kMiB = std::size_t{1} << 20;

class MergeLimits : public ::testing::Test {
protected:
    void Load(const Lines& lines) {
        dir_.Write(kGed, Saved(lines));
        scan_ = kwgen::FolderScan(lines_, kGed, {}, dirList_, nullptr, std::nullopt);
    }

    ScratchDir dir_;
    kwgen::GedLines lines_;
    kwgen::ScanResult scan_;
    kwgen::TextGrid dirList_{2, 2, 1};
    kwgen::TextGrid results_{3, 1, 0};
};

TEST_F(MergeLimits, LeavesOtherProgramsTagsThatBeginLikeOurs) {
    const std::string photo = "C:\\Fam\\media\\Holidays\\a.jpg";
    Load({"0 @M1@ OBJE", "1 _FILE " + photo, "2 _FILESIZE 1234", "1 _KEYSTONE arch",
          "1 _KEYS beach"});
    EXPECT_EQ(RowsOf(dirList_), (Rows{{"Holidays", "Holidays"}}));

    kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr, *scan_.order);
    EXPECT_EQ(LinesOf(lines_), (Lines{"0 @M1@ OBJE", "1 _FILE " + photo, "2 _FILESIZE 1234",
                                      "1 _KEYSTONE arch", "1 _KEYS beach,Holidays"}));
    EXPECT_EQ(RowsOf(results_), (Rows{{photo, "beach,Holidays"}}));
}

// After the media line of folder P a keyword k becomes "k,P": the rewritten
// line is the eight characters before the value, k, a comma and P.
TEST_F(MergeLimits, RefusesALineThatWouldPassOneMiB) {
    struct Case {
        std::size_t rewritten;
        bool refused;
    };
    for (const Case c : {Case{kMiB - 1, false}, Case{kMiB, false}, Case{kMiB + 1, true}}) {
        SCOPED_TRACE(c.rewritten);
        const std::string line = "1 _KEYS " + std::string(c.rewritten - 10, 'k');
        const std::string media = "1 _FILE C:\\Fam\\media\\P\\a.jpg";
        Load({"0 HEAD", media, line});
        results_.SetRowCount(1);
        if (c.refused) {
            try {
                kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr,
                                    *scan_.order);
                ADD_FAILURE() << "not refused";
            } catch (const kwgen::ELineTooLong& e) {
                EXPECT_STREQ(e.what(),
                             "Merging the keywords of line 3 would make it longer than 1 MiB; "
                             "the file is left as it is");
            }
            EXPECT_EQ(LinesOf(lines_), (Lines{"0 HEAD", media, line}));
            EXPECT_EQ(results_.RowCount(), 1);
        } else {
            kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr, *scan_.order);
            EXPECT_EQ(lines_.Line(2).size(), c.rewritten);
        }
        EXPECT_EQ(dir_.Read(kGed), "0 HEAD\r\n" + media + "\r\n" + line + "\r\n");
    }
}

// An unclosed quote swallows the rest of the joined text, which doubles its
// quotes on every line: a few hundred bytes would grow to gigabytes.
TEST_F(MergeLimits, StopsKeywordTextThatDoublesFromLineToLine) {
    Lines file = {"0 @M1@ OBJE", "1 _FILE C:\\Fam\\media\\P\\a.jpg"};
    file.insert(file.end(), 30, "1 _KEYS \"");
    Load(file);
    const std::string before = dir_.Read(kGed);

    EXPECT_THROW(
        kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr, *scan_.order),
        kwgen::ELineTooLong);
    // The lines merged before the refused one stay merged, each listed once;
    // the refused line and those after it are as loaded.
    const Lines now = LinesOf(lines_);
    const auto merged = static_cast<std::size_t>(results_.RowCount() - 1);
    ASSERT_GT(merged, 10U);
    ASSERT_LT(merged, 30U);
    for (std::size_t i = 2; i < now.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < 2 + merged) {
            EXPECT_NE(now[i], "1 _KEYS \"");
            EXPECT_LE(now[i].size(), kMiB);
        } else {
            EXPECT_EQ(now[i], "1 _KEYS \"");
        }
    }
    EXPECT_EQ(dir_.Read(kGed), before);
}

}  // namespace
