/*
 * Turns the compact index back into byte offsets. An entry's place is its block's full first start
 * plus the distances up to it, unless the block's head carries kWideBlock; then the head's low
 * bits number a run of full starts in wide.
 */
#include "engine/lines/LineIndex.h"

#include "engine/lines/ByteBlocks.h"

namespace kwgen {

static_assert(kBlockLines == kBlock, "a block of the index is summed as one block of bytes");

std::size_t LineIndex::Offset(std::size_t entry) const {
    const std::uint64_t first = blockStarts[entry / kBlockLines];
    if ((first & kWideBlock) != 0) {
        return static_cast<std::size_t>(
            wide[static_cast<std::size_t>(first & ~kWideBlock) * kBlockLines +
                 entry % kBlockLines]);
    }
    const std::size_t inBlock = entry % kBlockLines;
    return static_cast<std::size_t>(first) +
           Blocks::SumOfFirst(distances.get() + (entry - inBlock), inBlock + 1);
}

std::pair<std::size_t, std::size_t> LineIndex::Starts(std::size_t line) const {
    const std::size_t begin = Offset(line);
    // Within a block of short lines the next start is one distance on.
    if ((line + 1) % kBlockLines != 0 && (blockStarts[line / kBlockLines] & kWideBlock) == 0) {
        return {begin, begin + distances[line + 1]};
    }
    return {begin, Offset(line + 1)};
}

bool LineIndex::BlockStarts(std::size_t block, std::uint16_t* sums, std::size_t& first,
                            std::size_t& after) const {
    const std::uint64_t head = blockStarts[block];
    if ((head & kWideBlock) != 0) {
        return false;
    }
    first = static_cast<std::size_t>(head);
    const std::size_t entry = block * kBlockLines;
    // The distances of a block are at most 64 bytes of 255: sums fit 16 bits.
    Blocks::PrefixSums(distances.get() + entry, sums);
    // Entry count is the end entry, so a full last block still gets the file's end here; 0 means
    // the index ends inside this block.
    after = entry + kBlockLines <= count ? Offset(entry + kBlockLines) : 0;
    return true;
}

}  // namespace kwgen
