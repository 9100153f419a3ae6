#include "engine/GedLines.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Errors.h"
#include "engine/FileIo.h"
#include "engine/TextArena.h"

namespace kwgen {

namespace {

// Line starts are kept by blocks of this many lines: the block's first start
// in full, the others as 16-bit distances from it, as GEDCOM lines are short.
constexpr std::size_t kBlockLines = 64;
constexpr std::uint64_t kMaxDistance = UINT16_MAX;
// Marks a block whose lines span more than kMaxDistance bytes; its starts are
// kept in full, at the block's number in the wide list.
constexpr std::uint64_t kWideBlock = std::uint64_t{1} << 63;

constexpr std::string_view kCrLf = "\r\n";

constexpr std::size_t kBlock = 64;

// Which of 64 bytes are LF, CR and NUL, one bit per byte.
struct BlockMasks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t nul = 0;
};

#if defined(__SSE2__)
BlockMasks ScanBlock(const char* block) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    BlockMasks m;
    for (unsigned k = 0; k < kBlock / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        const auto bits = [&v](__m128i needle) {
            return std::uint64_t{
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)))};
        };
        m.lf |= bits(lf) << (16 * k);
        m.cr |= bits(cr) << (16 * k);
        m.nul |= bits(nul) << (16 * k);
    }
    return m;
}
#else
BlockMasks ScanBlock(const char* block) {
    BlockMasks m;
    for (unsigned k = 0; k < kBlock; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        m.lf |= block[k] == '\n' ? bit : 0;
        m.cr |= block[k] == '\r' ? bit : 0;
        m.nul |= block[k] == '\0' ? bit : 0;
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

// Walks the text in whole blocks, the tail copied into a zero-padded one,
// calling onEnds(offset, ends) with a mask of line ends; true when a NUL was seen.
template <typename OnEnds>
bool ScanLineEnds(const char* text, std::size_t size, OnEnds&& onEnds) {
    std::uint64_t nul = 0;
    std::size_t pos = 0;
    for (; size - pos >= kBlock; pos += kBlock) {
        const BlockMasks m = ScanBlock(text + pos);
        nul |= m.nul;
        onEnds(pos, LineEnds(m, pos + kBlock < size ? text[pos + kBlock] : '\0'));
    }
    if (pos < size) {
        char tail[kBlock] = {};
        std::memcpy(tail, text + pos, size - pos);
        BlockMasks m = ScanBlock(tail);
        const std::uint64_t inText = (std::uint64_t{1} << (size - pos)) - 1;
        m.lf &= inText;
        m.cr &= inText;
        nul |= m.nul & inText;
        onEnds(pos, LineEnds(m, '\0'));
    }
    return nul != 0;
}

// The entry of index in a list of (line index, text) sorted by line index, or where it belongs.
template <typename List>
auto FindEntry(List& list, std::size_t index) {
    return std::lower_bound(
        list.begin(), list.end(), index,
        [](const auto& entry, std::size_t wanted) { return entry.first < wanted; });
}

// Thrown while indexing a file that holds a NUL byte; Load turns it into its
// open error.
struct HoldsNul : std::exception {
    const char* what() const noexcept override { return "holds NUL bytes"; }
};

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

[[noreturn]] void ThrowBadIndex() {
    throw std::out_of_range("GedLines: line index out of range");
}

}  // namespace

// The bytes that views of lines point into: the file and the replaced lines.
// Apart from the index, so views kept by others do not keep the index alive.
struct GedLines::Texts {
    FileBytes file;
    TextArena arena;
};

struct GedLines::Contents {
    // Where a line's text lies in the file buffer, and where the next line starts.
    struct Span {
        std::size_t begin;
        std::size_t end;
        std::size_t next;
    };

    Contents()
        : texts(std::make_shared<Texts>()),
          file(texts->file),
          blockStarts(1, 0),
          distances(1, 0),
          customTags(1, 0) {}
    explicit Contents(FileBytes bytes);

    std::size_t Count() const { return distances.size() - 1; }
    std::size_t Offset(std::size_t entry) const;
    // Records where entry starts; entries come in order.
    void SetOffset(std::size_t entry, std::uint64_t offset);
    // SetOffset's rare case, kept apart so the usual one stays small.
    [[gnu::noinline]] void SetWideOffset(std::size_t entry, std::uint64_t offset);
    // The line that runs from begin up to the next line's start.
    Span Trim(std::size_t begin, std::size_t next) const;
    std::string_view Current(std::size_t index) const;
    void MarkCustomTag(std::size_t index, std::string_view text);
    std::size_t NextCustomTag(std::size_t from) const;
    void Write(const ByteSink& sink) const;

    std::shared_ptr<Texts> texts;
    FileBytes& file;
    // Every line's start, then the file's end, by blocks of kBlockLines: each
    // block's first start (or kWideBlock and its number in wide) and each
    // entry's distance from it.
    std::vector<std::uint64_t> blockStarts;
    std::vector<std::uint16_t> distances;
    std::vector<std::uint64_t> wide;
    std::vector<bool> replaced;
    // Bit i: line i's third character is '_', as in every extension tag.
    std::vector<std::uint64_t> customTags;
    // Replaced lines, sorted by index; their text lives in arena.
    std::vector<std::pair<std::size_t, std::string_view>> replacements;
};

GedLines::Contents::Contents(FileBytes bytes)
    : texts(std::make_shared<Texts>()), file(texts->file) {
    texts->file = std::move(bytes);
    const char* text = file.data.get();
    const std::size_t size = file.size;
    // Counted first, so the index is allocated once at its final size.
    std::size_t ends = 0;
    const bool hasNul = ScanLineEnds(text, size, [&ends](std::size_t, std::uint64_t mask) {
        ends += static_cast<std::size_t>(std::popcount(mask));
    });
    if (hasNul) {
        throw HoldsNul{};
    }
    // A line end at the very end of the text starts no further line.
    const std::size_t lines =
        size == 0 ? 0 : 1 + ends - (text[size - 1] == '\n' || text[size - 1] == '\r');
    blockStarts.resize(lines / kBlockLines + 1);
    distances.resize(lines + 1);
    customTags.resize(lines / 64 + 1);
    std::size_t line = 0;
    const auto push = [&](std::uint64_t offset) {
        // A line of one or two characters has no third character: the byte
        // there belongs to its line end or the next line.
        if (offset + 2 < size && text[offset + 2] == '_' && !IsLineEnd(text[offset]) &&
            !IsLineEnd(text[offset + 1])) {
            customTags[line / 64] |= std::uint64_t{1} << (line % 64);
        }
        SetOffset(line++, offset);
    };
    if (size > 0) {
        push(0);
    }
    ScanLineEnds(text, size, [&](std::size_t pos, std::uint64_t mask) {
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t next = pos + static_cast<std::size_t>(std::countr_zero(mask)) + 1;
            if (next < size) {
                push(next);
            }
        }
    });
    push(size);
    assert(line == lines + 1 && "line count and split disagree");
    replaced.resize(lines);
}

