#include "engine/job/KeywordMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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
#include "engine/lines/TextArena.h"
#include "engine/text/KeywordList.h"
#include "engine/text/KeywordOrder.h"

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
        texts[id] = FolderText{folderTable.Cells(folder_table::kKeywordsColumn, row), {}};
    }
    std::string out;
    for (auto& folder : texts) {
        if (folder) {
            out.clear();
            list.Normalize(folder->text, out);
            folder->normalized = out.empty() ? folder->text : arena.Append(out);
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
// the keyword line each would get. Its text is views: of a line head made
// once per level, and of the folder's keywords, or of their merge for a
// record whose media lines lie in several folders.
class RecordsWithoutKeys final {
public:
    RecordsWithoutKeys(KeywordList& list, WithoutKeywordLine& out) : list_(list), out_(out) {}

    void MediaLine(std::size_t index, std::string_view line, std::uint32_t folder) {
        media_.push_back({index, folder});
        lastLine_ = line;
    }
    void KeywordLine() { keys_ = true; }

    // The record in hand ends.
    void End() {
        if (!keys_ && !media_.empty()) {
            Add();
        }
        media_.clear();
        keys_ = false;
    }

private:
    std::string_view KeywordsOf(std::uint32_t folder) const {
        return folder < out_.keywordsOfFolder.size() ? out_.keywordsOfFolder[folder]
                                                     : std::string_view();
    }

    void Add() {
        out_.mediaFiles.insert(out_.mediaFiles.end(), media_.begin(), media_.end());
        std::string_view keywords = KeywordsOf(media_.front().folder);
        bool several = false;
        for (const WithoutKeywordLine::MediaFile& file : media_) {
            several = several || file.folder != media_.front().folder;
        }
        if (several) {
            // Several folders' keywords, merged as a keyword line merges them.
            merged_.clear();
            for (const WithoutKeywordLine::MediaFile& file : media_) {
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
        const auto head = static_cast<unsigned char>(lastLine_.front());
        if (heads_[head].empty()) {
            heads_[head] = out_.texts.Append(lastLine_.substr(0, 1), " _KEYS ");
        }
        out_.records.push_back(
            {media_.back().line, heads_[head], several ? out_.texts.Append(keywords) : keywords});
    }

    static constexpr std::size_t kHeadLength = 8;  // "1 _KEYS "

    KeywordList& list_;
    WithoutKeywordLine& out_;
    std::vector<WithoutKeywordLine::MediaFile> media_;
    bool keys_ = false;
    std::string_view lastLine_;
    std::array<std::string_view, 256> heads_{};
    std::string merged_;
    std::string joined_;
};

}  // namespace

void PlaceAddedLines(const GedLines& lines, WithoutKeywordLine& without) {
    if (!without.lines.Lines().empty() || without.records.empty()) {
        return;
    }
    without.lines.Reserve(without.records.size());
    for (const WithoutKeywordLine::Record& record : without.records) {
        // After the media line and the lines under it.
        const std::optional<unsigned long> level = LevelOf(lines.Line(record.lastMediaLine));
        std::size_t after = record.lastMediaLine;
        while (after + 1 < lines.Count()) {
            const std::optional<unsigned long> next = LevelOf(lines.Line(after + 1));
            if (!level || !next || *next <= *level) {
                break;
            }
            ++after;
        }
        without.lines.Add(after, record.head, record.keywords);
    }
}

WithoutKeywordLine KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                                TextGrid& resultTable, TextGrid* previousValues,
                                KeywordOrder& order) {
    KeywordList list(order);
    // The folder table is not written during the pass, so views into its
    // cells stay valid until the pass ends.
    WithoutKeywordLine without;
    without.storage = lines.Storage();
    const std::vector<std::optional<FolderText>> textOfKey =
        FolderTexts(folderTable, folders.keys, without.texts, list);
    without.keywordsOfFolder.reserve(textOfKey.size());
    for (const auto& folder : textOfKey) {
        without.keywordsOfFolder.push_back(folder ? WithoutEmptyKeyword(folder->normalized)
                                                  : std::string_view());
    }
    // Sized from what the scan found, when it did.
    without.mediaFiles.reserve(folders.filesWithoutKeywordLine);
    without.records.reserve(folders.recordsWithoutKeywordLine);
    RecordsWithoutKeys records(list, without);
    // The index of the keys, built for the rows above, is only weight from here
    // on, and the pass's peak of memory is at its end.
    folders.keys.Shrink();

    ResultRows rows(lines.Storage(), resultTable, previousValues);
    std::string rewritten;
    // The merged text of the last keyword line: always a view into the store,
    // which keeps every text it handed out until the next load.
    std::string_view pending;
    // The folder text that a media line since the last keyword line set the
    // pending keywords to; null when they are still that line's merged text.
    const FolderText* restart = nullptr;
    MediaWalk walk(lines, folders);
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
            const FolderText* folder = nullptr;
            if (walk.Folder() < textOfKey.size() && textOfKey[walk.Folder()]) {
                folder = &*textOfKey[walk.Folder()];
                restart = folder;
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
            rows.Add(walk.MediaPath(), pending, own);
            continue;
        }
        if (rewritten.size() > kMaxLineLength) {
            rows.Flush();
            throw ELineTooLong("Merging the keywords of line " + std::to_string(walk.Index() + 1) +
                               " would make it longer than 1 MiB; the file is left as it is");
        }
        const std::string_view stored =
            rewritten == line ? line : lines.ReplaceDiffering(walk.Index(), rewritten);
        pending = stored.substr(value);
        rows.Add(walk.MediaPath(), pending, own);
    }
    rows.Flush();
    records.End();
    return without;
}

}  // namespace kwgen
