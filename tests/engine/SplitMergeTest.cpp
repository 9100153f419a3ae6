// A large merge walks the two halves of the lines at once, split at a media
// line near the middle. Each file here is merged in one walk and in two
// halves, and both must leave what a plain walk leaves: the saved file, the
// result rows, the previous values and the records without a keyword line,
// also where the split lands next to keyword lines before any media line or
// inside a record.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceMerge.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/LineRules.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";
constexpr const char* kBase = "C:\\Fam\\";
constexpr std::size_t kOneWalk = SIZE_MAX;

// The folder table the user leaves: folders named NoRow lose their row, so
// their media lines keep the pending keywords; every fifth folder gets
// keywords of its own, one with a quote left open.
void EditFolders(kwgen::TextGrid& table) {
    kwgen::TextGrid kept = kwgen::folder_table::Make();
    for (int r = 1; r < table.RowCount(); ++r) {
        const std::string key(table.Cells(0, r));
        if (key.starts_with("NoRow")) {
            continue;
        }
        const int row = kept.RowCount();
        kept.SetCells(0, row, key);
        kept.SetCells(1, row, r % 5 == 0 ? "mine, \"open" + key : std::string(table.Cells(1, r)));
        kept.SetRowCount(row + 1);
    }
    table = std::move(kept);
}

// All a merge leaves.
struct Merged {
    Lines lines;
    Rows rows;
    Lines previous;
    Rows withoutKeys;
    std::string saved;
    std::string savedWithAdded;
    std::string error;
    bool split = false;
    Rows folders;  // the folder table it merged from
};

// The file merged rounds times over, as Back and Next on step 2 do.
Merged Merge(const Lines& file, std::size_t splitFrom, int rounds = 1) {
    ScratchDir dir;
    dir.Write(kGed, Saved(file));
    kwgen::GedLines lines;
    kwgen::TextGrid folders = kwgen::folder_table::Make();
    const kwgen::ScanResult scan =
        kwgen::FolderScan(lines, kGed, {}, folders, nullptr, std::nullopt);
    EditFolders(folders);
    kwgen::TextGrid results = kwgen::result_table::Make();
    kwgen::TextGrid previous(1, kwgen::result_table::kFirstRow, 0);
    Merged out;
    out.folders = RowsOf(folders);
    try {
        kwgen::WithoutKeywordLine without;
        for (int round = 0; round < rounds; ++round) {
            without = kwgen::KeywordMerge(lines, *scan.folders, folders, results, &previous,
                                          *scan.order, splitFrom);
        }
        out.split = !without.halfTexts.empty();
        for (const kwgen::WithoutKeywordLine::MediaFile& media : without.mediaFiles) {
            out.withoutKeys.emplace_back(kwgen::TagValue(lines.Line(media.line)),
                                         without.keywordsOfFolder.at(media.folder));
        }
        lines.Save(kGed, kwgen::Backup::None);
        out.saved = dir.Read(kGed);
        kwgen::PlaceAddedLines(lines, without);
        lines.Save(kGed, kwgen::Backup::None, &without.lines);
        out.savedWithAdded = dir.Read(kGed);
    } catch (const kwgen::ELineTooLong& e) {
        out.error = e.what();
    }
    out.lines = LinesOf(lines);
    out.rows = RowsOf(results);
    for (int row = kwgen::result_table::kFirstRow; row < previous.RowCount(); ++row) {
        out.previous.emplace_back(previous.Cells(0, row));
    }
    return out;
}

void ExpectSame(const Merged& got, const Merged& want) {
    EXPECT_EQ(got.error, want.error);
    EXPECT_TRUE(got.saved == want.saved);
    EXPECT_TRUE(got.savedWithAdded == want.savedWithAdded);
    EXPECT_TRUE(got.lines == want.lines);
    EXPECT_TRUE(got.rows == want.rows);
    EXPECT_TRUE(got.previous == want.previous);
    EXPECT_TRUE(got.withoutKeys == want.withoutKeys);
}

