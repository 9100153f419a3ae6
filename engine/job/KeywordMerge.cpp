#include "engine/job/KeywordMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/job/MediaWalk.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/LineRules.h"
#include "engine/lines/PackedViews.h"
#include "engine/lines/PageChunks.h"
#include "engine/lines/ReplacedLines.h"
#include "engine/lines/TextArena.h"
#include "engine/text/KeywordList.h"
#include "engine/text/KeywordOrder.h"
#include "engine/threads/SplitWalk.h"

namespace kwgen {

namespace {
// Keyword texts can double from line to line (an unclosed quote swallows the
// rest), so a few hundred bytes of file could otherwise grow without bound.
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

// A folder's keyword text from the folder table, and the same keywords as
// the keyword list writes them: sorted and distinct, so a line that starts
// afresh from them has only its own keywords left to sort.
struct FolderText {
    std::string_view text;
    std::string_view normalized;  // text itself when it holds no keyword
    // The keywords a record without a keyword line gets: none when text
    // holds none, even if it holds blanks.
    std::string_view keywords;
};

// A plain loop: the texts are a few keywords long, too short to gain from a
// library search's setting up.
bool HoldsQuote(std::string_view text) {
    bool quote = false;
    for (const char c : text) {
        quote = quote || c == '"';
    }
    return quote;
}

// The merged text less the empty keyword, which the user never typed: it
// sorts first, so it is either the whole list (written as two quotes) or a
// leading comma.
std::string_view WithoutEmptyKeyword(std::string_view merged) {
    if (merged == "\"\"") {
        return {};
    }
    return merged.starts_with(',') ? merged.substr(1) : merged;
}

// Keyword text by folder key number, from the last row holding the key, with
// its normalized form kept in arena. Keys that no media line has yet are
// interned too: the walk can still meet them past what folders knew.
std::vector<std::optional<FolderText>> FolderTexts(const TextGrid& folderTable,
                                                   FolderKeyCache& keys, TextArena& arena,
                                                   KeywordList& list) {
    std::vector<std::optional<FolderText>> texts(keys.KeyCount());
    for (int row = folder_table::kFirstRow; row < folderTable.RowCount(); ++row) {
        const std::uint32_t id = keys.Intern(folderTable.Cells(folder_table::kKeyColumn, row));
        if (id >= texts.size()) {
            texts.resize(id + 1);
        }
        texts[id] = FolderText{folderTable.Cells(folder_table::kKeywordsColumn, row), {}, {}};
    }
    std::string out;
    for (auto& folder : texts) {
        if (folder) {
            out.clear();
            list.Normalize(folder->text, out);
            folder->normalized = out.empty() ? folder->text : arena.Append(out);
            folder->keywords =
                out.empty() ? std::string_view() : WithoutEmptyKeyword(folder->normalized);
        }
    }
    return texts;
}

// The result rows of the merge, written to the tables a run of rows at a
// time: bounds and owner are checked once per run, not once per cell. Every
// text is a view into the store's storage, which the tables then keep alive.
class ResultRows final {
public:
    ResultRows(std::shared_ptr<const void> storage, TextGrid& resultTable, TextGrid* previousValues)
        : storage_(std::move(storage)),
          resultTable_(resultTable),
          previousValues_(previousValues) {}

    void Add(std::string_view mediaPath, std::string_view merged, std::string_view previous) {
        paths_.push_back(mediaPath);
        merged_.push_back(merged);
        previous_.push_back(previous);
        if (paths_.size() == kRunRows) {
            Flush();
        }
    }

    void Flush() {
        if (paths_.empty()) {
            return;
        }
        const int row = resultTable_.RowCount();
        const int end = row + static_cast<int>(paths_.size());
        resultTable_.SetRowCount(end);
        resultTable_.SetColumnShared(result_table::kMediaPathColumn, row, paths_, storage_);
        resultTable_.SetColumnShared(result_table::kKeywordsColumn, row, merged_, storage_);
        if (previousValues_ != nullptr) {
            previousValues_->SetRowCount(std::max(previousValues_->RowCount(), end));
            previousValues_->SetColumnShared(0, row, previous_, storage_);
        }
        paths_.clear();
        merged_.clear();
        previous_.clear();
    }

