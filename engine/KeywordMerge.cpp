#include "engine/KeywordMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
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
#include "engine/TextArena.h"
#include "engine/TextGrid.h"

namespace kwgen {

namespace {
// Keyword texts can double from line to line (an unclosed quote swallows the
// rest), so a few hundred bytes of file could otherwise grow without bound.
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

// Keyword lines are merged in batches, so that merging one batch and storing
// the one before can run at once; small ones, as a batch's merged lines wait
// in memory beside their stored copies.
constexpr std::size_t kBatchLines = std::size_t{1} << 12;

// A folder's keyword text from the folder table, and the same keywords as
// the keyword list writes them: sorted and distinct, so a line that starts
// afresh from them has only its own keywords left to sort.
struct FolderText {
    std::string_view text;
    std::string_view normalized;  // text itself when it holds no keyword
};

// One keyword line of a batch, with all that its merge needs.
struct Task {
    std::size_t index;           // the line's number in the store
    std::string_view line;       // its text before the merge
    std::string_view mediaPath;  // the last media path before it
    // The folder text that a media line since the last keyword line set the
    // pending keywords to; null when they are still that line's merged text.
    const FolderText* restart;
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

// A plain loop: the texts are a few keywords long, too short to gain from a
// library search's setting up.
bool HoldsQuote(std::string_view text) {
    bool quote = false;
    for (const char c : text) {
        quote = quote || c == '"';
    }
    return quote;
}

// Merges tasks in order, the first one with pending as the pending keywords
// unless it restarts; stops at a line that would grow too long.
void MergeTasks(const Task* first, const Task* last, std::string_view pending, Made& made) {
    KeywordList list;
    made.text.clear();
    made.ends.clear();
    made.merged.clear();
    made.tooLong = false;
    // Where pending lies in made.text once it is a line merged here: a view
    // would not survive made.text growing.
    std::size_t pendingAt = std::string::npos;
    for (const Task* task = first; task != last; ++task) {
        const std::string_view own = KeysValue(task->line);
        if (task->restart != nullptr) {
            // The folder's keywords parse alike in either form unless a quote
            // left open in the line's own text runs on into them.
            pending = HoldsQuote(own) ? task->restart->text : task->restart->normalized;
            pendingAt = std::string::npos;
        }
        // The merged text goes straight after the line's first characters.
        const std::size_t start = made.text.size();
        AppendRewrittenLine(task->line, {}, made.text);
        const std::size_t value = made.text.size();
        if (pendingAt != std::string::npos) {
            pending = std::string_view(made.text).substr(pendingAt, pending.size());
        }
        list.Normalize(own, pending, made.text);
        if (made.text.size() - start > kMaxLineLength) {
            made.text.resize(start);
            made.tooLong = true;
            return;
        }
        made.ends.push_back(made.text.size());
        made.merged.push_back(made.text.size() - value);
        pendingAt = value;
        pending = std::string_view(made.text).substr(value);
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
        const std::size_t count = made.ends.size();
        previous_.clear();
        paths_.clear();
        merged_.clear();
        std::size_t begin = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const Task& task = tasks[k];
            const std::string_view rewritten =
                std::string_view(made.text).substr(begin, made.ends[k] - begin);
            begin = made.ends[k];
            // The task's text is still the line's: only this pass changes it.
            const std::string_view stored =
                rewritten == task.line ? task.line : lines_.ReplaceDiffering(task.index, rewritten);
            // The views live in the store's storage, which the tables keep alive;
            // the line's earlier text stays there too.
            previous_.push_back(KeysValue(task.line));
            paths_.push_back(task.mediaPath);
            merged_.push_back(stored.substr(stored.size() - made.merged[k]));
        }
        if (count > 0) {
            const int row = resultTable_.RowCount();
            const int end = row + static_cast<int>(count);
            resultTable_.SetRowCount(end);
            resultTable_.SetColumnShared(result_table::kMediaPathColumn, row, paths_, storage_);
            resultTable_.SetColumnShared(result_table::kKeywordsColumn, row, merged_, storage_);
            if (previousValues_ != nullptr) {
                previousValues_->SetRowCount(std::max(previousValues_->RowCount(), end));
                previousValues_->SetColumnShared(0, row, previous_, storage_);
            }
        }
        if (made.tooLong) {
            const std::size_t number = tasks[count].index + 1;
            throw ELineTooLong("Merging the keywords of line " + std::to_string(number) +
                               " would make it longer than 1 MiB; the file is left as it is");
        }
    }

private:
    GedLines& lines_;
    const std::shared_ptr<const void> storage_;
    TextGrid& resultTable_;
    TextGrid* previousValues_;
    // A stretch's cells by column, gathered to be written in one go.
    std::vector<std::string_view> previous_;
    std::vector<std::string_view> paths_;
    std::vector<std::string_view> merged_;
};

// A batch of keyword lines, cut into stretches that each start where the
// pending keywords start afresh, so that two threads can merge stretches of
// one batch at once: one from the front, the other from the back.
struct Batch {
    enum class End { Front, Back };

    // Cuts the tasks into stretches of about kStretchLines.
    void Cut() {
        starts.assign(1, 0);
        for (std::size_t k = 1; k < tasks.size(); ++k) {
            if (tasks[k].restart != nullptr && k - starts.back() >= kStretchLines) {
                starts.push_back(k);
            }
        }
        starts.push_back(tasks.size());
        made.resize(starts.size() - 1);
        front = 0;
        back = made.size();
    }

