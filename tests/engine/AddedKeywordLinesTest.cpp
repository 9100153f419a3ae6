// Records without a keyword line: which media files they leave without
// keywords, and the keyword line the save adds to each when asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/job/KeywordJob.h"
#include "engine/job/MediaCount.h"

namespace {

// The one path each test writes, scans, saves over and reads back.
constexpr const char* kGed = "C:\\Fam\\tree.ged";

// An input file, the edits made to the folder table and the outcome expected after the scan, the
// merge and the second of two saves.
struct Case {
    const char* what;
    // Lines may end in CR, LF or CR LF, mixed, and the last may have no end at all; saved has CR
    // LF after each line.
    std::string file;
    // Keyword texts set for the folder table's rows, in order; "=" keeps
    // the proposal.
    std::vector<std::string> keywords;
    // The file saved with the added lines; the file without them is
    // checked too, each line merely ended by CR LF.
    std::string saved;
    // Counts files, not lines to add: two media lines in one record count as 2 but get one line,
    // and a file whose folder has empty keywords still counts though saved gives it none.
    std::size_t withoutKeys;  // media files in records without a keyword line
};

}  // namespace

// Each case takes one job through scan, folder edits, merge and two saves to the same path, first
// without and then with the added lines. There is no scan between the saves, so the second file
// must come from what the job holds, not from what the first save wrote.
TEST(AddedKeywordLines, GoAfterTheRecordsMediaLinesWithTheirFoldersKeywords) {
    // The place follows from the levels. With the media line at level 1, the lines of level 2 and
    // 3 after it belong to it, and the added line goes in front of the next line of level 1 or 0,
    // with level 1 itself. A blank line has no level, so it ends that run even when a line of
    // level 2 follows it. Lines ahead of the first line of level 0 are treated as a record of
    // their own.
    const Case cases[] = {
        {"after the lines under the media line, before the next at its level",
         "0 @M1@ OBJE\n1 _FILE media\\Scans\\a.jpg\n2 FORM jpg\n3 TYPE photo\n1 TITL A\n0 TRLR\n",
         {},
         "0 @M1@ OBJE\r\n1 _FILE media\\Scans\\a.jpg\r\n2 FORM jpg\r\n3 TYPE photo\r\n"
         "1 _KEYS Scans\r\n1 TITL A\r\n0 TRLR\r\n",
         1},
        {"a keyword line before the media line counts; the next record gets one",
         "0 @M1@ OBJE\n1 _KEYS old\n1 _FILE media\\A\\a.jpg\n0 @M2@ OBJE\n1 _FILE "
         "media\\B\\b.jpg\n",
         {},
         "0 @M1@ OBJE\r\n1 _KEYS old\r\n1 _FILE media\\A\\a.jpg\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\B\\b.jpg\r\n1 _KEYS B\r\n",
         1},
        {"a folder whose keywords are empty adds no line, but leaves its file without",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 @M2@ OBJE\n1 _FILE media\\B\\b.jpg\n0 TRLR\n",
         {"=", ""},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\B\\b.jpg\r\n0 TRLR\r\n",
         2},
        {"a folder whose keywords are blanks only adds no line either",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 @M2@ OBJE\n1 _FILE media\\B\\b.jpg\n0 TRLR\n",
         {"=", "  "},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\B\\b.jpg\r\n0 TRLR\r\n",
         2},
        {"several media lines: one line after the last, with all their folders' keywords",
         "0 @M1@ OBJE\n1 _FILE media\\Old Scans\\a.jpg\n2 FORM jpg\n1 _FILE media\\Letters\\b.jpg\n"
         "2 FORM jpg\n0 TRLR\n",
         {"Letters,\"x y\"", "="},
         "0 @M1@ OBJE\r\n1 _FILE media\\Old Scans\\a.jpg\r\n2 FORM jpg\r\n"
         "1 _FILE media\\Letters\\b.jpg\r\n2 FORM jpg\r\n1 _KEYS Letters,Old,Scans,\"x y\"\r\n"
         "0 TRLR\r\n",
         2},
        {"the media line ends the file without a line end",
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg",
         {},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n",
         1},
        {"the lines under it end the file without a line end; line ends of every kind",
         "0 @M1@ OBJE\r1 _FILE media\\A\\a.jpg\n2 FORM jpg\r\n2 TYPE x",
         {},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n2 FORM jpg\r\n2 TYPE x\r\n1 _KEYS A\r\n",
         1},
        {"a line without a level ends the lines under the media line",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n2 FORM jpg\n\n2 TYPE x\n",
         {},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n2 FORM jpg\r\n1 _KEYS A\r\n\r\n2 TYPE x\r\n",
         1},
        {"a media line one level down gets its line at its own level",
         "0 @I1@ INDI\n1 NAME Ann\n1 OBJE\n2 _FILE media\\A\\a.jpg\n3 FORM jpg\n1 BIRT\n0 TRLR\n",
         {},
         "0 @I1@ INDI\r\n1 NAME Ann\r\n1 OBJE\r\n2 _FILE media\\A\\a.jpg\r\n3 FORM jpg\r\n"
         "2 _KEYS A\r\n1 BIRT\r\n0 TRLR\r\n",
         1},
        {"a keyword line anywhere in the record counts, also under another structure",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n1 NOTE n\n2 _KEYS mine\n0 @M2@ OBJE\n"
         "1 _FILE media\\A\\b.jpg\n",
         {},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 NOTE n\r\n2 _KEYS A,mine\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\A\\b.jpg\r\n1 _KEYS A\r\n",
         1},
        {"media lines before the first record, and a record of level 0 with a tag",
         "1 _FILE media\\A\\a.jpg\n0 _PLAC x\n1 _FILE media\\B\\b.jpg\n1 _KEYS k\n",
         {},
         "1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n0 _PLAC x\r\n1 _FILE media\\B\\b.jpg\r\n"
         "1 _KEYS B,k\r\n",
         1},
        {"the empty keyword goes, as from a keyword line",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n",
         {",b,,a"},
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS a,b\r\n",
         1},
    };
    // A new directory and a new job for each case, so neither files nor ticked options carry over
    // to the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.Write(kGed, c.file);
        kwgen::KeywordJob job;
        job.Scan(kGed, {});
        kwgen::TextGrid& folders = job.FolderTable();
        // Rows do not follow the file: in the case with Old Scans and Letters, row 1 is Letters,
        // though its media line comes second. It is set to Letters,"x y", row 2 keeps Old,Scans,
        // and the record's one line joins both in keyword order as Letters,Old,Scans,"x y".
        for (std::size_t k = 0; k < c.keywords.size(); ++k) {
            if (c.keywords[k] != "=") {
                // Folder rows start at 1, so keywords[0] goes to row 1; an empty text is set like
                // any other, and only "=" leaves the cell alone.
                folders.SetCells(1, static_cast<int>(k) + 1, c.keywords[k]);
            }
        }
        // Summed over the folders after the edits but before the merge: emptying a folder's
        // keywords must not change how many files lack a keyword line.
        std::size_t counted = 0;
        for (const kwgen::MediaCount& count : job.FolderCounts()) {
            counted += count.withoutKeywordLine;
        }
        EXPECT_EQ(counted, c.withoutKeys);
        job.Merge();
        // The merge must come to the same number, this time from its list of files rather than
        // from the counts per folder.
        EXPECT_EQ(job.RecordsWithoutKeys().mediaFiles.size(), c.withoutKeys);

        // Off: no line is added.
        job.Save(kGed, kwgen::Backup::None);
        // Built from the job's lines rather than from c.file, as the merge may have changed
        // keyword lines that were there already.
        std::string plain;
        for (const std::string& line : LinesOf(job.Lines())) {
            plain += line + "\r\n";
        }
        EXPECT_EQ(dir.Read(kGed), plain);
        // Only this switch changes between the two saves, so it alone accounts for the added lines
        // in the second file.
        job.AddKeywordLines(true);
        job.Save(kGed, kwgen::Backup::None);
        EXPECT_EQ(dir.Read(kGed), c.saved);
    }
}

