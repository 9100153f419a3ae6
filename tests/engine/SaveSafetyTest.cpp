// Saves that must not hurt the user's file: privacy while the new file is
// written, its attributes, changes made by other programs, failures of the
// last steps and the kept previous version.

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "FaultInjection.h"
#include "FileTestSupport.h"
#include "ScratchDir.h"
#include "engine/files/FileIo.h"
#include "engine/lines/GedLines.h"

namespace {

const std::string kOld = "0 HEAD\n1 _FILE a.jpg\n1 _KEYS old\n0 TRLR\n";
const std::string kNew = "0 HEAD\r\n1 _FILE a.jpg\r\n1 _KEYS new\r\n0 TRLR\r\n";
const std::string kChanged =
    "The file was changed by another program after it was loaded. Go back to step 1 to load it "
    "again.";

// Every extended attribute of a file, ACLs included, as raw bytes.
std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> out;
    std::string names(4096, '\0');
    const ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
    for (std::size_t pos = 0; size > 0 && pos < static_cast<std::size_t>(size);) {
        const std::string name(names.c_str() + pos);
        std::string value(4096, '\0');
        const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        out[name] = value;
        pos += name.size() + 1;
    }
    return out;
}

ino_t InodeOf(const std::string& name) {
    struct stat info {};
    stat(name.c_str(), &info);
    return info.st_ino;
}

// A same-size edit whose old times are put back, as rsync -t, cp -p and
// unzip do.
void RewriteKeepingTimes(const char* name) {
    struct stat before {};
    stat(name, &before);
    const int fd = open(name, O_WRONLY);
    (void)!pwrite(fd, "1", 1, 0);
    close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, name, times, 0);
}

// The version of name as a load takes it.
kwgen::FileIdentity Loaded(const std::string& name) {
    return kwgen::LockedFile(name).Identity();
}

