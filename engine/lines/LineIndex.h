#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kwgen {

// Line starts are kept by blocks of this many lines: the block's first start
// in full, the others as 8-bit distances from the start before, as GEDCOM
// lines are short: a byte a line.
inline constexpr std::size_t kBlockLines = 64;
inline constexpr std::uint64_t kMaxDistance = UINT8_MAX;
// Marks a block holding a line longer than kMaxDistance bytes; its starts are
// kept in full, at the block's number in the wide list.
inline constexpr std::uint64_t kWideBlock = std::uint64_t{1} << 63;

// Where every line starts, built as the file's bytes arrive and never
// changed after: a reload of the same version shares it.
struct LineIndex {
    std::size_t Count() const { return count; }
    std::size_t Offset(std::size_t entry) const;
    // Where line starts, and where the next line starts.
    std::pair<std::size_t, std::size_t> Starts(std::size_t line) const;
    // For a block of short lines: sums[k] is where its line k starts, counted
    // from first, where its first starts; after is where the line after its
    // last starts, if the index holds it. False for a block of long lines.
    bool BlockStarts(std::size_t block, std::uint16_t* sums, std::size_t& first,
                     std::size_t& after) const;

    // Every line's start, then the file's end, by blocks of kBlockLines: each
    // block's first start (or kWideBlock and its number in wide) and each
    // entry's distance from the entry before (0 for the block's first).
    std::vector<std::uint64_t> blockStarts;
    std::unique_ptr<std::uint8_t[]> distances;  // count + 1 entries, in whole blocks
    std::vector<std::uint64_t> wide;
    // Bit i: line i's third character is '_', as in every extension tag.
    std::vector<std::uint64_t> customTags;
    // Bit i: line i's first character is '0', so a record starts there.
    std::vector<std::uint64_t> recordStarts;
    std::size_t count = 0;  // lines, not counting the end entry
    // Whether every line end in the file is CR LF, so that a save may write
    // unchanged lines as they stand without looking for other ends.
    bool crLfEndsOnly = false;
};

}  // namespace kwgen
