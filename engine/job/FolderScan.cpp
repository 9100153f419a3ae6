#include "engine/job/FolderScan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/job/FolderKey.h"
#include "engine/job/MediaWalk.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"
#include "engine/text/KeywordList.h"
#include "engine/threads/SplitWalk.h"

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

namespace {

// Whether earlier holds the keys of lines, just loaded, relative to base: the
// load kept the very bytes it was found in, and no merge has added keys.
bool StillHolds(const MediaFolders& earlier, const GedLines& lines, std::string_view base) {
    const std::shared_ptr<const void> storage = lines.Storage();
    const bool sameLines =
        !earlier.scannedLines.owner_before(storage) && !storage.owner_before(earlier.scannedLines);
    return sameLines && earlier.keys.Base() == base &&
           earlier.keys.KeyCount() == earlier.scannedKeys;
}

// The media files of each folder key, by key number.
std::vector<MediaCount> CountMedia(const MediaFolders& folders) {
    std::vector<MediaCount> counts(folders.keys.KeyCount());
    const KeyNumbers& numbers = folders.ofMediaLine;
    for (std::size_t k = 0; k < numbers.Size(); ++k) {
        ++counts[numbers[k]].mediaFiles;
    }
    for (std::size_t id = 0; id < folders.withoutKeywordLineOfKey.size(); ++id) {
        counts[id].withoutKeywordLine = folders.withoutKeywordLineOfKey[id];
    }
    return counts;
}

}  // namespace

ScanResult FolderScan(GedLines& lines, const std::string& fileName,
                      const MediaBaseOptions& baseOptions, TextGrid& folderTable,
                      std::shared_ptr<MediaFolders> earlier, std::optional<Encoding> chosen) {
    lines.Load(fileName);
    ScanResult scan{ResolveMediaBase(fileName, lines, baseOptions), nullptr, {}, nullptr, {}};
    const std::string_view text = lines.FileText();
    scan.order = std::make_shared<KeywordOrder>(chosen.value_or(DeclaredEncoding(text)));
    std::vector<std::string> keys;
    // Whether every byte bears the declaration out only informs the user, so
    // it is read beside the walk, which needs the declaration alone.
    RunBoth(
        [&] {
            // The earlier keys hold only if their names were told apart alike.
            if (earlier && earlier->order &&
                earlier->order->TextEncoding() == scan.order->TextEncoding() &&
                StillHolds(*earlier, lines, scan.mediaBase.base)) {
                scan.folders = std::move(earlier);
            } else {
                // Not kept while the new record is made: it can be as large.
                earlier.reset();
                scan.folders = FindMediaFolders(lines, scan.mediaBase.base, *scan.order);
                scan.folders->order = scan.order;
                scan.folders->scannedLines = lines.Storage();
                scan.folders->scannedKeys = scan.folders->keys.KeyCount();
            }
            // The walk numbered the distinct keys in the order first met.
            const FolderKeyCache& found = scan.folders->keys;
            keys.reserve(found.KeyCount());
            for (std::uint32_t id = 0; id < found.KeyCount(); ++id) {
                keys.emplace_back(found.Key(id));
            }
            scan.order->Sort(keys);
        },
        [&] { scan.encoding = DetectEncoding(text); });
    const FolderKeyCache& found = scan.folders->keys;
    const std::vector<MediaCount> ofKey = CountMedia(*scan.folders);
    std::unordered_map<std::string_view, std::uint32_t> idOf;
    idOf.reserve(found.KeyCount());
    for (std::uint32_t id = 0; id < found.KeyCount(); ++id) {
        idOf.emplace(found.Key(id), id);
    }
    scan.counts.reserve(keys.size());

    using namespace folder_table;
    folderTable.SetRowCount(kFirstRow);
    for (const std::string& key : keys) {
        scan.counts.push_back(ofKey[idOf.at(key)]);
        const int row = folderTable.RowCount();
        folderTable.SetCells(kKeyColumn, row, key);
        folderTable.SetCells(kKeywordsColumn, row, DefaultKeywordText(key));
        folderTable.SetRowCount(row + 1);
    }
    try {
        folderTable.SetFixedRows(kFirstRow);
    } catch (const EInvalidGridOperation& e) {
        // Only a file without media links leaves no row below the captions;
        // the grid's own words alone would not tell the user that.
        throw EInvalidGridOperation(std::string(e.what()) +
                                    ". The file links no media files, so there is nothing to add "
                                    "keywords to");
    }
    return scan;
}

}  // namespace kwgen