void RunCommand(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// tree.ged holds kOld, loaded into the store whose first keyword line is changed.
class Save : public ::testing::Test {
protected:
    void SetUp() override {
        fault::Clear();
        WriteFile(dir_, "tree.ged", kOld, fs::perms(0640));
        // Far in the past, so a change made now moves the modification time.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "tree.ged", past, 0), 0);
        Reload();
    }
    void TearDown() override { fault::Clear(); }

    // Loads the file again after the test changed its attributes: any change
    // since the load refuses the save.
    void Reload() {
        store_.Load("tree.ged");
        store_.Replace(2, "1 _KEYS new");
    }

    // The old file byte for byte, and nothing new beside it.
    void ExpectUntouched(const Lines& names) {
        EXPECT_EQ(dir_.Read("tree.ged"), kOld);
        EXPECT_EQ(NamesIn(dir_.Path()), names);
    }

    ScratchDir dir_;
    kwgen::GedLines store_;
};

TEST_F(Save, NewFileIsPrivateUntilItHasTheOldMode) {
    const mode_t oldMask = umask(0);
    struct stat seen {};
    bool found = false;
    kwgen::ReplaceFile("tree.ged", [&](kwgen::ByteSink& sink) {
        for (const std::string& name : NamesIn(dir_.Path())) {
            if (name.find(kwgen::kUnfinishedSaveMark) != std::string::npos) {
                found = stat(name.c_str(), &seen) == 0;
            }
        }
        sink(kNew);
    });
    umask(oldMask);
    ASSERT_TRUE(found);
    EXPECT_EQ(seen.st_mode & 07777, 0640U) << "the old mode before the first byte";
    EXPECT_EQ(seen.st_size, 0);
    const fault::FirstOwnerChange created = fault::FirstChown();
    ASSERT_TRUE(created.seen);
    EXPECT_EQ(created.mode & 077, 0U) << "no access for others when made";
    EXPECT_EQ(created.size, 0);
    EXPECT_EQ(ModeOf("tree.ged"), 0640U);
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
}

TEST_F(Save, KilledSaveLeavesAPrivateFileNamedForWhatItIs) {
    fs::permissions("tree.ged", fs::perms(0600));
    const pid_t pid = fork();
    if (pid == 0) {
        umask(0);
        kwgen::ReplaceFile("tree.ged", [](kwgen::ByteSink& sink) {
            sink(std::string(6 << 20, 'x'));  // more than is gathered before a write
            raise(SIGKILL);
        });
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(dir_.Read("tree.ged"), kOld);
    const Lines names = NamesIn(dir_.Path());
    ASSERT_EQ(names.size(), 2U);
    const std::string& left = names[1];
    EXPECT_EQ(left.rfind("tree.ged.unfinished-save-", 0), 0U) << left;
    EXPECT_EQ(left.size(), std::string("tree.ged.unfinished-save-XXXXXX.tmp").size()) << left;
    EXPECT_TRUE(left.ends_with(".tmp")) << left;
    EXPECT_EQ(ModeOf(left), 0600U);
}

TEST_F(Save, KeepsExtendedAttributesAndAccessLists) {
    // Bob may read; the owning group may not, although the mask allows more.
    RunCommand("setfacl -m u:nobody:r--,g::---,m::rw- tree.ged");
    ASSERT_EQ(setxattr("tree.ged", "user.note", "from the archive", 16, 0), 0);
    const auto before = Attributes("tree.ged");
    ASSERT_EQ(before.count("system.posix_acl_access"), 1U);
    const mode_t mode = ModeOf("tree.ged");
    Reload();

    store_.Save("tree.ged");
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(Attributes("tree.ged"), before);
    EXPECT_EQ(ModeOf("tree.ged"), mode);
}

TEST_F(Save, AnAttributeThatCannotBeCopiedStopsTheSaveOnlyWhenItGovernsAccess) {
    RunCommand("setfacl -m u:nobody:r--,g::---,m::rw- tree.ged");
    ASSERT_EQ(setxattr("tree.ged", "user.note", "n", 1, 0), 0);
    const auto before = Attributes("tree.ged");
    const Lines names = NamesIn(dir_.Path());
    Reload();

    fault::Inject(fault::Call::SetAttribute, EOPNOTSUPP, "system.posix_acl_access");
    EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }),
              CreateError("tree.ged",
                          "The file's attribute \"system.posix_acl_access\" cannot be copied: "
                          "Operation not supported"));
    ExpectUntouched(names);
    EXPECT_EQ(Attributes("tree.ged"), before);

    // A note that is lost lets nobody in: the save goes on without it.
    fault::Inject(fault::Call::SetAttribute, EOPNOTSUPP, "user.note");
    EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }), "ok");
    auto expected = before;
    expected.erase("user.note");
    EXPECT_EQ(Attributes("tree.ged"), expected);
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
}

TEST_F(Save, RefusesAFileChangedByAnotherProgramSinceTheLoad) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string after;  // the file as the other program left it; empty: deleted
    };
    const std::string other = "0 HEAD\r\n0 TRLR\r\n";
    const Case cases[] = {
        {"appended",
         [] {
             const int fd = open("tree.ged", O_WRONLY | O_APPEND);
             (void)!write(fd, "0 TRLR\n", 7);
             close(fd);
         },
         kOld + "0 TRLR\n"},
        {"rewritten in place, same size and modification time",
         [] { RewriteKeepingTimes("tree.ged"); }, "1" + kOld.substr(1)},
        {"rewritten in place, same size",
         [] {
             const int fd = open("tree.ged", O_WRONLY);
             (void)!pwrite(fd, "1", 1, 0);
             close(fd);
         },
         "1" + kOld.substr(1)},
        {"replaced by another file",
         [&other] {
             std::FILE* f = std::fopen("other.ged", "wb");
             std::fputs(other.c_str(), f);
             std::fclose(f);
             std::rename("other.ged", "tree.ged");
         },
         other},
        {"deleted", [] { unlink("tree.ged"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        InOtherProcess(c.change);
        EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }), CreateError("tree.ged", kChanged));
        EXPECT_EQ(fs::exists("tree.ged"), !c.after.empty());
        EXPECT_EQ(dir_.Read("tree.ged"), c.after);
        EXPECT_EQ(NamesIn(dir_.Path()), c.after.empty() ? Lines{} : Lines{"tree.ged"});
        fs::remove("tree.ged");
    }
}

