#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/lines/ByteBlocks.h"
#include "engine/lines/LineIndex.h"

namespace kwgen {

// Thrown while indexing a file that holds a NUL byte; the load turns it into
// its open error, with the reason told from the file's first bytes.
struct HoldsNul : std::exception {
    explicit HoldsNul(std::string why) : reason(std::move(why)) {}
    const char* what() const noexcept override { return "holds NUL bytes"; }
    std::string reason;
};

// Builds a line index over bytes that may still be arriving: each Feed()
// indexes what has come in since the last one.
class IndexBuilder final {
public:
    explicit IndexBuilder(LineIndex& index, std::size_t expectedSize)
        : index_(index), expectedSize_(expectedSize) {}

    // text holds available bytes; with atEnd, that is all of them. Throws
    // HoldsNul.
    void Feed(const char* text, std::size_t available, bool atEnd);

private:
    void Push(std::uint64_t offset, bool tagged, bool record);
    // Notes the line ends of block m other than CR LF; lfAfter: whether the
    // byte after the block is LF.
    void NoteOtherEnds(const BlockMasks& m, bool lfAfter) {
        otherEnds_ |= (m.lf & ~((m.cr << 1) | crBefore_)) |
                      (m.cr & ~((m.lf >> 1) | (std::uint64_t{lfAfter} << 63)));
        crBefore_ = m.cr >> 63;
    }
    void StartBlock(std::uint64_t offset);
    [[gnu::noinline]] void PushWide(std::uint64_t offset);
    [[gnu::noinline]] void Grow(std::size_t capacity);

    LineIndex& index_;
    std::size_t expectedSize_;
    std::size_t pos_ = 0;  // bytes indexed
    std::unique_ptr<std::uint8_t[]> distances_;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;   // entries so far
    std::uint64_t last_ = 0;  // the last entry's start
    bool wideBlock_ = false;
    bool sized_ = false;
    std::uint64_t tags_ = 0;
    std::uint64_t records_ = 0;
    // Whether the last byte of the block before was CR, and the line ends
    // other than CR LF found so far (nonzero once there is one).
    std::uint64_t crBefore_ = 0;
    std::uint64_t otherEnds_ = 0;
};

}  // namespace kwgen