    static constexpr std::size_t kRunRows = 4096;

private:
    const std::shared_ptr<const void> storage_;
    TextGrid& resultTable_;
    TextGrid* previousValues_;
    std::vector<std::string_view> paths_;
    std::vector<std::string_view> merged_;
    std::vector<std::string_view> previous_;
};

// The level number a line starts with; none for a line that starts with no digit.
std::optional<unsigned long> LevelOf(std::string_view line) {
    unsigned long level = 0;
    std::size_t k = 0;
    for (; k < line.size() && k < 9 && line[k] >= '0' && line[k] <= '9'; ++k) {
        level = level * 10 + static_cast<unsigned long>(line[k] - '0');
    }
    if (k == 0) {
        return std::nullopt;
    }
    return level;
}

// The records of the walk that hold no keyword line: their media lines, and
// the keywords of the keyword line each would get: a view of the folder's
// keywords, or of their merge for a record whose media lines lie in several
// folders. A walk over a stretch that starts inside a record keeps that
// record's part apart (Leading), as it keeps the part of the record still
// open at its end (TakeOpen), so that the stretch before and after can join
// them.
class RecordsWithoutKeys final {
public:
    // What a stretch holds of a record that runs on beyond it.
    struct Part {
        std::vector<WithoutKeywordLine::MediaFile> media;
        bool keys = false;
        std::string_view lastLine;
    };

    RecordsWithoutKeys(KeywordList& list, const std::vector<std::string_view>& keywordsOfFolder,
                       WithoutKeywordLine& out, bool startsInRecord = false)
        : list_(list),
          keywordsOfFolder_(keywordsOfFolder),
          out_(out),
          startsInRecord_(startsInRecord) {}

    void MediaLine(std::size_t index, std::string_view line, std::uint32_t folder) {
        open_.media.push_back({index, folder});
        open_.lastLine = line;
    }
    void KeywordLine() { open_.keys = true; }

    // The record in hand ends.
    void End() {
        if (startsInRecord_) {
            startsInRecord_ = false;
            leading_ = TakeOpen();
            return;
        }
        if (!open_.keys && !open_.media.empty()) {
            Add();
        }
        open_.media.clear();
        open_.keys = false;
    }

    // The record in hand goes on with part.
    void Resume(const Part& part) {
        open_.media.insert(open_.media.end(), part.media.begin(), part.media.end());
        open_.keys = open_.keys || part.keys;
        if (!part.media.empty()) {
            open_.lastLine = part.lastLine;
        }
    }

    Part TakeOpen() { return std::exchange(open_, Part{}); }
    Part& Leading() { return leading_; }

private:
    std::string_view KeywordsOf(std::uint32_t folder) const {
        return folder < keywordsOfFolder_.size() ? keywordsOfFolder_[folder] : std::string_view();
    }

    void Add() {
        const std::vector<WithoutKeywordLine::MediaFile>& media = open_.media;
        out_.mediaFiles.insert(out_.mediaFiles.end(), media.begin(), media.end());
        std::string_view keywords = KeywordsOf(media.front().folder);
        bool several = false;
        for (const WithoutKeywordLine::MediaFile& file : media) {
            several = several || file.folder != media.front().folder;
        }
        if (several) {
            // Several folders' keywords, merged as a keyword line merges them.
            merged_.clear();
            for (const WithoutKeywordLine::MediaFile& file : media) {
                joined_ = merged_;
                merged_.clear();
                list_.Normalize(joined_, KeywordsOf(file.folder), merged_);
            }
            keywords = WithoutEmptyKeyword(merged_);
        }
        // As a keyword line's merge refuses to grow one that long.
        if (keywords.empty() || keywords.size() + kHeadLength > kMaxLineLength) {
            return;
        }
        out_.records.push_back(
            {media.back().line, out_.views.Pack(several ? out_.texts.Append(keywords) : keywords)});
    }

    static constexpr std::size_t kHeadLength = 8;  // "1 _KEYS "

