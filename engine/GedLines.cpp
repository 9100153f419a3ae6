#include "engine/GedLines.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/FileIo.h"
#include "engine/TextArena.h"

namespace kwgen {

namespace {

// Line starts are kept as their low 32 bits; the rare places where the high
// bits step up are listed apart, so files beyond 4 GiB still index correctly.
constexpr unsigned kLowBits = 32;
constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kLowBits) - 1;

constexpr std::string_view kCrLf = "\r\n";

// A line starts at offset 0 and after every line end: after each LF, and
// after each CR that no LF follows. A start at the very end is no line.
bool EndsLine(const char* text, std::size_t pos, std::size_t size) {
    return text[pos] == '\n' || (text[pos] == '\r' && (pos + 1 == size || text[pos + 1] != '\n'));
}

// The number of lines SplitLines finds. Every byte of the file passes through
// here, so it works in blocks of a fixed size that the compiler vectorises.
std::size_t CountLines(const char* text, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr std::size_t kBlock = 64;
    std::size_t ends = 0;
    std::size_t pos = 0;
    for (; size - pos > kBlock; pos += kBlock) {
        const char* block = text + pos;
        unsigned char inBlock = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            inBlock += static_cast<unsigned char>((block[i] == '\n') |
                                                  ((block[i] == '\r') & (block[i + 1] != '\n')));
        }
        ends += inBlock;
    }
    for (; pos < size; ++pos) {
        ends += static_cast<std::size_t>(EndsLine(text, pos, size));
    }
    return 1 + ends - static_cast<std::size_t>(EndsLine(text, size - 1, size));
}

constexpr std::uint64_t kOnes = 0x0101010101010101U;

// 0x80 in every byte of word that is zero, 0 in all others.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Calls onLine with the offset of each line's first byte, in order. Looks at
// eight bytes at a time: lines are short, but most bytes are not line ends.
template <typename OnLine>
void SplitLines(const char* text, std::size_t size, OnLine&& onLine) {
    if (size == 0) {
        return;
    }
    onLine(std::size_t{0});
    std::size_t pos = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; size - pos > sizeof(std::uint64_t); pos += sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, text + pos, sizeof word);
            const std::uint64_t cr = ZeroBytes(word ^ (kOnes * '\r'));
            const std::uint64_t lf = ZeroBytes(word ^ (kOnes * '\n'));
            // Byte k's flag: an LF, or a CR without an LF in byte k + 1.
            std::uint64_t ends = lf | (cr & ~(lf >> 8));
            if (text[pos + sizeof word] == '\n') {
                ends &= ~(cr & (std::uint64_t{1} << 63));
            }
            for (; ends != 0; ends &= ends - 1) {
                onLine(pos + static_cast<std::size_t>(std::countr_zero(ends)) / 8 + 1);
            }
        }
    }
    for (; pos + 1 < size; ++pos) {
        if (EndsLine(text, pos, size)) {
            onLine(pos + 1);
        }
    }
}

// The entry of index in a list of (line index, text) sorted by line index, or where it belongs.
template <typename List>
auto FindEntry(List& list, std::size_t index) {
    return std::lower_bound(
        list.begin(), list.end(), index,
        [](const auto& entry, std::size_t wanted) { return entry.first < wanted; });
}

[[noreturn]] void ThrowBadIndex() {
    throw std::out_of_range("GedLines: line index out of range");
}

}  // namespace

struct GedLines::Contents {
    // Where a line's text lies in the file buffer, and where the next line starts.
    struct Span {
        std::size_t begin;
        std::size_t end;
        std::size_t next;
    };

    Contents() : starts(1, 0) {}
    explicit Contents(FileBytes bytes);

    std::size_t Count() const { return starts.size() - 1; }
    std::size_t Offset(std::size_t entry) const;
    // The line that runs from begin up to the next line's start.
    Span Trim(std::size_t begin, std::size_t next) const;
    std::string_view Current(std::size_t index) const;
    void Write(const ByteSink& sink) const;

    FileBytes file;
    // Low bits of every line's start, then of the file's end.
    std::vector<std::uint32_t> starts;
    // highSteps[k]: the first entry of starts whose offset is at least (k + 1) << kLowBits.
    std::vector<std::size_t> highSteps;
    std::vector<bool> replaced;
    // Replaced lines, sorted by index; their text lives in arena.
    std::vector<std::pair<std::size_t, std::string_view>> replacements;
    TextArena arena;
};

GedLines::Contents::Contents(FileBytes bytes) : file(std::move(bytes)) {
    const char* text = file.data.get();
    const std::size_t lines = CountLines(text, file.size);
    // Counted first, so the index is allocated once at its final size.
    starts.reserve(lines + 1);
    const auto push = [this](std::uint64_t offset) {
        while ((offset >> kLowBits) > highSteps.size()) {
            highSteps.push_back(starts.size());
        }
        starts.push_back(static_cast<std::uint32_t>(offset & kLowMask));
    };
    SplitLines(text, file.size, push);
    push(file.size);
    assert(starts.size() == lines + 1 && "CountLines and SplitLines disagree");
    replaced.resize(lines);
}

std::size_t GedLines::Contents::Offset(std::size_t entry) const {
    std::uint64_t high = 0;
    if (!highSteps.empty()) {
        high = static_cast<std::uint64_t>(
            std::upper_bound(highSteps.begin(), highSteps.end(), entry) - highSteps.begin());
    }
    return static_cast<std::size_t>((high << kLowBits) | starts[entry]);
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
    FileBytes bytes = ReadLockedFile(path);
    if (bytes.size > 0 && std::memchr(bytes.data.get(), 0, bytes.size) != nullptr) {
        throw EFOpenError(
            CannotOpenMessage(path, "It holds NUL bytes and is not an 8-bit text file"));
    }
    // Swapped in only when complete; views into the old contents live on in
    // whoever still holds its Storage().
    contents_ = std::make_shared<Contents>(std::move(bytes));
}

void GedLines::Save(const std::string& path) const {
    const Contents& contents = *contents_;
    ReplaceFile(path, [&contents](const ByteSink& sink) { contents.Write(sink); });
}

std::size_t GedLines::Count() const {
    return contents_->Count();
}

std::string_view GedLines::Line(std::size_t index) const {
    return contents_->Current(index);
}

void GedLines::Replace(std::size_t index, std::string_view text) {
    Contents& contents = *contents_;
    if (index >= contents.Count()) {
        ThrowBadIndex();
    }
    // Earlier text of this line stays in the arena, so views of it stay valid.
    const std::string_view copy = contents.arena.Append(text);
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
}

std::shared_ptr<const void> GedLines::Storage() const {
    return contents_;
}

}  // namespace kwgen
