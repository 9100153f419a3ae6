/*
 * Puts a small GEDCOM file through KeywordJob and follows folder names and an edited keyword into
 * the _KEYS lines of its media records. The tables are checked between the steps, so a failure
 * shows which step went wrong.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScratchDir.h"
#include "engine/job/KeywordJob.h"
#include "engine/job/Tables.h"

// The whole job without a window: load and scan, edit one folder's keywords,
// merge, save; then the file on disk byte for byte.
TEST(EndToEnd, ScanEditMergeSave) {
    // The line ends mix CR LF, LF and CR, and the last line has none; saving makes them all CR LF
    // but keeps the blanks after /Dupont/.
    const std::string input =
        "0 HEAD\r\n"
        "1 CHAR ANSI\n"
        "0 @I1@ INDI\r"
        "1 NAME Ren\xE9 /Dupont/  \r\n"
        "0 @M1@ OBJE\r\n"
        "1 _FILE C:\\Fam\\media\\Holidays\\Spain\\a.jpg\r\n"
        "1 _KEYS beach\r\n"
        "0 @M2@ OBJE\r\n"
        "1 _KEYS old\r\n"
        "1 _FILE C:\\Fam\\media\\Scans\\b.jpg\r\n"
        "0 @M3@ OBJE\n"
        "1 _FILE C:\\Fam\\media\\Scans\\c.jpg\n"
        "1 _KEYS \"Ren\xE9 Dupont\",Letters\n"
        "0 @M4@ OBJE\r\n"
        "1 _FILE C:\\Fam\\Photos\\d.jpg\r\n"
        "1 _KEYS\r\n"
        "0 TRLR";
    const std::string expected =
        "0 HEAD\r\n"
        "1 CHAR ANSI\r\n"
        "0 @I1@ INDI\r\n"
        "1 NAME Ren\xE9 /Dupont/  \r\n"
        "0 @M1@ OBJE\r\n"
        "1 _FILE C:\\Fam\\media\\Holidays\\Spain\\a.jpg\r\n"
        "1 _KEYS beach,Holidays,Spain\r\n"
        "0 @M2@ OBJE\r\n"
        "1 _KEYS beach,Holidays,old,Spain\r\n"
        "1 _FILE C:\\Fam\\media\\Scans\\b.jpg\r\n"
        "0 @M3@ OBJE\r\n"
        "1 _FILE C:\\Fam\\media\\Scans\\c.jpg\r\n"
        "1 _KEYS Letters,Post,\"Ren\xE9 Dupont\",Scans\r\n"
        "0 @M4@ OBJE\r\n"
        "1 _FILE C:\\Fam\\Photos\\d.jpg\r\n"
        "1 _KEYS Photos\r\n"
        "0 TRLR\r\n";
    const std::string ged = "C:\\Fam\\tree.ged";

    ScratchDir dir;
    dir.Write(ged, input);
    kwgen::KeywordJob job;
    const kwgen::TextGrid& dirList = job.FolderTable();
    // Both references are taken before Scan and read after it, so the job must fill these same
    // grids, not replace them.
    const kwgen::TextGrid& results = job.ResultTable();

    job.Scan(ged, {});
    // Cells takes the column first; three folders make four rows, as theirs begin at 1.
    ASSERT_EQ(dirList.RowCount(), 4);
    EXPECT_EQ(dirList.Cells(0, 1), "Holidays\\Spain");
    EXPECT_EQ(dirList.Cells(1, 1), "Holidays ,Spain");
    EXPECT_EQ(dirList.Cells(0, 2), "Photos");
    EXPECT_EQ(dirList.Cells(0, 3), "Scans");
    // The blank parts two keywords: c.jpg gets Scans and Post, sorted in among its own.
    job.FolderTable().SetCells(1, 3, "Scans Post");

    job.Merge();
    EXPECT_EQ(results.RowCount(), 5);
    EXPECT_EQ(results.Cells(0, 3), "C:\\Fam\\media\\Scans\\c.jpg");
    EXPECT_EQ(results.Cells(1, 3), "Letters,Post,\"Ren\xE9 Dupont\",Scans");

    job.Save(ged, kwgen::Backup::None);
    EXPECT_EQ(dir.Read(ged), expected);
}
