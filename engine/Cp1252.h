#pragma once

#include <string_view>

namespace kwgen {

// The small form of a Windows-1252 character; other bytes are returned as they are.
unsigned char FoldCase(unsigned char c);

// Case-insensitive equality over the whole Windows-1252 code page.
bool SameName(std::string_view a, std::string_view b);

}  // namespace kwgen
