// Attacks on the line store: a file whose every line end is CR LF is saved
// in whole stretches, so one other end missed anywhere by the load (at a
// 64-byte step, at the border of a read that brought fewer bytes, in the
// last bytes) would be written as it stands; and lists of replaced lines
// that the store takes over whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FaultInjection.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/lines/AddedLines.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/ReplacedLines.h"
#include "engine/lines/TextArena.h"

namespace {

// The lines of bytes read plainly: a line ends at LF, at CR LF or at a CR
// alone; a last line without an end is a line too.
Lines PlainLines(const std::string& bytes) {
    Lines lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", begin), bytes.size());
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Lines of CR LF alone, of many lengths (some past a byte's distance), up to size bytes.
std::string CrLfFile(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size + 400);
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        const std::size_t length = random() % 50 == 0 ? 256 + random() % 200 : random() % 70;
        bytes += std::to_string(i % 4) + " NOTE " + std::string(length, 'n') + "\r\n";
    }
    bytes.resize(size);
    // Cut anywhere: the last line may end in a CR without its LF; given one.
    if (bytes.back() == '\r') {
        bytes.back() = '\n';
        bytes[bytes.size() - 2] = '\r';
    }
    return bytes;
}

// bytes with an end other than CR LF put at offset at: LF, CR, LF CR or
// CR CR LF, its first byte at at, none of them part of a CR LF.
std::string WithOddEnd(std::string bytes, std::size_t at, std::string_view odd) {
    bytes.replace(at, std::min(odd.size(), bytes.size() - at), odd);
    if (odd.front() == '\n' && at > 0 && bytes[at - 1] == '\r') {
        bytes[at - 1] = 'x';
    }
    const std::size_t after = at + odd.size();
    if (odd.back() == '\r' && after < bytes.size() && bytes[after] == '\n') {
        bytes[after] = 'y';
    }
    return bytes;
}

// The file's bytes in one read: a file of megabytes is read many times here.
std::string ReadWhole(const ScratchDir& dir, const std::string& name) {
    std::ifstream in(dir.Path() / name, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Loads bytes twice (the second time the same version, which keeps the
// index), replaces a line and saves: the save must hold every line of a
// plain split with CR LF. With again, saves a second time, then loads the
// saved file and saves it once more, each time the same.
void ExpectSavedAsPlainSplit(const ScratchDir& dir, const std::string& bytes, std::size_t readLimit,
                             bool again = false) {
    Lines lines = PlainLines(bytes);
    dir.Write("in.ged", bytes);
    kwgen::GedLines store;
    fault::LimitReads(readLimit);
    store.Load("in.ged");
    fault::Clear();
    store.Load("in.ged");
    ASSERT_TRUE(LinesOf(store) == lines);
    const std::size_t replaced = lines.size() / 3;
    lines[replaced] = "1 _KEYS merged";
    store.Replace(replaced, lines[replaced]);
    const std::string saved = Saved(lines);
    store.Save("in.ged");
    EXPECT_TRUE(ReadWhole(dir, "in.ged") == saved);
    if (!again) {
        return;
    }
    store.Save("in.ged");
    EXPECT_TRUE(ReadWhole(dir, "in.ged") == saved);
    store.Load("in.ged");
    EXPECT_TRUE(LinesOf(store) == lines);
    store.Save("in.ged");
    EXPECT_TRUE(ReadWhole(dir, "in.ged") == saved);
}

}  // namespace

// One end other than CR LF, of each kind, at each place where the load's
// steps meet: the 64-byte blocks, the lookahead of three bytes past a block,
// the borders of reads short of the 1 MiB asked for, the 1 MiB pieces of a
// file read while it is indexed (from 4 MiB), and the file's last bytes.
TEST(LineStoreAttack, SavesAnOddEndWhereverTheLoadsStepsMeet) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Shape {
        const char* what;
        std::size_t size;
        std::size_t readLimit;  // 0: reads bring all they are asked for
        std::vector<std::size_t> borders;
    };
    const std::size_t small = 5000;
    const std::size_t below = 4 * kMiB - 1;
    const std::size_t large = 4 * kMiB + 3 * 64 + 5;
    const Shape shapes[] = {
        {"read whole", small, 0, {0, 64, 128, 4096, small}},
        {"read whole, just below the size indexed while read", below, 0, {below}},
        {"indexed while read, in 1 MiB pieces", large, 0, {kMiB, 4 * kMiB, large}},
        {"reads of 61 bytes", large, 61, {61 * 64, large}},
        {"reads of 4099 bytes", large, 4099, {4099, large}},
    };
    // The longer ends hold the shorter ones at the same place; tried on the small file.
    const std::string_view odds[] = {"\n", "\r", "\n\r", "\r\r\n"};
    ScratchDir dir;
    for (const Shape& shape : shapes) {
        const std::string file = CrLfFile(shape.size, static_cast<unsigned>(shape.size));
        {
            SCOPED_TRACE(std::string(shape.what) + ", CR LF alone");
            ExpectSavedAsPlainSplit(dir, file, shape.readLimit, true);
        }
        for (const std::size_t border : shape.borders) {
            for (std::size_t at = border > 4 ? border - 4 : 0;
                 at < std::min(border + 2, shape.size); ++at) {
                for (const std::string_view odd :
                     std::span(odds).first(shape.size == small ? std::size(odds) : 2)) {
                    SCOPED_TRACE(std::string(shape.what) + ", odd end at " + std::to_string(at) +
                                 ", " + std::to_string(odd.size()) + " bytes starting " +
                                 (odd.front() == '\n' ? "LF" : "CR"));
                    ExpectSavedAsPlainSplit(dir, WithOddEnd(file, at, odd), shape.readLimit);
                }
            }
        }
    }
}

// A NUL anywhere, also in the last bytes or at a read's border, refuses the
// file, and the store keeps what it held.
TEST(LineStoreAttack, RefusesANulWhereverItLies) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Shape {
        const char* what;
        std::size_t size;
        std::size_t readLimit;
        std::size_t border;
    };
    const Shape shapes[] = {
        {"read whole", 300, 0, 64},
        {"indexed while read, in 1 MiB pieces", 4 * kMiB + 70, 0, kMiB},
        {"reads of 61 bytes", 4 * kMiB + 70, 61, 61 * 64},
    };
    ScratchDir dir;
    dir.Write("kept.ged", "kept\r\n");
    for (const Shape& shape : shapes) {
        const std::string file = CrLfFile(shape.size, 7);
        for (const std::size_t at : {std::size_t{0}, std::size_t{2}, shape.border - 1, shape.border,
                                     shape.size - 3, shape.size - 1}) {
            SCOPED_TRACE(std::string(shape.what) + ", NUL at " + std::to_string(at));
            std::string bytes = file;
            bytes[at] = '\0';
            dir.Write("nul.ged", bytes);
            kwgen::GedLines store;
            store.Load("kept.ged");
            fault::LimitReads(shape.readLimit);
            EXPECT_THROW(store.Load("nul.ged"), kwgen::EFOpenError);
            fault::Clear();
            EXPECT_EQ(LinesOf(store), Lines{"kept"});
        }
    }
}

// Files of a few bytes: every shape of up to three bytes from the bytes that
// matter, each saved as a plain split gives.
TEST(LineStoreAttack, SavesEveryTinyFileAsAPlainSplit) {
    const char alphabet[] = {'\r', '\n', 'a'};
    std::vector<std::string> files = {""};
    for (std::size_t length = 1; length <= 3; ++length) {
        std::vector<std::string> longer;
        for (const std::string& file : files) {
            if (file.size() + 1 == length) {
                for (const char c : alphabet) {
                    longer.push_back(file + c);
                }
            }
        }
        files.insert(files.end(), longer.begin(), longer.end());
    }
    ScratchDir dir;
    for (const std::string& file : files) {
        if (file.empty()) {
            continue;  // no line to replace
        }
        SCOPED_TRACE(testing::PrintToString(file));
        ExpectSavedAsPlainSplit(dir, file, 0, true);
    }
}

namespace {

// The tagged lines plainly: each line whose third character is '_', with
// whether a record (a line starting with '0') starts after the tagged line
// before, this one included; and at the end, whether one starts past the last.
std::vector<std::pair<std::size_t, bool>> PlainTagged(const Lines& lines) {
    std::vector<std::pair<std::size_t, bool>> out;
    bool record = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        record = record || lines[i].starts_with('0');
        if (lines[i].size() > 2 && lines[i][2] == '_') {
            out.emplace_back(i, record);
            record = false;
        }
    }
    out.emplace_back(lines.size(), record);
    return out;
}

std::vector<std::pair<std::size_t, bool>> WalkedTagged(const kwgen::GedLines& store) {
    std::vector<std::pair<std::size_t, bool>> out;
    kwgen::GedLines::TaggedLines tagged(store);
    while (tagged.Next()) {
        out.emplace_back(tagged.Index(), tagged.NewRecord());
    }
    out.emplace_back(store.Count(), tagged.NewRecord());
    return out;
}

}  // namespace

