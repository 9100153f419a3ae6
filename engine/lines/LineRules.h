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

// True when characters 3 to 7 of line equal tag exactly and the tag ends the
// line or is followed by a space, so that another program's longer tag that
// merely begins with ours (_KEYSTONE, _FILESIZE) is left alone.
inline bool IsTaggedLine(std::string_view line, std::string_view tag) {
    // Inlined: every line of the file passes through here.
    const std::size_t end = 2 + tag.size();
    return line.size() >= end && line.substr(2, tag.size()) == tag &&
           (line.size() == end || line[end] == ' ');
}

// Whether text holds a CR or LF, which would cut a saved line in two. Two
// byte searches: a search for either of two bytes goes a byte at a time, and
// a merge checks a million lines.
bool HoldsLineBreak(std::string_view text);

// The value of a tagged line: at most 1000 characters from character 9.
std::string_view TagValue(std::string_view line);

// The whole value of a keyword line: everything after character 8, so a long
// line loses nothing when it is merged.
std::string_view KeysValue(std::string_view line);

// Appends to out the first eight characters of line (padded with a space
// after a bare tag), followed by value.
void AppendRewrittenLine(std::string_view line, std::string_view value, std::string& out);

}  // namespace kwgen
