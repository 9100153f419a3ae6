// The whole job, with and without a keyword line added to each record that has
// none, on generated files past every size threshold the engine has
// (result runs and table blocks of 4,096 rows, index blocks of 64 lines and
// 255-byte distances, the two-thread scan and merge from 65,536 lines, 1 MiB reads and
// samples and save stages, 4 MiB write-back and index-while-reading,
// 8 MiB large pages, 65,536 folder keys, 1,024-byte and 4 MiB table cells),
// against one plain walk over the lines written here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ReferenceMerge.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/job/FolderKey.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordJob.h"
#include "engine/job/MediaCount.h"
#include "engine/lines/LineRules.h"
#include "engine/text/KeywordList.h"
#include "engine/text/KeywordOrder.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";
constexpr const char* kBase = "C:\\Fam\\";

struct Shape {
    const char* what;
    std::size_t records;
    std::size_t folders;
};

// Lines as the file holds them, each with the line end it is written with.
struct Generated {
    std::string bytes;
    Lines lines;
};

Generated Generate(const Shape& shape, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const char* const words[] = {"beach",     "Beach", "old", "\"Smith Reunion\"",
                                 "a,b",       "",      " ",   "zeta",
                                 "\xC9t\xE9", "co-op", "10",  "2"};
    const auto keys = [&] {
        std::string text;
        for (std::size_t k = pick(5); k > 0; --k) {
            text += words[pick(std::size(words))];
            text += pick(2) == 0 ? "," : " ";
        }
        return text;
    };
    const auto folder = [&] {
        const std::size_t k = pick(shape.folders);
        switch (pick(6)) {
            case 0:
                return "C:\\Fam\\media\\F" + std::to_string(k) + "\\";
            case 1:
                return "c:\\fam\\Media\\F" + std::to_string(k) + "\\";
            case 2:
                return "D:\\Pics\\" + std::to_string(k) + "\\";
            case 3:
                return "media\\Rel\\" + std::to_string(k) + "\\";
            case 4:
                return "C:\\Fam\\..\\Up\\" + std::to_string(k) + "\\";
            default:
                return "C:\\Fam\\Old\\F" + std::to_string(k) + "\\Sub\\";
        }
    };
    Generated out;
    const auto add = [&out, &pick](std::string line) {
        static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r"};
        const std::string_view end = kEnds[pick(std::size(kEnds))];
        out.bytes += line;
        out.bytes += end;
        out.lines.push_back(std::move(line));
        if (end == "\n\r") {
            out.lines.emplace_back();  // LF then CR ends two lines
        }
    };
    add("0 HEAD");
    add("1 _KEYS " + keys());  // before any media line
    for (std::size_t r = 0; r < shape.records; ++r) {
        add("0 @I" + std::to_string(r) + "@ INDI");
        add("1 NAME Ann /Smith/");
        if (pick(50) == 0) {
            add("1 NOTE " + std::string(300 + pick(200), 'n'));  // past a byte's distance
        }
        add("0 @M" + std::to_string(r) + "@ OBJE");
        if (pick(4) == 0) {
            add("1 _KEYS " + keys());
        }
        std::string path = folder() + "p" + std::to_string(r) + ".jpg";
        if (pick(500) == 0) {
            path = folder() + std::string(1100, 'x');  // past the value's 1000 characters
        }
        add("1 _FILE " + path);
        add("2 _FILESIZE 10");  // not a media line
        if (pick(3) == 0) {
            add("3 _DATE today");  // under the media line too
        }
        if (pick(20) == 0) {
            add("1 _FILE " + folder() + "second" + std::to_string(r) + ".jpg");
        }
        if (pick(5) == 0) {
            add("1 TITL A title");  // not under the media line
        }
        if (pick(40) == 0) {
            add("1 OBJE");
            add("2 _FILE " + folder() + "inner" + std::to_string(r) + ".jpg");  // one level down
        }
        for (std::size_t k = pick(3); k > 0; --k) {
            add(pick(300) == 0 ? "1 _KEYS " + std::string(1100, 'k') : "1 _KEYS " + keys());
        }
        if (pick(100) == 0) {
            add("1 _KEYS");  // a bare tag
        }
    }
    out.bytes += "0 TRLR";  // no line end after the last line
    out.lines.emplace_back("0 TRLR");
    return out;
}

// The keyword texts the user sets on step 2: every seventh folder's own,
// every thirteenth emptied, the rest as proposed.
void EditKeywords(kwgen::TextGrid& table) {
    for (int row = 1; row < table.RowCount(); ++row) {
        if (row % 7 == 0) {
            table.SetCells(1, row, "\"Row " + std::to_string(row) + "\" mine,beach");
        } else if (row % 13 == 0) {
            table.SetCells(1, row, "");
        }
    }
}

