#include "engine/lines/GedLines.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FileTestSupport.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"

namespace {

// The lines of bytes, split one byte at a time; the text must not end in a line end.
Lines SplitByteByByte(const std::string& bytes) {
    Lines lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            lines.back() += bytes[i];
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        }
        lines.emplace_back();
    }
    return lines;
}

// Loads bytes as in.ged, which must give lines; replaces line replaced (if
// any) and saves over the file, which must then hold each line with CR LF.
void ExpectLoadedAndSaved(const ScratchDir& dir, const std::string& bytes, Lines lines,
                          std::size_t replaced = SIZE_MAX) {
    WriteFile(dir, "in.ged", bytes);
    kwgen::GedLines store;
    store.Load("in.ged");
    ASSERT_EQ(LinesOf(store), lines);
    if (replaced < lines.size()) {
        lines[replaced] = "merged";
        store.Replace(replaced, lines[replaced]);
    }
    store.Save("in.ged");
    EXPECT_EQ(dir.Read("in.ged"), Saved(lines));
    EXPECT_EQ(LinesOf(store), lines);
}

// A file descriptor holding an advisory lock, as another program would.
class HeldLock final {
public:
    HeldLock(const std::string& path, int how) : fd_(open(path.c_str(), O_RDONLY)) {
        if (fd_ < 0 || flock(fd_, how | LOCK_NB) != 0) {
            throw std::runtime_error("cannot lock " + path);
        }
    }
    ~HeldLock() { close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

struct SplitCase {
    const char* what;
    std::string bytes;
    Lines lines;
};

// The lines the passes' walk finds from first up to last.
std::vector<std::size_t> TaggedIndexes(const kwgen::GedLines& lines, std::size_t first = 0,
                                       std::size_t last = SIZE_MAX) {
    std::vector<std::size_t> out;
    for (kwgen::GedLines::TaggedLines tagged(lines, first, last); tagged.Next();) {
        out.push_back(tagged.Index());
    }
    return out;
}

TEST(GedLines, SplitsLinesAndSavesThemWithCrLf) {
    const SplitCase cases[] = {
        {"CR LF", "0 HEAD\r\n1 CHAR ANSI\r\n", {"0 HEAD", "1 CHAR ANSI"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"LF, no end after the last line", "a\nb", {"a", "b"}},
        {"LF then CR ends two lines", "a\n\rb", {"a", "", "b"}},
        {"CR then CR LF", "a\r\r\nb\r\n", {"a", "", "b"}},
        {"empty lines and repeats", "\n\nx\r\nx\r\n\r\n", {"", "", "x", "x", ""}},
        {"mixed ends", "a\r\nb\nc\r\nd\r\ne\rf", {"a", "b", "c", "d", "e", "f"}},
        {"empty file", "", {}},
        {"only CR LF", "\r\n", {""}},
        {"only CR", "\r", {""}},
        {"bytes kept as they are",
         "\xEF\xBB\xBF"
         "0 HEAD\t \r\n 1 NAME Ren\xE9\x80\xFF  \r\n",
         {"\xEF\xBB\xBF"
          "0 HEAD\t ",
          " 1 NAME Ren\xE9\x80\xFF  "}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectLoadedAndSaved(dir, c.bytes, c.lines);
    }
}

// The load looks at several bytes at a time, so every kind of line end is
// tried at every position within those steps, against a byte-by-byte split.
TEST(GedLines, SplitsLineEndsAtAnyOffset) {
    std::string bytes = "0 HEAD 1";
    for (const std::string end : {"\r", "\n", "\r\n", "\n\r", "\r\r", "\n\n", "\r\n\r\n"}) {
        for (std::size_t length = 0; length < 70; ++length) {
            bytes += std::string(length, 'x') + end;
        }
    }
    bytes += "last";
    const Lines expected = SplitByteByByte(bytes);

    ScratchDir dir;
    kwgen::GedLines store;
    // Dropping some of the first line's bytes moves every line end to another offset.
    for (std::size_t cut = 0; cut < 8; ++cut) {
        SCOPED_TRACE(cut);
        WriteFile(dir, "in.ged", bytes.substr(cut));
        store.Load("in.ged");
        Lines shifted = expected;
        shifted.front().erase(0, cut);
        EXPECT_EQ(LinesOf(store), shifted);
    }
}

// The save writes unchanged bytes in runs that break at line ends other than
// CR LF: a single one anywhere, or none at all, must come out right.
TEST(GedLines, SavesEveryLineEndAsCrLfWhereverTheOddOneLies) {
    std::vector<std::string> texts;
    for (std::size_t length = 0; length < 90; ++length) {
        texts.push_back(std::to_string(length % 10) + std::string(length % 23, 'x'));
    }
    struct File {
        std::string what;
        std::string bytes;
        Lines lines;
    };
    // lead: bytes put before the first line, so that the odd end lies at
    // another place within the load's steps of 64 bytes.
    const auto make = [&texts](std::string what, std::size_t odd, const std::string& oddEnd,
                               bool lastEnded, std::size_t lead) {
        File file{std::move(what), {}, {}};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string text = (i == 0 ? std::string(lead, 'l') : "") + texts[i];
            file.bytes += text;
            file.lines.push_back(text);
            if (i + 1 < texts.size() || lastEnded) {
                file.bytes += i == odd ? oddEnd : "\r\n";
            }
            if (i == odd && oddEnd == "\n\r") {
                file.lines.emplace_back();  // the CR ends an empty line
            }
        }
        return file;
    };
    std::vector<File> files = {
        make("all CR LF", SIZE_MAX, "", true, 0),
        make("all CR LF, the last line without an end", SIZE_MAX, "", false, 0),
    };
    for (const std::string oddEnd : {"\n", "\r", "\n\r"}) {
        const std::string kind = oddEnd == "\n" ? "LF" : oddEnd == "\r" ? "CR" : "LF CR";
        for (std::size_t odd = 0; odd < texts.size(); ++odd) {
            // The last bytes are looked at apart, so there every place is tried.
            const std::size_t leads = odd + 4 < texts.size() ? 1 : 64;
            for (std::size_t lead = 0; lead < leads; ++lead) {
                files.push_back(make("line " + std::to_string(odd) + " ends " + kind + ", lead " +
                                         std::to_string(lead),
                                     odd, oddEnd, true, lead));
            }
        }
    }
    ScratchDir dir;
    for (const File& file : files) {
        SCOPED_TRACE(file.what);
        // A replaced line in the middle splits the unchanged bytes in two runs.
        ExpectLoadedAndSaved(dir, file.bytes, file.lines, 45);
    }
}

// A file of CR LF ends alone is written as it stands; the load, which reads
// a large file in pieces, must still see a single other end anywhere, also
// right at a piece's border or as the last byte.
TEST(GedLines, SavesALargeFileOfCrLfEndsAsItStandsOrMendsItsOddEnd) {
    const std::size_t piece = std::size_t{1} << 20;
    std::string bytes;
    Lines lines;
    for (std::size_t i = 0; bytes.size() < 4 * piece + piece / 2; ++i) {
        lines.push_back("1 NOTE " + std::string(i % 37, 'n'));
        bytes += lines.back() + "\r\n";
    }
    // Where a line end lies near each place: its first byte's offset.
    const auto endNear = [&bytes](std::size_t at) { return bytes.find("\r\n", at); };
    struct Case {
        std::string what;
        std::size_t at;  // the CR of the end made odd, or none
        const char* odd;
    };
    std::vector<Case> cases = {{"CR LF alone", std::string::npos, ""}};
    for (const std::size_t border : {piece, 4 * piece}) {
        for (const std::size_t shift : {0, 1, 2}) {
            const std::size_t at = endNear(border - 1 - shift);
            cases.push_back({"LF at " + std::to_string(at), at, "\n"});
            cases.push_back({"CR at " + std::to_string(at), at, "\r"});
        }
    }
    cases.push_back({"CR last", bytes.size() - 2, "\r"});
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = bytes;
        if (c.at != std::string::npos) {
            file.replace(c.at, 2, c.odd);
        }
        ExpectLoadedAndSaved(dir, file, lines, lines.size() / 2);
    }
}

TEST(GedLines, ReplacesLinesInAnyOrder) {
    ScratchDir dir;
    WriteFile(dir, "in.ged", "0 A\r\n1 B\n2 C\r3 D\r\n4 E");
    kwgen::GedLines store;
    store.Load("in.ged");
    // After, before, the same line again, the first, between: every path of the sorted list.
    store.Replace(3, "3 x");
    store.Replace(1, "1 y");
    store.Replace(1, "1 z");
    store.Replace(0, "");
    store.Replace(2, "2 w");
    const Lines expected = {"", "1 z", "2 w", "3 x", "4 E"};
    EXPECT_EQ(store.Count(), 5U);
    EXPECT_EQ(LinesOf(store), expected);

    store.Save("out.ged");
    store.Save("out.ged");
    EXPECT_EQ(dir.Read("out.ged"), Saved(expected));
    EXPECT_EQ(LinesOf(store), expected);

    // A new load discards what was replaced.
    store.Load("in.ged");
    EXPECT_EQ(LinesOf(store), (Lines{"0 A", "1 B", "2 C", "3 D", "4 E"}));
}

TEST(GedLines, RejectsIndexesPastTheEnd) {
    kwgen::GedLines empty;
    EXPECT_EQ(empty.Count(), 0U);
    EXPECT_THROW(empty.Line(0), std::out_of_range);
    EXPECT_THROW(empty.Replace(0, "x"), std::out_of_range);

    ScratchDir dir;
    WriteFile(dir, "in.ged", "a\r\nb\r\n");
    kwgen::GedLines store;
    store.Load("in.ged");
    EXPECT_THROW(store.Line(2), std::out_of_range);
    EXPECT_THROW(store.Replace(2, "x"), std::out_of_range);
    EXPECT_EQ(LinesOf(store), (Lines{"a", "b"}));
}

// The merge keeps views of lines in its result table, which outlives both
// later replacements and reloads.
TEST(GedLines, ViewsLiveWhileTheirStorageIsHeld) {
    ScratchDir dir;
    WriteFile(dir, "one.ged", "1 _FILE a.jpg\r\n1 _KEYS old\r\n");
    WriteFile(dir, "two.ged", "0 TRLR\r\n");
    kwgen::GedLines store;
    store.Load("one.ged");
    const std::shared_ptr<const void> storage = store.Storage();
    EXPECT_EQ(store.Storage(), storage);

    const std::string_view path = store.Line(0);
    const std::string_view before = store.Line(1);
    store.Replace(1, "1 _KEYS first");
    const std::string_view first = store.Line(1);
    store.Replace(1, "1 _KEYS second");
    EXPECT_EQ(store.Storage(), storage);

    store.Load("two.ged");
    EXPECT_NE(store.Storage(), storage);
    EXPECT_EQ(LinesOf(store), (Lines{"0 TRLR"}));
    EXPECT_EQ(path, "1 _FILE a.jpg");
    EXPECT_EQ(before, "1 _KEYS old");
    EXPECT_EQ(first, "1 _KEYS first");
}

// Writes bytes over the start of the file in place, as an editor that keeps
// the file's inode does, and sets its modification time back: only the
// change time, which nobody can set, tells the new version from the old.
void RewriteInPlace(const std::string& name, const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    for (;;) {
        const int fd = open(name.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
        struct stat after {};
        ASSERT_EQ(stat(name.c_str(), &after), 0);
        // A clock that has not moved on since the first write shows no change yet.
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
            return;
        }
        usleep(10000);
    }
}

// Back to step 1 and Next again reloads the file while the result table
// still holds views of the earlier lines.
TEST(GedLines, ReloadsWhatIsOnDiskAndKeepsEarlierViews) {
    struct Case {
        const char* what;
        std::function<void(kwgen::GedLines&)> between;
        Lines expected;
        bool sameStorage;
    };
    const Lines original = {"0 HEAD", "1 _KEYS old", "0 TRLR"};
    const Case cases[] = {
        {"unchanged: the replacements are dropped", [](kwgen::GedLines&) {}, original, true},
        {"rewritten in place, same size and time",
         [](kwgen::GedLines&) { RewriteInPlace("tree.ged", "0 HEAD\r\n1 _KEYS new\r\n"); },
         {"0 HEAD", "1 _KEYS new", "0 TRLR"},
         false},
        {"replaced by a file of the same size",
         [](kwgen::GedLines&) {
             std::ofstream("other.ged", std::ios::binary) << "0 HEAD\r\n1 _KEYS xyz\r\n0 TRLR\n";
             fs::rename("other.ged", "tree.ged");
         },
         {"0 HEAD", "1 _KEYS xyz", "0 TRLR"},
         false},
        {"saved over",
         [](kwgen::GedLines& store) { store.Save("tree.ged"); },
         {"0 HEAD", "1 _KEYS merged", "0 TRLR"},
         false},
        {"saved elsewhere", [](kwgen::GedLines& store) { store.Save("copy.ged"); }, original, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir, "tree.ged", "0 HEAD\r\n1 _KEYS old\r\n0 TRLR\n");
        kwgen::GedLines store;
        store.Load("tree.ged");
        const std::shared_ptr<const void> storage = store.Storage();
        const std::string_view head = store.Line(0);
        const std::string_view merged = store.Replace(1, "1 _KEYS merged");
        c.between(store);
        store.Load("tree.ged");
        EXPECT_EQ(LinesOf(store), c.expected);
        EXPECT_EQ(store.Storage() == storage, c.sameStorage);
        EXPECT_EQ(head, "0 HEAD");
        EXPECT_EQ(merged, "1 _KEYS merged");
        // The reloaded lines are worked on afresh.
        store.Replace(1, "1 _KEYS again");
        EXPECT_EQ(store.Line(1), "1 _KEYS again");
        EXPECT_EQ(TaggedIndexes(store), std::vector<std::size_t>{1});
    }
}

// Running the merge again writes mostly what the lines already hold, or held
// before the reload of the unchanged file: such lines share the copy they have.
TEST(GedLines, ALineReplacedByWhatItHeldSharesThatCopy) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", "0 HEAD\r\n1 _KEYS old\n1 _KEYS b\r\n1 _KEYS c\r\n");
    kwgen::GedLines store;
    store.Load("tree.ged");
    const std::string_view head = store.Line(0);
    EXPECT_EQ(store.Replace(0, std::string("0 HEAD")).data(), head.data());

    const std::string_view merged = store.Replace(1, std::string("1 _KEYS merged"));
    EXPECT_EQ(store.Replace(1, std::string("1 _KEYS merged")).data(), merged.data());
    const std::string_view other = store.Replace(2, std::string("1 _KEYS b,c"));
    // Replaced before the reloads only: saved as the file has it.
    store.Replace(3, std::string("1 _KEYS c,e"));

    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        store.Load("tree.ged");
        EXPECT_EQ(LinesOf(store), (Lines{"0 HEAD", "1 _KEYS old", "1 _KEYS b", "1 _KEYS c"}));
    }
    // Found without taking it back, as a merge's halves look for it.
    EXPECT_FALSE(store.KeptText(1, "1 _KEYS other"));
    const std::optional<std::string_view> kept = store.KeptText(1, "1 _KEYS merged");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data(), merged.data());
    EXPECT_EQ(store.Line(1), "1 _KEYS old");
    EXPECT_EQ(store.Replace(1, std::string("1 _KEYS merged")).data(), merged.data());
    const std::string_view changed = store.Replace(2, std::string("1 _KEYS b,d"));
    EXPECT_NE(changed.data(), other.data());
    EXPECT_EQ(other, "1 _KEYS b,c");
    const Lines expected = {"0 HEAD", "1 _KEYS merged", "1 _KEYS b,d", "1 _KEYS c"};
    EXPECT_EQ(LinesOf(store), expected);
    store.Save("tree.ged");
    EXPECT_EQ(dir.Read("tree.ged"), Saved(expected));

    // A text made apart, as a merge's halves make them, stays where it is.
    // Both ways: an arena the store hands out, and one made apart.
    const std::string_view made = store.TextsToKeep().Append("1 _KEYS b,d,e");
    store.ReplaceKept(2, made);
    EXPECT_EQ(store.Line(2).data(), made.data());
    kwgen::TextArena arena;
    const std::string_view apart = arena.Append("1 _KEYS c,f");
    store.KeepTexts(std::move(arena));
    store.ReplaceKept(3, apart);
    EXPECT_EQ(store.Line(3).data(), apart.data());
    const Lines after = {"0 HEAD", "1 _KEYS merged", "1 _KEYS b,d,e", "1 _KEYS c,f"};
    EXPECT_EQ(LinesOf(store), after);
    store.Save("tree.ged");
    EXPECT_EQ(dir.Read("tree.ged"), Saved(after));
}

