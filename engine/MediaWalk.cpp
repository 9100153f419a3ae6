#include "engine/MediaWalk.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "engine/GedLines.h"
#include "engine/LineRules.h"

namespace kwgen {

MediaWalk::MediaWalk(const GedLines& lines, MediaFolders& folders, std::size_t first,
                     std::size_t last)
    : lines_(lines),
      folders_(folders),
      count_(std::min(last, lines.Count())),
      index_(first),
      first_(first) {}

bool MediaWalk::Next() {
    for (;;) {
        index_ = lines_.NextCustomTagLine(started_ ? index_ + 1 : first_);
        started_ = true;
        if (index_ >= count_) {
            index_ = count_;
            return false;
        }
        line_ = lines_.Line(index_);
        atMedia_ = IsTaggedLine(line_, kFileTag);
        if (atMedia_) {
            mediaPath_ = TagValue(line_);
            std::vector<std::uint32_t>& known = folders_.ofMediaLine;
            if (mediaLines_ == known.size()) {
                known.push_back(folders_.keys.KeyOf(mediaPath_));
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
    MediaFolders second(folders.keys.Base());
    std::exception_ptr failure;
    std::thread helper;
    if (split < count) {
        helper = std::thread([&] {
            try {
                MediaWalk walk(lines, second, split, count);
                while (walk.Next()) {
                }
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    try {
        MediaWalk walk(lines, folders, 0, split);
        while (walk.Next()) {
        }
    } catch (...) {
        if (helper.joinable()) {
            helper.join();
        }
        throw;
    }
    if (!helper.joinable()) {
        return;
    }
    helper.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The second half's keys go after the first half's, in the order first
    // met, as one walk over the whole would have numbered them.
    std::vector<std::uint32_t> number(second.keys.KeyCount());
    for (std::uint32_t id = 0; id < number.size(); ++id) {
        number[id] = folders.keys.Intern(second.keys.Key(id));
    }
    folders.ofMediaLine.reserve(folders.ofMediaLine.size() + second.ofMediaLine.size());
    for (const std::uint32_t id : second.ofMediaLine) {
        folders.ofMediaLine.push_back(number[id]);
    }
}

}  // namespace kwgen