    // Takes the next stretch not yet taken from one end; false when none is left.
    bool Claim(End end, std::size_t& stretch) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (front == back) {
            return false;
        }
        stretch = end == End::Front ? front++ : --back;
        return true;
    }

    // Merges a stretch; the first takes pending, the merged text of the line before.
    void Merge(std::size_t stretch, std::string_view pending) {
        const Task* first = tasks.data() + starts[stretch];
        MergeTasks(first, tasks.data() + starts[stretch + 1], stretch == 0 ? pending : "",
                   made[stretch]);
    }

    // Puts every stretch's merges into the store and the tables, in file order.
    void ApplyTo(Applier& applier) const {
        for (std::size_t stretch = 0; stretch < made.size(); ++stretch) {
            applier.Apply(tasks.data() + starts[stretch], made[stretch]);
        }
    }

    static constexpr std::size_t kStretchLines = 256;
    std::vector<Task> tasks;
    std::vector<std::size_t> starts;  // each stretch's first task, then the end
    std::vector<Made> made;           // by stretch
    std::mutex mutex;
    std::size_t front = 0;  // stretches from front up to back are not taken yet
    std::size_t back = 0;
};

// Fills in the normalized form of every folder text, keeping the copies in
// arenas; a long table is done in two halves at once.
void NormalizeFolderTexts(std::vector<std::optional<FolderText>>& texts,
                          std::array<TextArena, 2>& arenas) {
    const auto normalize = [&texts](std::size_t first, std::size_t last, TextArena& arena) {
        KeywordList list;
        std::string out;
        for (std::size_t id = first; id < last; ++id) {
            if (auto& folder = texts[id]) {
                out.clear();
                list.Normalize(folder->text, out);
                folder->normalized = out.empty() ? folder->text : arena.Append(out);
            }
        }
    };
    constexpr std::size_t kSplitTexts = 4096;
    const std::size_t count = texts.size();
    if (count < kSplitTexts) {
        normalize(0, count, arenas[0]);
        return;
    }
    RunBeside([&] { normalize(count / 2, count, arenas[1]); },
              [&] { normalize(0, count / 2, arenas[0]); });
}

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
    std::vector<std::optional<FolderText>> textOfKey(folders.keys.KeyCount());
    for (int row = folder_table::kFirstRow; row < folderTable.RowCount(); ++row) {
        const std::uint32_t id =
            folders.keys.Intern(folderTable.Cells(folder_table::kKeyColumn, row));
        if (id >= textOfKey.size()) {
            textOfKey.resize(id + 1);
        }
        textOfKey[id] = FolderText{folderTable.Cells(folder_table::kKeywordsColumn, row), {}};
    }
    std::array<TextArena, 2> normalizedTexts;
    NormalizeFolderTexts(textOfKey, normalizedTexts);
    // The index of the keys, built for the rows above, is only weight from here
    // on, and the pass's peak of memory is at its end.
    folders.keys.Shrink();

    MediaWalk walk(lines, folders);
    const FolderText* restart = nullptr;
    // Fills batch with the next keyword lines; false when none is left.
    const auto gather = [&](Batch& batch) {
        batch.tasks.clear();
        while (batch.tasks.size() < kBatchLines && walk.Next()) {
            if (!walk.AtMediaLine()) {
                batch.tasks.push_back({walk.Index(), walk.Line(), walk.MediaPath(), restart});
                restart = nullptr;
            } else if (walk.Folder() < textOfKey.size() && textOfKey[walk.Folder()]) {
                // Keys first met in the walk have no row, and leave the pending text.
                restart = &*textOfKey[walk.Folder()];
            }
        }
        batch.Cut();
        return !batch.tasks.empty();
    };

    // A pipeline of two threads: while the thread beside merges one batch,
    // this one puts the batch before into the store and the tables, gathers
    // the batch after, and then helps with the merging from the batch's end.
    Applier applier(lines, resultTable, previousValues);
    std::array<Batch, 2> batches;
    std::string_view pending;  // the merged text of the last line merged
    bool toMerge = gather(batches[0]);
    bool toApply = false;
    for (std::size_t round = 0; toMerge || toApply; ++round) {
        Batch& merging = batches[round % 2];
        Batch& applying = batches[1 - round % 2];
        bool gathered = false;
        const auto mergeFrom = [&](Batch::End end) {
            std::size_t stretch = 0;
            while (toMerge && merging.Claim(end, stretch)) {
                merging.Merge(stretch, pending);
            }
        };
        const auto applyGatherAndHelp = [&] {
            if (toApply) {
                applying.ApplyTo(applier);
            }
            // The walk ended with a batch short of full.
            if (toMerge && merging.tasks.size() == kBatchLines) {
                gathered = gather(applying);
            }
            mergeFrom(Batch::End::Back);
        };
        if (toMerge && (toApply || merging.tasks.size() == kBatchLines)) {
            RunBeside([&] { mergeFrom(Batch::End::Front); }, applyGatherAndHelp);
        } else {
            mergeFrom(Batch::End::Front);
            applyGatherAndHelp();
        }
        if (toMerge) {
            pending = merging.made.back().LastMerged(pending);
        }
        toApply = toMerge;
        toMerge = gathered;
    }
}

}  // namespace kwgen