    KeywordList& list_;
    const std::vector<std::string_view>& keywordsOfFolder_;
    WithoutKeywordLine& out_;
    bool startsInRecord_;
    Part open_;
    Part leading_;
    std::string merged_;
    std::string joined_;
};

// What the merge reads and never writes while it walks.
struct MergeInput {
    const std::vector<std::optional<FolderText>>& textOfKey;
    const std::vector<std::string_view>& keywordsOfFolder;
};

// Walks the keyword lines of walk, merging each with the keywords in hand;
// sink takes each rewritten line and each result row, in file order. Ends
// the record in hand after the last line when endLast.
template <class Sink>
void MergeLines(MediaWalk& walk, const MergeInput& input, KeywordList& list,
                RecordsWithoutKeys& records, Sink& sink, bool endLast) {
    const std::vector<std::optional<FolderText>>& textOfKey = input.textOfKey;
    std::string rewritten;
    // The merged text of the last keyword line: a view into what the sink
    // keeps until the pass ends.
    std::string_view pending;
    // The folder text that a media line since the last keyword line set the
    // pending keywords to; null when they are still that line's merged text.
    const FolderText* restart = nullptr;
    for (;;) {
        const bool more = walk.Next();
        if (walk.NewRecord()) {
            records.End();
        }
        if (!more) {
            break;
        }
        if (walk.AtMediaLine()) {
            // Keys first met in the walk have no row, and leave the pending text.
            if (walk.Folder() < textOfKey.size() && textOfKey[walk.Folder()]) {
                restart = &*textOfKey[walk.Folder()];
            }
            records.MediaLine(walk.Index(), walk.Line(), walk.Folder());
            continue;
        }
        records.KeywordLine();
        const std::string_view line = walk.Line();
        const std::string_view own = KeysValue(line);
        if (restart != nullptr) {
            // The folder's keywords parse alike in either form unless a quote
            // left open in the line's own text runs on into them.
            pending = HoldsQuote(own) ? restart->text : restart->normalized;
            restart = nullptr;
        }
        rewritten.clear();
        AppendRewrittenLine(line, {}, rewritten);
        const std::size_t value = rewritten.size();
        list.Normalize(own, pending, rewritten);
        const std::size_t dropped =
            rewritten.size() - value -
            WithoutEmptyKeyword(std::string_view(rewritten).substr(value)).size();
        rewritten.erase(value, dropped);
        if (rewritten.size() == value) {
            // No keyword at all: the line keeps its text, blanks and all.
            pending = {};
            sink.Row(walk.MediaPath(), pending, own);
            continue;
        }
        if (rewritten.size() > kMaxLineLength) {
            sink.Flush();
            throw ELineTooLong("Merging the keywords of line " + std::to_string(walk.Index() + 1) +
                               " would make it longer than 1 MiB; the file is left as it is");
        }
        if (rewritten == line) {
            pending = line.substr(value);
            sink.Row(walk.MediaPath(), pending, own);
        } else {
            pending = sink.Rewrite(walk.Index(), rewritten, value, walk.MediaPath(), own);
        }
    }
    if (endLast) {
        records.End();
    }
}

// The one walk's sink: lines are rewritten in the store as they come.
class StoreSink final {
public:
    StoreSink(GedLines& lines, ResultRows& rows) : lines_(lines), rows_(rows) {}

    void Row(std::string_view mediaPath, std::string_view merged, std::string_view previous) {
        rows_.Add(mediaPath, merged, previous);
    }
    std::string_view Rewrite(std::size_t index, std::string_view text, std::size_t value,
                             std::string_view mediaPath, std::string_view previous) {
        const std::string_view merged = lines_.ReplaceDiffering(index, text).substr(value);
        rows_.Add(mediaPath, merged, previous);
        return merged;
    }
    void Flush() { rows_.Flush(); }

private:
    GedLines& lines_;
    ResultRows& rows_;
};

// A result row of a split merge's second half, packed in 32 bytes, as a
// large file has a million: its media path and previous keywords, and its
// merged keywords or, for a rewritten line, the line's new text. The previous
// keywords are kept, though the join could read them back from the line:
// over the half million rows of a large file's second half, that read cost
// the serial join more (35 ms) than the 2 to 4 MB of peak memory it saved.
struct HalfRow {
    PackedViews::Packed path;
    PackedViews::Packed previous;
    PackedViews::Packed text;
    // The line in the low bits; in the top byte, where the keywords start in
    // a rewritten line's text, 0 for a line not rewritten.
    std::uint64_t lineAndValue;