void GedLines::Contents::MarkCustomTag(std::size_t index, std::string_view text) {
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    if (text.size() > 2 && text[2] == '_') {
        customTags[index / 64] |= bit;
    } else {
        customTags[index / 64] &= ~bit;
    }
}

std::size_t GedLines::Contents::NextCustomTag(std::size_t from) const {
    const std::size_t count = Count();
    if (from >= count) {
        return count;
    }
    std::size_t word = from / 64;
    std::uint64_t bits = customTags[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++word == customTags.size()) {
            return count;
        }
        bits = customTags[word];
    }
    return std::min(count, word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

void GedLines::Contents::SetOffset(std::size_t entry, std::uint64_t offset) {
    std::uint64_t& first = blockStarts[entry / kBlockLines];
    if (entry % kBlockLines == 0) {
        first = offset;
    } else if ((first & kWideBlock) == 0 && offset - first <= kMaxDistance) {
        distances[entry] = static_cast<std::uint16_t>(offset - first);
    } else {
        SetWideOffset(entry, offset);
    }
}

void GedLines::Contents::SetWideOffset(std::size_t entry, std::uint64_t offset) {
    std::uint64_t& first = blockStarts[entry / kBlockLines];
    const std::size_t inBlock = entry % kBlockLines;
    if ((first & kWideBlock) == 0) {
        // Too far for a distance: the block's starts so far move to the wide list.
        const std::size_t number = wide.size() / kBlockLines;
        const std::size_t blockEntry = entry - inBlock;
        for (std::size_t k = 0; k < inBlock; ++k) {
            wide.push_back(first + distances[blockEntry + k]);
        }
        wide.resize(wide.size() + kBlockLines - inBlock);
        first = kWideBlock | number;
    }
    wide[static_cast<std::size_t>(first & ~kWideBlock) * kBlockLines + inBlock] = offset;
}

std::size_t GedLines::Contents::Offset(std::size_t entry) const {
    const std::uint64_t first = blockStarts[entry / kBlockLines];
    if ((first & kWideBlock) != 0) {
        return static_cast<std::size_t>(
            wide[static_cast<std::size_t>(first & ~kWideBlock) * kBlockLines +
                 entry % kBlockLines]);
    }
    return static_cast<std::size_t>(first + distances[entry]);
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

std::string_view GedLines::Contents::Current(std::size_t index) const {
    if (index >= Count()) {
        ThrowBadIndex();
    }
    if (replaced[index]) {
        return FindEntry(replacements, index)->second;
    }
    const Span span = Trim(Offset(index), Offset(index + 1));
    return {file.data.get() + span.begin, span.end - span.begin};
}

void GedLines::Contents::Write(const ByteSink& sink) const {
    // Unchanged lines that already end in CR LF go out as one run straight
    // from the file buffer; a run ends at a replaced line or another line end.
    const char* text = file.data.get();
    std::size_t runBegin = 0;
    const auto flushTo = [&](std::size_t end) {
        if (end > runBegin) {
            sink({text + runBegin, end - runBegin});
        }
    };
    auto replacement = replacements.begin();
    std::size_t begin = Offset(0);
    for (std::size_t i = 0; i < Count(); ++i) {
        const Span span = Trim(begin, Offset(i + 1));
        if (replacement != replacements.end() && replacement->first == i) {
            flushTo(span.begin);
            sink(replacement->second);
            sink(kCrLf);
            runBegin = span.next;
            ++replacement;
        } else if (span.next - span.end != kCrLf.size()) {
            flushTo(span.end);
            sink(kCrLf);
            runBegin = span.next;
        }
        begin = span.next;
    }
    flushTo(begin);
}

GedLines::GedLines() : contents_(std::make_shared<Contents>()) {}
GedLines::~GedLines() = default;

void GedLines::Load(const std::string& path) {
    std::shared_ptr<Contents> loaded;
    try {
        loaded = std::make_shared<Contents>(ReadLockedFile(path));
    } catch (const HoldsNul&) {
        // Saving such a file line by line would corrupt it.
        throw EFOpenError(
            CannotOpenMessage(path, "It holds NUL bytes and is not an 8-bit text file"));
    }
    // Swapped in only when complete; views into the old texts live on in
    // whoever still holds its Storage(), without the old index.
    contents_ = std::move(loaded);
}

void GedLines::Save(const std::string& path, Backup backup) const {
    Contents& contents = *contents_;
    // From now on the file written is the version the lines match.
    contents.file.identity =
        ReplaceFile(path, [&contents](const ByteSink& sink) { contents.Write(sink); },
                    {&contents.file.identity, backup});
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
    // Earlier text of this line stays in the arena, so views of it stay valid.
    const std::string_view copy = contents.texts->arena.Append(text);
    auto& list = contents.replacements;
    if (list.empty() || list.back().first < index) {
        list.emplace_back(index, copy);  // the merge replaces in line order
    } else {
        const auto it = FindEntry(list, index);
        if (it != list.end() && it->first == index) {
            it->second = copy;
        } else {
            list.emplace(it, index, copy);
        }
    }
    contents.replaced[index] = true;
    contents.MarkCustomTag(index, text);
    return copy;
}

std::size_t GedLines::NextCustomTagLine(std::size_t from) const {
    return contents_->NextCustomTag(from);
}

std::shared_ptr<const void> GedLines::Storage() const {
    return contents_->texts;
}

}  // namespace kwgen
