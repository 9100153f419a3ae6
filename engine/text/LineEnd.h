#pragma once

namespace kwgen {

// CR or LF: either ends a line of the file, and neither is kept in one.
constexpr bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace kwgen
