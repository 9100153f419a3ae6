#pragma once

#include <cstdint>

namespace kwgen {

// How many media files lie in a folder, and how many of them are in records
// without a keyword line, which the merge leaves without keywords.
struct MediaCount {
    std::uint32_t mediaFiles = 0;
    std::uint32_t withoutKeywordLine = 0;

    bool operator==(const MediaCount&) const = default;
};

}  // namespace kwgen
