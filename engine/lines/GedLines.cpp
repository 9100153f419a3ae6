// The line store, in its sections:
//   ReadAndIndex    the load: the file read while a second thread indexes it
//   Contents        the file's bytes, their line index and the replaced lines
//   Contents::Write the save's bytes: unchanged lines in runs, replaced ones
//   GedLines        load, save, lines and replacements
//   TaggedLines     the passes' walk over the lines of extension tags
// The line index itself is in LineIndex and IndexBuilder, the byte searches
// in ByteBlocks.

#include "engine/lines/GedLines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/files/FileIo.h"
#include "engine/lines/AddedLines.h"
#include "engine/lines/BlockCursor.h"
#include "engine/lines/ByteBlocks.h"
#include "engine/lines/IndexBuilder.h"
#include "engine/lines/LineIndex.h"
#include "engine/lines/LineRules.h"
#include "engine/lines/ReplacedLines.h"
#include "engine/lines/TextArena.h"
#include "engine/text/LineEnd.h"
#include "engine/threads/Pipeline.h"

namespace kwgen {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// From this size on, a second thread indexes the file while it is read.
constexpr std::size_t kIndexWhileReading = std::size_t{4} << 20;
// Pieces read and waiting to be indexed, at most.
constexpr std::size_t kPiecesAhead = 8;

[[noreturn]] void ThrowBadIndex() {
    throw std::out_of_range("GedLines: line index out of range");
}

// Reads the file on this thread while another indexes what has arrived.
FileBytes ReadAndIndex(const LockedFile& file, IndexBuilder& builder) {
    // How much of the buffer is read: the buffer stays put until the bytes go.
    struct Arrived {
        const char* text;
        std::size_t size;
        bool atEnd;
    };
    Pipeline<Arrived> indexer(kPiecesAhead, [&builder](Arrived& arrived) {
        builder.Feed(arrived.text, arrived.size, arrived.atEnd);
    });
    FileBytes bytes = file.Read([&indexer](const char* text, std::size_t size) {
        indexer.Push({text, size, false});
    });
    indexer.Push({bytes.data.get(), bytes.size, true});
    indexer.Finish();
    return bytes;
}

}  // namespace

// The bytes that views of lines point into: the file and the replaced lines.
// Apart from the index, so views kept by others do not keep the index alive.
struct GedLines::Texts {
    FileBytes file;  // with the version it was read from
    TextArena arena;
    // By TextsToKeep and KeepTexts; a deque, so that a reference handed out
    // stays valid as more are kept.
    std::deque<TextArena> kept;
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
    // Whether a record starts at a line from first up to last, both included.
    bool RecordStartsIn(std::size_t first, std::size_t last) const;
    void Write(ByteSink& sink, const AddedLines* added) const;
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
    // The same for the index's record starts.
    const std::vector<std::uint64_t>* recordStarts;
    std::vector<std::uint64_t> changedStarts;
    // Replaced lines; their text lives in the arena. After a reload of this
    // very version the earlier ones are kept retired: a merge run again mostly
    // makes the same lines, which then share those copies in the arena.
    ReplacedLines replacements;
};