// A list of replaced lines handed to the store, whole or line by line: the
// lines, their tags and record starts, and the save must be as if each line
// had been replaced alone, whatever the store held before and whatever the
// list was made for; a refused line leaves those before it in.
TEST(LineStoreAttack, TakesAListOfReplacedLinesAsLineByLine) {
    const Lines file = {"0 HEAD", "1 NOTE a", "1 _KEYS b", "0 @M1@ OBJE", "1 _FILE x", "0 TRLR"};
    enum class Before { Nothing, RetiredByReload, Replaced };
    struct Case {
        const char* what;
        Before before;
        std::ptrdiff_t madeFor;  // lines the list was made for, less the file's
        std::vector<std::pair<std::size_t, std::string>> list;
        const char* error;  // the refusal's message, or null
    };
    const std::vector<std::pair<std::size_t, std::string>> retags = {
        {1, "1 _KEYS z"},  // becomes tagged
        {2, "1 NOTE b"},   // no longer tagged
        {3, "1 _FILE y"},  // no longer a record's start, tagged
        {4, "0 _FILE x"},  // a record's start, still tagged
        {5, "0"},          // too short for a tag
    };
    const char* const breakMessage =
        "The new text of line 4 holds a line break, which would cut the line in two";
    const Case cases[] = {
        {"taken over whole", Before::Nothing, 0, retags, nullptr},
        {"after a reload kept retired lines", Before::RetiredByReload, 0, retags, nullptr},
        {"over a replaced line", Before::Replaced, 0, retags, nullptr},
        {"made for a line more", Before::Nothing, 1, retags, nullptr},
        {"made for a line less",
         Before::Nothing,
         -1,
         {{1, "1 _KEYS z"}, {4, "0 _FILE x"}},
         nullptr},
        {"an empty list", Before::Nothing, 0, {}, nullptr},
        {"a line break in the middle",
         Before::Nothing,
         0,
         {{1, "1 _KEYS z"}, {3, "0 _KEYS a\nb"}, {4, "0 _FILE x"}},
         breakMessage},
        {"a line break in the middle, after a reload",
         Before::RetiredByReload,
         0,
         {{1, "1 _KEYS z"}, {3, "0 _KEYS a\rb"}, {4, "0 _FILE x"}},
         breakMessage},
        {"a line past the end",
         Before::Nothing,
         1,
         {{2, "1 NOTE b"}, {6, "1 _KEYS c"}},
         "GedLines: line index out of range"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("in.ged", Saved(file));
        kwgen::GedLines store;
        store.Load("in.ged");
        Lines expected = file;
        if (c.before == Before::RetiredByReload) {
            store.Replace(3, "0 @M1@ OBJE kept");
            store.Replace(1, "1 _KEYS z");
            store.Load("in.ged");
        } else if (c.before == Before::Replaced) {
            store.Replace(2, "0 _KEYS first");
            expected[2] = "0 _KEYS first";
        }
        kwgen::ReplacedLines list(
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(file.size()) + c.madeFor));
        kwgen::TextArena& texts = store.TextsToKeep();
        for (const auto& [line, text] : c.list) {
            list.Set(line, texts.Append(text));
        }
        std::string error;
        try {
            store.ReplaceKeptFrom(std::move(list));
        } catch (const kwgen::ELineBreak& e) {
            error = e.what();
        } catch (const std::out_of_range& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error != nullptr ? c.error : "");
        for (const auto& [line, text] : c.list) {
            if (text.find_first_of("\r\n") != std::string::npos || line >= file.size()) {
                break;
            }
            expected[line] = text;
        }
        EXPECT_EQ(LinesOf(store), expected);
        EXPECT_EQ(WalkedTagged(store), PlainTagged(expected));
        store.Save("in.ged");
        EXPECT_EQ(ReadWhole(dir, "in.ged"), Saved(expected));
    }
}

