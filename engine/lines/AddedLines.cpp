#include "engine/lines/AddedLines.h"

#include <stdexcept>
#include <string>

#include "engine/Errors.h"

namespace kwgen {

std::string_view AddedLines::Add(std::size_t after, std::string_view text) {
    // Saved, such a line would come back as two.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        throw ELineBreak("The added line after line " + std::to_string(after + 1) +
                         " holds a line break, which would cut it in two");
    }
    // The save writes them in one walk in file order.
    if (!lines_.empty() && after < lines_.back().after) {
        throw std::invalid_argument("AddedLines: lines must be added in line order");
    }
    const std::string_view copy = arena_.Append(text);
    lines_.push_back({after, copy});
    return copy;
}

void AddedLines::Clear() {
    // The arena keeps the old texts: views handed out stay valid.
    lines_.clear();
}

}  // namespace kwgen
