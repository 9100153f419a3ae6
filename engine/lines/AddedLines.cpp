#include "engine/lines/AddedLines.h"

#include <stdexcept>
#include <string>

#include "engine/Errors.h"
#include "engine/lines/LineRules.h"

namespace kwgen {

void AddedLines::Add(std::size_t after, std::string_view head, std::string_view text) {
    // Saved, such a line would come back as two.
    if (HoldsLineBreak(head) || HoldsLineBreak(text)) {
        throw ELineBreak("The added line after line " + std::to_string(after + 1) +
                         " holds a line break, which would cut it in two");
    }
    // The save writes them in one walk in file order.
    if (!lines_.empty() && after < lines_.back().after) {
        throw std::invalid_argument("AddedLines: lines must be added in line order");
    }
    lines_.push_back({after, head, text});
}

}  // namespace kwgen