TEST_F(Save, SavesAgainOverItsOwnSaveAndThroughALink) {
    fs::create_symlink("tree.ged", "link.ged");
    store_.Save("link.ged");
    store_.Replace(2, "1 _KEYS newer");
    EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }), "ok");
    EXPECT_EQ(dir_.Read("tree.ged"), "0 HEAD\r\n1 _FILE a.jpg\r\n1 _KEYS newer\r\n0 TRLR\r\n");
}

TEST_F(Save, RenameFailureGivesTheSystemsText) {
    const Lines names = NamesIn(dir_.Path());
    for (const int err : {EXDEV, EBUSY, EPERM, EACCES, EIO}) {
        SCOPED_TRACE(err);
        fault::Inject(fault::Call::Rename, err);
        EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }),
                  CreateError("tree.ged", std::strerror(err)));
        ExpectUntouched(names);
    }
}

// A save that stops while its bytes are being written, by a failing write or
// by the producer itself, ends at once with its own error and leaves nothing.
TEST_F(Save, StopsMidWriteAndLeavesTheOldFile) {
    const Lines names = NamesIn(dir_.Path());
    const std::string piece(1000, 'x');
    constexpr std::size_t kNever = SIZE_MAX;
    struct Case {
        int writeError;  // 0: the writes succeed
        std::size_t producerStops;
        std::string outcome;
    };
    const Case cases[] = {
        {ENOSPC, kNever, kWriteError + ". No space left on device"},
        {EIO, kNever, kWriteError + ". Input/output error"},
        {0, std::size_t{5} << 20, "other: produced enough"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome + " " + std::to_string(c.writeError));
        fault::Clear();
        if (c.writeError != 0) {
            fault::Inject(fault::Call::Write, c.writeError);
        }
        std::size_t produced = 0;
        const auto produce = [&](kwgen::ByteSink& sink) {
            while (produced < (std::size_t{1} << 30)) {
                if (produced >= c.producerStops) {
                    throw std::runtime_error("produced enough");
                }
                sink(piece);
                produced += piece.size();
            }
        };
        EXPECT_EQ(Outcome([&] { kwgen::ReplaceFile("tree.ged", produce); }), c.outcome);
        EXPECT_LT(produced, std::size_t{64} << 20) << "went on after the failure";
        ExpectUntouched(names);
    }
}

// Faults that the rename would meet only after the whole file was written
// are found before the first byte.
TEST_F(Save, FindsWhatStopsTheRenameBeforeWriting) {
    const auto writes = [](kwgen::ByteSink&) { throw std::runtime_error("wrote"); };

    // A sticky folder such as /tmp: a file of somebody else's, writable by all.
    fs::create_directory("sticky");
    fs::permissions("sticky", fs::perms(01777));
    WriteFile(dir_, "sticky/shared.ged", kOld, fs::perms(0666));
    fs::permissions(dir_.Path(), fs::perms(0755));
    if (geteuid() == 0) {
        EXPECT_EQ(OutcomeInChild(BecomeUnprivileged,
                                 [&] { kwgen::ReplaceFile("sticky/shared.ged", writes); }),
                  CreateError("sticky/shared.ged", "The folder \"" + Full("sticky") +
                                                       "\" does not allow the file to be "
                                                       "replaced."));
        EXPECT_EQ(dir_.Read("sticky/shared.ged"), kOld);
        EXPECT_EQ(NamesIn("sticky"), Lines{"shared.ged"});
    }

    // A file mounted over another.
    const auto mountOver = [] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("sticky/shared.ged", "tree.ged", nullptr, MS_BIND, nullptr) != 0) {
            throw std::runtime_error("cannot mount");
        }
    };
    const std::string mounted =
        OutcomeInChild(mountOver, [&] { kwgen::ReplaceFile("tree.ged", writes); });
    if (mounted != "prepare failed: cannot mount") {
        EXPECT_EQ(mounted, CreateError("tree.ged", "Device or resource busy"));
    }
    ExpectUntouched({"sticky", "tree.ged"});
}

TEST_F(Save, KeepsThePreviousVersionAsBak) {
    WriteFile(dir_, "tree.ged.bak", "older\n");
    const ino_t old = InodeOf("tree.ged");
    store_.Save("tree.ged", kwgen::Backup::Keep);
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
    EXPECT_EQ(InodeOf("tree.ged.bak"), old) << "a link, not a copy";
    EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
    EXPECT_EQ(kwgen::BackupPath("tree.ged"), "tree.ged.bak");
}

