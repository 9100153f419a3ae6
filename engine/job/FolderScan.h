#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/MediaBase.h"
#include "engine/job/MediaCount.h"
#include "engine/job/MediaWalk.h"
#include "engine/text/Encoding.h"
#include "engine/text/KeywordOrder.h"

namespace kwgen {

class GedLines;
class TextGrid;

// What a folder scan settles for the keyword merge of the lines it loaded.
struct ScanResult {
    MediaBase mediaBase;
    // The folder key of every media line, relative to mediaBase.base.
    std::shared_ptr<MediaFolders> folders;
    // The encoding the loaded bytes suggest, and the order of the text as
    // read in the encoding used: the chosen one, else the one suggested.
    EncodingGuess encoding;
    std::shared_ptr<KeywordOrder> order;
    // Row by row with the folder table from its first row: the folder's
    // media files.
    std::vector<MediaCount> counts;
};

// Loads the file into lines, settles the media base once from the name and
// the loaded lines, and fills folderTable from row 1 with one row per
// distinct folder key, sorted, each with its default keyword text. Returns
// the base and the media lines' keys, which the keyword merge must take.
// earlier, the folders of the scan before, is taken again when the load kept
// the very lines it was found in and the base is the same; else it is dropped
// before the lines are walked. chosen, the user's choice of encoding,
// overrides the one the file suggests.
ScanResult FolderScan(GedLines& lines, const std::string& fileName,
                      const MediaBaseOptions& baseOptions, TextGrid& folderTable,
                      std::shared_ptr<MediaFolders> earlier, std::optional<Encoding> chosen);

// The folder names of key as keyword text: "..\" removed, each backslash
// replaced by " ,".
std::string DefaultKeywordText(std::string_view key);

}  // namespace kwgen
