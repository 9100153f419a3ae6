#include "engine/KeywordMerge.h"

#include <algorithm>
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
#include "engine/Tables.h"
#include "engine/TextGrid.h"

namespace kwgen {

namespace {
// Keyword texts can double from line to line (an unclosed quote swallows the
// rest), so a few hundred bytes of file could otherwise grow without bound.
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;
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

    const std::shared_ptr<const void> storage = lines.Storage();
    std::string_view pending;
    KeywordList list;
    std::string joined;
    std::string merged;
    std::string rewritten;
    while (walk.Next()) {
        if (walk.AtMediaLine()) {
            // Keys first met in the walk have no row, and leave the pending text.
            if (walk.Folder() < textOfKey.size() && textOfKey[walk.Folder()]) {
                pending = *textOfKey[walk.Folder()];
            }
            continue;
        }
        const std::string_view line = walk.Line();
        joined.assign(KeysValue(line));
        joined += ',';
        joined += pending;
        list.SetText(joined);
        merged.clear();
        list.AppendText(merged);

        RewriteLine(line, merged, rewritten);
        if (rewritten.size() > kMaxLineLength) {
            throw ELineTooLong("Merging the keywords of line " + std::to_string(walk.Index() + 1) +
                               " would make it longer than 1 MiB; the file is left as it is");
        }
        const std::string_view stored = lines.Replace(walk.Index(), rewritten);
        // The views live in the store's storage, which the result table keeps alive.
        pending = stored.substr(stored.size() - merged.size());
        const int row = resultTable.RowCount();
        if (previousValues != nullptr) {
            // The line's earlier text stays in the store's storage too.
            previousValues->SetRowCount(std::max(previousValues->RowCount(), row + 1));
            previousValues->SetCellsShared(0, row, KeysValue(line), storage);
        }
        resultTable.SetCellsShared(result_table::kMediaPathColumn, row, walk.MediaPath(), storage);
        resultTable.SetCellsShared(result_table::kKeywordsColumn, row, pending, storage);
        resultTable.SetRowCount(row + 1);
    }
}

}  // namespace kwgen