// The open descriptors of this process.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(Save, LetsGoOfTheFileAndTheBakItReplacedBeforeItReturns) {
    const std::size_t before = OpenDescriptors();
    store_.Save("tree.ged", kwgen::Backup::Keep);
    store_.Replace(2, "1 _KEYS newer");
    store_.Save("tree.ged", kwgen::Backup::Keep);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kNew);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(Save, CopiesThePreviousVersionWhereItCannotBeLinked) {
    ASSERT_EQ(setxattr("tree.ged", "user.note", "n", 1, 0), 0);
    Reload();
    fault::Inject(fault::Call::Link, EXDEV);
    store_.Save("tree.ged", kwgen::Backup::Keep);
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
    EXPECT_EQ(ModeOf("tree.ged.bak"), 0640U);
    EXPECT_EQ(Attributes("tree.ged.bak"), Attributes("tree.ged"));
    EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
}

// The copy goes a piece of 256 KiB at a time.
TEST_F(Save, CopiesThePreviousVersionWholeOnBothSidesOfAPiece) {
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    for (const std::size_t size : {kPiece - 1, kPiece, kPiece + 1}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        bytes.replace(0, kOld.size(), kOld);
        WriteFile(dir_, "tree.ged", bytes);
        Reload();
        fault::Inject(fault::Call::Link, EXDEV);
        EXPECT_EQ(Outcome([&] { store_.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
        fault::Clear();
        EXPECT_TRUE(dir_.Read("tree.ged.bak") == bytes);
    }
}

TEST_F(Save, StopsWhenThePreviousVersionCannotBeKept) {
    fs::create_directory("tree.ged.bak");
    WriteFile(dir_, "tree.ged.bak/inside", "x");
    const Lines names = NamesIn(dir_.Path());
    EXPECT_EQ(Outcome([&] { store_.Save("tree.ged", kwgen::Backup::Keep); }),
              CreateError("tree.ged",
                          "The previous version cannot be kept as \"tree.ged.bak\": Is a "
                          "directory"));
    ExpectUntouched(names);
    EXPECT_EQ(NamesIn("tree.ged.bak"), Lines{"inside"});
}

// Another program puts a link where the file or its folder was, before the
// save or while it writes: the save must not write where the link leads.
TEST_F(Save, RefusesANameThatNoLongerLeadsToTheLoadedFile) {
    const std::string victim = "0 HEAD\r\n1 NOTE somebody else's\r\n";
    struct Case {
        const char* what;
        std::function<void()> swap;
        const char* oldNow;  // where the loaded file is after the swap
        Lines besideOld;     // what its folder holds then
    };
    const Case cases[] = {
        {"the file by a link to another",
         [] {
             fs::rename("sub/tree.ged", "sub/tree.old");
             fs::create_symlink("../victim/tree.ged", "sub/tree.ged");
         },
         "sub/tree.old",
         {"tree.ged", "tree.old"}},
        {"its folder by a link to another",
         [] {
             fs::rename("sub", "sub.old");
             fs::create_symlink("victim", "sub");
         },
         "sub.old/tree.ged",
         {"tree.ged"}},
    };
    for (const Case& c : cases) {
        for (const bool whileWriting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (whileWriting ? ", while writing" : ", before"));
            fs::remove_all("sub");
            fs::remove_all("sub.old");
            fs::remove_all("victim");
            fs::create_directory("sub");
            fs::create_directory("victim");
            WriteFile(dir_, "sub/tree.ged", kOld);
            WriteFile(dir_, "victim/tree.ged", victim);
            kwgen::FileIdentity loaded = Loaded("sub/tree.ged");
            if (!whileWriting) {
                InOtherProcess(c.swap);
            }
            const auto produce = [&](kwgen::ByteSink& sink) {
                sink(kNew);
                if (whileWriting) {
                    InOtherProcess(c.swap);
                }
            };
            EXPECT_EQ(Outcome([&] { kwgen::ReplaceFile("sub/tree.ged", produce, {&loaded}); }),
                      CreateError("sub/tree.ged", kChanged));
            EXPECT_EQ(dir_.Read("victim/tree.ged"), victim);
            EXPECT_EQ(NamesIn("victim"), Lines{"tree.ged"});
            EXPECT_EQ(dir_.Read(c.oldNow), kOld);
            EXPECT_EQ(NamesIn(fs::path(c.oldNow).parent_path()), c.besideOld);
        }
    }
}

// The change time is what gives such an edit away: no program can set it back.
TEST_F(Save, RefusesAnOutsideEditThatPutTheOldTimesBackWhileItWrites) {
    kwgen::FileIdentity loaded = Loaded("tree.ged");
    const auto produce = [](kwgen::ByteSink& sink) {
        sink(kNew);
        InOtherProcess([] { RewriteKeepingTimes("tree.ged"); });
    };
    EXPECT_EQ(Outcome([&] { kwgen::ReplaceFile("tree.ged", produce, {&loaded}); }),
              CreateError("tree.ged", kChanged));
    EXPECT_EQ(dir_.Read("tree.ged"), "1" + kOld.substr(1));
    EXPECT_EQ(NamesIn(dir_.Path()), Lines{"tree.ged"});
}

TEST_F(Save, AnIoErrorOnTheLastCheckIsReportedAsSuch) {
    kwgen::FileIdentity loaded = Loaded("tree.ged");
    const auto produce = [](kwgen::ByteSink& sink) {
        sink(kNew);
        fault::Inject(fault::Call::NameStat, EIO);
    };
    EXPECT_EQ(Outcome([&] { kwgen::ReplaceFile("tree.ged", produce, {&loaded}); }),
              CreateError("tree.ged", "Input/output error"));
    fault::Clear();
    ExpectUntouched({"tree.ged"});
}

// The program ignores SIGXFSZ, as the child does here: a write past the
// file-size limit then fails instead of killing it.
TEST_F(Save, AWritePastTheFileSizeLimitIsAWriteError) {
    store_.Replace(1, std::string(300000, 'k'));
    const auto smallLimit = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    };
    EXPECT_EQ(OutcomeInChild(smallLimit, [&] { store_.Save("tree.ged", kwgen::Backup::Keep); }),
              kWriteError + ". File too large");
    ExpectUntouched({"tree.ged"});
}

// With no second thread to be had, the save writes on its own thread.
TEST_F(Save, SavesWhereNoThreadCanBeStarted) {
    fs::permissions(dir_.Path(), fs::perms(0777));
    fs::permissions("tree.ged", fs::perms(0666));
    const auto noThreads = [] {
        BecomeUnprivileged();
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    };
    if (geteuid() == 0) {
        ASSERT_EQ(chown("tree.ged", 65534, 65534), 0);
    }
    Reload();
    store_.Replace(1, std::string(1 << 20, 'k'));  // more than a stage
    EXPECT_EQ(OutcomeInChild(noThreads, [&] { store_.Save("tree.ged"); }), "ok");
    kwgen::GedLines saved;
    saved.Load("tree.ged");
    EXPECT_TRUE(saved.Line(1) == std::string(1 << 20, 'k'));
}

// A .bak that is another link of the file itself, as a save stopped between
// its two renames leaves it, is kept as it is and leaves nothing beside it.
TEST_F(Save, KeepsABakThatIsAlreadyALinkOfTheFile) {
    ASSERT_EQ(link("tree.ged", "tree.ged.bak"), 0);
    Reload();
    EXPECT_EQ(Outcome([&] { store_.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
    EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
}

// A folder that takes new files but lets none be renamed or removed would
// keep every file the save made: refused before any is made.
TEST_F(Save, RefusesAnAppendOnlyFolder) {
    fs::create_directory("kept");
    WriteFile(dir_, "kept/tree.ged", kOld);
    const auto setFlags = [](int flags) {
        const int fd = open("kept", O_RDONLY | O_DIRECTORY);
        const bool done = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    };
    if (!setFlags(FS_APPEND_FL)) {
        GTEST_SKIP() << "the folder cannot be made append-only here";
    }
    const std::string outcome = Outcome([&] { kwgen::GedLines().Save("kept/tree.ged"); });
    const Lines names = NamesIn("kept");
    setFlags(0);
    EXPECT_EQ(outcome, CreateError("kept/tree.ged", "The folder \"" + Full("kept") +
                                                        "\" does not allow the file to be "
                                                        "replaced."));
    EXPECT_EQ(names, Lines{"tree.ged"});
    EXPECT_EQ(dir_.Read("kept/tree.ged"), kOld);
}

// A file the saver may write but not own, or one with other links: the new
// file could not keep its owner or its links, so the file is written in
// place after a complete copy became its .bak (whatever the backup choice),
// and owner, group, bits and links all stay.
TEST(SaveInPlace, KeepsTheOwnerGroupAndOtherLinksOfTheFile) {
    struct Case {
        const char* what;
        bool asGroupMember;  // saved by a member of the file's group, not its owner
        kwgen::Backup backup;
    };
    for (const Case c : {Case{"another link", false, kwgen::Backup::None},
                         Case{"another link, kept", false, kwgen::Backup::Keep},
                         Case{"another's file", true, kwgen::Backup::Keep}}) {
        SCOPED_TRACE(c.what);
        if (c.asGroupMember && geteuid() != 0) {
            continue;  // only root can make a file of another's and become a member
        }
        ScratchDir dir;
        fs::permissions(dir.Path(), fs::perms(0777));
        WriteFile(dir, "tree.ged", kOld, fs::perms(0664));
        const bool kept = c.backup == kwgen::Backup::Keep;
        Lines names = kept ? Lines{"tree.ged", "tree.ged.bak"} : Lines{"tree.ged"};
        if (c.asGroupMember) {
            ASSERT_EQ(chown("tree.ged", 0, 65534), 0);
        } else {
            ASSERT_EQ(link("tree.ged", "also.ged"), 0);
            names.insert(names.begin(), "also.ged");
        }
        struct stat before {};
        ASSERT_EQ(stat("tree.ged", &before), 0);
        kwgen::GedLines store;
        store.Load("tree.ged");
        store.Replace(2, "1 _KEYS new");
        const auto memberOfTheGroup = [&c] {
            const gid_t groups[] = {65534};
            if (c.asGroupMember &&
                (setgroups(1, groups) != 0 || setgid(100) != 0 || setuid(65534) != 0)) {
                throw std::runtime_error("cannot change identity");
            }
        };
        EXPECT_EQ(OutcomeInChild(memberOfTheGroup, [&] { store.Save("tree.ged", c.backup); }),
                  "ok");
        struct stat after {};
        ASSERT_EQ(stat("tree.ged", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(dir.Read("tree.ged"), kNew);
        if (kept) {
            EXPECT_EQ(dir.Read("tree.ged.bak"), kOld);
        }
        EXPECT_EQ(NamesIn(dir.Path()), names);
        if (!c.asGroupMember) {
            EXPECT_EQ(dir.Read("also.ged"), kNew);
        }
    }
}

// A failure before the file is written in place leaves it as it was; one
// while it is written says where its previous version is.
TEST(SaveInPlace, FailuresSayWhereThePreviousVersionIs) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", kOld);
    WriteFile(dir, "tree.ged.bak", "older\n");
    ASSERT_EQ(link("tree.ged", "also.ged"), 0);
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(2, "1 _KEYS new");
    const Lines names{"also.ged", "tree.ged", "tree.ged.bak"};

    // The copy cannot be made: named as what it was to become.
    for (const auto& [backup, copy] : {std::pair{kwgen::Backup::None, "tree.ged.save-journal"},
                                       std::pair{kwgen::Backup::Keep, "tree.ged.bak"}}) {
        fault::Inject(fault::Call::Write, ENOSPC, ".tmp");
        EXPECT_EQ(Outcome([&] { store.Save("tree.ged", backup); }),
                  CreateError("tree.ged", "The previous version cannot be kept as \"" +
                                              std::string(copy) + "\": No space left on device"));
        fault::Clear();
        EXPECT_EQ(dir.Read("tree.ged"), kOld);
        EXPECT_EQ(dir.Read("tree.ged.bak"), "older\n");
        EXPECT_EQ(NamesIn(dir.Path()), names);
    }

    fault::InjectTimes(fault::Call::Write, ENOSPC, 1, "/tree.ged");
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged"); }),
              kWriteError +
                  ". No space left on device. The file was put back as it was before the save.");
    fault::Clear();
    EXPECT_EQ(dir.Read("tree.ged"), kOld);
    EXPECT_EQ(dir.Read("tree.ged.bak"), "older\n");
    EXPECT_EQ(NamesIn(dir.Path()), names);

    // The producer itself stopping halfway is no different.
    const auto stops = [](kwgen::ByteSink& sink) {
        sink(std::string(1 << 20, 'x'));
        throw std::runtime_error("out of memory");
    };
    EXPECT_EQ(Outcome([&] { kwgen::ReplaceFile("tree.ged", stops); }),
              kWriteError + ". out of memory. The file was put back as it was before the save.");
    EXPECT_EQ(dir.Read("tree.ged"), kOld);
    EXPECT_EQ(dir.Read("tree.ged.bak"), "older\n");
    EXPECT_EQ(NamesIn(dir.Path()), names);
}

const std::string kJournal = "tree.ged.save-journal";

// An edit that keeps the size and puts the modification time back, made
// by another program while the save's own steps move the change time: the
// link of the .bak, or the write after it. Refused, on every retry too,
// until the file is loaded again.
TEST_F(Save, RefusesAnEditHiddenBehindItsOwnChangeOnEveryRetry) {
    struct Case {
        const char* what;
        fault::Call call;
        std::string name;
    };
    const Case cases[] = {
        {"while the .bak is linked", fault::Call::Link, ""},
        {"while the new file is written", fault::Call::Write, ".tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fault::RunBefore(
            c.call, [] { InOtherProcess([] { RewriteKeepingTimes("tree.ged"); }); }, 0, c.name);
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(Outcome([&] { store_.Save("tree.ged", kwgen::Backup::Keep); }),
                      CreateError("tree.ged", kChanged));
            EXPECT_EQ(dir_.Read("tree.ged"), "1" + kOld.substr(1));
            EXPECT_EQ(NamesIn(dir_.Path()), Lines{"tree.ged"});
        }
        fault::Clear();
        Reload();
        EXPECT_EQ(Outcome([&] { store_.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
        EXPECT_EQ(dir_.Read("tree.ged.bak"), "1" + kOld.substr(1));
        fs::remove("tree.ged.bak");
    }
}

// Without the loaded bytes' hash the save takes one of the file before its link.
TEST_F(Save, RefusesAnEditDuringItsLinkWhenOnlyTheLoadedVersionIsKnown) {
    kwgen::FileIdentity loaded = Loaded("tree.ged");
    fault::RunBefore(fault::Call::Link,
                     [] { InOtherProcess([] { RewriteKeepingTimes("tree.ged"); }); });
    const auto produce = [](kwgen::ByteSink& sink) { sink(kNew); };
    EXPECT_EQ(Outcome([&] {
                  kwgen::ReplaceFile("tree.ged", produce, {&loaded, kwgen::Backup::Keep});
              }),
              CreateError("tree.ged", kChanged));
    EXPECT_EQ(dir_.Read("tree.ged"), "1" + kOld.substr(1));
    EXPECT_EQ(NamesIn(dir_.Path()), Lines{"tree.ged"});
}

// A file with a second link, written in place while another program
// appends through that link: never called saved, and the journal stays.
TEST(SaveInPlace, AnAppendThroughAnotherLinkWhileItWritesIsReported) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", kOld);
    ASSERT_EQ(link("tree.ged", "also.ged"), 0);
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(2, "1 _KEYS new");
    fault::RunBefore(
        fault::Call::Write,
        [] {
            InOtherProcess([] {
                const int fd = open("also.ged", O_WRONLY | O_APPEND);
                (void)!write(fd, "0 TRLR\n", 7);
                close(fd);
            });
        },
        0, "/tree.ged");
    const std::string changed = CreateError(
        "tree.ged",
        "The file was changed by another program while it was saved; its previous version is "
        "kept as \"" +
            kJournal + "\".");
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), changed);
    fault::Clear();
    EXPECT_EQ(dir.Read(kJournal), kOld);
    EXPECT_EQ(NamesIn(dir.Path()), (Lines{"also.ged", "tree.ged", kJournal}));
    // Finish again writes nothing over the journal.
    EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }),
              CreateError("tree.ged",
                          "An earlier save of the file was cut short; its previous version is "
                          "kept as \"" +
                              kJournal + "\". Go back to step 1 to load it again."));
    EXPECT_EQ(dir.Read(kJournal), kOld);
}

