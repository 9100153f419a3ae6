#include "engine/FolderScan.h"

#include <vector>

#include "engine/FolderKey.h"
#include "engine/GedLines.h"
#include "engine/KeywordList.h"
#include "engine/LineRules.h"
#include "engine/StringHash.h"
#include "engine/Tables.h"
#include "engine/TextGrid.h"

namespace kwgen {

std::string DefaultKeywordText(std::string_view key) {
    static constexpr std::string_view kUp = "..\\";
    std::string out;
    out.reserve(key.size() + key.size() / 2);
    std::size_t i = 0;
    while (i < key.size()) {
        if (key.substr(i, kUp.size()) == kUp) {
            i += kUp.size();
        } else if (key[i] == '\\') {
            out += " ,";
            ++i;
        } else {
            out += key[i];
            ++i;
        }
    }
    return out;
}

void FolderScan(GedLines& lines, const std::string& fileName, TextGrid& folderTable) {
    lines.Load(fileName);
    const std::string_view base = PathHead(fileName);

    // A key depends only on the media path's head, so each head is worked out once.
    StringSet headsSeen;
    StringSet keysSeen;
    std::vector<std::string> keys;
    const std::size_t count = lines.Count();
    for (std::size_t i = lines.NextCustomTagLine(0); i < count;
         i = lines.NextCustomTagLine(i + 1)) {
        const std::string_view line = lines.Line(i);
        if (!IsTaggedLine(line, kFileTag)) {
            continue;
        }
        const std::string_view value = TagValue(line);
        const std::string_view head = PathHead(value);
        if (headsSeen.find(head) != headsSeen.end()) {
            continue;
        }
        headsSeen.emplace(head);
        std::string key = FolderKey(value, base);
        if (keysSeen.insert(key).second) {
            keys.push_back(std::move(key));
        }
    }
    SortKeywords(keys);

    using namespace folder_table;
    folderTable.SetRowCount(kFirstRow);
    for (const std::string& key : keys) {
        const int row = folderTable.RowCount();
        folderTable.SetCells(kKeyColumn, row, key);
        folderTable.SetCells(kKeywordsColumn, row, DefaultKeywordText(key));
        folderTable.SetRowCount(row + 1);
    }
    folderTable.SetFixedRows(kFirstRow);
}

}  // namespace kwgen
