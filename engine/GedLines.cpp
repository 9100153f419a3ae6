#include "engine/GedLines.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/EightBitText.h"
#include "engine/Errors.h"
#include "engine/FileIo.h"
#include "engine/ReplacedLines.h"
#include "engine/RunBeside.h"
#include "engine/TextArena.h"

namespace kwgen {

namespace {

// Line starts are kept by blocks of this many lines: the block's first start
// in full, the others as 8-bit distances from the start before, as GEDCOM
// lines are short: a byte a line.
constexpr std::size_t kBlockLines = GedLines::TaggedLines::kBlockLines;
constexpr std::uint64_t kMaxDistance = UINT8_MAX;
// Marks a block holding a line longer than kMaxDistance bytes; its starts are
// kept in full, at the block's number in the wide list.
constexpr std::uint64_t kWideBlock = std::uint64_t{1} << 63;

constexpr std::string_view kCrLf = "\r\n";

// From this size on, a second thread indexes the file while it is read.
constexpr std::size_t kIndexWhileReading = std::size_t{4} << 20;

constexpr std::size_t kBlock = 64;

// Which of 64 bytes are LF and CR, one bit per byte; nul is nonzero when
// any of them is NUL.
struct BlockMasks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t nul = 0;
};

#if defined(__SSE2__)
BlockMasks ScanBlock(const char* block) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    BlockMasks m;
    __m128i lowest = _mm_set1_epi8(-1);
    for (unsigned k = 0; k < kBlock / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        const auto bits = [&v](__m128i needle) {
            return std::uint64_t{
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)))};
        };
        m.lf |= bits(lf) << (16 * k);
        m.cr |= bits(cr) << (16 * k);
        lowest = _mm_min_epu8(lowest, v);
    }
    m.nul =
        static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lowest, _mm_setzero_si128())));
    return m;
}
#else
BlockMasks ScanBlock(const char* block) {
    BlockMasks m;
    for (unsigned k = 0; k < kBlock; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        m.lf |= block[k] == '\n' ? bit : 0;
        m.cr |= block[k] == '\r' ? bit : 0;
        m.nul |= block[k] == '\0' ? 1 : 0;
    }
    return m;
}
#endif

// Bit k set where byte k of the block ends a line; next is the byte after
// the block, or 0 at the end of the text.
std::uint64_t LineEnds(const BlockMasks& m, char next) {
    std::uint64_t ends = m.lf | (m.cr & ~(m.lf >> 1));
    if (next == '\n') {
        ends &= ~(m.cr & (std::uint64_t{1} << 63));
    }
    return ends;
}

// The sum of the first n (1 to kBlockLines) bytes of a block of kBlockLines.
#if defined(__SSE2__)
std::size_t SumOfFirst(const std::uint8_t* block, std::size_t n) {
    const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i sixteen = _mm_set1_epi8(16);
    __m128i limit = _mm_set1_epi8(static_cast<char>(n));
    __m128i total = _mm_setzero_si128();
    for (std::size_t k = 0; k < n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        // Bytes past the n-th are masked off: past the index's end they are unset.
        const __m128i wanted = _mm_and_si128(v, _mm_cmplt_epi8(place, limit));
        total = _mm_add_epi64(total, _mm_sad_epu8(wanted, _mm_setzero_si128()));
        limit = _mm_sub_epi8(limit, sixteen);
    }
    return static_cast<std::size_t>(_mm_cvtsi128_si64(total)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
}
#else
std::size_t SumOfFirst(const std::uint8_t* block, std::size_t n) {
    std::size_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sum += block[k];
    }
    return sum;
}
#endif

// sums[k] = the sum of the first k + 1 of a block's kBlockLines distances.
#if defined(__SSE2__)
void PrefixSums(const std::uint8_t* block, std::uint16_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;  // the sum so far, in every lane
    const auto step = [&carry](__m128i v, std::uint16_t* out) {
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        const __m128i top = _mm_shufflehi_epi16(v, 0xFF);
        carry = _mm_unpackhi_epi64(top, top);
    };
    for (std::size_t k = 0; k < kBlockLines; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        step(_mm_unpacklo_epi8(v, zero), sums + k);
        step(_mm_unpackhi_epi8(v, zero), sums + k + 8);
    }
}
#else
void PrefixSums(const std::uint8_t* block, std::uint16_t* sums) {
    std::uint16_t sum = 0;
    for (std::size_t k = 0; k < kBlockLines; ++k) {
        sum = static_cast<std::uint16_t>(sum + block[k]);
        sums[k] = sum;
    }
}
#endif

