#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/text/Encoding.h"

namespace kwgen {

// The 8-bit Windows code pages 1250 to 1258, byte for byte. A byte a code
// page leaves undefined stands for the Unicode character of its number, so
// every byte comes back unchanged. Bytes below 80 are ASCII in all of them.

// The Unicode character of byte in page, which is not Encoding::Utf8.
char32_t CodePageToUnicode(Encoding page, unsigned char byte);

// The byte of c in page, or none when page lacks it.
std::optional<char> CodePageFromUnicode(Encoding page, char32_t c);

// bytes in encoding as UTF-8 text. In UTF-8 each byte that starts no
// well-formed character becomes U+FFFD.
std::string ToUtf8(Encoding encoding, std::string_view bytes);

// UTF-8 text in encoding; a character the encoding lacks becomes '?', as does
// each byte of utf8 that starts no well-formed character.
std::string FromUtf8(Encoding encoding, std::string_view utf8);

}  // namespace kwgen
