#pragma once

#include <string>

namespace kwgen {

class GedLines;
class TextGrid;

// Merges each folder's keyword text from folderTable into every keyword line that
// follows the folder's media lines, rewrites those lines in place and lists
// each one below the rows already in resultTable.
void KeywordMerge(GedLines& lines, const std::string& fileName, const TextGrid& folderTable,
                  TextGrid& resultTable);

}  // namespace kwgen
