#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/lines/LineIndex.h"

namespace kwgen {

// Where lines start, for a walk that reads many lines of one block of the
// index: the block's distances are summed once for all its lines, where
// LineIndex::Starts() sums them afresh for each.
class BlockCursor final {
public:
    // Where line starts, and where the next line starts.
    std::pair<std::size_t, std::size_t> Starts(const LineIndex& index, std::size_t line);

private:
    // The block whose line starts are below, while it is one of short
    // lines: each as the sum of distances from first_, its first.
    std::size_t block_ = SIZE_MAX;
    bool shortLines_ = false;
    std::size_t first_ = 0;
    std::size_t after_ = 0;  // where the line after the block's last starts
    std::array<std::uint16_t, kBlockLines> sums_{};
};

}  // namespace kwgen
