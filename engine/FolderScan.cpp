/*
 * Turns the media folders of a file into sorted table rows. The lines are loaded first because the
 * base is settled from them, and the base comes before the walk because the folder collection is
 * built on it.
 */
#include "engine/FolderScan.h"

#include <cstdint>
#include <vector>

#include "engine/FolderKey.h"
#include "engine/GedLines.h"
#include "engine/KeywordList.h"
#include "engine/MediaWalk.h"
#include "engine/Tables.h"
#include "engine/TextGrid.h"

namespace kwgen {

std::string DefaultKeywordText(std::string_view key) {
    static constexpr std::string_view kUp = "..\\";
    std::string out;
    out.reserve(key.size() + key.size() / 2);
    std::size_t i = 0;
    while (i < key.size()) {
        // Tested before the single backslash, which would otherwise leave the dots and add a
        // comma: "..\Pics\Rome\" becomes "Pics ,Rome ,".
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

ScanResult FolderScan(GedLines& lines, const std::string& fileName,
                      const MediaBaseOptions& baseOptions, TextGrid& folderTable) {
    lines.Load(fileName);
    ScanResult scan{ResolveMediaBase(fileName, lines, baseOptions), nullptr};
    scan.folders = std::make_shared<MediaFolders>(scan.mediaBase.base);
    FindMediaFolders(lines, *scan.folders);
    // The walk numbered the distinct keys in the order first met.
    const FolderKeyCache& found = scan.folders->keys;
    // Copies are sorted, so the numbers in scan.folders keep their meaning; a row's position says
    // nothing about its key's number.
    std::vector<std::string> keys;
    keys.reserve(found.KeyCount());
    for (std::uint32_t id = 0; id < found.KeyCount(); ++id) {
        keys.emplace_back(found.Key(id));
    }
    SortKeywords(keys);

    using namespace folder_table;
    folderTable.SetRowCount(kFirstRow);
    for (const std::string& key : keys) {
        // The current count is the next row to fill, so the first key goes to kFirstRow.
        const int row = folderTable.RowCount();
        folderTable.SetCells(kKeyColumn, row, key);
        folderTable.SetCells(kKeywordsColumn, row, DefaultKeywordText(key));
        folderTable.SetRowCount(row + 1);
    }
    folderTable.SetFixedRows(kFirstRow);
    return scan;
}

}  // namespace kwgen
