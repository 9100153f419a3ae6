#pragma once

#include <string_view>

namespace kwgen {

class GedLines;
class TextGrid;
struct MediaFolders;

// Merges each folder's keyword text from folderTable into every keyword line that
// follows the folder's media lines, rewrites those lines in place and lists
// each one below the rows already in resultTable. base is the media base the
// folder scan settled, so both passes make the same folder keys. previousValues,
// if given, gets each rewritten line's value from before the merge in column 0
// of the row that the line takes in resultTable, so a review can show both.
void KeywordMerge(GedLines& lines, std::string_view base, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues = nullptr);

namespace internal {
// As above, with the folder keys that the folder scan of these very lines
// found (ScanResult::folders), so that no key is worked out again. For
// KeywordJob, which keeps them between the passes.
void KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues = nullptr);
}  // namespace internal

}  // namespace kwgen
