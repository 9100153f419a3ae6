// Saves that must not hurt the user's file: privacy while the new file is
// written, its attributes, changes made by other programs, failures of the
// last steps and the kept previous version.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "FaultInjection.h"
#include "FileTestSupport.h"
#include "ScratchDir.h"
#include "engine/FileIo.h"
#include "engine/GedLines.h"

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

// Runs change in another process, as another program would change the file.
void InOtherProcess(const std::function<void()>& change) {
    const pid_t pid = fork();
    if (pid == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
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
        store_.Load("tree.ged");
        store_.Replace(2, "1 _KEYS new");
    }
    void TearDown() override { fault::Clear(); }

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

TEST_F(Save, FolderSyncFailingAfterTheRenameIsASuccess) {
    fault::Inject(fault::Call::FolderSync, EIO);
    EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }), "ok");
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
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
        {ENOSPC, kNever, kWriteError},
        {EIO, kNever, kWriteError},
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

TEST_F(Save, LetsGoOfTheFileAndTheBakItReplaced) {
    // Held past the save, by a thread of their own; only not for ever.
    const std::size_t before = OpenDescriptors();
    store_.Save("tree.ged", kwgen::Backup::Keep);
    store_.Replace(2, "1 _KEYS newer");
    store_.Save("tree.ged", kwgen::Backup::Keep);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kNew);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OpenDescriptors() != before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(Save, CopiesThePreviousVersionWhereItCannotBeLinked) {
    ASSERT_EQ(setxattr("tree.ged", "user.note", "n", 1, 0), 0);
    fault::Inject(fault::Call::Link, EXDEV);
    store_.Save("tree.ged", kwgen::Backup::Keep);
    EXPECT_EQ(dir_.Read("tree.ged"), kNew);
    EXPECT_EQ(dir_.Read("tree.ged.bak"), kOld);
    EXPECT_EQ(ModeOf("tree.ged.bak"), 0640U);
    EXPECT_EQ(Attributes("tree.ged.bak"), Attributes("tree.ged"));
    EXPECT_EQ(NamesIn(dir_.Path()), (Lines{"tree.ged", "tree.ged.bak"}));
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

}  // namespace