// A reload of the same file that fails keeps what the store held.
TEST(GedLines, FailedReloadKeepsTheReplacements) {
    ScratchDir dir;
    WriteFile(dir, "tree.ged", "0 HEAD\r\n");
    kwgen::GedLines store;
    store.Load("tree.ged");
    store.Replace(0, "0 HEAD changed");
    const HeldLock lock("tree.ged", LOCK_EX);
    EXPECT_EQ(Outcome([&] { store.Load("tree.ged"); }),
              OpenError("tree.ged", "The file is in use by another program."));
    EXPECT_EQ(LinesOf(store), (Lines{"0 HEAD changed"}));
}

// Large files are indexed by a second thread while they are read, piece by
// piece: line ends and tags that straddle the pieces must come out as in a
// byte-by-byte split, and a NUL late in the file must still refuse it.
TEST(GedLines, IndexesALargeFileAsItIsRead) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < 9 * kPiece; ++i) {
        bytes += i % 5 == 0 ? "1 _FILE x" : "2 NOTE abc";
        bytes += i % 3 == 0 ? "\n" : i % 7 == 0 ? "\r" : "\r\n";
    }
    // Around each piece's border: CR LF split by it, a tag line starting
    // right after it, a short line and a lone CR just before it.
    for (std::size_t piece = 1; piece < 9; ++piece) {
        const std::size_t border = piece * kPiece + piece % 3;
        bytes.replace(border - 4, 13, "\r_\r\r\n1 _KEYS \n");
    }
    bytes += "0 TRLR";
    ScratchDir dir;
    WriteFile(dir, "big.ged", bytes);
    kwgen::GedLines store;
    store.Load("big.ged");
    const Lines expected = SplitByteByByte(bytes);
    ASSERT_EQ(store.Count(), expected.size());
    EXPECT_TRUE(LinesOf(store) == expected);
    std::vector<std::size_t> tags;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].size() > 2 && expected[i][2] == '_') {
            tags.push_back(i);
        }
    }
    EXPECT_TRUE(TaggedIndexes(store) == tags);

    bytes[8 * kPiece + 100] = '\0';
    WriteFile(dir, "nul.ged", bytes);
    EXPECT_EQ(Outcome([&] { store.Load("nul.ged"); }),
              OpenError("nul.ged", "It is not a GEDCOM file in an 8-bit character set"));
    EXPECT_EQ(store.Count(), expected.size());
}