// A save killed while it writes in place leaves the file cut short and its
// journal; the next load puts the previous version back and says so.
TEST(SaveInPlace, TheLoadPutsBackThePreviousVersionOfASaveCutShort) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", kOld);
    WriteFile(dir, "tree.ged.bak", "older\n");
    ASSERT_EQ(link("tree.ged", "also.ged"), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Stopped after its first piece reached the file.
        fault::RunBefore(
            fault::Call::Write, [] { raise(SIGSTOP); }, 1, "/tree.ged");
        const auto produce = [](kwgen::ByteSink& sink) {
            sink(std::string(std::size_t{3} << 20, 'x'));
        };
        kwgen::ReplaceFile("tree.ged", produce, {nullptr, kwgen::Backup::Keep});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    const std::string cutShort = dir.Read("tree.ged");
    ASSERT_NE(cutShort, kOld);
    EXPECT_EQ(dir.Read(kJournal), kOld);

    kwgen::GedLines store;
    // What the file held is kept too: nothing tells the save's part from an
    // edit another program made since.
    EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }),
              PutBackKeptOutcome("tree.ged", "tree.ged.as-found"));
    // Through both links, with the older .bak as it was and the journal gone.
    EXPECT_EQ((Lines{dir.Read("tree.ged"), dir.Read("also.ged"), dir.Read("tree.ged.bak"),
                     dir.Read("tree.ged.as-found")}),
              (Lines{kOld, kOld, "older\n", cutShort}));
    EXPECT_EQ(NamesIn(dir.Path()),
              (Lines{"also.ged", "tree.ged", "tree.ged.as-found", "tree.ged.bak"}));
    EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }), "ok");
    EXPECT_EQ(store.Count(), 4U);
}

