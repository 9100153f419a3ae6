#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kwgen {

// Lines that a save writes although the store does not hold them, each
// after a line of the store, in line order.
class AddedLines final {
public:
    // A line's text is its head, then its text: views that must outlive the
    // list, as many lines share a head or a text.
    struct Line {
        std::size_t after;  // the store's line it follows
        std::string_view head;
        std::string_view text;
    };

    // Adds the line head and text after the store's line after. Throws
    // ELineBreak when either holds a CR or LF, std::invalid_argument when
    // after lies before that of the line added last.
    void Add(std::size_t after, std::string_view head, std::string_view text);
    void Reserve(std::size_t count) { lines_.reserve(count); }

    const std::vector<Line>& Lines() const { return lines_; }

private:
    std::vector<Line> lines_;
};

}  // namespace kwgen