// One walk and two halves, each against the plain walk: ReferenceMerge has
// no refusal, so a file that refuses a line compares its two merges only, as
// does a second merge over the lines the first left.
void ExpectAsPlainWalk(const Lines& file, bool splits) {
    ExpectSame(Merge(file, 0, 2), Merge(file, kOneWalk, 2));
    const Merged oneWalk = Merge(file, kOneWalk);
    const Merged halves = Merge(file, 0);
    EXPECT_FALSE(oneWalk.split);
    // A refusing merge returns nothing to tell by.
    if (halves.error.empty()) {
        EXPECT_EQ(halves.split, splits);
    }
    ExpectSame(halves, oneWalk);
    if (!oneWalk.error.empty()) {
        return;
    }
    kwgen::TextGrid table = kwgen::folder_table::Make();
    for (const auto& [key, keywords] : oneWalk.folders) {
        const int row = table.RowCount();
        table.SetCells(0, row, key);
        table.SetCells(1, row, keywords);
        table.SetRowCount(row + 1);
    }
    const ReferenceMerged reference = ReferenceMerge(file, table, kBase);
    Merged plain;
    plain.lines = reference.lines;
    plain.rows = reference.rows;
    plain.previous = reference.previous;
    plain.withoutKeys = reference.withoutKeys;
    plain.saved = Saved(reference.lines);
    plain.savedWithAdded = Saved(reference.withAdded);
    ExpectSame(oneWalk, plain);
}

std::string Media(const std::string& folder, int level = 1) {
    return std::to_string(level) + " _FILE C:\\Fam\\media\\" + folder + "\\p.jpg";
}

}  // namespace

