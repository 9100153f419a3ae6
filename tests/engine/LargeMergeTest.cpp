// Large merges run in batches on two threads; they must give exactly what a
// plain line-by-line walk gives, in lines, result rows and refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceMerge.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/job/FolderKey.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/LineRules.h"
#include "engine/text/KeywordList.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";
constexpr const char* kBase = "C:\\Fam\\";
constexpr int kFolders = 60;

// Media records in a shuffled mix: keyword lines before and after the media
// line, none or several, folders with and without a row, keyword lines before
// the first media line, and lines of other tags.
Lines MakeFile(std::size_t records) {
    std::mt19937 random(20261214);
    const auto pick = [&random](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    const char* const words[] = {"beach", "Beach", "old", "\"Smith Reunion\"",
                                 "a,b",   "",      " ",   "zeta"};
    const auto keys = [&] {
        std::string text;
        for (int k = pick(4); k > 0; --k) {
            text += words[pick(8)];
            text += pick(2) == 0 ? "," : " ";
        }
        return "1 _KEYS " + text;
    };
    Lines lines = {"0 HEAD", keys()};
    for (std::size_t r = 0; r < records; ++r) {
        lines.push_back("0 @M" + std::to_string(r) + "@ OBJE");
        const int before = pick(3) == 0 ? 1 : 0;
        for (int k = 0; k < before; ++k) {
            lines.push_back(keys());
        }
        lines.push_back("1 _FILE C:\\Fam\\media\\F" + std::to_string(pick(kFolders)) + "\\p.jpg");
        lines.push_back("2 _FILESIZE 10");
        for (int k = pick(4); k > 0; --k) {
            lines.push_back(keys());
        }
    }
    return lines;
}

class LargeMerge : public ::testing::Test {
protected:
    void Load(const Lines& lines) {
        dir_.Write(kGed, Saved(lines));
        scan_ = kwgen::FolderScan(lines_, kGed, {}, dirList_, nullptr, std::nullopt);
        // The scan walks large files in two halves; every folder must come out once.
        ASSERT_EQ(dirList_.RowCount(), 1 + kFolders);
        // Every third folder loses its row, so its media lines keep the pending text.
        kwgen::TextGrid kept = kwgen::folder_table::Make();
        for (int r = 1; r < dirList_.RowCount(); ++r) {
            if (r % 3 != 0) {
                const int row = kept.RowCount();
                kept.SetCells(0, row, dirList_.Cells(0, r));
                kept.SetCells(1, row, dirList_.Cells(1, r));
                kept.SetRowCount(row + 1);
            }
        }
        dirList_ = std::move(kept);
    }

    ScratchDir dir_;
    kwgen::GedLines lines_;
    kwgen::ScanResult scan_;
    kwgen::TextGrid dirList_ = kwgen::folder_table::Make();
    kwgen::TextGrid results_ = kwgen::result_table::Make();
};

}  // namespace

// Enough keyword lines for several batches, each split between two threads.
TEST_F(LargeMerge, GivesWhatAPlainWalkGives) {
    const Lines file = MakeFile(60000);
    Load(file);
    const ReferenceMerged reference = ReferenceMerge(file, dirList_, kBase);
    const Lines& lines = reference.lines;
    const Rows& rows = reference.rows;
    ASSERT_GT(rows.size(), 70000u);

    kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr, *scan_.order);
    EXPECT_EQ(LinesOf(lines_), lines);
    EXPECT_EQ(RowsOf(results_), rows);
}

// Keyword lines past two batches of 4,096, where the first line of the second
// batch has no media line before it since the line before, and the last batch
// is shorter: the pending keywords carried across the batch start must be the
// ones merged before, in every run (they were once read after being freed).
TEST_F(LargeMerge, CarriesThePendingKeywordsAcrossBatchStarts) {
    constexpr std::size_t kBatch = 4096;
    const std::string keys = "1 _KEYS Family reunion, summer album, Smith and Jones";
    Lines file = {"0 HEAD"};
    const auto media = [&file](std::size_t k) {
        file.push_back("1 _FILE C:\\Fam\\media\\F" + std::to_string(k % kFolders) + "\\p.jpg");
    };
    for (std::size_t batch = 0; batch < 2; ++batch) {
        for (std::size_t k = 0; k < kBatch; ++k) {
            // Media lines start stretches, but none comes right before the
            // second batch's first line; one comes right before the first
            // batch's last, so that line is a stretch of its own.
            if ((k % 64 == 0 && !(batch == 1 && k == 0)) || k == kBatch - 1) {
                media(k / 64 + batch);
            }
            file.push_back(keys);
        }
    }
    for (std::size_t k = 0; k < 10; ++k) {
        media(k);
        file.push_back(keys);
    }
    Load(file);
    const ReferenceMerged reference = ReferenceMerge(file, dirList_, kBase);
    const Lines& lines = reference.lines;
    const Rows& rows = reference.rows;
    for (int run = 0; run < 30; ++run) {
        if (run > 0) {
            Load(file);
            results_ = kwgen::result_table::Make();
        }
        kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr, *scan_.order);
        // The first line that differs, not a dump of ten thousand.
        const Lines merged = LinesOf(lines_);
        ASSERT_EQ(merged.size(), lines.size());
        const auto [got, want] = std::mismatch(merged.begin(), merged.end(), lines.begin());
        ASSERT_TRUE(got == merged.end()) << "run " << run << ", line " << (got - merged.begin() + 1)
                                         << ": " << *got << " instead of " << *want;
        ASSERT_TRUE(RowsOf(results_) == rows) << "run " << run;
    }
}

// A refused line deep in the file: those before it are merged and listed,
// it and those after it stay as loaded, though later batches are merged already.
TEST_F(LargeMerge, RefusesAtTheFirstLineTooLongInFileOrder) {
    Lines file = MakeFile(40000);
    const std::size_t refused = file.size() * 3 / 4;
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(refused),
                {"1 _FILE C:\\Fam\\media\\F1\\p.jpg", "1 _KEYS " + std::string(1 << 20, 'k')});
    Load(file);
    const Lines before(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(refused) + 1);
    const ReferenceMerged reference = ReferenceMerge(before, dirList_, kBase);
    const Lines& lines = reference.lines;
    const Rows& rows = reference.rows;

    try {
        kwgen::KeywordMerge(lines_, *scan_.folders, dirList_, results_, nullptr, *scan_.order);
        FAIL() << "not refused";
    } catch (const kwgen::ELineTooLong& e) {
        EXPECT_EQ(std::string(e.what()), "Merging the keywords of line " +
                                             std::to_string(refused + 2) +
                                             " would make it longer than 1 MiB; the file is left "
                                             "as it is");
    }
    Lines expected = lines;
    expected.insert(expected.end(), file.begin() + static_cast<std::ptrdiff_t>(refused) + 1,
                    file.end());
    EXPECT_EQ(LinesOf(lines_), expected);
    EXPECT_EQ(RowsOf(results_), rows);
}