// CR LF lines of exactly size bytes in all.
std::string CrLfLinesOfSize(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() + 40 < size; ++i) {
        bytes += "2 NOTE line " + std::to_string(i) + "\r\n";
    }
    bytes += std::string(size - bytes.size() - 2, 'x') + "\r\n";
    return bytes;
}

// Every size at which the load or the save works otherwise, one byte short
// of it, at it and past it: a write stage and a read piece (1 MiB, also what
// the index is sized from) and a quarter of them (256 KiB), indexing beside
// the read and the start of write-back (4 MiB), large pages (8 MiB). CR LF
// lines only, so what is saved is what was loaded.
TEST(GedLines, LoadsAndSavesExactlyOnBothSidesOfEverySize) {
    ScratchDir dir;
    for (const std::size_t threshold : {std::size_t{256} << 10, std::size_t{1} << 20,
                                        std::size_t{4} << 20, std::size_t{8} << 20}) {
        for (const std::size_t size : {threshold - 1, threshold, threshold + 1}) {
            SCOPED_TRACE(size);
            const std::string bytes = CrLfLinesOfSize(size);
            ASSERT_EQ(bytes.size(), size);
            const Lines lines = SplitByteByByte(bytes.substr(0, size - 2));
            ExpectLoadedAndSaved(dir, bytes, lines);
            EXPECT_TRUE(dir.Read("in.ged") == bytes);
        }
    }
}

