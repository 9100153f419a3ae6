// Added keyword lines against odd files and a user who goes back and forth:
// each record without a keyword line gets exactly one, in its place, and
// every other line of the file is kept.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScratchDir.h"
#include "engine/job/KeywordJob.h"

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";

}  // namespace

// Each case scans its file with a new job, runs its own steps and saves once, so the file shows
// the state those steps leave behind. The first cases have odd files and share the same plain
// steps; the later ones have plain files and vary the order of merging, ticking, editing and
// scanning.
TEST(AddedLinesAttack, OddFilesAndStepsGetOneLineEachInItsPlace) {
    struct Case {
        const char* what;
        std::string file;
        // What the user does between the scan and the save, the box ticked or not.
        std::function<void(kwgen::KeywordJob&)> steps;
        // The whole file, compared byte for byte, so a line that is lost, doubled or out of place
        // fails the case.
        std::string saved;
    };
    // The shortest way to an added line, for cases where the file is the odd part: merge, then
    // tick the box.
    const auto tickedMerge = [](kwgen::KeywordJob& job) {
        job.Merge();
        job.AddKeywordLines(true);
    };
    // Levels count as whole numbers: in the second case 2, 12 and 3 are all greater than the media
    // line's 1, so the added line goes after "3 Y y" and before "1 TITL t". Reading only the first
    // digit of 12 would put it too early.
    const Case cases[] = {
        {"CR alone ends each line",
         "0 @M1@ OBJE\r1 _FILE media\\A\\a.jpg\r2 FORM jpg\r0 @M2@ OBJE\r1 _FILE media\\A\\b.jpg\r"
         "1 _KEYS k\r0 TRLR\r",
         tickedMerge,
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n2 FORM jpg\r\n1 _KEYS A\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\A\\b.jpg\r\n1 _KEYS A,k\r\n0 TRLR\r\n"},
        {"levels of two digits under the media line, then a lower one",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n2 NOTE n\n12 X x\n3 Y y\n1 TITL t\n0 TRLR",
         tickedMerge,
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n2 NOTE n\r\n12 X x\r\n3 Y y\r\n1 _KEYS A\r\n"
         "1 TITL t\r\n0 TRLR\r\n"},
        {"a line of 5,000 characters under the media line",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n2 NOTE " + std::string(5000, 'n') + "\n0 TRLR\n",
         tickedMerge,
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n2 NOTE " + std::string(5000, 'n') +
             "\r\n1 _KEYS A\r\n0 TRLR\r\n"},
        {"a media line of 1,500 characters",
         "0 @M1@ OBJE\n1 _FILE media\\A\\" + std::string(1500, 'f') + ".jpg\n0 TRLR\n", tickedMerge,
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\" + std::string(1500, 'f') +
             ".jpg\r\n1 _KEYS A\r\n0 TRLR\r\n"},
        {"merged twice, the box ticked before the second merge",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 TRLR\n",
         [](kwgen::KeywordJob& job) {
             job.Merge();
             job.AddKeywordLines(true);
             // The box is still ticked here, so this merge must replace the line added before it,
             // not add a second one.
             job.Merge();
         },
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n0 TRLR\r\n"},
        {"ticked, unticked and ticked again", "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 TRLR\n",
         [](kwgen::KeywordJob& job) {
             job.Merge();
             job.AddKeywordLines(true);
             // Has to take the added line out again, or the next tick would leave two.
             job.AddKeywordLines(false);
             job.AddKeywordLines(true);
         },
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n0 TRLR\r\n"},
        {"ticked, then Back, a new keyword and Next",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 @M2@ OBJE\n1 _FILE media\\A\\b.jpg\n"
         "1 _KEYS k\n0 TRLR\n",
         [](kwgen::KeywordJob& job) {
             job.Merge();
             job.AddKeywordLines(true);
             // The first merge has already turned the second record's k into A,k. The next one
             // adds Z to that, giving A,k,Z, while the added line of the first record is made anew
             // from the folder's present keywords and holds Z alone.
             job.FolderTable().SetCells(1, 1, "Z");
             job.Merge();
         },
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS Z\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\A\\b.jpg\r\n1 _KEYS A,k,Z\r\n0 TRLR\r\n"},
        {"ticked, then unticked before Finish", "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 TRLR\n",
         [](kwgen::KeywordJob& job) {
             job.Merge();
             job.AddKeywordLines(true);
             // The state of the box at the save decides, so nothing of the earlier tick may reach
             // the file.
             job.AddKeywordLines(false);
         },
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n0 TRLR\r\n"},
        {"a folder's keywords with a line break inside quotes",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 @M2@ OBJE\n1 _FILE media\\A\\b.jpg\n"
         "1 _KEYS k\n0 TRLR\n",
         [](kwgen::KeywordJob& job) {
             // A line break kept as it is would split the keyword line in two. It becomes a blank,
             // in the added line and in the existing one alike, and the quotes stay.
             job.FolderTable().SetCells(1, 1, "\"x\ny\"");
             job.Merge();
             job.AddKeywordLines(true);
         },
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS \"x y\"\r\n0 @M2@ OBJE\r\n"
         "1 _FILE media\\A\\b.jpg\r\n1 _KEYS k,\"x y\"\r\n0 TRLR\r\n"},
        {"a scan again with the box ticked, then a merge",
         "0 @M1@ OBJE\n1 _FILE media\\A\\a.jpg\n0 TRLR\n",
         [](kwgen::KeywordJob& job) {
             job.Merge();
             job.AddKeywordLines(true);
             // Nothing has been saved yet, so this reads the same input again. The box is not
             // ticked a second time: its state must outlast the scan, and the merge after it must
             // add the line.
             job.Scan(kGed, {});
             job.Merge();
         },
         "0 @M1@ OBJE\r\n1 _FILE media\\A\\a.jpg\r\n1 _KEYS A\r\n0 TRLR\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.Write(kGed, c.file);
        kwgen::KeywordJob job;
        job.Scan(kGed, {});
        // Runs between the scan and the save, as the steps need the scanned folder table and the
        // save needs their merge.
        c.steps(job);
        job.Save(kGed, kwgen::Backup::None);
        EXPECT_EQ(dir.Read(kGed), c.saved);
    }
}