// An added line of up to 1 MiB is added, as a keyword line may grow that
// long; a longer one is not, and its record stays without.
TEST(AddedKeywordLines, UpTo1MiBLong) {
    // 1,048,576 bytes, tried exactly and with one byte more.
    constexpr std::size_t kMax = std::size_t{1} << 20;
    for (const std::size_t length : {kMax, kMax + 1}) {
        SCOPED_TRACE(length);
        ScratchDir dir;
        dir.Write(kGed, "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n");
        kwgen::KeywordJob job;
        job.Scan(kGed, {});
        // "1 _KEYS " takes 8 bytes, so the whole line without its CR LF is length bytes long:
        // 1,048,568 letters reach the limit and 1,048,569 pass it.
        const std::string keyword(length - 8, 'k');
        job.FolderTable().SetCells(1, 1, keyword);
        job.Merge();
        // One file in both rounds, as this counts records that came without a keyword line,
        // whether or not one can be added.
        EXPECT_EQ(job.RecordsWithoutKeys().mediaFiles.size(), 1u);
        job.AddKeywordLines(true);
        // The added line brings one row with it: 2 rows at the limit, 1 when the line is too long.
        EXPECT_EQ(job.ResultTable().RowCount(), length <= kMax ? 2 : 1);
        job.Save(kGed, kwgen::Backup::None);
        const std::string head = "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n";
        // Compared inside EXPECT_TRUE, so a failure does not print two texts of 1 MiB. When the
        // line is too long, the other lines must still be saved.
        EXPECT_TRUE(dir.Read(kGed) ==
                    (length <= kMax ? head + "1 _KEYS " + keyword + "\r\n" : head));
    }
}