namespace {

std::shared_ptr<const LineIndex> EmptyIndex() {
    auto index = std::make_shared<LineIndex>();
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
      recordStarts(&index->recordStarts),
      replacements(index->Count()) {
    onDisk.contentHash = file.hash;
}

namespace {

// Sets line's bit in bits to on, copying the index's own bits into changed
// the first time one changes.
void MarkLine(const std::vector<std::uint64_t>*& bits, std::vector<std::uint64_t>& changed,
              std::size_t line, bool on) {
    const std::uint64_t bit = std::uint64_t{1} << (line % 64);
    if (on == (((*bits)[line / 64] & bit) != 0)) {
        return;
    }
    if (bits != &changed) {
        changed = *bits;
        bits = &changed;
    }
    changed[line / 64] ^= bit;
}

}  // namespace

void GedLines::Contents::MarkCustomTag(std::size_t line, std::string_view text) {
    MarkLine(customTags, changedTags, line, text.size() > 2 && text[2] == '_');
    MarkLine(recordStarts, changedStarts, line, !text.empty() && text[0] == '0');
}

bool GedLines::Contents::RecordStartsIn(std::size_t first, std::size_t last) const {
    const std::vector<std::uint64_t>& starts = *recordStarts;
    // Mostly the two lines lie in one word.
    if (first / 64 == last / 64 && last / 64 < starts.size()) {
        const std::uint64_t below =
            last % 64 == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last % 64 + 1)) - 1;
        return (starts[first / 64] & below & (~std::uint64_t{0} << (first % 64))) != 0;
    }
    for (std::size_t word = first / 64; word <= last / 64 && word < starts.size(); ++word) {
        std::uint64_t bits = starts[word];
        if (word == first / 64) {
            bits &= ~std::uint64_t{0} << (first % 64);
        }
        if (word == last / 64 && last % 64 != 63) {
            bits &= (std::uint64_t{1} << (last % 64 + 1)) - 1;
        }
        if (bits != 0) {
            return true;
        }
    }
    return false;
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

void GedLines::Contents::Write(ByteSink& sink, const AddedLines* added) const {
    // Replaced and added lines in file order: an added line goes out right
    // after the line it follows, replaced or not.
    const std::vector<AddedLines::Line> none;
    const std::vector<AddedLines::Line>& adds = added != nullptr ? added->Lines() : none;
    auto add = adds.begin();
    std::size_t from = 0;
    const auto addAfter = [&](std::size_t before) {
        for (; add != adds.end() && add->after < before; ++add) {
            const std::size_t next = Offset(add->after + 1);
            WriteUnchanged(from, next, sink);
            from = next;
            sink(add->head);
            sink(add->text);
            sink(kCrLf);
        }
    };
    for (const auto& [line, text] : replacements) {
        addAfter(line);
        WriteUnchanged(from, Offset(line), sink);
        sink(text);
        sink(kCrLf);
        from = Offset(line + 1);
    }
    addAfter(Count());
    WriteUnchanged(from, file.size, sink);
}

void GedLines::Contents::WriteUnchanged(std::size_t begin, std::size_t end, ByteSink& sink) const {
    const char* text = file.data.get();
    if (index->crLfEndsOnly && end > begin) {
        // As the load found: no line end to change, the bytes go out whole.
        sink({text + begin, end - begin});
        if (end == file.size && !IsLineEnd(text[end - 1])) {
            sink(kCrLf);
        }
        return;
    }
    // The lines go out as they stand, in runs broken only where a line end
    // is not CR LF: found for 64 bytes at a time, as the load finds them.
    std::size_t runBegin = begin;
    std::uint64_t crBefore = 0;  // whether the byte before the block is CR
    for (std::size_t pos = begin; pos < end; pos += kBlock) {
        BlockMasks m;
        if (end - pos >= kBlock) {
            m = Blocks::ScanBlock(text + pos);
        } else {
            char block[kBlock];
            std::memset(block, ' ', kBlock);
            std::memcpy(block, text + pos, end - pos);
            m = Blocks::ScanBlock(block);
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
    PutBackCutShortSave(path);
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

void GedLines::Save(const std::string& path, Backup backup, const AddedLines* added) {
    Contents& contents = *contents_;
    if (added != nullptr && !added->Lines().empty() && added->Lines().back().after >= Count()) {
        ThrowBadIndex();
    }
    // From now on the file written is the version the lines match.
    contents.onDisk =
        ReplaceFile(path, [&contents, added](ByteSink& sink) { contents.Write(sink, added); },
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

namespace {

// A line's new text, unless the line index or the text is refused.
void CheckReplacement(std::size_t index, std::size_t count, std::string_view text) {
    if (index >= count) {
        ThrowBadIndex();
    }
    // Saved, such a line would come back as two.
    if (HoldsLineBreak(text)) {
        throw ELineBreak("The new text of line " + std::to_string(index + 1) +
                         " holds a line break, which would cut the line in two");
    }
}

}  // namespace

std::string_view GedLines::ReplaceDiffering(std::size_t index, std::string_view text) {
    Contents& contents = *contents_;
    CheckReplacement(index, contents.Count(), text);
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

std::optional<std::string_view> GedLines::KeptText(std::size_t index, std::string_view text) const {
    return contents_->replacements.Retired(index, text);
}

TextArena& GedLines::TextsToKeep() {
    return contents_->texts->kept.emplace_back();
}

void GedLines::KeepTexts(TextArena texts) {
    contents_->texts->kept.push_back(std::move(texts));
}

void GedLines::ReplaceKeptFrom(ReplacedLines replaced) {
    Contents& contents = *contents_;
    bool whole = contents.replacements.Unused() && replaced.LineCount() == contents.Count();
    for (auto line = replaced.begin(); whole && line != replaced.end(); ++line) {
        const auto [index, text] = *line;
        whole = index < contents.Count() && !HoldsLineBreak(text);
        if (whole) {
            contents.MarkCustomTag(index, text);
        }
    }
    if (whole) {
        contents.replacements = std::move(replaced);
        return;
    }
    // Refused, if at all, at the line that fails, the lines before it in; the
    // marks already made stand for them.
    for (const auto& [index, text] : replaced) {
        ReplaceKept(index, text);
    }
}

void GedLines::ReserveReplacements(std::size_t count) {
    contents_->replacements.Reserve(count);
}

void GedLines::ReplaceKept(std::size_t index, std::string_view text) {
    Contents& contents = *contents_;
    CheckReplacement(index, contents.Count(), text);
    if (!contents.replacements.Revive(index, text)) {
        contents.replacements.Set(index, text);
    }
    contents.MarkCustomTag(index, text);
}

GedLines::TaggedLines::TaggedLines(const GedLines& lines, std::size_t first, std::size_t last)
    : lines_(lines), from_(first), last_(last), cursor_(std::make_unique<BlockCursor>()) {}

GedLines::TaggedLines::~TaggedLines() = default;
GedLines::TaggedLines::TaggedLines(TaggedLines&&) noexcept = default;

bool GedLines::TaggedLines::Next() {
    // Looked up afresh: a replacement may have changed the tags.
    const Contents& contents = *lines_.contents_;
    const std::size_t line = contents.NextCustomTag(from_);
    if (line >= std::min(last_, contents.Count())) {
        const std::size_t end = std::min(last_, contents.Count());
        newRecord_ = from_ < end && contents.RecordStartsIn(from_, end - 1);
        from_ = line;
        return false;
    }
    newRecord_ = contents.RecordStartsIn(from_, line);
    index_ = line;
    from_ = line + 1;
    if (contents.replacements.Has(line)) {
        line_ = contents.replacements.Text(line);
        return true;
    }
    const auto [begin, next] = cursor_->Starts(*contents.index, line);
    line_ = contents.FileText(begin, next);
    return true;
}

std::string_view GedLines::FileText() const {
    const FileBytes& file = contents_->file;
    return file.size == 0 ? std::string_view() : std::string_view(file.data.get(), file.size);
}

std::shared_ptr<const void> GedLines::Storage() const {
    return contents_->texts;
}

}  // namespace kwgen
