#pragma once

#include <optional>
#include <string_view>

namespace kwgen {

// The characters a file holds: UTF-8, or one of the 8-bit Windows code pages,
// numbered as Windows numbers them.
enum class Encoding : unsigned {
    Utf8 = 65001,
    Cp1250 = 1250,
    Cp1251 = 1251,
    Cp1252 = 1252,
    Cp1253 = 1253,
    Cp1254 = 1254,
    Cp1255 = 1255,
    Cp1256 = 1256,
    Cp1257 = 1257,
    Cp1258 = 1258,
};

inline constexpr Encoding kDefaultEncoding = Encoding::Cp1252;

// "UTF-8" or "Windows-125x".
std::string_view EncodingName(Encoding encoding);
// The encoding of a name EncodingName gives; none for any other text.
std::optional<Encoding> EncodingFromName(std::string_view name);

// Why the encoding found at load may be wrong, for the user to settle.
enum class EncodingDoubt {
    None,
    // The header says UTF-8, but the bytes are not.
    DeclaredUtf8NotValid,
    // No CHAR line, but the bytes are UTF-8 with characters beyond ASCII.
    UndeclaredUtf8,
};

struct EncodingGuess {
    Encoding encoding = kDefaultEncoding;
    EncodingDoubt doubt = EncodingDoubt::None;
};

// The encoding of a file's whole contents: UTF-8 after a UTF-8 byte order
// mark or under a header line "1 CHAR UTF-8" (or UTF8, any case), else the
// default code page. Nothing is converted.
EncodingGuess DetectEncoding(std::string_view contents);
// DetectEncoding's encoding alone, from the mark and the header: its doubt
// needs every byte, this only the first lines.
Encoding DeclaredEncoding(std::string_view contents);

// Whether text is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

}  // namespace kwgen
