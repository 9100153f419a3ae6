#include "engine/job/KeywordMerge.h"

#include <algorithm>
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

}  // namespace

void KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues, KeywordOrder& order) {
    KeywordList list(order);
    // The folder table is not written during the pass, so views into its
    // cells stay valid until the pass ends.
    TextArena normalizedTexts;
    const std::vector<std::optional<FolderText>> textOfKey =
        FolderTexts(folderTable, folders.keys, normalizedTexts, list);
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
    while (walk.Next()) {
        if (walk.AtMediaLine()) {
            // Keys first met in the walk have no row, and leave the pending text.
            if (walk.Folder() < textOfKey.size() && textOfKey[walk.Folder()]) {
                restart = &*textOfKey[walk.Folder()];
            }
            continue;
        }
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
}

}  // namespace kwgen