// A file whose access list lets the saver write it while its group may not
// read it: the copy the saver owns is the saver's alone, so no member of
// that group reads the previous version there.
TEST(SaveInPlace, ItsCopyGivesNobodyMoreAccessThanTheFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another's";
    }
    ScratchDir dir;
    fs::permissions(dir.Path(), fs::perms(0777));
    WriteFile(dir, "tree.ged", kOld, fs::perms(0604));
    ASSERT_EQ(chown("tree.ged", 0, 65533), 0);
    if (std::system("setfacl -m u:65534:rw tree.ged 2>/dev/null") != 0) {
        GTEST_SKIP() << "no access lists here";
    }
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(2, "1 _KEYS new");
    const auto saver = [] {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            throw std::runtime_error("cannot change identity");
        }
    };
    EXPECT_EQ(OutcomeInChild(saver, [&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
    EXPECT_EQ(dir.Read("tree.ged"), kNew);
    EXPECT_EQ(dir.Read("tree.ged.bak"), kOld);
    struct Case {
        const char* who;
        uid_t uid;
        gid_t gid;
        bool readsTheFile;
    };
    for (const Case& c : {Case{"a member of the file's group", 65532, 65533, false},
                          Case{"another user", 65531, 65531, true}}) {
        SCOPED_TRACE(c.who);
        const auto as = [&c] {
            if (setgroups(0, nullptr) != 0 || setgid(c.gid) != 0 || setuid(c.uid) != 0) {
                throw std::runtime_error("cannot change identity");
            }
        };
        const auto reads = [](const char* name) {
            const int fd = open(name, O_RDONLY);
            if (fd < 0) {
                throw std::runtime_error("refused");
            }
            close(fd);
        };
        EXPECT_EQ(OutcomeInChild(as, [&] { reads("tree.ged"); }),
                  c.readsTheFile ? "ok" : "other: refused");
        EXPECT_EQ(OutcomeInChild(as, [&] { reads("tree.ged.bak"); }), "other: refused");
    }
}

}  // namespace
