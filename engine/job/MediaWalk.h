#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/job/FolderKeyCache.h"
#include "engine/job/KeyNumbers.h"
#include "engine/lines/GedLines.h"

namespace kwgen {

// The folder keys of a store's media lines relative to one base: the keys by
// number, and each media line's key number in file order. The folder scan
// fills it, and the keyword merge of the same lines takes the numbers from
// here instead of working every key out again.
struct MediaFolders final {
    MediaFolders(std::string_view base, const KeywordOrder& names) : keys(base, names) {}

    FolderKeyCache keys;
    KeyNumbers ofMediaLine;
    // The media lines, numbered in file order as in ofMediaLine, of the
    // records that hold no keyword line: runs from first up to last, while
    // the walk finds them.
    struct Run {
        std::size_t first;
        std::size_t last;
    };
    std::vector<Run> withoutKeywordLine;
    // Then, once counted: how many of them each key has, and in all, and
    // at most how many records they lie in (a record across the two halves
    // of a split walk counts twice).
    std::vector<std::uint32_t> withoutKeywordLineOfKey;
    // The first media line from the middle of the lines on (line count / 2),
    // where a merge may split: its index in the lines and its number in
    // ofMediaLine; SIZE_MAX when there is none.
    std::size_t middleMediaLine = SIZE_MAX;
    std::size_t middleMediaNumber = 0;
    std::size_t filesWithoutKeywordLine = 0;
    std::size_t recordsWithoutKeywordLine = 0;
    // How many keyword lines the walk passed, for a merge to make room.
    std::size_t keywordLines = 0;
    // Set by the folder scan: the storage of the freshly loaded lines it found
    // these in, and how many keys it found. A later scan of those very lines
    // with the same base takes the record as it is.
    std::weak_ptr<const void> scannedLines;
    std::size_t scannedKeys = 0;
    // The names the keys were told apart by, kept alive for the cache.
    std::shared_ptr<KeywordOrder> order;
};

// Walks the media (_FILE) and keyword (_KEYS) lines of a line store in file
// order, with the folder key of the media path in hand. The merge reads the
// file through it; the scan finds media lines by the same rule and keys them
// through the same cache, a few at a time (FindMediaFolders).
class MediaWalk final {
public:
    // folders: what an earlier walk over these very lines found, or a fresh
    // record; media lines past its end are worked out and added to it. The
    // walk covers the lines from first up to last.
    MediaWalk(const GedLines& lines, MediaFolders& folders, std::size_t first = 0,
              std::size_t last = SIZE_MAX);
    // Only reads folders, which must hold every media line from here on:
    // firstMedia is the number of the media lines before first. Throws
    // std::logic_error on a media line past its end.
    MediaWalk(const GedLines& lines, const MediaFolders& folders, std::size_t first,
              std::size_t last, std::size_t firstMedia);

    // Steps to the next media or keyword line; false after the last.
    bool Next();

    bool AtMediaLine() const { return atMedia_; }
    // Whether a record starts after the line Next() stepped from, up to and
    // including this one; after the last, in the lines past it.
    bool NewRecord() const { return newRecord_; }
    std::size_t Index() const { return index_; }
    std::string_view Line() const { return line_; }
    // The value of the last media line so far; empty before the first.
    std::string_view MediaPath() const { return mediaPath_; }
    // The number of MediaPath()'s folder key; kNoFolder before the first
    // media line.
    std::uint32_t Folder() const { return folder_; }

    static constexpr std::uint32_t kNoFolder = UINT32_MAX;

private:
    const MediaFolders& folders_;
    MediaFolders* growing_;  // null when only read
    std::size_t mediaLines_;
    std::size_t count_;
    std::size_t index_;
    GedLines::TaggedLines tagged_;
    bool atMedia_ = false;
    bool newRecord_ = false;
    std::string_view line_;
    std::string_view mediaPath_;
    std::uint32_t folder_ = kNoFolder;
};

// The folder key of every media line of lines relative to base, with its
// lookup tables shrunk, and which of them lie in records without a keyword
// line. From kSplitScanLines lines on, the two halves of the
// lines are walked at once.
std::unique_ptr<MediaFolders> FindMediaFolders(const GedLines& lines, std::string_view base,
                                               const KeywordOrder& names);
inline constexpr std::size_t kSplitScanLines = std::size_t{1} << 16;

}  // namespace kwgen
