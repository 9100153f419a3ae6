#include "engine/KeywordMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Errors.h"
#include "engine/FolderKey.h"
#include "engine/GedLines.h"
#include "engine/KeywordList.h"
#include "engine/LineRules.h"
#include "engine/MediaWalk.h"
#include "engine/RunBeside.h"
#include "engine/Tables.h"
#include "engine/TextGrid.h"

namespace kwgen {

namespace {
// Keyword texts can double from line to line (an unclosed quote swallows the
// rest), so a few hundred bytes of file could otherwise grow without bound.
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

// Keyword lines are merged in batches, so that merging one batch and storing
// the one before can run at once; small ones, as a batch's merged lines wait
// in memory beside their stored copies.
constexpr std::size_t kBatchLines = std::size_t{1} << 13;

// One keyword line of a batch, with all that its merge needs.
struct Task {
    std::size_t index;           // the line's number in the store
    std::string_view line;       // its text before the merge
    std::string_view mediaPath;  // the last media path before it
    // The folder text that a media line since the last keyword line set the
    // pending keywords to; null when they are still that line's merged text.
    const std::string_view* restart;
};

// What merging a stretch of tasks made: each line's rewrite, back to back.
struct Made {
    std::string text;
    std::vector<std::size_t> ends;    // where each task's rewrite ends in text
    std::vector<std::size_t> merged;  // the size of its merged text, the rewrite's tail
    bool tooLong = false;             // the task after the last made is refused

    // The merged text of the last task made, or else pending.
    std::string_view LastMerged(std::string_view pending) const {
        if (ends.empty()) {
            return pending;
        }
        return std::string_view(text).substr(ends.back() - merged.back(), merged.back());
    }
};

// Merges tasks in order, the first one with pending as the pending keywords
// unless it restarts; stops at a line that would grow too long.
void MergeTasks(const Task* first, const Task* last, std::string_view pending, Made& made) {
    KeywordList list;
    std::string joined;
    std::string merged;
    std::string rewritten;
    made.text.clear();
    made.ends.clear();
    made.merged.clear();
    made.tooLong = false;
    std::size_t pendingAt = 0;  // pending's place in made.text, once made there
    bool pendingMade = false;
    for (const Task* task = first; task != last; ++task) {
        if (task->restart != nullptr) {
            pending = *task->restart;
            pendingMade = false;
        } else if (pendingMade) {
            pending = std::string_view(made.text).substr(pendingAt, merged.size());
        }
        joined.assign(KeysValue(task->line));
        joined += ',';
        joined += pending;
        merged.clear();
        list.Normalize(joined, merged);
        RewriteLine(task->line, merged, rewritten);
        if (rewritten.size() > kMaxLineLength) {
            made.tooLong = true;
            return;
        }
        made.text += rewritten;
        made.ends.push_back(made.text.size());
        made.merged.push_back(merged.size());
        pendingAt = made.text.size() - merged.size();
        pendingMade = true;
    }
}

// Puts a batch's merges into the store and the tables, in file order.
class Applier final {
public:
    Applier(GedLines& lines, TextGrid& resultTable, TextGrid* previousValues)
        : lines_(lines),
          storage_(lines.Storage()),
          resultTable_(resultTable),
          previousValues_(previousValues) {}