// Thrown while indexing a file that holds a NUL byte; Load turns it into its
// open error, with the reason told from the file's first bytes.
struct HoldsNul : std::exception {
    explicit HoldsNul(std::string why) : reason(std::move(why)) {}
    const char* what() const noexcept override { return "holds NUL bytes"; }
    std::string reason;
};

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

[[noreturn]] void ThrowBadIndex() {
    throw std::out_of_range("GedLines: line index out of range");
}

}  // namespace

// Where every line starts, built as the file's bytes arrive and never
// changed after: a reload of the same version shares it.
struct GedLines::LineIndex {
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
    std::size_t count = 0;  // lines, not counting the end entry
};

std::size_t GedLines::LineIndex::Offset(std::size_t entry) const {
    const std::uint64_t first = blockStarts[entry / kBlockLines];
    if ((first & kWideBlock) != 0) {
        return static_cast<std::size_t>(
            wide[static_cast<std::size_t>(first & ~kWideBlock) * kBlockLines +
                 entry % kBlockLines]);
    }
    const std::size_t inBlock = entry % kBlockLines;
    return static_cast<std::size_t>(first) +
           SumOfFirst(distances.get() + (entry - inBlock), inBlock + 1);
}

std::pair<std::size_t, std::size_t> GedLines::LineIndex::Starts(std::size_t line) const {
    const std::size_t begin = Offset(line);
    // Within a block of short lines the next start is one distance on.
    if ((line + 1) % kBlockLines != 0 && (blockStarts[line / kBlockLines] & kWideBlock) == 0) {
        return {begin, begin + distances[line + 1]};
    }
    return {begin, Offset(line + 1)};
}

bool GedLines::LineIndex::BlockStarts(std::size_t block, std::uint16_t* sums, std::size_t& first,
                                      std::size_t& after) const {
    const std::uint64_t head = blockStarts[block];
    if ((head & kWideBlock) != 0) {
        return false;
    }
    first = static_cast<std::size_t>(head);
    const std::size_t entry = block * kBlockLines;
    // The distances of a block are at most 64 bytes of 255: sums fit 16 bits.
    PrefixSums(distances.get() + entry, sums);
    after = entry + kBlockLines <= count ? Offset(entry + kBlockLines) : 0;
    return true;
}

namespace {

// Builds a line index over bytes that may still be arriving: each Feed()
// indexes what has come in since the last one.
class IndexBuilder final {
public:
    using LineIndex = GedLines::LineIndex;

    explicit IndexBuilder(LineIndex& index, std::size_t expectedSize)
        : index_(index), expectedSize_(expectedSize) {}

