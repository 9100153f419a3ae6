#include "engine/KeywordMerge.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Errors.h"

#include "engine/FolderKey.h"
#include "engine/GedLines.h"
#include "engine/KeywordList.h"
#include "engine/LineRules.h"
#include "engine/StringHash.h"
#include "engine/Tables.h"
#include "engine/TextGrid.h"

namespace kwgen {

namespace {
// Keyword texts can double from line to line (an unclosed quote swallows the
// rest), so a few hundred bytes of file could otherwise grow without bound.
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;
}  // namespace

void KeywordMerge(GedLines& lines, const std::string& fileName, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues) {
    const std::string_view base = PathHead(fileName);

    // Folder key -> keyword text of the last row holding it. The table is not
    // written during the pass, so views into its cells stay valid.
    StringMap<std::string_view> textOfKey;
    for (int row = folder_table::kFirstRow; row < folderTable.RowCount(); ++row) {
        textOfKey.insert_or_assign(std::string(folderTable.Cells(folder_table::kKeyColumn, row)),
                                   folderTable.Cells(folder_table::kKeywordsColumn, row));
    }
    // Media path head -> that folder's keyword text, if its key has a row.
    StringMap<std::optional<std::string_view>> textOfHead;

    const std::shared_ptr<const void> storage = lines.Storage();
    std::string_view pending;
    std::string_view mediaPath;
    KeywordList list;
    std::string joined;
    std::string merged;
    std::string rewritten;
    const std::size_t count = lines.Count();
    for (std::size_t i = lines.NextCustomTagLine(0); i < count;
         i = lines.NextCustomTagLine(i + 1)) {
        const std::string_view line = lines.Line(i);
        if (IsTaggedLine(line, kFileTag)) {
            mediaPath = TagValue(line);
            const std::string_view head = PathHead(mediaPath);
            auto it = textOfHead.find(head);
            if (it == textOfHead.end()) {
                std::optional<std::string_view> text;
                if (auto row = textOfKey.find(FolderKey(mediaPath, base)); row != textOfKey.end()) {
                    text = row->second;
                }
                it = textOfHead.emplace(std::string(head), text).first;
            }
            if (it->second) {
                pending = *it->second;
            }
        }
        if (IsTaggedLine(line, kKeysTag)) {
            joined.assign(KeysValue(line));
            joined += ',';
            joined += pending;
            list.SetText(joined);
            merged.clear();
            list.AppendText(merged);

            RewriteLine(line, merged, rewritten);
            if (rewritten.size() > kMaxLineLength) {
                throw ELineTooLong("Merging the keywords of line " + std::to_string(i + 1) +
                                   " would make it longer than 1 MiB; the file is left as it is");
            }
            const std::string_view stored = lines.Replace(i, rewritten);
            // The views live in the store's storage, which the result table keeps alive.
            pending = stored.substr(stored.size() - merged.size());
            const int row = resultTable.RowCount();
            if (previousValues != nullptr) {
                // The line's earlier text stays in the store's storage too.
                previousValues->SetRowCount(std::max(previousValues->RowCount(), row + 1));
                previousValues->SetCellsShared(0, row, KeysValue(line), storage);
            }
            resultTable.SetCellsShared(result_table::kMediaPathColumn, row, mediaPath, storage);
            resultTable.SetCellsShared(result_table::kKeywordsColumn, row, pending, storage);
            resultTable.SetRowCount(row + 1);
        }
    }
}

}  // namespace kwgen
