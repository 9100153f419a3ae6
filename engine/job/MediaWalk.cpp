#include "engine/job/MediaWalk.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/lines/GedLines.h"
#include "engine/lines/LineRules.h"
#include "engine/threads/SplitWalk.h"

namespace kwgen {

MediaWalk::MediaWalk(const GedLines& lines, MediaFolders& folders, std::size_t first,
                     std::size_t last)
    : folders_(folders),
      growing_(&folders),
      mediaLines_(0),
      count_(std::min(last, lines.Count())),
      index_(first),
      tagged_(lines, first, last) {}

MediaWalk::MediaWalk(const GedLines& lines, const MediaFolders& folders, std::size_t first,
                     std::size_t last, std::size_t firstMedia)
    : folders_(folders),
      growing_(nullptr),
      mediaLines_(firstMedia),
      count_(std::min(last, lines.Count())),
      index_(first),
      tagged_(lines, first, last) {}

bool MediaWalk::Next() {
    newRecord_ = false;
    for (;;) {
        const bool more = tagged_.Next();
        newRecord_ = newRecord_ || tagged_.NewRecord();
        if (!more) {
            index_ = count_;
            return false;
        }
        index_ = tagged_.Index();
        line_ = tagged_.Line();
        atMedia_ = IsTaggedLine(line_, kFileTag);
        if (atMedia_) {
            mediaPath_ = TagValue(line_);
            if (mediaLines_ == folders_.ofMediaLine.Size()) {
                if (growing_ == nullptr) {
                    throw std::logic_error("A media line past those the folder record holds");
                }
                growing_->ofMediaLine.PushBack(growing_->keys.KeyOf(mediaPath_));
            }
            folder_ = folders_.ofMediaLine[mediaLines_++];
            return true;
        }
        if (IsTaggedLine(line_, kKeysTag)) {
            return true;
        }
    }
}

namespace {

// The records at the two ends of a stretch of lines, which may go on in the
// stretch before or after it: whether they hold a keyword line, and how many
// media lines of the stretch they hold.
struct OpenRecords {
    bool leadingKeys = false;
    std::size_t leadingMedia = 0;
    bool trailingKeys = false;
    std::size_t trailingMedia = 0;
};

// Keys the media lines from first up to last into folders, in file order,
// looking them up a few at a time (see KeysOf), and notes the runs of them
// in records without a keyword line, taking the stretch's ends as record
// ends, and the first media line from middle on.
OpenRecords KeyMediaLines(const GedLines& lines, std::size_t first, std::size_t last,
                          std::size_t middle, MediaFolders& into) {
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
    OpenRecords ends;
    std::size_t media = 0;        // media lines so far
    std::size_t recordMedia = 0;  // the first of the current record's
    bool recordKeys = false;
    bool started = false;  // whether a record started in the stretch
    const auto endRecord = [&] {
        if (!recordKeys && media > recordMedia) {
            into.withoutKeywordLine.push_back({recordMedia, media});
        }
        if (!started) {
            ends.leadingKeys = recordKeys;
            ends.leadingMedia = media;
        }
    };
    const auto startRecord = [&] {
        endRecord();
        started = true;
        recordMedia = media;
        recordKeys = false;
    };
    GedLines::TaggedLines tagged(lines, first, last);
    for (;;) {
        const bool more = tagged.Next();
        if (tagged.NewRecord()) {
            startRecord();
        }
        if (!more) {
            break;
        }
        const std::string_view line = tagged.Line();
        if (IsTaggedLine(line, kFileTag)) {
            if (into.middleMediaLine == SIZE_MAX && tagged.Index() >= middle) {
                into.middleMediaLine = tagged.Index();
                into.middleMediaNumber = media;
            }
            ++media;
            paths[pending++] = TagValue(line);
            if (pending == FolderKeyCache::kMaxPaths) {
                flush();
            }
        } else if (IsTaggedLine(line, kKeysTag)) {
            recordKeys = true;
            ++into.keywordLines;
        }
    }
    flush();
    endRecord();
    ends.trailingKeys = recordKeys;
    ends.trailingMedia = media - recordMedia;
    return ends;
}

// The record that runs across the border of two stretches holds a keyword
// line if either part does: its media lines then leave the runs.
void JoinOpenRecord(MediaFolders& folders, const OpenRecords& before, std::size_t firstAfter,
                    const OpenRecords& after) {
    if (!before.trailingKeys && !after.leadingKeys) {
        return;
    }
    auto& runs = folders.withoutKeywordLine;
    const auto drop = [&runs](std::size_t first, std::size_t last) {
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [first, last](const MediaFolders::Run& run) {
                                      return run.first == first && run.last == last;
                                  }),
                   runs.end());
    };
    if (before.trailingMedia > 0) {
        drop(firstAfter - before.trailingMedia, firstAfter);
    }
    if (after.leadingMedia > 0) {
        drop(firstAfter, firstAfter + after.leadingMedia);
    }
}

// Counts the runs by key, and lets them go.
void CountWithoutKeywordLine(MediaFolders& folders) {
    folders.withoutKeywordLineOfKey.assign(folders.keys.KeyCount(), 0);
    for (const MediaFolders::Run& run : folders.withoutKeywordLine) {
        for (std::size_t k = run.first; k < run.last; ++k) {
            ++folders.withoutKeywordLineOfKey[folders.ofMediaLine[k]];
        }
        folders.filesWithoutKeywordLine += run.last - run.first;
    }
    folders.recordsWithoutKeywordLine = folders.withoutKeywordLine.size();
    std::vector<MediaFolders::Run>().swap(folders.withoutKeywordLine);
}

}  // namespace

std::unique_ptr<MediaFolders> FindMediaFolders(const GedLines& lines, std::string_view base,
                                               const KeywordOrder& names) {
    const std::size_t count = lines.Count();
    if (count < kSplitScanLines) {
        auto folders = std::make_unique<MediaFolders>(base, names);
        KeyMediaLines(lines, 0, count, count / 2, *folders);
        CountWithoutKeywordLine(*folders);
        folders->keys.Shrink();
        return folders;
    }
    struct Half {
        std::unique_ptr<MediaFolders> folders;
        OpenRecords ends;
    };
    auto [firstHalf, secondHalf] = SplitWalk(
        count / 2, count, [&lines, base, &names, count](std::size_t first, std::size_t last) {
            Half half{std::make_unique<MediaFolders>(base, names), {}};
            half.ends = KeyMediaLines(lines, first, last, count / 2, *half.folders);
            return half;
        });
    std::unique_ptr<MediaFolders>& folders = firstHalf.folders;
    std::unique_ptr<MediaFolders>& second = secondHalf.folders;
    const std::size_t firstAfter = folders->ofMediaLine.Size();
    // The first half ends before the middle, so the second half found it.
    folders->middleMediaLine = second->middleMediaLine;
    folders->middleMediaNumber = firstAfter + second->middleMediaNumber;
    folders->keywordLines += second->keywordLines;
    for (const MediaFolders::Run& run : second->withoutKeywordLine) {
        folders->withoutKeywordLine.push_back({firstAfter + run.first, firstAfter + run.last});
    }
    JoinOpenRecord(*folders, firstHalf.ends, firstAfter, secondHalf.ends);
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
    CountWithoutKeywordLine(*folders);
    folders->keys.Shrink();
    return std::move(folders);
}

}  // namespace kwgen
