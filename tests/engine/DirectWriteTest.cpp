// The save's full stages go past the system's file cache where a local disk's
// file system takes that, and every other way the system answers (the flag or the
// write refused, short writes, a full disk) still gives the file byte for
// byte, or the save's own error.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "FaultInjection.h"
#include "FileTestSupport.h"
#include "ScratchDir.h"
#include "engine/files/FileIo.h"
#include "engine/files/StagedWriter.h"

namespace {

constexpr std::size_t kStage = kwgen::StagedWriter::kStageSize;

// Bytes that differ from place to place, so a piece written twice or out of
// its place shows.
std::string Patterned(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<char>('a' + (state >> 16) % 26);
    }
    return bytes;
}

// Whether the current folder lies on a local disk's file system that takes
// direct writes: the save writes past the cache there alone.
bool TakesDirectWrites() {
    struct statfs info {};
    if (statfs(".", &info) != 0) {
        return false;
    }
    const auto type = static_cast<unsigned long>(info.f_type);
    if (type != EXT4_SUPER_MAGIC && type != XFS_SUPER_MAGIC && type != BTRFS_SUPER_MAGIC &&
        type != F2FS_SUPER_MAGIC) {
        return false;
    }
    const int fd = open("probe", O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT, 0600);
    if (fd < 0) {
        return false;
    }
    constexpr std::align_val_t kAlign{4096};
    const std::unique_ptr<char, void (*)(char*)> block(
        new (kAlign) char[4096](), [](char* p) { ::operator delete[](p, kAlign); });
    const bool wrote = write(fd, block.get(), 4096) == 4096;
    close(fd);
    unlink("probe");
    return wrote;
}

TEST(DirectWrites, SaveEveryByteHoweverTheSystemAnswers) {
    struct Case {
        const char* what;
        fault::Call call;  // None: nothing fails
        int err;
        std::size_t limit;  // what a direct write stores at most; 0: all
        long fileSystem;    // what the file seems to lie on; 0: where it lies
        bool fails;         // the save fails once a full stage is written
        bool direct;        // full stages go past the cache where the system takes it
    };
    const Case cases[] = {
        {"the system takes them", fault::Call::None, 0, 0, 0, false, true},
        {"the flag refused", fault::Call::DirectFlag, EINVAL, 0, 0, false, false},
        {"the direct write refused", fault::Call::DirectWrite, EINVAL, 0, 0, false, false},
        {"short writes of whole blocks", fault::Call::None, 0, 64 << 10, 0, false, true},
        {"a short write ending inside a block", fault::Call::None, 0, 4096 + 100, 0, false, true},
        {"the disk full", fault::Call::DirectWrite, ENOSPC, 0, 0, true, true},
        {"a network file system", fault::Call::None, 0, 0, NFS_SUPER_MAGIC, false, false},
        {"a tmpfs", fault::Call::None, 0, 0, TMPFS_MAGIC, false, false},
    };
    const std::size_t sizes[] = {kStage - 1, kStage, kStage + 1, 3 * kStage + 5};
    ScratchDir dir;
    const bool takes = TakesDirectWrites();
    const std::string old = "0 HEAD\r\n";
    // A second link to the file makes the save write it in place, behind a
    // copy of the old version.
    for (const bool inPlace : {false, true}) {
        for (const Case& c : cases) {
            for (const std::size_t size : sizes) {
                SCOPED_TRACE(std::string(inPlace ? "in place, " : "a new file, ") + c.what + ", " +
                             std::to_string(size) + " bytes");
                unlink("other.ged");
                WriteFile(dir, "tree.ged", old);
                if (inPlace) {
                    ASSERT_EQ(link("tree.ged", "other.ged"), 0);
                }
                fault::Clear();
                if (c.call != fault::Call::None) {
                    fault::Inject(c.call, c.err);
                }
                fault::LimitDirectWrites(c.limit);
                fault::PretendFileSystem(c.fileSystem);
                const std::string bytes = Patterned(size);
                // In uneven pieces, as the lines go out.
                const auto produce = [&bytes](kwgen::ByteSink& sink) {
                    for (std::size_t at = 0; at < bytes.size(); at += 70001) {
                        sink(std::string_view(bytes).substr(at, 70001));
                    }
                };
                const std::string outcome =
                    Outcome([&] { kwgen::ReplaceFile("tree.ged", produce); });
                const fault::DirectWrites seen = fault::DirectWritesSeen();
                fault::Clear();
                const bool fullStage = size >= kStage;
                if (c.fails && fullStage && takes) {
                    if (inPlace) {
                        // The put-back's own writes go through the cache, whatever
                        // the failed stage left set on the file.
                        EXPECT_EQ(outcome, kWriteError +
                                               ". No space left on device. The file was put "
                                               "back as it was before the save.");
                        EXPECT_EQ(dir.Read("tree.ged"), old);
                        EXPECT_EQ(dir.Read("other.ged"), old);
                        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "tree.ged.save-journal"));
                    } else {
                        EXPECT_EQ(outcome, kWriteError + ". No space left on device");
                        EXPECT_EQ(dir.Read("tree.ged"), old);
                    }
                    continue;
                }
                EXPECT_EQ(outcome, "ok");
                EXPECT_TRUE(dir.Read("tree.ged") == bytes);
                if (inPlace) {
                    EXPECT_TRUE(dir.Read("other.ged") == bytes) << "the same file";
                }
                const bool direct = c.direct && fullStage && takes;
                EXPECT_EQ(seen.writes > 0, direct);
                if (direct && c.limit % 4096 == 0) {
                    EXPECT_EQ(seen.bytes, size / kStage * kStage) << "every full stage, no more";
                } else if (direct) {
                    EXPECT_EQ(seen.bytes, c.limit) << "the rest through the cache";
                }
            }
        }
    }
}

}  // namespace
