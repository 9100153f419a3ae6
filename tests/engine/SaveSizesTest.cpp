// The save's own reads and writes on both sides of their pieces: the bytes
// a write in place hashes and checks, the journal it puts back, and the
// load's hash that a save with a .bak compares the file with.

#ifdef _WIN32
#include <windows.h>
// windows.h names ReplaceFileW so; the save's ReplaceFile is ours.
#undef ReplaceFile
#else
#include <cerrno>
#endif

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "FileOutcomes.h"
#include "ScratchDir.h"
#include "engine/files/FileIo.h"
#include "engine/files/LockedFile.h"
#include "engine/files/Replacement.h"
#include "engine/lines/GedLines.h"

namespace {

#ifdef _WIN32
const int kDiskFull = ERROR_DISK_FULL;
#else
const int kDiskFull = ENOSPC;
#endif

constexpr std::size_t kPiece = kwgen::Replacement::kCheckPiece;

// size bytes that differ from one place to the next, seeded.
std::string Bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    }
    return bytes;
}

const std::vector<std::size_t> kSizes = {1, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 1};

// tree.ged with a second link, so that it is written in place.
void InPlaceFile(const ScratchDir& dir, const std::string& bytes) {
    fs::remove("also.ged");
    fs::remove("tree.ged.bak");
    dir.Write("tree.ged", bytes);
    fs::create_hard_link("tree.ged", "also.ged");
}

TEST(SaveSizes, AWriteInPlaceIsCheckedWholeOnBothSidesOfAPiece) {
    ScratchDir dir;
    for (const std::size_t oldSize : {kPiece - 1, kPiece + 1}) {
        for (const std::size_t newSize : kSizes) {
            for (const std::size_t piece : {std::size_t{1000}, kPiece - 1, kPiece, kPiece + 1}) {
                SCOPED_TRACE(std::to_string(oldSize) + " to " + std::to_string(newSize) +
                             " bytes in pieces of " + std::to_string(piece));
                const std::string old = Bytes(oldSize, 1);
                const std::string bytes = Bytes(newSize, 2);
                InPlaceFile(dir, old);
                const auto produce = [&](kwgen::ByteSink& sink) {
                    for (std::size_t at = 0; at < bytes.size(); at += piece) {
                        sink(std::string_view(bytes).substr(at, piece));
                    }
                };
                EXPECT_EQ(
                    Outcome([&] {
                        kwgen::ReplaceFile("tree.ged", produce, {nullptr, kwgen::Backup::Keep});
                    }),
                    "ok");
                EXPECT_TRUE(dir.Read("tree.ged") == bytes);
                EXPECT_TRUE(dir.Read("also.ged") == bytes);
                EXPECT_TRUE(dir.Read("tree.ged.bak") == old);
            }
        }
    }
}

TEST(SaveSizes, AFailedWriteInPlacePutsBackEveryByteOnBothSidesOfAPiece) {
    ScratchDir dir;
    for (const std::size_t oldSize : kSizes) {
        SCOPED_TRACE(oldSize);
        const std::string old = Bytes(oldSize, 3);
        InPlaceFile(dir, old);
        const std::string bytes = Bytes(3 * kPiece, 4);
        fault::InjectTimes(fault::Call::Write, kDiskFull, 1, "tree.ged");
        const std::string outcome = Outcome(
            [&] { kwgen::ReplaceFile("tree.ged", [&](kwgen::ByteSink& sink) { sink(bytes); }); });
        fault::Clear();
        EXPECT_TRUE(outcome.ends_with(". The file was put back as it was before the save."))
            << outcome;
        EXPECT_TRUE(dir.Read("tree.ged") == old);
        EXPECT_TRUE(dir.Read("also.ged") == old);
        EXPECT_EQ(NamesIn(dir.Path()), (Lines{"also.ged", "tree.ged"}));
    }
}

// The load hashes what it reads a piece at a time, the save's check reads
// the file in pieces of its own: the two must agree on every size.
TEST(SaveSizes, TheLoadsHashMatchesTheSavesReadOnBothSidesOfAReadPiece) {
    ScratchDir dir;
    constexpr std::size_t kRead = kwgen::LockedFile::kReadPiece;
    for (const std::size_t size : {kRead - 2, kRead, kRead + 2, 4 * kRead + 2}) {
        SCOPED_TRACE(size);
        fs::remove("tree.ged.bak");
        std::string bytes = Bytes(size - 2, 5) + "\r\n";
        dir.Write("tree.ged", bytes);
        kwgen::GedLines store;
        store.Load("tree.ged");
        EXPECT_EQ(Outcome([&] { store.Save("tree.ged", kwgen::Backup::Keep); }), "ok");
        EXPECT_TRUE(dir.Read("tree.ged.bak") == bytes);
    }
}

}  // namespace