    void Apply(const Task* tasks, const Made& made) {
        std::size_t begin = 0;
        for (std::size_t k = 0; k < made.ends.size(); ++k) {
            const Task& task = tasks[k];
            const std::string_view rewritten =
                std::string_view(made.text).substr(begin, made.ends[k] - begin);
            begin = made.ends[k];
            const std::string_view stored = lines_.Replace(task.index, rewritten);
            // The views live in the store's storage, which the result table keeps alive.
            const std::string_view merged = stored.substr(stored.size() - made.merged[k]);
            const int row = resultTable_.RowCount();
            if (previousValues_ != nullptr) {
                // The line's earlier text stays in the store's storage too.
                previousValues_->SetRowCount(std::max(previousValues_->RowCount(), row + 1));
                previousValues_->SetCellsShared(0, row, KeysValue(task.line), storage_);
            }
            resultTable_.SetCellsShared(result_table::kMediaPathColumn, row, task.mediaPath,
                                        storage_);
            resultTable_.SetCellsShared(result_table::kKeywordsColumn, row, merged, storage_);
            resultTable_.SetRowCount(row + 1);
        }
        if (made.tooLong) {
            const std::size_t number = tasks[made.ends.size()].index + 1;
            throw ELineTooLong("Merging the keywords of line " + std::to_string(number) +
                               " would make it longer than 1 MiB; the file is left as it is");
        }
    }

private:
    GedLines& lines_;
    const std::shared_ptr<const void> storage_;
    TextGrid& resultTable_;
    TextGrid* previousValues_;
};

}  // namespace

void KeywordMerge(GedLines& lines, std::string_view base, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues) {
    MediaFolders folders(base);
    KeywordMerge(lines, folders, folderTable, resultTable, previousValues);
}

void KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues) {
    // Keyword text by folder key number, from the last row holding the key. The
    // table is not written during the pass, so views into its cells stay valid.
    // Keys that no media line has yet are interned too: a walk past the end of
    // what folders knew can still meet them.
    std::vector<std::optional<std::string_view>> textOfKey(folders.keys.KeyCount());
    for (int row = folder_table::kFirstRow; row < folderTable.RowCount(); ++row) {
        const std::uint32_t id =
            folders.keys.Intern(folderTable.Cells(folder_table::kKeyColumn, row));
        if (id >= textOfKey.size()) {
            textOfKey.resize(id + 1);
        }
        textOfKey[id] = folderTable.Cells(folder_table::kKeywordsColumn, row);
    }

    MediaWalk walk(lines, folders);
    const std::string_view* restart = nullptr;
    // Fills tasks with the next batch of keyword lines; false when none is left.
    const auto gather = [&](std::vector<Task>& tasks) {
        tasks.clear();
        while (tasks.size() < kBatchLines && walk.Next()) {
            if (!walk.AtMediaLine()) {
                tasks.push_back({walk.Index(), walk.Line(), walk.MediaPath(), restart});
                restart = nullptr;
            } else if (walk.Folder() < textOfKey.size() && textOfKey[walk.Folder()]) {
                // Keys first met in the walk have no row, and leave the pending text.
                restart = &*textOfKey[walk.Folder()];
            }
        }
        return !tasks.empty();
    };

    // A pipeline of two threads: while a thread beside merges one batch, this
    // one puts the batch before into the store and the tables, then gathers
    // the batch after. Each batch's merges wait in its Made until applied.
    Applier applier(lines, resultTable, previousValues);
    std::array<std::vector<Task>, 2> tasks;
    std::array<Made, 2> made;
    std::string_view pending;  // the merged text of the last line merged
    bool toMerge = gather(tasks[0]);
    bool toApply = false;
    for (std::size_t round = 0; toMerge || toApply; ++round) {
        std::vector<Task>& merging = tasks[round % 2];
        Made& merged = made[round % 2];
        std::vector<Task>& applying = tasks[1 - round % 2];
        const Made& mergedBefore = made[1 - round % 2];
        bool gathered = false;
        const auto merge = [&] {
            if (toMerge) {
                MergeTasks(merging.data(), merging.data() + merging.size(), pending, merged);
            }
        };
        const auto applyAndGather = [&] {
            if (toApply) {
                applier.Apply(applying.data(), mergedBefore);
            }
            // The walk ended with a batch short of full.
            if (toMerge && merging.size() == kBatchLines) {
                gathered = gather(applying);
            }
        };
        if (toMerge && (toApply || merging.size() == kBatchLines)) {
            RunBeside(merge, applyAndGather);
        } else {
            merge();
            applyAndGather();
        }
        if (toMerge) {
            pending = merged.LastMerged(pending);
        }
        toApply = toMerge;
        toMerge = gathered;
    }
}

}  // namespace kwgen