// Generated small files of every kind of line end (or CR LF alone), with
// lines replaced and lines added, saved, loaded again as the same version
// and replaced again: each save must hold the plain lines, the replaced
// texts and the added lines in their places, each with CR LF.
TEST(LineStoreAttack, SavesReplacedAndAddedLinesAsAPlainModelDoes) {
    std::mt19937 random(31);
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::string texts[] = {"0 HEAD",    "1 _KEYS a",  "", "2 NOTE " + std::string(300, 'n'),
                                 "1 _FILE x", "0 @M@ OBJE", "x"};
    ScratchDir dir;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const bool crLfOnly = round % 2 == 0;
        std::string bytes;
        const std::size_t count = 1 + pick(140);
        for (std::size_t i = 0; i < count; ++i) {
            bytes += texts[pick(std::size(texts))];
            const char* const ends[] = {"\r\n", "\n", "\r", "\r\n"};
            if (i + 1 < count || pick(2) == 0) {
                bytes += crLfOnly ? "\r\n" : ends[pick(std::size(ends))];
            }
        }
        const Lines lines = PlainLines(bytes);
        if (lines.empty()) {
            continue;  // no line to replace or add after
        }
        dir.Write("in.ged", bytes);
        kwgen::GedLines store;
        store.Load("in.ged");
        ASSERT_TRUE(LinesOf(store) == lines);
        std::vector<std::pair<std::size_t, std::string>> replaced;
        for (std::size_t k = pick(5); k > 0; --k) {
            replaced.emplace_back(pick(lines.size()), "1 _KEYS r" + std::to_string(k));
        }
        kwgen::AddedLines added;
        std::vector<std::size_t> after;
        for (std::size_t k = pick(4); k > 0; --k) {
            after.push_back(pick(lines.size()));
        }
        std::sort(after.begin(), after.end());
        for (const std::size_t line : after) {
            added.Add(line, "1 _KEYS ", "added");
        }
        Lines now = lines;
        for (const auto& [line, text] : replaced) {
            now[line] = text;
        }
        std::string want;
        std::size_t next = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            want += now[i] + "\r\n";
            for (; next < after.size() && after[next] == i; ++next) {
                want += "1 _KEYS added\r\n";
            }
        }
        // The second time the file is loaded again as the same version
        // before the save, which keeps the replaced texts retired and takes
        // them back.
        for (int time = 0; time < 2; ++time) {
            if (time == 1) {
                dir.Write("in.ged", bytes);
                store.Load("in.ged");
                for (const auto& [line, text] : replaced) {
                    store.Replace(line, text + " first");
                }
                store.Load("in.ged");
                ASSERT_TRUE(LinesOf(store) == lines);
            }
            for (const auto& [line, text] : replaced) {
                store.Replace(line, text);
            }
            store.Save("in.ged", kwgen::Backup::None, &added);
            EXPECT_TRUE(ReadWhole(dir, "in.ged") == want);
        }
    }
}