// The folder table a scan must give: each distinct key once with its proposed
// keywords, in keyword order (ties in any order).
void ExpectFolders(const kwgen::TextGrid& table, const Lines& lines) {
    const kwgen::KeywordOrder cp1252(kwgen::Encoding::Cp1252);
    std::map<std::string, std::string> expected;
    for (const std::string& line : lines) {
        if (kwgen::IsTaggedLine(line, kwgen::kFileTag)) {
            const std::string key = kwgen::FolderKey(kwgen::TagValue(line), kBase, cp1252);
            expected.emplace(key, kwgen::DefaultKeywordText(key));
        }
    }
    const Rows rows = RowsOf(table);
    const std::map<std::string, std::string> found(rows.begin(), rows.end());
    EXPECT_TRUE(found == expected);
    EXPECT_EQ(rows.size(), expected.size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_LE(kwgen::CompareKeywords(rows[r - 1].first, rows[r].first), 0) << "row " << r;
    }
}

// The media files of each row of the folder table, as counted plainly from
// the lines and the media files of records without a keyword line.
std::vector<kwgen::MediaCount> PlainCounts(const kwgen::TextGrid& table, const Lines& lines,
                                           const Rows& withoutKeys) {
    const kwgen::KeywordOrder cp1252(kwgen::Encoding::Cp1252);
    std::unordered_map<std::string, kwgen::MediaCount> ofKey;
    for (const std::string& line : lines) {
        if (kwgen::IsTaggedLine(line, kwgen::kFileTag)) {
            ++ofKey[kwgen::FolderKey(kwgen::TagValue(line), kBase, cp1252)].mediaFiles;
        }
    }
    for (const auto& [path, keywords] : withoutKeys) {
        ++ofKey[kwgen::FolderKey(path, kBase, cp1252)].withoutKeywordLine;
    }
    std::vector<kwgen::MediaCount> counts;
    for (int row = 1; row < table.RowCount(); ++row) {
        counts.push_back(ofKey[std::string(table.Cells(0, row))]);
    }
    return counts;
}

Lines Column(const kwgen::TextGrid& table, int col, int first) {
    Lines cells;
    for (int row = first; row < table.RowCount(); ++row) {
        cells.emplace_back(table.Cells(col, row));
    }
    return cells;
}

}  // namespace

TEST(JobDifferential, GivesWhatAPlainWalkGivesOnEverySize) {
    const Shape shapes[] = {
        {"a few records", 40, 10},
        {"past the split, the reads and the runs of rows", 9000, 3000},
        {"past 65,536 folders, 8 MiB and write-back", 90000, 70000},
    };
    unsigned seed = 20261214;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Generated file = Generate(shape, ++seed);
        ScratchDir dir;
        dir.Write(kGed, file.bytes);

        kwgen::KeywordJob job;
        job.Scan(kGed, {});
        ASSERT_EQ(LinesOf(job.Lines()), file.lines);
        ExpectFolders(job.FolderTable(), file.lines);
        EditKeywords(job.FolderTable());
        const ReferenceMerged reference = ReferenceMerge(file.lines, job.FolderTable(), kBase);
        ASSERT_FALSE(reference.addedRows.empty());
        ASSERT_TRUE(job.FolderCounts() ==
                    PlainCounts(job.FolderTable(), file.lines, reference.withoutKeys));

        // Twice, as Back to step 1 and Next again runs it: the reload drops
        // the first merge's lines, and the rows add up.
        Rows rows;
        Lines previous;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            if (round > 0) {
                job.Scan(kGed, {});
                EditKeywords(job.FolderTable());
            }
            job.Merge();
            rows.insert(rows.end(), reference.rows.begin(), reference.rows.end());
            previous.insert(previous.end(), reference.previous.begin(), reference.previous.end());
            const Lines merged = LinesOf(job.Lines());
            ASSERT_EQ(merged.size(), reference.lines.size());
            const auto [got, want] =
                std::mismatch(merged.begin(), merged.end(), reference.lines.begin());
            ASSERT_TRUE(got == merged.end())
                << "line " << (got - merged.begin() + 1) << ": " << *got << " instead of " << *want;
            ASSERT_TRUE(RowsOf(job.ResultTable()) == rows);
            ASSERT_TRUE(Column(job.PreviousValues(), 0, 1) == previous);
            Rows without;
            for (std::size_t k = 0; k < job.RecordsWithoutKeys().mediaFiles.size(); ++k) {
                without.emplace_back(job.WithoutKeysPath(k), job.WithoutKeysKeywords(k));
            }
            ASSERT_TRUE(without == reference.withoutKeys);
        }
        job.Save(kGed, kwgen::Backup::None);
        ASSERT_TRUE(dir.Read(kGed) == Saved(reference.lines));

        // With the added keyword lines: listed below the merges' rows, and
        // saved each after its record's media lines.
        job.AddKeywordLines(true);
        Rows withAdded = rows;
        withAdded.insert(withAdded.end(), reference.addedRows.begin(), reference.addedRows.end());
        ASSERT_TRUE(RowsOf(job.ResultTable()) == withAdded);
        job.Save(kGed, kwgen::Backup::None);
        const std::string saved = dir.Read(kGed);
        const std::string want = Saved(reference.withAdded);
        const auto [got, wanted] =
            std::mismatch(saved.begin(), saved.end(), want.begin(), want.end());
        ASSERT_TRUE(got == saved.end() && wanted == want.end())
            << "byte " << (got - saved.begin()) << " of " << saved.size() << " and " << want.size();
        job.AddKeywordLines(false);
        ASSERT_TRUE(RowsOf(job.ResultTable()) == rows);
    }
}
