#include "engine/lines/BlockCursor.h"

namespace kwgen {

std::pair<std::size_t, std::size_t> BlockCursor::Starts(const LineIndex& index, std::size_t line) {
    if (line / kBlockLines != block_) {
        block_ = line / kBlockLines;
        shortLines_ = index.BlockStarts(block_, sums_.data(), first_, after_);
    }
    if (!shortLines_) {
        return index.Starts(line);
    }
    // The line after the block's last may be far: its start is kept whole.
    const std::size_t k = line % kBlockLines;
    const std::size_t next = k + 1 < kBlockLines ? first_ + sums_[k + 1] : after_;
    return {first_ + sums_[k], next};
}

}  // namespace kwgen
