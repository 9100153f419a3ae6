#include "engine/job/MediaWalk.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/lines/GedLines.h"
#include "engine/lines/LineRules.h"
#include "engine/threads/SplitWalk.h"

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

namespace {

// Keys the media lines from first up to last into folders, in file order,
// looking them up a few at a time: see KeysOf.
void KeyMediaLines(const GedLines& lines, std::size_t first, std::size_t last, MediaFolders& into) {
    std::string_view paths[FolderKeyCache::kMaxPaths];
    std::uint32_t ids[FolderKeyCache::kMaxPaths];
    std::size_t pending = 0;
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
}

}  // namespace

std::unique_ptr<MediaFolders> FindMediaFolders(const GedLines& lines, std::string_view base,
                                               const KeywordOrder& names) {
    const std::size_t count = lines.Count();
    if (count < kSplitScanLines) {
        auto folders = std::make_unique<MediaFolders>(base, names);
        KeyMediaLines(lines, 0, count, *folders);
        folders->keys.Shrink();
        return folders;
    }
    auto [folders, second] =
        SplitWalk(count / 2, count, [&lines, base, &names](std::size_t first, std::size_t last) {
            auto found = std::make_unique<MediaFolders>(base, names);
            KeyMediaLines(lines, first, last, *found);
            return found;
        });
    // The second half's keys go after the first half's, in the order first
    // met, as one walk over the whole would have numbered them.
    std::vector<std::uint32_t> number(second->keys.KeyCount());
    for (std::uint32_t id = 0; id < number.size(); ++id) {
        number[id] = folders->keys.Intern(second->keys.Key(id));
    }
    const KeyNumbers& found = second->ofMediaLine;
    folders->ofMediaLine.Reserve(folders->ofMediaLine.Size() + found.Size());
    for (std::size_t k = 0; k < found.Size(); ++k) {
        folders->ofMediaLine.PushBack(number[found[k]]);
    }
    second.reset();
    folders->keys.Shrink();
    return folders;
}

}  // namespace kwgen