// Larger than the save's write buffer, with long runs of CR LF lines broken by
// other line ends and by replaced lines.
TEST(GedLines, SavesALargeFileExactly) {
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 300000; ++i) {
        std::string line = "2 NOTE line " + std::to_string(i);
        bytes += line + (i % 7919 == 0 ? "\n" : i % 104729 == 0 ? "\r" : "\r\n");
        expected.push_back(line);
    }
    expected.emplace_back(8 << 20, 'x');  // one line longer than the buffer
    bytes += expected.back();

    ScratchDir dir;
    WriteFile(dir, "big.ged", bytes);
    kwgen::GedLines store;
    store.Load("big.ged");
    for (std::size_t i = 5; i < expected.size(); i += 1000) {
        expected[i] = "1 _KEYS " + std::to_string(i);
        store.Replace(i, expected[i]);
    }
    ASSERT_EQ(store.Count(), expected.size());
    store.Save("big.ged");
    EXPECT_TRUE(dir.Read("big.ged") == Saved(expected));
}

// Line starts are kept compactly for runs of short lines; long lines among
// them, wherever they fall, must still be found and saved exactly.
TEST(GedLines, FindsEveryLineAmongLongOnes) {
    struct Case {
        const char* what;
        std::vector<std::size_t> lengths;
    };
    const auto with = [](std::size_t count, std::size_t length,
                         std::vector<std::pair<std::size_t, std::size_t>> longOnes) {
        std::vector<std::size_t> lengths(count, length);
        for (const auto& [at, longLength] : longOnes) {
            lengths[at] = longLength;
        }
        return lengths;
    };
    const Case cases[] = {
        {"a long first line", with(200, 9, {{0, 70000}})},
        {"a long line at the end of a run of 64", with(200, 9, {{63, 70000}})},
        {"a long line at the start of a run of 64", with(200, 9, {{64, 70000}})},
        {"a long last line", with(200, 9, {{199, 70000}})},
        {"lines just short of and past 64 KiB",
         with(200, 9, {{10, 65534}, {70, 65535}, {140, 65536}})},
        // Line 0 ends with LF 65536 bytes past its start, line 192 one byte short of that.
        {"a next line 64 KiB and just under past the first",
         with(200, 9, {{0, 65535}, {192, 65534}})},
        {"many long lines", with(150, 40000, {})},
        // A line start is kept as its distance from the one before while that fits a byte.
        {"lines around 255 bytes with their line ends",
         with(200, 9, {{5, 253}, {6, 254}, {7, 255}, {70, 253}, {131, 256}})},
        {"a line past a byte's reach mid-run", with(200, 9, {{30, 300}, {100, 9000}})},
        {"every line just at a byte's reach", with(150, 254, {})},
        {"medium lines adding up past 64 KiB", with(300, 1100, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        Lines expected;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            std::string line = std::to_string(i) + " ";
            line.resize(std::max(c.lengths[i], line.size()), static_cast<char>('a' + i % 26));
            bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
            expected.push_back(line);
        }
        ScratchDir dir;
        WriteFile(dir, "long.ged", bytes);
        kwgen::GedLines store;
        store.Load("long.ged");
        ASSERT_EQ(LinesOf(store), expected);
        store.Save("long.ged");
        EXPECT_TRUE(dir.Read("long.ged") == Saved(expected));
    }
}

TEST(GedLines, FailedLoadsKeepTheStore) {
    struct Case {
        const char* what;
        std::string path;
        std::string expected;
    };
    ScratchDir dir;
    WriteFile(dir, "keep.ged", "kept\r\n");
    WriteFile(dir, "nul.ged", std::string("0 HEAD\r\n1 \0 x\r\n", 15));
    WriteFile(dir, "locked.ged", "0 HEAD\r\n");
    fs::create_directory("folder");
    const HeldLock lock("locked.ged", LOCK_EX);
    const Case cases[] = {
        {"missing file, named relatively", "folder/../missing.ged",
         OpenError("missing.ged", "No such file or directory")},
        {"a folder", "folder", OpenError("folder", "Is a directory")},
        {"NUL bytes", "nul.ged",
         OpenError("nul.ged", "It is not a GEDCOM file in an 8-bit character set")},
        {"locked for writing by another program", "locked.ged",
         OpenError("locked.ged", "The file is in use by another program.")},
    };
    kwgen::GedLines store;
    store.Load("keep.ged");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Outcome([&] { store.Load(c.path); }), c.expected);
        EXPECT_EQ(LinesOf(store), (Lines{"kept"}));
    }
}

