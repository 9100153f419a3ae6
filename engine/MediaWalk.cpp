/*
 * Steps through the media and keyword lines of a range while tracking the folder number of the
 * latest media line. FindMediaFolders can fill the per-media-line numbers beforehand, and a
 * MediaWalk then reads them back by position instead of working out each key. Both must therefore
 * meet the media lines in the same order.
 */
#include "engine/MediaWalk.h"

#include <algorithm>

#include "engine/GedLines.h"
#include "engine/LineRules.h"
#include "engine/RunBeside.h"

namespace kwgen {

MediaWalk::MediaWalk(const GedLines& lines, MediaFolders& folders, std::size_t first,
                     std::size_t last)
    : folders_(folders),
      count_(std::min(last, lines.Count())),
      index_(first),
      tagged_(lines, first, last) {}

bool MediaWalk::Next() {
    for (;;) {
        if (!tagged_.Next()) {
            index_ = count_;
            return false;
        }
        index_ = tagged_.Index();
        line_ = tagged_.Line();
        atMedia_ = IsTaggedLine(line_, kFileTag);
        if (atMedia_) {
            mediaPath_ = TagValue(line_);
            // The list doubles as a cache: a number is computed only when this walk reaches its
            // end, so entries stay in media-line order. Keyword lines leave folder_ as the last
            // media line set it.
            KeyNumbers& known = folders_.ofMediaLine;
            if (mediaLines_ == known.Size()) {
                known.PushBack(folders_.keys.KeyOf(mediaPath_));
            }
            folder_ = known[mediaLines_++];
            return true;
        }
        if (IsTaggedLine(line_, kKeysTag)) {
            return true;
        }
    }
}

void FindMediaFolders(const GedLines& lines, MediaFolders& folders) {
    // Below this many lines a second thread costs more than it saves.
    constexpr std::size_t kSplitLines = std::size_t{1} << 16;
    const std::size_t count = lines.Count();
    const std::size_t split = count < kSplitLines ? count : count / 2;
    // The media lines' keys are looked up a few at a time: see KeysOf.
    const auto walk = [&lines](MediaFolders& into, std::size_t first, std::size_t last) {
        std::string_view paths[FolderKeyCache::kMaxPaths];
        std::uint32_t ids[FolderKeyCache::kMaxPaths];
        std::size_t pending = 0;
        // Appends the pending numbers in line order; the call after the loop handles a last batch
        // that is not full.
        const auto flush = [&] {
            into.keys.KeysOf(paths, pending, ids);
            for (std::size_t k = 0; k < pending; ++k) {
                into.ofMediaLine.PushBack(ids[k]);
            }
            pending = 0;
        };
        for (GedLines::TaggedLines tagged(lines, first, last); tagged.Next();) {
            const std::string_view line = tagged.Line();
            if (IsTaggedLine(line, kFileTag)) {
                paths[pending++] = TagValue(line);
                if (pending == FolderKeyCache::kMaxPaths) {
                    flush();
                }
            }
        }
        flush();
    };
    if (split == count) {
        walk(folders, 0, count);
        folders.keys.Shrink();
        return;
    }
    // Each thread fills its own MediaFolders, so the two share only the lines they read.
    MediaFolders second(folders.keys.Base());
    RunBeside([&] { walk(second, split, count); }, [&] { walk(folders, 0, split); });
    // The second half's keys go after the first half's, in the order first
    // met, as one walk over the whole would have numbered them.
    std::vector<std::uint32_t> number(second.keys.KeyCount());
    for (std::uint32_t id = 0; id < number.size(); ++id) {
        number[id] = folders.keys.Intern(second.keys.Key(id));
    }
    const KeyNumbers& found = second.ofMediaLine;
    folders.ofMediaLine.Reserve(folders.ofMediaLine.Size() + found.Size());
    for (std::size_t k = 0; k < found.Size(); ++k) {
        folders.ofMediaLine.PushBack(number[found[k]]);
    }
    folders.keys.Shrink();
}

}  // namespace kwgen
