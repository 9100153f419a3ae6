#include "engine/text/Encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/text/ByteWords.h"
#include "engine/text/LineEnd.h"
#include "engine/text/Utf8.h"

namespace kwgen {

namespace {

struct Named {
    Encoding encoding;
    std::string_view name;
};

constexpr std::array<Named, 10> kNames{{
    {Encoding::Utf8, "UTF-8"},
    {Encoding::Cp1250, "Windows-1250"},
    {Encoding::Cp1251, "Windows-1251"},
    {Encoding::Cp1252, "Windows-1252"},
    {Encoding::Cp1253, "Windows-1253"},
    {Encoding::Cp1254, "Windows-1254"},
    {Encoding::Cp1255, "Windows-1255"},
    {Encoding::Cp1256, "Windows-1256"},
    {Encoding::Cp1257, "Windows-1257"},
    {Encoding::Cp1258, "Windows-1258"},
}};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Ignores case for a to z alone; all other bytes must match exactly.
bool SameAsciiLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    // Control characters and NUL count as blanks too. The cast keeps bytes from 80 up out of this,
    // as a signed char would make them negative and trim them away.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    return text;
}

// The value of the header's "1 CHAR" line; none when the header has none.
// The header is every line before the second line that starts with "0".
std::optional<std::string_view> HeaderCharSet(std::string_view contents) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < contents.size()) {
        std::size_t end = pos;
        while (end < contents.size() && !IsLineEnd(contents[end])) {
            ++end;
        }
        const std::string_view line = TrimBlanks(contents.substr(pos, end - pos));
        // The first line is exempt, since the header's own opening line starts with "0". Stopping
        // at the next such line spares a walk through the whole file.
        if (!first && line.starts_with('0')) {
            break;
        }
        first = false;
        constexpr std::string_view kChar = "1 CHAR";
        // A blank must follow the tag, so "1 CHARSET X" does not match. The line is already
        // trimmed, so a bare "1 CHAR" fails the size test and a value returned here is never
        // empty.
        if (line.size() > kChar.size() && SameAsciiLetters(line.substr(0, kChar.size()), kChar) &&
            static_cast<unsigned char>(line[kChar.size()]) <= ' ') {
            return TrimBlanks(line.substr(kChar.size()));
        }
        pos = end;
        while (pos < contents.size() && IsLineEnd(contents[pos])) {
            ++pos;
        }
    }
    return std::nullopt;
}

bool IsAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        // The mask keeps the top bit of each byte, which ASCII never sets. Full words are loaded
        // only while eight bytes remain: for 11 bytes, one word and then three single bytes.
        if ((LoadWord(text.data() + i) & 0x8080808080808080u) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Whether a word of text is whole characters of one or two bytes, well
// formed: each byte 110xxxxx (but not C0 or C1) followed by one 10xxxxxx, and
// no other byte with its high bit set. A word that is not may still be
// UTF-8; the caller then reads it a character at a time.
bool PlainWord(std::uint64_t word) {
    const std::uint64_t high = word & kHighBits;
    if (high == 0) {
        return true;
    }
    const std::uint64_t bit6 = (word << 1) & kHighBits;
    const std::uint64_t bit5 = (word << 2) & kHighBits;
    const std::uint64_t continuation = high & ~bit6;
    const std::uint64_t lead = high & bit6 & ~bit5;
    const std::uint64_t longer = high & bit6 & bit5;
    // Bits 1 to 4 of a lead byte: all clear in C0 and C1, which are overlong.
    const std::uint64_t payload = ((word & 0x1E1E1E1E1E1E1E1Eu) + 0x7F7F7F7F7F7F7F7Fu) & kHighBits;
    // The first byte of the word lies lowest: a lead's continuation is the byte above.
    return longer == 0 && (lead & (std::uint64_t{0x80} << 56)) == 0 &&
           (lead << 8) == continuation && (lead & ~payload) == 0;
}

}  // namespace

std::string_view EncodingName(Encoding encoding) {
    for (const Named& n : kNames) {
        if (n.encoding == encoding) {
            return n.name;
        }
    }
    return {};
}

std::optional<Encoding> EncodingFromName(std::string_view name) {
    for (const Named& n : kNames) {
        // An exact match, case included: "utf-8" finds nothing.
        if (n.name == name) {
            return n.encoding;
        }
    }
    return std::nullopt;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Most text is ASCII and two-byte letters: eight bytes at a time while it is.
        if (i + 8 <= text.size() && PlainWord(LoadWord(text.data() + i))) {
            i += 8;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = DecodeUtf8(text.substr(i)).length;
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

namespace {

struct Declaration {
    bool mark = false;
    std::optional<std::string_view> charSet;
    std::string_view text;  // the contents after the mark

    bool Utf8() const {
        return mark || (charSet && (SameAsciiLetters(*charSet, "UTF-8") ||
                                    SameAsciiLetters(*charSet, "UTF8")));
    }
};

Declaration Declared(std::string_view contents) {
    Declaration d;
    d.mark = contents.starts_with(kByteOrderMark);
    d.text = d.mark ? contents.substr(kByteOrderMark.size()) : contents;
    d.charSet = HeaderCharSet(d.text);
    return d;
}

}  // namespace

Encoding DeclaredEncoding(std::string_view contents) {
    return Declared(contents).Utf8() ? Encoding::Utf8 : kDefaultEncoding;
}

EncodingGuess DetectEncoding(std::string_view contents) {
    const Declaration d = Declared(contents);
    if (d.Utf8()) {
        return {Encoding::Utf8,
                IsValidUtf8(d.text) ? EncodingDoubt::None : EncodingDoubt::DeclaredUtf8NotValid};
    }
    if (!d.charSet && !IsAscii(d.text) && IsValidUtf8(d.text)) {
        return {kDefaultEncoding, EncodingDoubt::UndeclaredUtf8};
    }
    return {kDefaultEncoding, EncodingDoubt::None};
}

}  // namespace kwgen