// After a failed save the old file is as it was and nothing new lies beside it.
class FailedSave : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_, "tree.ged", "0 HEAD\n0 TRLR\n");
        store_.Load("tree.ged");
        store_.Replace(0, "0 HEAD changed");
        fs::permissions(dir_.Path(), fs::perms(0777));
    }

    void ExpectNothingChanged() {
        EXPECT_EQ(dir_.Read("tree.ged"), "0 HEAD\n0 TRLR\n");
        EXPECT_EQ(NamesIn(dir_.Path()), names_);
    }

    ScratchDir dir_;
    kwgen::GedLines store_;
    Lines names_;
};

TEST_F(FailedSave, ReportsWhyTheFileCannotBeMade) {
    fs::create_directory("folder");
    names_ = NamesIn(dir_.Path());
    EXPECT_EQ(Outcome([&] { store_.Save("folder"); }), CreateError("folder", "Is a directory"));
    EXPECT_EQ(Outcome([&] { store_.Save("missing/tree.ged"); }),
              CreateError("missing/tree.ged", "No such file or directory"));
    {
        const HeldLock lock("tree.ged", LOCK_SH);
        EXPECT_EQ(Outcome([&] { store_.Save("tree.ged"); }),
                  CreateError("tree.ged", "The file is in use by another program."));
    }
    ExpectNothingChanged();
    EXPECT_TRUE(fs::is_empty("folder"));
}

