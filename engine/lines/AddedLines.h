#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/lines/TextArena.h"

namespace kwgen {

// Lines that a save writes although the store does not hold them, each
// after a line of the store, in line order.
class AddedLines final {
public:
    struct Line {
        std::size_t after;  // the store's line it follows
        std::string_view text;
    };

    // Adds a copy of text after the store's line after. Throws ELineBreak when
    // text holds a CR or LF, std::invalid_argument when after lies before
    // that of the line added last.
    std::string_view Add(std::size_t after, std::string_view text);
    void Clear();

    const std::vector<Line>& Lines() const { return lines_; }

private:
    TextArena arena_;
    std::vector<Line> lines_;
};

}  // namespace kwgen
