#pragma once

#include <string>
#include <string_view>

namespace kwgen {

class GedLines;
class TextGrid;

// Loads the file into lines and fills folderTable from row 1 with one row per
// distinct folder key, sorted, each with its default keyword text.
void FolderScan(GedLines& lines, const std::string& fileName, TextGrid& folderTable);

// The folder names of key as keyword text: "..\" removed, each backslash
// replaced by " ,".
std::string DefaultKeywordText(std::string_view key);

}  // namespace kwgen