TEST_F(FailedSave, RespectsPermissions) {
    WriteFile(dir_, "readonly.ged", "0 HEAD\r\n", fs::perms(0444));
    WriteFile(dir_, "secret.ged", "0 HEAD\r\n", fs::perms(0));
    fs::create_directory("shut");
    WriteFile(dir_, "shut/open.ged", "0 HEAD\r\n", fs::perms(0666));
    fs::permissions("shut", fs::perms(0555));
    names_ = NamesIn(dir_.Path());

    EXPECT_EQ(OutcomeInChild(BecomeUnprivileged, [&] { store_.Save("readonly.ged"); }),
              CreateError("readonly.ged", "Permission denied"));
    EXPECT_EQ(OutcomeInChild(BecomeUnprivileged, [&] { store_.Save("shut/open.ged"); }),
              CreateError("shut/open.ged",
                          "The folder \"" + Full("shut") + "\" does not allow new files."));
    EXPECT_EQ(OutcomeInChild(BecomeUnprivileged, [&] { store_.Load("secret.ged"); }),
              OpenError("secret.ged", "Permission denied"));

    ExpectNothingChanged();
    EXPECT_EQ(dir_.Read("readonly.ged"), "0 HEAD\r\n");
    EXPECT_EQ(NamesIn("shut"), Lines{"open.ged"});
    fs::permissions("shut", fs::perms(0755));
}

