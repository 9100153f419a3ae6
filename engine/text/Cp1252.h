#pragma once

#include <optional>
#include <string_view>

namespace kwgen {

// The small form of a Windows-1252 character; other bytes are returned as they are.
unsigned char FoldCase(unsigned char c);

// Case-insensitive equality over the whole Windows-1252 code page.
bool SameName(std::string_view a, std::string_view b);

// The Unicode character of a byte. The five bytes the code page leaves
// undefined map to the control characters of the same number, so every byte
// comes back unchanged from FromUnicode.
char32_t ToUnicode(unsigned char byte);

// The byte of a Unicode character, or none when the code page lacks it.
std::optional<char> TryFromUnicode(char32_t c);

// The byte of a Unicode character; a character the code page lacks becomes '?'.
char FromUnicode(char32_t c);

}  // namespace kwgen
