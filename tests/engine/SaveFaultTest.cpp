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

#include <fstream>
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

const std::string kJournal = "tree.ged.save-journal";

// What a load says that found tree.ged's journal and could not put it back.
std::string NotPutBackOutcome(const std::string& reason) {
    return OpenError("tree.ged",
                     "A save of it was cut short, and its previous version, kept as \"" + kJournal +
                         "\", cannot be put back: " + reason);
}
const std::string kPutBack = ". The file was put back as it was before the save.";

// tree.ged with a second link, also.ged, so it is written in place, beside
// an older tree.ged.bak.
class SaveInPlaceFault : public SaveFault {
protected:
    void SetUp() override {
        fs::remove("also.ged");
        SaveFault::SetUp();
        fs::create_hard_link("tree.ged", "also.ged");
        store_.Load("tree.ged");
        store_.Replace(2, "1 _KEYS new");
    }

    std::string Save(kwgen::Backup backup) {
        return Outcome([&] { store_.Save("tree.ged", backup); });
    }
};

// A write that fails halfway puts the previous version back, through both
// links; Finish again then saves, and the older .bak goes only then.
TEST_F(SaveInPlaceFault, AFailedWritePutsThePreviousVersionBackAndFinishAgainSaves) {
    for (const kwgen::Backup backup : {kwgen::Backup::Keep, kwgen::Backup::None}) {
        const bool kept = backup == kwgen::Backup::Keep;
        SCOPED_TRACE(kept ? "keeping the .bak" : "without a .bak");
        SetUp();
        fault::InjectTimes(fault::Call::Write, kDiskFull, 1, "tree.ged");
        EXPECT_EQ(Save(backup), kWriteError + ". " + Text(kDiskFull) + kPutBack);
        fault::Clear();
        EXPECT_EQ(dir_.Read("tree.ged"), kOld);
        EXPECT_EQ(dir_.Read("also.ged"), kOld);
        EXPECT_EQ(dir_.Read("tree.ged.bak"), "older\n");
        EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"also.ged", "tree.ged", "tree.ged.bak"}));

        EXPECT_EQ(Save(backup), "ok");
        EXPECT_EQ(dir_.Read("tree.ged"), kNew);
        EXPECT_EQ(dir_.Read("also.ged"), kNew);
        EXPECT_EQ(dir_.Read("tree.ged.bak"), kept ? kOld : "older\n");
        EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"also.ged", "tree.ged", "tree.ged.bak"}));
    }
}

// The journal cannot become the .bak after a whole write: the previous
// version goes back, as on the other road nothing is saved then.
TEST_F(SaveInPlaceFault, APreviousVersionThatCannotBecomeTheBakGoesBack) {
    fault::Inject(fault::Call::BackupRename, kIoError);
    EXPECT_EQ(Save(kwgen::Backup::Keep),
              CreateError("tree.ged", "The previous version cannot be kept as \"tree.ged.bak\": " +
                                          Text(kIoError) + kPutBack));
    fault::Clear();
    EXPECT_EQ(dir_.Read("tree.ged"), kOld);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), "older\n");
    EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"also.ged", "tree.ged", "tree.ged.bak"}));
    EXPECT_EQ(Save(kwgen::Backup::Keep), "ok");
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
}

