#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lines/AddedLines.h"
#include "engine/lines/PackedViews.h"
#include "engine/lines/PageAllocator.h"
#include "engine/lines/TextArena.h"

namespace kwgen {

class GedLines;
class KeywordOrder;
class TextGrid;
struct MediaFolders;

// What a merge found of the records that hold no keyword line, which it
// leaves as they are.
struct WithoutKeywordLine {
    // Each media line of such a record: its index in the store, and the
    // number of its folder key.
    struct MediaFile {
        std::size_t line;
        std::uint32_t folder;
    };
    // Both lists in whole pages of their own once large (PageAllocator), so
    // that the copies a list leaves behind as it grows, and the list of the
    // second half of a split merge once joined, go back to the system
    // rather than stay resident as free heap of the thread that made them.
    std::vector<MediaFile, PageAllocator<MediaFile>> mediaFiles;
    // By folder key number: the folder's keywords as the merge writes them,
    // empty when it gives none or has no row.
    std::vector<std::string_view> keywordsOfFolder;
    // Each such record whose folders give keywords: its last media line, and
    // the keywords of the keyword line it would get, those of its media
    // lines' folders (Keywords). Packed, as a large file has hundreds of
    // thousands; the line's head comes from the media line's level when
    // PlaceAddedLines places it.
    struct Record {
        std::size_t lastMediaLine;
        PackedViews::Packed keywords;
    };
    std::vector<Record, PageAllocator<Record>> records;
    PackedViews views;
    std::string_view Keywords(const Record& record) const { return views.Unpack(record.keywords); }
    // Those lines, each right after its record's last media line and the
    // lines under that one, once PlaceAddedLines has placed them.
    AddedLines lines;
    // Keeps the texts behind the views above alive.
    std::shared_ptr<const void> storage;
    TextArena texts;
    // Those of a merge walked in two halves, which each made their own.
    std::vector<TextArena> halfTexts;
};

// From this many lines on, a merge walks the two halves of the lines at once.
inline constexpr std::size_t kSplitMergeLines = std::size_t{1} << 16;

// Places the added lines of without's records among lines, the lines the
// merge that found them walked, unless it is done already.
void PlaceAddedLines(const GedLines& lines, WithoutKeywordLine& without);

// Merges each folder's keyword text from folderTable into every keyword line that
// follows the folder's media lines, rewrites those lines in place and lists
// each one below the rows already in resultTable. folders holds the folder keys
// relative to the media base the folder scan settled, so both passes make the
// same keys: the scan's own (ScanResult::folders), so that no key is worked out
// again, or a fresh record for that base. previousValues, if given, gets each
// rewritten line's value from before the merge in column 0 of the row that the
// line takes in resultTable, so a review can show both. order is the keyword
// order of the file's text. Returns the records without a keyword line.
// From splitFrom lines on, when folders is the scan's record of these very
// lines, the two halves of the lines are merged at once, split at a media
// line near the middle whose folder has a row.
WithoutKeywordLine KeywordMerge(GedLines& lines, MediaFolders& folders, const TextGrid& folderTable,
                                TextGrid& resultTable, TextGrid* previousValues,
                                KeywordOrder& order, std::size_t splitFrom = kSplitMergeLines);

}  // namespace kwgen
