#pragma once

namespace kwgen {

class GedLines;
class KeywordOrder;
class TextGrid;
struct MediaFolders;

// Merges each folder's keyword text from folderTable into every keyword line that
// follows the folder's media lines, rewrites those lines in place and lists
// each one below the rows already in resultTable. folders holds the folder keys
// relative to the media base the folder scan settled, so both passes make the
// same keys: the scan's own (ScanResult::folders), so that no key is worked out
// again, or a fresh record for that base. previousValues, if given, gets each
// rewritten line's value from before the merge in column 0 of the row that the
// line takes in resultTable, so a review can show both. order is the keyword
// order of the file's text.
void KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                  TextGrid& resultTable, TextGrid* previousValues, KeywordOrder& order);

}  // namespace kwgen
