// The save's last steps failing, on every system: whatever fails, the file
// and an older .bak stay as they were and nothing the save made is left,
// but for a previous version that has no other name left, which stays
// where the message says.

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

#include <gtest/gtest.h>

#include <string>

#include "FaultInjection.h"
#include "FileOutcomes.h"
#include "ScratchDir.h"
#include "engine/files/FileIo.h"
#include "engine/files/SystemCalls.h"
#include "engine/lines/GedLines.h"

namespace {

const std::string kOld = "0 HEAD\n1 _FILE a.jpg\n1 _KEYS old\n0 TRLR\n";
const std::string kNew = "0 HEAD\r\n1 _FILE a.jpg\r\n1 _KEYS new\r\n0 TRLR\r\n";

#ifdef _WIN32
const int kIoError = ERROR_IO_DEVICE;
const int kDiskFull = ERROR_DISK_FULL;
const int kTooLarge = ERROR_FILE_TOO_LARGE;
#else
const int kIoError = EIO;
const int kDiskFull = ENOSPC;
const int kTooLarge = EFBIG;
#endif

// The system's own text for err, as the messages give it.
std::string Text(int err) {
#ifdef _WIN32
    return kwgen::SystemText(err);
#else
    return std::strerror(err);
#endif
}

// tree.ged holds kOld beside an older tree.ged.bak, loaded into the store
// whose keyword line is changed.
class SaveFault : public ::testing::Test {
protected:
    void SetUp() override {
        fault::Clear();
        dir_.Write("tree.ged", kOld);
        dir_.Write("tree.ged.bak", "older\n");
        store_.Load("tree.ged");
        store_.Replace(2, "1 _KEYS new");
    }
    void TearDown() override { fault::Clear(); }

    std::string SaveKeepingBak() {
        return Outcome([&] { store_.Save("tree.ged", kwgen::Backup::Keep); });
    }

    ScratchDir dir_;
    kwgen::GedLines store_;
};

TEST_F(SaveFault, AFailedSaveLeavesTheFileAndTheOlderBak) {
    struct Case {
        fault::Call call;
        int err;
        std::string outcome;
    };
    const Case cases[] = {
        {fault::Call::Rename, kIoError, CreateError("tree.ged", Text(kIoError))},
        {fault::Call::BackupRename, kIoError,
         CreateError("tree.ged",
                     "The previous version cannot be kept as \"tree.ged.bak\": " + Text(kIoError))},
        {fault::Call::FileSync, kIoError, kWriteError + ". " + Text(kIoError)},
        {fault::Call::Write, kDiskFull, kWriteError + ". " + Text(kDiskFull)},
        {fault::Call::Write, kTooLarge, kWriteError + ". " + Text(kTooLarge)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        fault::Inject(c.call, c.err);
        EXPECT_EQ(SaveKeepingBak(), c.outcome);
        fault::Clear();
        EXPECT_EQ(dir_.Read("tree.ged"), kOld);
        EXPECT_EQ(dir_.Read("tree.ged.bak"), "older\n");
        EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
    }
    EXPECT_EQ(SaveKeepingBak(), "ok");
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
}

// The new file is in place by then, and the folder's sync only makes that
// durable where the system can.
TEST_F(SaveFault, FolderSyncFailingAfterTheRenameIsASuccess) {
    fault::Inject(fault::Call::FolderSync, kIoError);
    EXPECT_EQ(SaveKeepingBak(), "ok");
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
}

// The new file is in place; the previous version can neither become the .bak
// nor go back: it keeps the name the save gave it, which the message gives.
TEST_F(SaveFault, ThePreviousVersionThatCanNeitherBeKeptNorGoBackStaysWhereTheMessageSays) {
    fault::Inject({fault::Call::BackupRename, fault::Call::RestoreRename}, kIoError);
    const std::string outcome = SaveKeepingBak();
    fault::Clear();

    const Lines names = NamesIn(dir_.Path());
    ASSERT_EQ(names.size(), 3U);
    EXPECT_EQ(names[0], "tree.ged");
    EXPECT_EQ(names[1], "tree.ged.bak");
    const std::string& kept = names[2];
    EXPECT_EQ(kept.rfind("tree.ged" + std::string(kwgen::kUnfinishedBackupMark), 0), 0U) << kept;
    EXPECT_EQ(dir_.Read(kept), kOld);
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), "older\n");
    EXPECT_EQ(outcome,
              CreateError("tree.ged", "The previous version cannot be kept as \"tree.ged.bak\": " +
                                          Text(kIoError) +
                                          ". The file was saved; its previous version is kept as "
                                          "\"" +
                                          kept + "\"."));
}

}  // namespace
