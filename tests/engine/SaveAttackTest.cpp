// Another program, a crash and a second instance against the in-place save's
// journal: whatever the load puts back, no version that anyone wrote is lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "FaultInjection.h"
#include "FileTestSupport.h"
#include "ScratchDir.h"
#include "engine/lines/GedLines.h"

namespace {

const std::string kOld = "0 HEAD\n1 _FILE a.jpg\n1 _KEYS old\n0 TRLR\n";
const std::string kNew = "0 HEAD\r\n1 _FILE a.jpg\r\n1 _KEYS new\r\n0 TRLR\r\n";
const std::string kJournal = "tree.ged.save-journal";
// What only the other program wrote.
const std::string kTheirsEnd = " and the rest of their note\n";
const std::string kTheirs = "0 @N1@ NOTE theirs" + kTheirsEnd;

void Append(const char* name, const std::string& bytes) {
    const int fd = open(name, O_WRONLY | O_APPEND);
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
}

// As a program that saves by writing a new file and renaming it over the old.
void ReplaceByRename(const char* name, const std::string& bytes) {
    const int fd = open("other.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
    std::rename("other.tmp", name);
}

// Whether some file in the folder holds bytes.
bool KeptSomewhere(const ScratchDir& dir, const std::string& bytes) {
    for (const std::string& name : NamesIn(dir.Path())) {
        if (dir.Read(name).find(bytes) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Another program appends through a second link while the save writes in
// place: the save finds it and says so, but must not then cut the file to
// its own length, which throws away what the other program wrote.
TEST(SaveAttack, AnAppendFoundWhileWritingInPlaceIsNotCutAway) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", kOld);
    ASSERT_EQ(link("tree.ged", "also.ged"), 0);
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(2, "1 _KEYS new");
    fault::RunBefore(
        fault::Call::Write, [] { InOtherProcess([] { Append("also.ged", kTheirs); }); }, 0,
        "/tree.ged");
    const std::string outcome = Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); });
    fault::Clear();
    EXPECT_NE(outcome, "ok");
    // The save's own bytes went over the append's first few; the rest is the other program's.
    EXPECT_TRUE(KeptSomewhere(dir, kTheirsEnd)) << outcome;
}

// A journal beside the file says a save was cut short, not that nobody else
// wrote the file: an edit that a save found and reported, as the load it
// asks for puts the journal back, or a version another program wrote after
// a crash, must still exist somewhere once the load is done.
TEST(SaveAttack, TheLoadNeverPutsTheJournalOverAnotherProgramsEdit) {
    // Long enough for the save to write it in several pieces.
    std::string big = "0 HEAD\n";
    while (big.size() < std::size_t{1} << 20) {
        big += "0 @M" + std::to_string(big.size()) + "@ OBJE\n1 _FILE a.jpg\n1 _KEYS old\n";
    }
    big += "0 TRLR\n";
    struct Case {
        const char* what;
        // Leaves the journal of tree.ged, which holds big, and an edit of kTheirs.
        std::function<void(const ScratchDir&)> leave;
    };
    const Case cases[] = {
        {"an edit behind the save's write in place, found and reported",
         [](const ScratchDir&) {
             kwgen::GedLines store;
             store.Load("tree.ged");
             store.Replace(3, "1 _KEYS new");
             // Over bytes the save's first piece wrote, before its second.
             fault::RunBefore(
                 fault::Call::Write,
                 [] {
                     InOtherProcess([] {
                         const int fd = open("also.ged", O_WRONLY);
                         (void)!pwrite(fd, kTheirs.data(), kTheirs.size(), 4096);
                         close(fd);
                     });
                 },
                 1, "/tree.ged");
             EXPECT_NE(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
             fault::Clear();
         }},
        {"a crash's journal, then an append through the other link",
         [&big](const ScratchDir& dir) {
             dir.Write(kJournal, big);
             ASSERT_EQ(truncate("tree.ged", 4096), 0);
             InOtherProcess([] { Append("also.ged", kTheirs); });
         }},
        {"a crash's journal, then a save by a rename",
         [&big](const ScratchDir& dir) {
             dir.Write(kJournal, big);
             ASSERT_EQ(truncate("tree.ged", 4096), 0);
             InOtherProcess([&big] { ReplaceByRename("tree.ged", big + kTheirs); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir, "tree.ged", big);
        ASSERT_EQ(link("tree.ged", "also.ged"), 0);
        c.leave(dir);
        EXPECT_EQ(dir.Read(kJournal), big);
        EXPECT_TRUE(KeptSomewhere(dir, kTheirs));

        kwgen::GedLines store;
        const std::string outcome = Outcome([&] { store.Load("tree.ged"); });
        EXPECT_TRUE(KeptSomewhere(dir, kTheirs)) << outcome;
    }
}

// A second instance's load finds the journal of a save that finishes while
// the load waits for the lock that save holds: it must not put that save's
// previous version over the file the save just wrote and called saved.
TEST(SaveAttack, ALoadRacingAFinishingSaveNeverPutsTheOlderVersionOverIt) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", kOld);
    WriteFile(dir, "tree.ged.bak", "older\n");
    dir.Write(kJournal, kOld);  // the other instance's, while it writes in place
    // It finishes: its bytes are in, its journal becomes the .bak.
    fault::RunBefore(
        fault::Call::Lock,
        [] {
            InOtherProcess([] {
                const int fd = open("tree.ged", O_WRONLY | O_TRUNC);
                (void)!write(fd, kNew.data(), kNew.size());
                close(fd);
                std::rename(kJournal.c_str(), "tree.ged.bak");
            });
        },
        0, "/tree.ged");
    kwgen::GedLines store;
    const std::string outcome = Outcome([&] { store.Load("tree.ged"); });
    fault::Clear();
    EXPECT_EQ(dir.Read("tree.ged"), kNew) << outcome;
    EXPECT_EQ(dir.Read("tree.ged.bak"), kOld);
}

// A journal beside a file that another holds locked, as a save under way
// does: the load says the file is in use, touches neither, and puts the
// journal back once the lock is gone.
TEST(SaveAttack, TheLoadLeavesAJournalBesideALockedFileAlone) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", kOld.substr(0, 10));
    dir.Write(kJournal, kOld);
    const int held = open("tree.ged", O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    kwgen::GedLines store;
    EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }),
              OpenError("tree.ged", "The file is in use by another program."));
    EXPECT_EQ((Lines{dir.Read("tree.ged"), dir.Read(kJournal)}), (Lines{kOld.substr(0, 10), kOld}));
    close(held);
    EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }), PutBackOutcome("tree.ged"));
    EXPECT_EQ(dir.Read("tree.ged"), kOld);
}