    // text holds available bytes; with atEnd, that is all of them. Throws
    // HoldsNul.
    void Feed(const char* text, std::size_t available, bool atEnd);

private:
    [[gnu::always_inline]] void Push(std::uint64_t offset, bool tagged) {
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
        ++count_;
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
};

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

void IndexBuilder::Feed(const char* text, std::size_t available, bool atEnd) {
    // The first line once its first bytes are in, or the whole file is: a
    // read may bring fewer bytes than a block, and the line is added once.
    if (count_ == 0 && available > 0 && (available >= kLookahead || atEnd)) {
        Push(0, available > 2 && IsCustomTag(text, 0));
    }
    std::uint64_t nul = 0;
    // The usual line (inside a block of short lines) is added with the
    // builder's state in locals; anything else goes through Push().
    std::size_t count = count_;
    std::uint64_t tags = tags_;
    std::uint64_t last = last_;
    bool plain = !wideBlock_;
    std::uint8_t* distances = distances_.get();
    for (; pos_ + kBlock + kLookahead <= available; pos_ += kBlock) {
        const BlockMasks m = ScanBlock(text + pos_);
        nul |= m.nul;
        // Every line starting in or just past this block lies in the text.
        for (std::uint64_t ends = LineEnds(m, text[pos_ + kBlock]); ends != 0; ends &= ends - 1) {
            const std::size_t next = pos_ + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
            const bool tagged = IsCustomTag(text, next);
            const std::uint64_t distance = next - last;
            if (count % kBlockLines != 0 && distance <= kMaxDistance && plain) [[likely]] {
                distances[count] = static_cast<std::uint8_t>(distance);
                last = next;
                tags |= std::uint64_t{tagged} << (count % 64);
                ++count;
                continue;
            }
            count_ = count;
            tags_ = tags;
            Push(next, tagged);
            count = count_;
            tags = tags_;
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
    last_ = last;
    if (atEnd) {
        for (; pos_ < available; pos_ += kBlock) {
            // Padded with a byte that is neither a line end nor NUL.
            char block[kBlock];
            std::memset(block, ' ', kBlock);
            std::memcpy(block, text + pos_, std::min(kBlock, available - pos_));
            const BlockMasks m = ScanBlock(block);
            nul |= m.nul;
            const char after = pos_ + kBlock < available ? text[pos_ + kBlock] : '\0';
            for (std::uint64_t ends = LineEnds(m, after); ends != 0; ends &= ends - 1) {
                const std::size_t next =
                    pos_ + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
                // A line end at the very end of the text starts no further line.
                if (next < available) {
                    Push(next, next + 2 < available && IsCustomTag(text, next));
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
        Push(available, false);  // the end entry: where a next line would start
        // The walks sum the last block whole, past the end entry too.
        const std::size_t blockEnd = (count_ + kBlockLines - 1) / kBlockLines * kBlockLines;
        std::fill(distances_.get() + count_, distances_.get() + blockEnd, std::uint8_t{0});
        index_.customTags.push_back(tags_);
        index_.distances = std::move(distances_);
    }
}

void IndexBuilder::StartBlock(std::uint64_t offset) {
    if (count_ > 0) {
        index_.customTags.push_back(tags_);
        tags_ = 0;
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
}

// Reads the file on this thread while another indexes what has arrived.
FileBytes ReadAndIndex(const LockedFile& file, IndexBuilder& builder) {
    // Bytes read so far; kLast once the read is over, kStop when it failed.
    constexpr std::size_t kLast = std::size_t{1} << 63;
    constexpr std::size_t kStop = std::size_t{1} << 62;
    std::atomic<std::size_t> ready{0};
    // Written again with each piece, while the indexer may be reading it.
    std::atomic<const char*> data{nullptr};
    const auto publish = [&ready](std::size_t state) {
        ready.store(state, std::memory_order_release);
        ready.notify_one();
    };
    FileBytes bytes;
    RunBeside(
        [&] {
            for (std::size_t seen = 0;;) {
                const std::size_t now = ready.load(std::memory_order_acquire);
                if ((now & kStop) != 0) {
                    return;
                }
                const bool last = (now & kLast) != 0;
                if ((now & ~kLast) != seen || last) {
                    seen = now & ~kLast;
                    builder.Feed(data.load(std::memory_order_relaxed), seen, last);
                }
                if (last) {
                    return;
                }
                ready.wait(now, std::memory_order_acquire);
            }
        },
        [&] {
            try {
                bytes = file.Read([&](const char* text, std::size_t size) {
                    data.store(text, std::memory_order_relaxed);
                    publish(size);
                });
            } catch (...) {
                publish(kStop);
                throw;
            }
            data.store(bytes.data.get(), std::memory_order_relaxed);
            publish(kLast | bytes.size);
        });
    return bytes;
}

}  // namespace

// The bytes that views of lines point into: the file and the replaced lines.
// Apart from the index, so views kept by others do not keep the index alive.
struct GedLines::Texts {
    FileBytes file;  // with the version it was read from
    TextArena arena;
};

struct GedLines::Contents {
    // Where a line's text lies in the file buffer, and where the next line starts.
    struct Span {
        std::size_t begin;
        std::size_t end;
        std::size_t next;
    };

    Contents();
    Contents(std::shared_ptr<Texts> held, std::shared_ptr<const LineIndex> lines);

    std::size_t Count() const { return index->Count(); }
    std::size_t Offset(std::size_t entry) const { return index->Offset(entry); }
    // The line that runs from begin up to the next line's start.
    Span Trim(std::size_t begin, std::size_t next) const;
    std::string_view Current(std::size_t index) const;
    // The file's text of the line that starts at begin, with the next at next.
    std::string_view FileText(std::size_t begin, std::size_t next) const;
    void MarkCustomTag(std::size_t index, std::string_view text);
    std::size_t NextCustomTag(std::size_t from) const;
    void Write(ByteSink& sink) const;
    // The unchanged lines from begin up to end, each followed by CR LF.
    void WriteUnchanged(std::size_t begin, std::size_t end, ByteSink& sink) const;

    std::shared_ptr<Texts> texts;
    std::shared_ptr<const LineIndex> index;
    const FileBytes& file;
    // The version on disk that these lines were last read from or saved as.
    FileIdentity onDisk;
    // The index's custom tags, as replacements changed them: the index's own
    // until a replacement changes one, as a merge's replacements do not.
    const std::vector<std::uint64_t>* customTags;
    std::vector<std::uint64_t> changedTags;
    // Replaced lines; their text lives in the arena. After a reload of this
    // very version the earlier ones are kept retired: a merge run again mostly
    // makes the same lines, which then share those copies in the arena.
    ReplacedLines replacements;
};

namespace {

std::shared_ptr<const GedLines::LineIndex> EmptyIndex() {
    auto index = std::make_shared<GedLines::LineIndex>();
    IndexBuilder(*index, 0).Feed(nullptr, 0, true);
    return index;
}

}  // namespace

GedLines::Contents::Contents() : Contents(std::make_shared<Texts>(), EmptyIndex()) {}

GedLines::Contents::Contents(std::shared_ptr<Texts> held, std::shared_ptr<const LineIndex> lines)
    : texts(std::move(held)),
      index(std::move(lines)),
      file(texts->file),
      onDisk(file.identity),
      customTags(&index->customTags),
      replacements(index->Count()) {}

void GedLines::Contents::MarkCustomTag(std::size_t line, std::string_view text) {
    const std::uint64_t bit = std::uint64_t{1} << (line % 64);
    const bool tagged = text.size() > 2 && text[2] == '_';
    if (tagged == (((*customTags)[line / 64] & bit) != 0)) {
        return;
    }
    if (customTags != &changedTags) {
        changedTags = *customTags;
        customTags = &changedTags;
    }
    changedTags[line / 64] ^= bit;
}

std::size_t GedLines::Contents::NextCustomTag(std::size_t from) const {
    const std::size_t count = Count();
    if (from >= count) {
        return count;
    }
    std::size_t word = from / 64;
    const std::vector<std::uint64_t>& tags = *customTags;
    std::uint64_t bits = tags[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++word == tags.size()) {
            return count;
        }
        bits = tags[word];
    }
    return std::min(count, word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

GedLines::Contents::Span GedLines::Contents::Trim(std::size_t begin, std::size_t next) const {
    const char* text = file.data.get();
    // A line holds no CR or LF, so whatever of them ends it is its line end.
    std::size_t end = next;
    if (end > begin && text[end - 1] == '\n') {
        --end;
    }
    if (end > begin && text[end - 1] == '\r') {
        --end;
    }
    return {begin, end, next};
}

std::string_view GedLines::Contents::Current(std::size_t line) const {
    if (line >= Count()) {
        ThrowBadIndex();
    }
    if (replacements.Has(line)) {
        return replacements.Text(line);
    }
    const auto [begin, next] = index->Starts(line);
    return FileText(begin, next);
}

std::string_view GedLines::Contents::FileText(std::size_t begin, std::size_t next) const {
    const Span span = Trim(begin, next);
    return {file.data.get() + span.begin, span.end - span.begin};
}

void GedLines::Contents::Write(ByteSink& sink) const {
    std::size_t from = 0;
    for (const auto& [line, text] : replacements) {
        WriteUnchanged(from, Offset(line), sink);
        sink(text);
        sink(kCrLf);
        from = Offset(line + 1);
    }
    WriteUnchanged(from, file.size, sink);
}

void GedLines::Contents::WriteUnchanged(std::size_t begin, std::size_t end, ByteSink& sink) const {
    // The lines go out as they stand, in runs broken only where a line end
    // is not CR LF: found for 64 bytes at a time, as the load finds them.
    const char* text = file.data.get();
    std::size_t runBegin = begin;
    std::uint64_t crBefore = 0;  // whether the byte before the block is CR
    for (std::size_t pos = begin; pos < end; pos += kBlock) {
        BlockMasks m;
        if (end - pos >= kBlock) {
            m = ScanBlock(text + pos);
        } else {
            char block[kBlock];
            std::memset(block, ' ', kBlock);
            std::memcpy(block, text + pos, end - pos);
            m = ScanBlock(block);
        }
        // A CR right before end ends its line: the next line starts at end.
        const bool lfAfter = pos + kBlock < end && text[pos + kBlock] == '\n';
        const std::uint64_t loneLf = m.lf & ~((m.cr << 1) | crBefore);
        const std::uint64_t loneCr = m.cr & ~((m.lf >> 1) | (std::uint64_t{lfAfter} << 63));
        for (std::uint64_t odd = loneLf | loneCr; odd != 0; odd &= odd - 1) {
            const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(odd));
            if (at > runBegin) {
                sink({text + runBegin, at - runBegin});
            }
            sink(kCrLf);
            runBegin = at + 1;
        }
        crBefore = m.cr >> 63;
    }
    if (end > runBegin) {
        sink({text + runBegin, end - runBegin});
    }
    // The file's last line may have no line end.
    if (end == file.size && end > begin && !IsLineEnd(text[end - 1])) {
        sink(kCrLf);
    }
}

GedLines::GedLines() : contents_(std::make_shared<Contents>()) {}
GedLines::~GedLines() = default;

void GedLines::Load(const std::string& path) {
    const LockedFile file(path);
    Contents& held = *contents_;
    // The very version already held, never changed since: its lines are the
    // file's bytes, and views into them stay valid because they stay put.
    if (!held.file.identity.path.empty() && held.file.size == held.file.identity.size &&
        file.Identity() == held.file.identity) {
        auto reloaded = std::make_shared<Contents>(held.texts, held.index);
        reloaded->replacements = std::move(held.replacements);
        reloaded->replacements.Retire();
        contents_ = std::move(reloaded);
        return;
    }
    auto index = std::make_shared<LineIndex>();
    IndexBuilder builder(*index, static_cast<std::size_t>(file.Identity().size));
    auto texts = std::make_shared<Texts>();
    try {
        if (file.Identity().size < kIndexWhileReading) {
            texts->file = file.Read();
            builder.Feed(texts->file.data.get(), texts->file.size, true);
        } else {
            texts->file = ReadAndIndex(file, builder);
        }
    } catch (const HoldsNul& e) {
        // Saving such a file line by line would corrupt it.
        throw EFOpenError(CannotOpenMessage(path, e.reason));
    }
    // Swapped in only when complete; views into the old texts live on in
    // whoever still holds its Storage(), without the old index.
    contents_ = std::make_shared<Contents>(std::move(texts), std::move(index));
}

void GedLines::Save(const std::string& path, Backup backup) const {
    Contents& contents = *contents_;
    // From now on the file written is the version the lines match.
    contents.onDisk = ReplaceFile(path, [&contents](ByteSink& sink) { contents.Write(sink); },
                                  {&contents.onDisk, backup});
}

std::size_t GedLines::Count() const {
    return contents_->Count();
}

std::string_view GedLines::Line(std::size_t index) const {
    return contents_->Current(index);
}

std::string_view GedLines::Replace(std::size_t index, std::string_view text) {
    Contents& contents = *contents_;
    if (index >= contents.Count()) {
        ThrowBadIndex();
    }
    // A merge run again mostly writes what a line already holds.
    const std::string_view current = contents.Current(index);
    if (text == current) {
        return current;
    }
    return ReplaceDiffering(index, text);
}

std::string_view GedLines::ReplaceDiffering(std::size_t index, std::string_view text) {
    Contents& contents = *contents_;
    if (index >= contents.Count()) {
        ThrowBadIndex();
    }
    // Saved, such a line would come back as two.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        throw ELineBreak("The new text of line " + std::to_string(index + 1) +
                         " holds a line break, which would cut the line in two");
    }
    // Earlier text of this line stays in the arena, so views of it stay valid.
    std::string_view copy;
    if (const auto kept = contents.replacements.Revive(index, text)) {
        copy = *kept;
    } else {
        copy = contents.texts->arena.Append(text);
        contents.replacements.Set(index, copy);
    }
    contents.MarkCustomTag(index, text);
    return copy;
}

std::size_t GedLines::NextCustomTagLine(std::size_t from) const {
    return contents_->NextCustomTag(from);
}

GedLines::TaggedLines::TaggedLines(const GedLines& lines, std::size_t first, std::size_t last)
    : lines_(lines), from_(first), last_(last) {}

bool GedLines::TaggedLines::Next() {
    // Looked up afresh: a replacement may have changed the tags.
    const Contents& contents = *lines_.contents_;
    const std::size_t line = contents.NextCustomTag(from_);
    if (line >= std::min(last_, contents.Count())) {
        from_ = line;
        return false;
    }
    if (line / kBlockLines != block_) {
        block_ = line / kBlockLines;
        shortLines_ = contents.index->BlockStarts(block_, sums_.data(), first_, after_);
    }
    index_ = line;
    from_ = line + 1;
    if (contents.replacements.Has(line)) {
        line_ = contents.replacements.Text(line);
        return true;
    }
    const std::size_t k = line % kBlockLines;
    if (!shortLines_) {
        const auto [begin, next] = contents.index->Starts(line);
        line_ = contents.FileText(begin, next);
    } else {
        // The line after the block's last may be far: its start is kept whole.
        const std::size_t next = k + 1 < kBlockLines ? first_ + sums_[k + 1] : after_;
        line_ = contents.FileText(first_ + sums_[k], next);
    }
    return true;
}

std::shared_ptr<const void> GedLines::Storage() const {
    return contents_->texts;
}

}  // namespace kwgen
