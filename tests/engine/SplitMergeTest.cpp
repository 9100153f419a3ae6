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
#include "engine/lines/PageAllocator.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";
constexpr const char* kBase = "C:\\Fam\\";
constexpr std::size_t kOneWalk = SIZE_MAX;

// The folder table the user leaves: folders named NoRow lose their row, so
// their media lines keep the pending keywords; every fifth folder (counted
// from shift) gets keywords of its own, one with a quote left open; folders
// named Long get one keyword longer than a packed view holds in place, and
// folders named Blank blanks alone.
void EditFolders(kwgen::TextGrid& table, int shift = 0) {
    kwgen::TextGrid kept = kwgen::folder_table::Make();
    for (int r = 1; r < table.RowCount(); ++r) {
        const std::string key(table.Cells(0, r));
        if (key.starts_with("NoRow")) {
            continue;
        }
        const int row = kept.RowCount();
        kept.SetCells(0, row, key);
        std::string text =
            (r + shift) % 5 == 0 ? "mine, \"open" + key : std::string(table.Cells(1, r));
        if (key.starts_with("Long")) {
            text += "," + std::string(70000, 'k');
        } else if (key.starts_with("Blank")) {
            text = " \t ";
        }
        kept.SetCells(1, row, text);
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

// The file merged rounds times over, as Back and Next on step 2 do; with
// reload, scanned again before each round after the first, as Back and Next
// on step 1 do, which loads the unchanged file again, and with other
// keywords for some folders. In the encoding chosen, if any.
Merged Merge(const Lines& file, std::size_t splitFrom, int rounds = 1, bool reload = false,
             std::optional<kwgen::Encoding> chosen = std::nullopt) {
    ScratchDir dir;
    dir.Write(kGed, Saved(file));
    kwgen::GedLines lines;
    kwgen::TextGrid folders = kwgen::folder_table::Make();
    kwgen::ScanResult scan = kwgen::FolderScan(lines, kGed, {}, folders, nullptr, chosen);
    EditFolders(folders);
    kwgen::TextGrid results = kwgen::result_table::Make();
    kwgen::TextGrid previous(1, kwgen::result_table::kFirstRow, 0);
    Merged out;
    try {
        kwgen::WithoutKeywordLine without;
        for (int round = 0; round < rounds; ++round) {
            if (reload && round > 0) {
                without = kwgen::WithoutKeywordLine();
                folders = kwgen::folder_table::Make();
                scan = kwgen::FolderScan(lines, kGed, {}, folders, nullptr, chosen);
                EditFolders(folders, round);
            }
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
    out.folders = RowsOf(folders);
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
// default merges in one walk below it and in two halves from it on. The
// largest holds so many records without a keyword line that their lists
// pass the size from which they are pages of their own.
TEST(SplitMerge, SplitsFromItsSizeOnAndGivesWhatAPlainWalkGives) {
    const std::size_t sizes[] = {kwgen::kSplitMergeLines - 1, kwgen::kSplitMergeLines,
                                 kwgen::kSplitMergeLines * 3 + 17, kwgen::kSplitMergeLines * 6 + 5};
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
        if (size == sizes[std::size(sizes) - 1]) {
            EXPECT_GE(byDefault.withoutKeys.size() * sizeof(kwgen::WithoutKeywordLine::MediaFile),
                      kwgen::kPageBlock);
        }
    }
}

namespace {

// A file of records with media and keyword lines at many levels (0 to 9, and
// 10, which this program's tags never have), lines under them at deeper
// levels and without one, keyword lines before the first media line and
// records of level 0 that are tagged themselves; words in the encoding's
// own bytes beyond ASCII.
Lines LevelledFile(unsigned seed, std::size_t size, bool utf8) {
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::vector<std::string> words =
        utf8 ? std::vector<std::string>{"\xC3\x89t\xC3\xA9",
                                        "\xC3\xA9t\xC3\xA9",
                                        "stra\xC3\x9F"
                                        "e",
                                        "\xD0\x90\xD0\xB1",
                                        "Beach",
                                        "\"Smith Reunion\"",
                                        ""}
             : std::vector<std::string>{"\xC9t\xE9", "\xE9t\xE9",         "\xC0\xE1", "\xDF",
                                        "Beach",     "\"Smith Reunion\"", ""};
    const char* const levels[] = {"1", "1", "1", "2", "3", "9", "0"};
    const auto keys = [&](const std::string& level) {
        std::string text = level + " _KEYS";
        for (std::size_t k = pick(4); k > 0; --k) {
            text += k == 1 && pick(2) == 0 ? " " : ",";
            text += words[pick(words.size())];
        }
        return text;
    };
    Lines file = {"0 HEAD", utf8 ? "1 CHAR UTF-8" : "1 CHAR ANSI", keys("1"), keys("2")};
    for (std::size_t r = 0; file.size() < size; ++r) {
        file.push_back(pick(6) == 0 ? "0 _PLAC p" + std::to_string(r)
                                    : "0 @M" + std::to_string(r) + "@ OBJE");
        if (pick(4) == 0) {
            file.push_back(keys(levels[pick(std::size(levels) - 1)]));
        }
        for (std::size_t m = 1 + (pick(4) == 0 ? 1 : 0); m > 0; --m) {
            const std::string level = levels[pick(std::size(levels))];
            const char* const kinds[] = {"NoRow", "F", "F", "F", "F", "F", "Blank", "Long"};
            const std::string folder = kinds[pick(std::size(kinds))] + std::to_string(pick(30));
            file.push_back(level + " _FILE C:\\Fam\\media\\" + folder + "\\" + words[pick(4)] +
                           std::to_string(r) + ".jpg");
            const char* const under[] = {"2 FORM jpg",
                                         "3 _DATE x",
                                         "10 NOTE deep",
                                         "10 _KEYS not ours",
                                         "10 _FILE C:\\Fam\\x\\y.jpg",
                                         "NOTE no level",
                                         "",
                                         "4 TYPE photo"};
            for (std::size_t k = pick(4); k > 0; --k) {
                file.emplace_back(under[pick(std::size(under))]);
            }
        }
        for (std::size_t k = pick(3); k > 0; --k) {
            file.push_back(keys(levels[pick(std::size(levels) - 1)]));
        }
    }
    file.emplace_back("0 TRLR");
    return file;
}

}  // namespace

// Generated files of many levels, ANSI against the plain walk and in every
// encoding one walk against two halves: merged once, twice over, and again
// after a reload of the unchanged file with other keywords for some folders.
TEST(SplitMerge, GivesWhatOneWalkGivesOnFilesOfEveryLevelAndEncoding) {
    struct Shape {
        const char* what;
        bool utf8;
        std::optional<kwgen::Encoding> chosen;
    };
    const Shape shapes[] = {
        {"ANSI", false, std::nullopt},
        {"UTF-8", true, std::nullopt},
        {"Windows-1251", false, kwgen::Encoding::Cp1251},
    };
    for (const Shape& shape : shapes) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed));
            const Lines file = LevelledFile(seed, 300 + 97 * seed, shape.utf8);
            if (!shape.utf8 && !shape.chosen) {
                ExpectAsPlainWalk(file, true);
            }
            for (const auto& [rounds, reload] : {std::pair{1, false}, {2, false}, {3, true}}) {
                SCOPED_TRACE(std::to_string(rounds) +
                             (reload ? " rounds with reloads" : " rounds"));
                const Merged halves = Merge(file, 0, rounds, reload, shape.chosen);
                EXPECT_TRUE(halves.split);
                ExpectSame(halves, Merge(file, kOneWalk, rounds, reload, shape.chosen));
            }
        }
    }
}