// Small files split at the first media line with a row from the middle on
// (the line marked), so each case puts the split where it shows its fault.
TEST(SplitMerge, JoinsTheHalvesAsOneWalk) {
    const std::string longKeys = "1 _KEYS " + std::string(1 << 20, 'k');
    struct Case {
        const char* what;
        Lines file;
        bool splits;
    };
    const Case cases[] = {
        {"keyword lines before any media line, right before the split",
         {"0 HEAD", "1 _KEYS a", "0 @M1@ OBJE", "1 _KEYS b,a", "1 _KEYS \"c d",
          Media("F1") /* split */, "1 _KEYS e", "0 @M2@ OBJE", Media("F2"), "0 TRLR"},
         true},
        {"the first half holds keyword lines only, the second starts a record",
         {"0 HEAD", "1 _KEYS a", "1 _KEYS b", "1 _KEYS ,", Media("F1", 0) /* split */, "1 _KEYS e",
          "1 NOTE", "0 TRLR"},
         true},
        {"a record across the split with its keyword line before it",
         {"0 HEAD", "0 @M0@ OBJE", Media("F0"), "0 @M1@ OBJE", "1 _KEYS x", Media("F1") /* split */,
          "0 @M2@ OBJE", Media("F2"), "0 TRLR"},
         true},
        {"a record across the split with its keyword line after it",
         {"0 HEAD", "0 @M0@ OBJE", Media("F0"), "0 @M1@ OBJE", Media("F3"), Media("F1") /* split */,
          "1 _KEYS y", "0 @M2@ OBJE", Media("F2"), "0 TRLR"},
         true},
        {"a record across the split without a keyword line, in two folders",
         {"0 HEAD", "0 @M0@ OBJE", "1 _KEYS z", "0 @M1@ OBJE", Media("F0"), "2 _DATE x",
          Media("F1") /* split */, "2 _DATE y", "0 @M2@ OBJE", Media("F2"), "1 _KEYS w"},
         true},
        {"a record without a keyword line from the first half to the last line",
         {"0 HEAD", "0 @M0@ OBJE", "1 _KEYS z", "0 @M1@ OBJE", Media("NoRow0"), "1 NOTE",
          Media("F1") /* split */, "2 _DATE y", Media("F2"), "2 _DATE z"},
         true},
        {"a record that ends right before the split, and one that starts there",
         {"0 HEAD", "0 @M0@ OBJE", Media("F0"), "0 @M1@ OBJE", "1 NOTE", "1 NOTE",
          Media("F1", 0) /* split */, Media("F2"), "1 NOTE", "0 TRLR"},
         true},
        {"media lines without a row before the split keep the pending keywords",
         {"0 HEAD", "0 @M0@ OBJE", Media("F0"), "1 _KEYS a", "0 @M1@ OBJE", Media("NoRow1"),
          Media("NoRow2"), "1 _KEYS b", Media("F1") /* split */, "1 _KEYS c", "1 NOTE", "1 NOTE",
          "1 NOTE", "0 TRLR"},
         true},
        // Twelve lines: the split may land from line 6 up to line 8.
        {"the last media line the split may land on",
         {"0 HEAD", Media("F0"), "1 _KEYS a", "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE",
          Media("F1") /* split */, "1 _KEYS b", "1 NOTE", "0 TRLR"},
         true},
        {"a media line just past where the split may land",
         {"0 HEAD", Media("F0"), "1 _KEYS a", "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE",
          "1 NOTE", Media("F1"), "1 _KEYS b", "0 TRLR"},
         false},
        {"a media line just before the middle",
         {"0 HEAD", "1 _KEYS a", "1 NOTE", "1 NOTE", "1 NOTE", Media("F1"), "1 _KEYS b", "1 NOTE",
          "1 NOTE", "1 NOTE", "1 NOTE", "0 TRLR"},
         false},
        {"a single media line, at the middle",
         {"0 HEAD", "1 _KEYS a", "0 @M0@ OBJE", Media("F1") /* split */, "1 _KEYS b", "0 TRLR"},
         true},
        {"a single media line, in the first half",
         {"0 HEAD", "0 @M0@ OBJE", Media("F1"), "1 _KEYS a", "1 _KEYS b", "1 _KEYS c", "1 _KEYS d",
          "0 TRLR"},
         false},
        {"no media line near the middle",
         {"0 HEAD", Media("F1"), "1 _KEYS a", "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE",
          "1 NOTE", "1 _KEYS b", "1 NOTE", "1 NOTE", Media("F2"), "1 _KEYS c"},
         false},
        {"near the middle only media lines without a row",
         {"0 HEAD", Media("F1"), "1 _KEYS a", "1 NOTE", Media("NoRow1"), "1 _KEYS b",
          Media("NoRow2"), "1 NOTE", "1 NOTE", "1 NOTE", "1 NOTE", Media("F2"), "1 _KEYS c"},
         false},
        {"a line too long to merge in the first half",
         {"0 HEAD", Media("F0"), longKeys, "1 _KEYS a", Media("F1") /* split */, "1 _KEYS b",
          "1 NOTE", "0 TRLR"},
         true},
        {"a line too long to merge in the second half",
         {"0 HEAD", Media("F0"), "1 _KEYS a", Media("F1") /* split */, "1 _KEYS b", longKeys,
          "1 _KEYS c"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectAsPlainWalk(c.file, c.splits);
    }
}

// Generated files on both sides of the size from which a merge splits: the
// default merges in one walk below it and in two halves from it on.
TEST(SplitMerge, SplitsFromItsSizeOnAndGivesWhatAPlainWalkGives) {
    const std::size_t sizes[] = {kwgen::kSplitMergeLines - 1, kwgen::kSplitMergeLines,
                                 kwgen::kSplitMergeLines * 3 + 17};
    std::mt19937 random(20270104);
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const char* const words[] = {"beach", "Beach", "old", "\"Smith Reunion\"", "a,b", "", "zeta"};
    const auto keys = [&] {
        std::string text = "1 _KEYS ";
        for (std::size_t k = pick(4); k > 0; --k) {
            text += words[pick(std::size(words))];
            text += pick(2) == 0 ? "," : " ";
        }
        return text;
    };
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        Lines file = {"0 HEAD", keys()};
        for (std::size_t r = 0; file.size() + 12 < size; ++r) {
            file.push_back("0 @M" + std::to_string(r) + "@ OBJE");
            if (pick(3) == 0) {
                file.push_back(keys());
            }
            const std::string folder = pick(4) == 0 ? "NoRow" : "F";
            file.push_back(Media(folder + std::to_string(pick(40))));
            if (pick(8) == 0) {
                file.push_back(Media("F" + std::to_string(pick(40))));
            }
            for (std::size_t k = pick(3); k > 0; --k) {
                file.push_back(keys());
            }
        }
        while (file.size() < size) {
            file.emplace_back("1 NOTE");
        }
        ASSERT_EQ(file.size(), size);

        const Merged byDefault = Merge(file, kwgen::kSplitMergeLines);
        EXPECT_EQ(byDefault.split, size >= kwgen::kSplitMergeLines);
        ExpectAsPlainWalk(file, true);
        ExpectSame(byDefault, Merge(file, kOneWalk));
    }
}
