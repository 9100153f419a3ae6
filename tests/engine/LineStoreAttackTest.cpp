// Attacks on the line store: a file whose every line end is CR LF is saved
// in whole stretches, so one other end missed anywhere by the load (at a
// 64-byte step, at the border of a read that brought fewer bytes, in the
// last bytes) would be written as it stands; and lists of replaced lines
// that the store takes over whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FaultInjection.h"
#include "ScratchDir.h"
#include "StoreContents.h"
#include "engine/Errors.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/ReplacedLines.h"
#include "engine/lines/TextArena.h"

namespace {

// The lines of bytes read plainly: a line ends at LF, at CR LF or at a CR
// alone; a last line without an end is a line too.
Lines PlainLines(const std::string& bytes) {
    Lines lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            line += bytes[i];
            open = true;
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        }
        lines.push_back(std::move(line));
        line.clear();
        open = false;
    }
    if (open) {
        lines.push_back(std::move(line));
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
    EXPECT_TRUE(dir.Read("in.ged") == saved);
    if (!again) {
        return;
    }
    store.Save("in.ged");
    EXPECT_TRUE(dir.Read("in.ged") == saved);
    store.Load("in.ged");
    EXPECT_TRUE(LinesOf(store) == lines);
    store.Save("in.ged");
    EXPECT_TRUE(dir.Read("in.ged") == saved);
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
        {"read whole, just below the size indexed while read", below, 0, {kMiB, below}},
        {"indexed while read, in 1 MiB pieces", large, 0, {kMiB, 4 * kMiB, large}},
        {"reads of 61 bytes", large, 61, {61 * 64, large}},
        {"reads of 4099 bytes", large, 4099, {4099, 4099 * 1000, large}},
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
