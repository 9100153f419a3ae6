// A split merge's first half writes its result rows into the tables while
// the second half runs; when the second half fails (here: memory runs out on
// its thread), the merge must leave the tables and the lines as they were,
// and a merge after it must give what one walk gives. Replaces the global
// allocation functions, so it runs in an executable of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/job/FolderScan.h"
#include "engine/job/KeywordMerge.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"

namespace {

// Armed, the allocation that brings the countdown to 0 on a thread other
// than the arming one fails.
std::atomic<bool> g_armed{false};
std::atomic<long> g_countdown{0};
std::thread::id g_armingThread;

void* Allocate(std::size_t size) {
    if (g_armed.load() && std::this_thread::get_id() != g_armingThread &&
        g_countdown.fetch_sub(1) == 1) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr const char* kGed = "C:\\Fam\\tree.ged";

// Enough records that the first half writes several runs of rows.
Lines MakeFile() {
    Lines file = {"0 HEAD"};
    for (int r = 0; r < 20000; ++r) {
        file.push_back("0 @M" + std::to_string(r) + "@ OBJE");
        file.push_back("1 _FILE C:\\Fam\\media\\F" + std::to_string(r % 37) + "\\p.jpg");
        if (r % 5 != 0) {
            file.push_back("1 _KEYS own" + std::to_string(r % 11));
        }
    }
    file.emplace_back("0 TRLR");
    return file;
}

struct Outcome {
    bool failed = false;
    Lines lines;
    Rows rows;
    int previousRows = 0;
};

// Loads the file and merges it twice, the first time with the countdown armed.
std::pair<Outcome, Outcome> MergeWithFailure(long countdown, std::size_t splitFrom) {
    kwgen::GedLines lines;
    kwgen::TextGrid folders = kwgen::folder_table::Make();
    const kwgen::ScanResult scan =
        kwgen::FolderScan(lines, kGed, {}, folders, nullptr, std::nullopt);
    kwgen::TextGrid results = kwgen::result_table::Make();
    kwgen::TextGrid previous(1, kwgen::result_table::kFirstRow, 0);
    std::pair<Outcome, Outcome> out;
    for (Outcome* outcome : {&out.first, &out.second}) {
        g_armingThread = std::this_thread::get_id();
        g_countdown = countdown;
        g_armed = outcome == &out.first;
        try {
            kwgen::KeywordMerge(lines, *scan.folders, folders, results, &previous, *scan.order,
                                splitFrom);
        } catch (const std::bad_alloc&) {
            outcome->failed = true;
        }
        g_armed = false;
        outcome->lines = LinesOf(lines);
        outcome->rows = RowsOf(results);
        outcome->previousRows = previous.RowCount();
    }
    return out;
}

}  // namespace

TEST(SplitMergeFault, AFailingSecondHalfLeavesTablesAndLinesAsTheyWere) {
    const ScratchDir dir;
    const Lines file = MakeFile();
    dir.Write(kGed, Saved(file));
    const Outcome oneWalk = MergeWithFailure(0, SIZE_MAX).first;
    ASSERT_FALSE(oneWalk.failed);
    const Rows none = RowsOf(kwgen::result_table::Make());

    // Allocations of the second half's thread, the first up to past its last.
    int failures = 0;
    for (long countdown = 1;; countdown += countdown / 2 + 1) {
        SCOPED_TRACE(countdown);
        const auto [armed, after] = MergeWithFailure(countdown, 0);
        if (!armed.failed) {
            EXPECT_TRUE(armed.rows == oneWalk.rows);
            break;
        }
        ++failures;
        EXPECT_TRUE(armed.lines == file);
        EXPECT_TRUE(armed.rows == none);
        EXPECT_EQ(armed.previousRows, kwgen::result_table::kFirstRow);
        ASSERT_FALSE(after.failed);
        EXPECT_TRUE(after.lines == oneWalk.lines);
        EXPECT_TRUE(after.rows == oneWalk.rows);
        EXPECT_EQ(after.previousRows, oneWalk.previousRows);
    }
    // The sweep failed the second half at several of its allocations (its
    // rows' chunks come from the system's pages, not from these).
    EXPECT_GE(failures, 3);
}