// Where even the way back fails, the message names the journal, which
// nothing writes over; the next load puts it back.
TEST_F(SaveInPlaceFault, AJournalThatCannotGoBackIsNamedAndTheLoadPutsItBack) {
    fault::Inject(fault::Call::Write, kDiskFull, "tree.ged");
    EXPECT_EQ(Save(kwgen::Backup::Keep),
              kWriteError + ". " + Text(kDiskFull) +
                  ". The file was written only in part; its previous version is kept as \"" +
                  kJournal + "\".");
    EXPECT_EQ(dir_.Read(kJournal), kOld);
    EXPECT_EQ(Save(kwgen::Backup::Keep),
              CreateError("tree.ged",
                          "An earlier save of the file was cut short; its previous version is "
                          "kept as \"" +
                              kJournal + "\". Go back to step 1 to load it again."));
    EXPECT_EQ(Outcome([&] { store_.Load("tree.ged"); }), NotPutBackOutcome(Text(kDiskFull)));
    fault::Clear();
    EXPECT_EQ(dir_.Read(kJournal), kOld);

    EXPECT_EQ(Outcome([&] { store_.Load("tree.ged"); }), PutBackOutcome("tree.ged"));
    // Through both links, with the older .bak as it was and the journal gone.
    EXPECT_EQ((Lines{dir_.Read("tree.ged"), dir_.Read("also.ged"), dir_.Read("tree.ged.bak")}),
              (Lines{kOld, kOld, "older\n"}));
    EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"also.ged", "tree.ged", "tree.ged.bak"}));
    EXPECT_EQ(Outcome([&] { store_.Load("tree.ged"); }), "ok");
    store_.Replace(2, "1 _KEYS new");
    EXPECT_EQ(Save(kwgen::Backup::Keep), "ok");
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
}

// A journal beside a file that holds bytes it does not: nothing tells a
// save's part from another program's edit, so the load keeps them before it
// puts the journal back, and names the copy; a load that failed leaves a
// copy the next one reuses.
TEST_F(SaveInPlaceFault, TheLoadKeepsWhatOnlyTheFileHeldBeforeItPutsTheJournalBack) {
    const std::string theirs = "0 HEAD\n0 @N1@ NOTE theirs\n";
    struct Case {
        const char* what;
        std::string held;      // what the file holds beside the journal
        const char* taken;     // what tree.ged.as-found already holds, if anything
        bool failFirst;        // a first load cannot write the file
        std::string keptName;  // the copy the load names; none where empty
    };
    const Case cases[] = {
        {"a beginning of the journal", kOld.substr(0, 10), nullptr, false, ""},
        {"the journal itself", kOld, nullptr, false, ""},
        {"bytes of another program's", theirs, nullptr, false, "tree.ged.as-found"},
        {"longer than the journal", kOld + "0 @N1@ NOTE\n", nullptr, false, "tree.ged.as-found"},
        {"after a load that failed", theirs, nullptr, true, "tree.ged.as-found"},
        {"the copy's name taken by other bytes", theirs, "else\n", false, "tree.ged.as-found-2"},
        {"the copy's name taken by the same bytes", theirs, "0 HEAD\n0 @N1@ NOTE theirs\n", false,
         "tree.ged.as-found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fs::remove("tree.ged.as-found");
        fs::remove("tree.ged.as-found-2");
        dir_.Write(kJournal, kOld);
        {
            // Written in place, through both links.
            std::ofstream out("tree.ged", std::ios::binary | std::ios::trunc);
            out << c.held;
        }
        if (c.taken != nullptr) {
            dir_.Write("tree.ged.as-found", c.taken);
        }
        kwgen::GedLines store;
        if (c.failFirst) {
            fault::Inject(fault::Call::Write, kDiskFull, "tree.ged");
            EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }), NotPutBackOutcome(Text(kDiskFull)));
            fault::Clear();
            EXPECT_EQ(dir_.Read(kJournal), kOld);
        }
        EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }),
                  c.keptName.empty() ? PutBackOutcome("tree.ged")
                                     : PutBackKeptOutcome("tree.ged", c.keptName));
        EXPECT_EQ((Lines{dir_.Read("tree.ged"), dir_.Read("also.ged")}), (Lines{kOld, kOld}));
        Lines names{"also.ged", "tree.ged", "tree.ged.bak"};
        if (c.taken != nullptr || !c.keptName.empty()) {
            names.insert(names.begin() + 2, "tree.ged.as-found");
        }
        if (c.keptName == "tree.ged.as-found-2") {
            names.insert(names.begin() + 3, "tree.ged.as-found-2");
        }
        EXPECT_EQ(NamesIn(dir_.Path()), names);
        if (!c.keptName.empty()) {
            EXPECT_EQ(dir_.Read(c.keptName), c.held);
        }
        if (c.taken != nullptr) {
            EXPECT_EQ(dir_.Read("tree.ged.as-found"), c.taken);
        }
    }
}

}  // namespace