TEST_F(FailedSave, DiskFillingUpMidWrite) {
    for (std::size_t i = 0; i < store_.Count(); ++i) {
        store_.Replace(i, std::string(300000, 'k'));
    }
    names_ = NamesIn(dir_.Path());
    const auto smallDisk = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    };
    EXPECT_EQ(OutcomeInChild(smallDisk, [&] { store_.Save("tree.ged"); }),
              kWriteError + ". File too large");
    ExpectNothingChanged();
}

TEST(GedLines, SaveKeepsLinksPermissionsAndOwner) {
    ScratchDir dir;
    WriteFile(dir, "real.ged", "0 HEAD\n", fs::perms(0640));
    fs::create_symlink("real.ged", "link.ged");
    fs::create_symlink("made.ged", "dangling.ged");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown("real.ged", 65534, 65534), 0);
    }
    kwgen::GedLines store;
    store.Load("link.ged");
    store.Replace(0, "0 HEAD new");
    store.Save("link.ged");
    store.Save("dangling.ged");

    EXPECT_TRUE(fs::is_symlink("link.ged"));
    EXPECT_TRUE(fs::is_symlink("dangling.ged"));
    EXPECT_EQ(dir.Read("real.ged"), "0 HEAD new\r\n");
    EXPECT_EQ(dir.Read("made.ged"), "0 HEAD new\r\n");
    EXPECT_EQ(ModeOf("real.ged"), 0640U);
    if (root) {
        struct stat info {};
        ASSERT_EQ(stat("real.ged", &info), 0);
        EXPECT_EQ(info.st_uid, 65534U);
        EXPECT_EQ(info.st_gid, 65534U);
    }

    // A new file gets the usual bits; an empty store writes an empty file.
    const mode_t oldMask = umask(027);
    kwgen::GedLines().Save("new.ged");
    umask(oldMask);
    EXPECT_EQ(ModeOf("new.ged"), 0640U);
    EXPECT_EQ(dir.Read("new.ged"), "");
    EXPECT_EQ(NamesIn(dir.Path()),
              (Lines{"dangling.ged", "link.ged", "made.ged", "new.ged", "real.ged"}));
}

}  // namespace

