#include "engine/MediaWalk.h"

#include "engine/GedLines.h"
#include "engine/LineRules.h"

namespace kwgen {

MediaWalk::MediaWalk(const GedLines& lines, MediaFolders& folders)
    : lines_(lines), folders_(folders), count_(lines.Count()), index_(0) {}

bool MediaWalk::Next() {
    for (;;) {
        index_ = lines_.NextCustomTagLine(started_ ? index_ + 1 : 0);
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

}  // namespace kwgen