    static constexpr unsigned kValueShift = 56;
};

// What one half of a split merge found, all its own until the join: the
// first half writes its result rows straight into the tables, which the
// second never sees, and lists its rewritten lines as the store does, for
// the store to take over; the second keeps its result rows, packed, with its
// rewritten lines in an arena of its own that the store then keeps.
struct MergedHalf {
    TextArena arena;
    PackedViews views;
    ReplacedLines replaced;
    // Handed back to the system chunk by chunk as the join takes them in.
    PageChunks<HalfRow> rows;
    std::size_t rewrittenRows = 0;
    WithoutKeywordLine without;
    RecordsWithoutKeys::Part leading;
    RecordsWithoutKeys::Part trailing;
    // The line too long to merge that ended the half, which one walk would
    // have thrown there.
    std::exception_ptr failure;
};

// The store's copy of a half's rewritten line: the one a reload kept, else
// a copy in texts.
std::string_view HalfCopy(const GedLines& lines, TextArena& texts, std::size_t index,
                          std::string_view text) {
    // A merge run again over a reloaded file mostly makes the texts the
    // store kept from the first.
    const std::optional<std::string_view> kept = lines.KeptText(index, text);
    return kept ? *kept : texts.Append(text);
}

// The first half's sink: rows into the tables, in file order; copies of the
// rewritten lines into texts, an arena the store keeps, listed for the store.
class FirstHalfSink final {
public:
    FirstHalfSink(const GedLines& lines, TextArena& texts, MergedHalf& half, ResultRows& rows)
        : lines_(lines), texts_(texts), half_(half), rows_(rows) {}

    void Row(std::string_view mediaPath, std::string_view merged, std::string_view previous) {
        rows_.Add(mediaPath, merged, previous);
    }
    std::string_view Rewrite(std::size_t index, std::string_view text, std::size_t value,
                             std::string_view mediaPath, std::string_view previous) {
        const std::string_view copy = HalfCopy(lines_, texts_, index, text);
        half_.replaced.Set(index, copy);
        rows_.Add(mediaPath, copy.substr(value), previous);
        return copy.substr(value);
    }
    void Flush() { rows_.Flush(); }

private:
    const GedLines& lines_;
    TextArena& texts_;
    MergedHalf& half_;
    ResultRows& rows_;
};

class SecondHalfSink final {
public:
    SecondHalfSink(const GedLines& lines, MergedHalf& half) : lines_(lines), half_(half) {}

    void Row(std::string_view mediaPath, std::string_view merged, std::string_view previous) {
        Add(mediaPath, previous, merged, 0);
    }
    std::string_view Rewrite(std::size_t index, std::string_view text, std::size_t value,
                             std::string_view mediaPath, std::string_view previous) {
        const std::string_view copy = HalfCopy(lines_, half_.arena, index, text);
        // A line index beyond 56 bits cannot be held in memory; a head
        // beyond a byte cannot be made (a level and a tag).
        if (index >> HalfRow::kValueShift != 0 || value == 0 || value > 0xFF) {
            throw std::logic_error("A rewritten line that its packed row cannot hold");
        }
        Add(mediaPath, previous, copy, index | std::uint64_t{value} << HalfRow::kValueShift);
        ++half_.rewrittenRows;
        return copy.substr(value);
    }
    void Flush() {}

private:
    void Add(std::string_view path, std::string_view previous, std::string_view text,
             std::uint64_t lineAndValue) {
        PackedViews& views = half_.views;
        half_.rows.push_back(
            {views.Pack(path), views.Pack(previous), views.Pack(text), lineAndValue});
    }

