#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwgen {

// One character read from the start of UTF-8 text.
struct Utf8Char {
    char32_t code = 0;
    // The bytes it takes; 0 when the text does not start with a whole,
    // well-formed character.
    std::size_t length = 0;
};

// The character text starts with, read strictly: no overlong forms, no
// surrogates, nothing past U+10FFFF.
Utf8Char DecodeUtf8(std::string_view text);

// The bytes of text's first count characters, each byte that is not a
// character's second or later byte counting as one.
std::size_t Utf8Prefix(std::string_view text, std::size_t count);

// Appends the UTF-8 form of c, a Unicode character.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kwgen
