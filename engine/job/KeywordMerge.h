#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lines/AddedLines.h"
#include "engine/lines/TextArena.h"

namespace kwgen {

class GedLines;
class KeywordOrder;
class TextGrid;
struct MediaFolders;

// What a merge found of the records that hold no keyword line, which it
// leaves as they are.
struct WithoutKeywordLine {
    // Each media line of such a record: its path, and its folder's keywords
    // as the merge writes them (empty when the folder gives none).
    std::vector<std::pair<std::string_view, std::string_view>> mediaFiles;
    // The keyword line each such record would get, with the keywords of its
    // media lines' folders, right after its last media line and the lines
    // under that one; none for a record whose folders give no keyword.
    AddedLines lines;
    // Line by line with lines: the record's last media path, and the keywords.
    std::vector<std::pair<std::string_view, std::string_view>> rows;
    // Keeps the texts behind the views above alive.
    std::shared_ptr<const void> storage;
    TextArena texts;
};

// Merges each folder's keyword text from folderTable into every keyword line that
// follows the folder's media lines, rewrites those lines in place and lists
// each one below the rows already in resultTable. folders holds the folder keys
// relative to the media base the folder scan settled, so both passes make the
// same keys: the scan's own (ScanResult::folders), so that no key is worked out
// again, or a fresh record for that base. previousValues, if given, gets each
// rewritten line's value from before the merge in column 0 of the row that the
// line takes in resultTable, so a review can show both. order, if given, is
// the keyword order of the file's text; Windows-1252 without it. Returns the
// records without a keyword line.
WithoutKeywordLine KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                                TextGrid& resultTable, TextGrid* previousValues = nullptr,
                                KeywordOrder* order = nullptr);

}  // namespace kwgen