    const GedLines& lines_;
    MergedHalf& half_;
};

// Merges the lines from first up to last, the media lines before first
// numbering firstMedia; only reads lines and folders. The first half (first
// is 0) gets the result rows and an arena of the store's for its copies;
// it alone writes them.
MergedHalf MergeHalf(const GedLines& lines, const MediaFolders& folders, const MergeInput& input,
                     KeywordOrder& order, std::size_t first, std::size_t last,
                     std::size_t firstMedia, TextArena* firstTexts, ResultRows* rows) {
    MergedHalf half;
    KeywordList list(order);
    const bool second = first > 0;
    if (!second) {
        // The second half's go after these: sized for all, the join adds
        // them without growing.
        half.without.mediaFiles.reserve(folders.filesWithoutKeywordLine);
        half.without.records.reserve(folders.recordsWithoutKeywordLine);
        // Room for every keyword line's, as the store may take the list over.
        half.replaced = ReplacedLines(lines.Count());
        half.replaced.Reserve(folders.keywordLines);
    }
    RecordsWithoutKeys records(list, input.keywordsOfFolder, half.without, second);
    MediaWalk walk(lines, folders, first, last, firstMedia);
    try {
        if (second) {
            SecondHalfSink sink(lines, half);
            MergeLines(walk, input, list, records, sink, true);
        } else {
            FirstHalfSink sink(lines, *firstTexts, half, *rows);
            MergeLines(walk, input, list, records, sink, false);
        }
    } catch (const ELineTooLong&) {
        half.failure = std::current_exception();
    }
    half.leading = std::move(records.Leading());
    half.trailing = records.TakeOpen();
    return half;
}

// Where a merge splits in two: a media line whose folder has a row, so the
// second half starts from that folder's keywords and a fresh media path,
// and needs nothing from the first. The first such line from the middle on,
// within a quarter of the lines; with the media lines before it.
struct MergeSplit {
    std::size_t line;
    std::size_t mediaBefore;
};

// From the first media line past the middle, which the scan noted.
std::optional<MergeSplit> FindMergeSplit(const GedLines& lines, const MediaFolders& folders,
                                         const std::vector<std::optional<FolderText>>& textOfKey) {
    const std::size_t count = lines.Count();
    const std::size_t end = count / 2 + count / 4;
    if (folders.middleMediaLine >= end) {
        return std::nullopt;
    }
    std::size_t media = folders.middleMediaNumber;
    GedLines::TaggedLines tagged(lines, folders.middleMediaLine, end);
    while (tagged.Next()) {
        if (!IsTaggedLine(tagged.Line(), kFileTag)) {
            continue;
        }
        if (media >= folders.ofMediaLine.Size()) {
            return std::nullopt;
        }
        const std::uint32_t folder = folders.ofMediaLine[media];
        if (tagged.Index() > 0 && folder < textOfKey.size() && textOfKey[folder]) {
            return MergeSplit{tagged.Index(), media};
        }
        ++media;
    }
    return std::nullopt;
}

// Whether folders holds the media lines of lines as they are now: the scan's
// record of these very lines, which a merge does not change.
bool HoldsAllMediaLines(const MediaFolders& folders, const GedLines& lines) {
    const std::shared_ptr<const void> storage = lines.Storage();
    return !folders.scannedLines.owner_before(storage) &&
           !storage.owner_before(folders.scannedLines);
}

// Takes the first half's rewritten lines into the store: its list itself,
// as a rule. Throws the half's failure once they are in.
void ApplyFirstHalf(GedLines& lines, MergedHalf& half) {
    lines.ReplaceKeptFrom(std::move(half.replaced));
    if (half.failure) {
        std::rethrow_exception(half.failure);
    }
}

// Takes the second half's rows into the tables and its rewritten lines into
// the store, in file order, letting each go as it goes. Throws the half's
// failure once what came before it is in.
void ApplySecondHalf(GedLines& lines, MergedHalf& half, ResultRows& rows) {
    lines.KeepTexts(std::move(half.arena));
    constexpr std::uint64_t kLineMask = (std::uint64_t{1} << HalfRow::kValueShift) - 1;
    for (; !half.rows.empty(); half.rows.pop_front()) {
        const HalfRow& row = half.rows.front();
        const std::string_view text = half.views.Unpack(row.text);
        const std::size_t value = row.lineAndValue >> HalfRow::kValueShift;
        if (value != 0) {
            lines.ReplaceKept(row.lineAndValue & kLineMask, text);
        }
        rows.Add(half.views.Unpack(row.path), text.substr(value), half.views.Unpack(row.previous));
    }
    rows.Flush();
    if (half.failure) {
        std::rethrow_exception(half.failure);
    }
}

}  // namespace

void PlaceAddedLines(const GedLines& lines, WithoutKeywordLine& without) {
    if (!without.lines.Lines().empty() || without.records.empty()) {
        return;
    }
    without.lines.Reserve(without.records.size());
    // A line's head (its level, a space, the tag, a space) made once per
    // level, from the media line's first character.
    std::array<std::string_view, 256> heads{};
    for (const WithoutKeywordLine::Record& record : without.records) {
        const std::string_view media = lines.Line(record.lastMediaLine);
        // After the media line and the lines under it.
        const std::optional<unsigned long> level = LevelOf(media);
        std::size_t after = record.lastMediaLine;
        while (after + 1 < lines.Count()) {
            const std::optional<unsigned long> next = LevelOf(lines.Line(after + 1));
            if (!level || !next || *next <= *level) {
                break;
            }
            ++after;
        }
        std::string_view& head = heads[static_cast<unsigned char>(media.front())];
        if (head.empty()) {
            head = without.texts.Append(media.substr(0, 1), " _KEYS ");
        }
        without.lines.Add(after, head, without.Keywords(record));
    }
}

WithoutKeywordLine KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                                TextGrid& resultTable, TextGrid* previousValues,
                                KeywordOrder& order, std::size_t splitFrom) {
    KeywordList list(order);
    // The folder table is not written during the pass, so views into its
    // cells stay valid until the pass ends.
    WithoutKeywordLine without;
    without.storage = lines.Storage();
    const std::vector<std::optional<FolderText>> textOfKey =
        FolderTexts(folderTable, folders.keys, without.texts, list);
    std::vector<std::string_view> keywordsOfFolder;
    keywordsOfFolder.reserve(textOfKey.size());
    for (const auto& folder : textOfKey) {
        keywordsOfFolder.push_back(folder ? folder->keywords : std::string_view());
    }
    // The index of the keys, built for the rows above, is only weight from here
    // on, and the pass's peak of memory is at its end.
    folders.keys.Shrink();
    const MergeInput input{textOfKey, keywordsOfFolder};
    ResultRows rows(lines.Storage(), resultTable, previousValues);

    const std::optional<MergeSplit> split =
        lines.Count() >= splitFrom && HoldsAllMediaLines(folders, lines)
            ? FindMergeSplit(lines, folders, textOfKey)
            : std::nullopt;
    if (!split) {
        // Sized from what the scan found, when it did.
        without.mediaFiles.reserve(folders.filesWithoutKeywordLine);
        without.records.reserve(folders.recordsWithoutKeywordLine);
        RecordsWithoutKeys records(list, keywordsOfFolder, without);
        StoreSink sink(lines, rows);
        MediaWalk walk(lines, folders);
        MergeLines(walk, input, list, records, sink, true);
        rows.Flush();
        without.keywordsOfFolder = std::move(keywordsOfFolder);
        return without;
    }

    // Each half owns all it writes, the second with an order of its own, as
    // an order keeps the sort keys it made; both only read the lines and
    // folders, which nothing writes until both have ended. The first half
    // runs on this thread and alone writes the tables and the arena the store
    // keeps for its copies; the second sees neither.
    const MediaFolders& known = folders;
    std::unique_ptr<KeywordOrder> secondOrder = order.Twin();
    TextArena& firstTexts = lines.TextsToKeep();
    const int resultRowsBefore = resultTable.RowCount();
    const int previousRowsBefore = previousValues != nullptr ? previousValues->RowCount() : 0;
    std::optional<std::pair<MergedHalf, MergedHalf>> halves;
    try {
        halves.emplace(
            SplitWalk(split->line, lines.Count(), [&](std::size_t begin, std::size_t end) {
                return begin == 0 ? MergeHalf(lines, known, input, order, begin, end, 0,
                                              &firstTexts, &rows)
                                  : MergeHalf(lines, known, input, *secondOrder, begin, end,
                                              split->mediaBefore, nullptr, nullptr);
            }));
    } catch (...) {
        // The first half's rows go, as its lines never came in; the texts
        // they name stay kept.
        resultTable.SetRowCount(resultRowsBefore);
        if (previousValues != nullptr) {
            previousValues->SetRowCount(previousRowsBefore);
        }
        throw;
    }
    auto& [first, second] = *halves;
    const std::size_t firstRewritten = first.replaced.Size();
    ApplyFirstHalf(lines, first);
    lines.ReserveReplacements(firstRewritten + second.rewrittenRows);
    ApplySecondHalf(lines, second, rows);

    // The record open across the split, as one walk would have found it.
    WithoutKeywordLine& joined = first.without;
    RecordsWithoutKeys across(list, keywordsOfFolder, joined);
    across.Resume(first.trailing);
    across.Resume(second.leading);
    across.End();
    WithoutKeywordLine& after = second.without;
    joined.mediaFiles.insert(joined.mediaFiles.end(), after.mediaFiles.begin(),
                             after.mediaFiles.end());
    decltype(after.mediaFiles)().swap(after.mediaFiles);
    for (const WithoutKeywordLine::Record& record : after.records) {
        joined.records.push_back({record.lastMediaLine, joined.views.Pack(after.Keywords(record))});
    }
    decltype(after.records)().swap(after.records);
    joined.storage = std::move(without.storage);
    joined.halfTexts.push_back(std::move(without.texts));
    joined.halfTexts.push_back(std::move(after.texts));
    joined.keywordsOfFolder = std::move(keywordsOfFolder);
    return std::move(joined);
}

}  // namespace kwgen