// A name as long as a folder lets a .bak of it be (251 bytes and ".bak"):
// the journal's longer name, looked for before every save, must not stop a
// save that worked with the .bak alone, on either road.
TEST(SaveAttack, ANameAsLongAsItsBakAllowsStillSaves) {
    for (const bool secondLink : {false, true}) {
        for (const std::size_t length : {std::size_t{240}, std::size_t{251}}) {
            SCOPED_TRACE(std::to_string(length) + (secondLink ? " bytes, in place" : " bytes"));
            ScratchDir dir;
            const std::string name = std::string(length - 4, 't') + ".ged";
            WriteFile(dir, name, kOld);
            if (secondLink) {
                ASSERT_EQ(link(name.c_str(), "also.ged"), 0);
            }
            kwgen::GedLines store;
            store.Load(name);
            store.Replace(2, "1 _KEYS new");
            EXPECT_EQ(Outcome([&] { store.Save(name, kwgen::Backup::Keep); }), "ok");
            EXPECT_EQ(dir.Read(name), kNew);
            EXPECT_EQ(dir.Read(name + ".bak"), kOld);
        }
    }
}

// The load killed while it puts a journal back: the journal stays whole, and
// the next load puts it back again.
TEST(SaveAttack, ALoadKilledWhilePuttingTheJournalBackPutsItBackNextTime) {
    ScratchDir dir;
    const std::string whole = kOld + std::string(std::size_t{3} << 20, 'x') + "\n";
    WriteFile(dir, "tree.ged", kOld.substr(0, 10));
    dir.Write(kJournal, whole);
    const pid_t pid = fork();
    if (pid == 0) {
        fault::RunBefore(
            fault::Call::Write, [] { raise(SIGSTOP); }, 1, "/tree.ged");
        kwgen::GedLines store;
        (void)Outcome([&] { store.Load("tree.ged"); });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_EQ(dir.Read(kJournal), whole);

    kwgen::GedLines store;
    EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }), PutBackOutcome("tree.ged"));
    EXPECT_EQ(dir.Read("tree.ged"), whole);
    EXPECT_EQ(NamesIn(dir.Path()), Lines{"tree.ged"});
}

// A journal whose name would pass the limit is named shorter, and the load
// finds it there: on both sides of the limit, and where the cut falls inside
// a character, which it never splits.
TEST(SaveAttack, TheLoadFindsTheJournalOfANameTooLongForItsSuffix) {
    const std::string t199(199, 't');
    struct Case {
        std::string name;
        std::string begins;  // the journal's name
    };
    const Case cases[] = {
        {std::string(242 - 4, 't') + ".ged", std::string(242 - 4, 't') + ".ged.save-journal"},
        {std::string(243 - 4, 't') + ".ged", t199 + "t-"},
        {t199 + "\xc3\xa9" + std::string(40, 't') + ".ged", t199 + "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
        ScratchDir dir;
        WriteFile(dir, c.name, kOld);
        ASSERT_EQ(link(c.name.c_str(), "also.ged"), 0);
        kwgen::GedLines store;
        store.Load(c.name);
        store.Replace(2, "1 _KEYS new");
        // Every write fails, the way back too: the journal stays, named in the message.
        fault::Inject(fault::Call::Write, ENOSPC, "/" + c.name);
        const std::string outcome = Outcome([&] { store.Save(c.name, kwgen::Backup::Keep); });
        fault::Clear();
        std::string journal;
        for (const std::string& name : NamesIn(dir.Path())) {
            if (name.ends_with(".save-journal")) {
                journal = name;
            }
        }
        ASSERT_FALSE(journal.empty()) << outcome;
        EXPECT_NE(outcome.find("kept as \"" + journal + "\""), std::string::npos) << outcome;
        EXPECT_LE(journal.size(), std::size_t{255});
        EXPECT_TRUE(journal.starts_with(c.begins)) << journal;

        EXPECT_EQ(Outcome([&] { store.Load(c.name); }), PutBackOutcome(c.name));
        EXPECT_EQ(NamesIn(dir.Path()), (Lines{"also.ged", c.name}));
        EXPECT_EQ(Outcome([&] { store.Load(c.name); }), "ok");
    }
}
