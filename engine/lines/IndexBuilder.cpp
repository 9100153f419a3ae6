#include "engine/lines/IndexBuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/lines/ByteBlocks.h"
#include "engine/text/EightBitText.h"
#include "engine/text/LineEnd.h"

namespace kwgen {

namespace {

// Bytes past a block that indexing it looks at: the next byte (CR LF across
// the border) and the first three of a line starting there.
constexpr std::size_t kLookahead = 3;
// Indexed before the index's size is guessed from the lines seen so far.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

// Whether the line at offset has a third character and it is '_'; the
// bytes up to offset + 2 must lie in the text.
bool IsCustomTag(const char* text, std::size_t offset) {
    // A line of one or two characters has no third character: the byte
    // there belongs to its line end or the next line.
    return text[offset + 2] == '_' && !IsLineEnd(text[offset]) && !IsLineEnd(text[offset + 1]);
}

}  // namespace

[[gnu::always_inline]] inline void IndexBuilder::Push(std::uint64_t offset, bool tagged,
                                                      bool record) {
    if (count_ % kBlockLines == 0) {
        StartBlock(offset);
    } else if (const std::uint64_t distance = offset - last_;
               distance <= kMaxDistance && !wideBlock_) {
        distances_[count_] = static_cast<std::uint8_t>(distance);
        last_ = offset;
    } else {
        PushWide(offset);
    }
    tags_ |= std::uint64_t{tagged} << (count_ % 64);
    records_ |= std::uint64_t{record} << (count_ % 64);
    ++count_;
}

void IndexBuilder::Feed(const char* text, std::size_t available, bool atEnd) {
    // The first line once its first bytes are in, or the whole file is: a
    // read may bring fewer bytes than a block, and the line is added once.
    if (count_ == 0 && available > 0 && (available >= kLookahead || atEnd)) {
        Push(0, available > 2 && IsCustomTag(text, 0), text[0] == '0');
    }
    std::uint64_t nul = 0;
    // The usual line (inside a block of short lines) is added with the
    // builder's state in locals; anything else goes through Push().
    std::size_t count = count_;
    std::uint64_t tags = tags_;
    std::uint64_t records = records_;
    std::uint64_t last = last_;
    bool plain = !wideBlock_;
    std::uint8_t* distances = distances_.get();
    for (; pos_ + kBlock + kLookahead <= available; pos_ += kBlock) {
        const BlockMasks m = Blocks::ScanBlock(text + pos_);
        nul |= m.nul;
        NoteOtherEnds(m, text[pos_ + kBlock] == '\n');
        // Every line starting in or just past this block lies in the text.
        for (std::uint64_t ends = LineEnds(m, text[pos_ + kBlock]); ends != 0; ends &= ends - 1) {
            const std::size_t next = pos_ + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
            const bool tagged = IsCustomTag(text, next);
            const bool record = text[next] == '0';
            const std::uint64_t distance = next - last;
            if (count % kBlockLines != 0 && distance <= kMaxDistance && plain) [[likely]] {
                distances[count] = static_cast<std::uint8_t>(distance);
                last = next;
                tags |= std::uint64_t{tagged} << (count % 64);
                records |= std::uint64_t{record} << (count % 64);
                ++count;
                continue;
            }
            count_ = count;
            tags_ = tags;
            records_ = records;
            Push(next, tagged, record);
            count = count_;
            tags = tags_;
            records = records_;
            last = last_;
            plain = !wideBlock_;
            distances = distances_.get();
        }
        if (!sized_ && pos_ >= kSampleBytes) {
            // Sized once from the lines seen so far, a little over, instead
            // of counting them all first.
            sized_ = true;
            count_ = count;
            const double perByte = static_cast<double>(count) / static_cast<double>(pos_);
            Grow(static_cast<std::size_t>(perByte * static_cast<double>(expectedSize_) * 1.05));
            distances = distances_.get();
        }
    }
    count_ = count;
    tags_ = tags;
    records_ = records;
    last_ = last;
    if (atEnd) {
        for (; pos_ < available; pos_ += kBlock) {
            // Padded with a byte that is neither a line end nor NUL.
            char block[kBlock];
            std::memset(block, ' ', kBlock);
            std::memcpy(block, text + pos_, std::min(kBlock, available - pos_));
            const BlockMasks m = Blocks::ScanBlock(block);
            nul |= m.nul;
            const char after = pos_ + kBlock < available ? text[pos_ + kBlock] : '\0';
            NoteOtherEnds(m, after == '\n');
            for (std::uint64_t ends = LineEnds(m, after); ends != 0; ends &= ends - 1) {
                const std::size_t next =
                    pos_ + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
                // A line end at the very end of the text starts no further line.
                if (next < available) {
                    Push(next, next + 2 < available && IsCustomTag(text, next), text[next] == '0');
                }
            }
        }
        pos_ = available;
    }
    if (nul != 0) {
        throw HoldsNul(NotEightBitReason({text, std::min(available, kTextKindBytes)}));
    }
    if (atEnd) {
        index_.count = count_;
        index_.crLfEndsOnly = otherEnds_ == 0;
        Push(available, false, false);  // the end entry: where a next line would start
        // The walks sum the last block whole, past the end entry too.
        const std::size_t blockEnd = (count_ + kBlockLines - 1) / kBlockLines * kBlockLines;
        std::fill(distances_.get() + count_, distances_.get() + blockEnd, std::uint8_t{0});
        index_.customTags.push_back(tags_);
        index_.recordStarts.push_back(records_);
        index_.distances = std::move(distances_);
    }
}

void IndexBuilder::StartBlock(std::uint64_t offset) {
    if (count_ > 0) {
        index_.customTags.push_back(tags_);
        index_.recordStarts.push_back(records_);
        tags_ = 0;
        records_ = 0;
    }
    if (count_ + kBlockLines > capacity_) {
        Grow(std::max(2 * capacity_, count_ + kBlockLines));
    }
    index_.blockStarts.push_back(offset);
    distances_[count_] = 0;
    last_ = offset;
    wideBlock_ = false;
}

void IndexBuilder::PushWide(std::uint64_t offset) {
    const std::size_t inBlock = count_ % kBlockLines;
    std::uint64_t& first = index_.blockStarts.back();
    if (!wideBlock_) {
        // Too far for a distance: the block's starts so far move to the wide list.
        const std::size_t number = index_.wide.size() / kBlockLines;
        const std::size_t blockEntry = count_ - inBlock;
        std::uint64_t start = first;
        for (std::size_t k = 0; k < inBlock; ++k) {
            start += distances_[blockEntry + k];
            index_.wide.push_back(start);
        }
        index_.wide.resize(index_.wide.size() + kBlockLines - inBlock);
        first = kWideBlock | number;
        wideBlock_ = true;
    }
    distances_[count_] = 0;
    index_.wide[static_cast<std::size_t>(first & ~kWideBlock) * kBlockLines + inBlock] = offset;
}

void IndexBuilder::Grow(std::size_t capacity) {
    // Whole blocks, so that a block started always has room for all its entries.
    capacity = (capacity / kBlockLines + 1) * kBlockLines;
    if (capacity <= capacity_) {
        return;
    }
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (count_ > 0) {
        std::memcpy(grown.get(), distances_.get(), count_);
    }
    distances_ = std::move(grown);
    capacity_ = capacity;
    index_.blockStarts.reserve(capacity / kBlockLines);
    index_.customTags.reserve(capacity / 64 + 1);
    index_.recordStarts.reserve(capacity / 64 + 1);
}

}  // namespace kwgen