// The passes visit only the lines this finds, so it must miss none.
TEST(GedLinesCustomTags, FindsEveryLineWhoseThirdCharacterIsAnUnderscore) {
    ScratchDir dir;
    std::string text;
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < 200; ++i) {
        const bool tagged = i % 7 == 0 || i == 63 || i == 64 || i == 199;
        text += tagged ? "1 _FILE a" : (i % 5 == 0 ? "1_" : "0 HEAD");
        text += i % 3 == 0 ? "\n" : "\r\n";
        if (tagged) {
            expected.push_back(i);
        }
    }
    dir.Write("x.ged", text + "1 _");
    expected.push_back(200);

    kwgen::GedLines lines;
    lines.Load("x.ged");
    const auto found = [&lines] { return TaggedIndexes(lines); };
    EXPECT_EQ(found(), expected);

    const std::vector<std::size_t> loaded = expected;
    lines.Replace(63, "0 HEAD");
    lines.Replace(65, "2 _KEYS x");
    expected.erase(std::find(expected.begin(), expected.end(), 63));
    expected.insert(std::find(expected.begin(), expected.end(), 70), 65);
    EXPECT_EQ(found(), expected);
    EXPECT_EQ(TaggedIndexes(lines, lines.Count()), std::vector<std::size_t>{});

    // A reload drops the replacements, and with them their tags.
    lines.Load("x.ged");
    EXPECT_EQ(found(), loaded);
}

// A line of one or two characters has no third character: the byte after it
// belongs to the line end or the next line, and must not make it a tagged line.
TEST(GedLinesCustomTags, ShortLinesAreNeverFound) {
    struct Case {
        const char* text;
        std::vector<std::size_t> found;
    };
    const Case cases[] = {
        {"0\n_X\n1 _FILE a\n", {2}},
        {"0\r_X\r\n1 _FILE a", {2}},
        {"ab\n_FILE\n", {}},
        {"a\r\n_\r\n", {}},
        {"\n\n_\n", {}},
        {"1 _\n", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir;
        dir.Write("x.ged", c.text);
        kwgen::GedLines lines;
        lines.Load("x.ged");
        EXPECT_EQ(TaggedIndexes(lines), c.found);
    }
}

// The walk the passes take reads each tagged line as Line() does, and tells
// whether a record (a line starting with '0') started since the tagged line
// before: lines of every length around the index's blocks of 64, replaced
// ones, and a part.
TEST(GedLinesCustomTags, TaggedLinesReadWhatLineReads) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> longOnes;  // line, length
    };
    const Case cases[] = {
        {"short lines only", {}},
        {"a long last line of a block, before the next", {{127, 70000}}},
        {"a long first line of a block", {{64, 70000}}},
        {"lines past a byte's reach", {{5, 256}, {70, 300}, {127, 255}, {128, 9000}}},
        {"the last line long", {{199, 70000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::size_t> lengths(200, 12);
        for (const auto& [at, length] : c.longOnes) {
            lengths[at] = length;
        }
        std::string bytes;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            std::string line = (i % 3 == 0 ? "0 @I" : "1 _X") + std::to_string(i) + " ";
            line.resize(std::max(lengths[i], line.size()), static_cast<char>('a' + i % 26));
            bytes += line + (i % 4 == 0 ? "\n" : "\r\n");
        }
        ScratchDir dir;
        WriteFile(dir, "tags.ged", bytes);
        kwgen::GedLines lines;
        lines.Load("tags.ged");
        lines.Replace(62, "1 _KEYS replaced");
        lines.Replace(64, "1 _KEYS another");
        lines.Replace(65, "0 NOTE no longer tagged");
        lines.Replace(126, "1 NOTE no longer a record");
        for (const auto& [first, last] : std::vector<std::pair<std::size_t, std::size_t>>{
                 {0, SIZE_MAX}, {63, 130}, {64, 64}, {190, 500}, {125, 129}}) {
            std::vector<std::pair<std::size_t, std::string>> expected;
            std::vector<bool> expectedRecords;
            bool record = false;
            for (std::size_t i = first; i < std::min(last, lines.Count()); ++i) {
                const std::string_view line = lines.Line(i);
                record = record || line.starts_with('0');
                if (line.size() > 2 && line[2] == '_') {
                    expected.emplace_back(i, std::string(line));
                    expectedRecords.push_back(record);
                    record = false;
                }
            }
            expectedRecords.push_back(record);
            std::vector<std::pair<std::size_t, std::string>> walked;
            std::vector<bool> records;
            kwgen::GedLines::TaggedLines tagged(lines, first, last);
            for (; tagged.Next();) {
                walked.emplace_back(tagged.Index(), std::string(tagged.Line()));
                records.push_back(tagged.NewRecord());
            }
            records.push_back(tagged.NewRecord());
            EXPECT_EQ(walked, expected) << "from " << first << " to " << last;
            EXPECT_EQ(records, expectedRecords) << "from " << first << " to " << last;
        }
    }
}
