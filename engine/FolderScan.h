#pragma once

#include <string>
#include <string_view>

#include "engine/MediaBase.h"

namespace kwgen {

class GedLines;
class TextGrid;

// Loads the file into lines, settles the media base once from the name and
// the loaded lines, and fills folderTable from row 1 with one row per
// distinct folder key, sorted, each with its default keyword text. Returns
// the base, which the keyword merge must take.
MediaBase FolderScan(GedLines& lines, const std::string& fileName,
                     const MediaBaseOptions& baseOptions, TextGrid& folderTable);

// The folder names of key as keyword text: "..\" removed, each backslash
// replaced by " ,".
std::string DefaultKeywordText(std::string_view key);

}  // namespace kwgen
