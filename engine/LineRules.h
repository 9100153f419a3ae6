#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwgen {

inline constexpr std::string_view kFileTag = "_FILE";
inline constexpr std::string_view kKeysTag = "_KEYS";

// count characters from the 1-based position start, clamped to the text.
std::string_view ClampedSubstring(std::string_view text, std::ptrdiff_t start,
                                  std::ptrdiff_t count);

// True when characters 3 to 7 of line equal tag exactly.
inline bool IsTaggedLine(std::string_view line, std::string_view tag) {
    // The clamped substring of 5 characters from position 3, inlined: every
    // line of the file passes through here.
    return line.size() > 2 && line.substr(2, 5) == tag;
}

// The value of a tagged line: at most 1000 characters from character 9.
std::string_view TagValue(std::string_view line);

// The whole value of a keyword line: everything after character 8, so a long
// line loses nothing when it is merged.
std::string_view KeysValue(std::string_view line);

// The first eight characters of line (padded with a space after a bare tag),
// followed by value.
std::string RewriteLine(std::string_view line, std::string_view value);
// As RewriteLine, into out, reusing its storage.
void RewriteLine(std::string_view line, std::string_view value, std::string& out);

}  // namespace kwgen
