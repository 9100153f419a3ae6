#include "engine/text/CodePage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "engine/text/Cp1252.h"
#include "engine/text/Utf8.h"

namespace kwgen {

namespace {

#include "engine/text/CodePageTables.inc"

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 80 to FF of page.
const std::array<char16_t, 128>& HighTable(Encoding page) {
    switch (page) {
        case Encoding::Cp1250:
            return kCp1250High;
        case Encoding::Cp1251:
            return kCp1251High;
        case Encoding::Cp1253:
            return kCp1253High;
        case Encoding::Cp1254:
            return kCp1254High;
        case Encoding::Cp1255:
            return kCp1255High;
        case Encoding::Cp1256:
            return kCp1256High;
        case Encoding::Cp1257:
            return kCp1257High;
        case Encoding::Cp1258:
            return kCp1258High;
        case Encoding::Cp1252:
        case Encoding::Utf8:
            break;
    }
    return kCp1252High;
}

// The characters of bytes 80 to FF, sorted, each with its byte.
using Reverse = std::array<std::pair<char16_t, unsigned char>, 128>;

Reverse MakeReverse(const std::array<char16_t, 128>& high) {
    Reverse reverse{};
    for (std::size_t i = 0; i < high.size(); ++i) {
        reverse[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(reverse.begin(), reverse.end());
    return reverse;
}

const Reverse& ReverseTable(Encoding page) {
    // Made on first use; a function's statics are made once, also across threads.
    static const std::array<Reverse, 9> tables = [] {
        std::array<Reverse, 9> made{};
        for (unsigned n = 0; n < made.size(); ++n) {
            made[n] = MakeReverse(HighTable(static_cast<Encoding>(1250 + n)));
        }
        return made;
    }();
    const auto n = static_cast<unsigned>(page) - 1250;
    return tables[n < tables.size() ? n : 2];
}

}  // namespace

char32_t CodePageToUnicode(Encoding page, unsigned char byte) {
    if (page == Encoding::Cp1252) {
        return ToUnicode(byte);
    }
    return byte < 0x80 ? char32_t{byte} : char32_t{HighTable(page)[byte - 0x80u]};
}

std::optional<char> CodePageFromUnicode(Encoding page, char32_t c) {
    if (page == Encoding::Cp1252) {
        return TryFromUnicode(c);
    }
    if (c < 0x80) {
        return static_cast<char>(c);
    }
    if (c > 0xFFFF) {
        return std::nullopt;
    }
    const Reverse& reverse = ReverseTable(page);
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), static_cast<char16_t>(c),
                                        [](const std::pair<char16_t, unsigned char>& entry,
                                           char16_t x) { return entry.first < x; });
    if (found == reverse.end() || found->first != c) {
        return std::nullopt;
    }
    return static_cast<char>(found->second);
}

std::string ToUtf8(Encoding encoding, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
        } else if (encoding != Encoding::Utf8) {
            AppendUtf8(out, CodePageToUnicode(encoding, b));
            ++i;
        } else if (const Utf8Char c = DecodeUtf8(bytes.substr(i)); c.length != 0) {
            out.append(bytes.substr(i, c.length));
            i += c.length;
        } else {
            AppendUtf8(out, kReplacement);
            ++i;
        }
    }
    return out;
}

std::string FromUtf8(Encoding encoding, std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const Utf8Char c = DecodeUtf8(utf8.substr(i));
        if (c.length == 0) {
            out.push_back('?');
            ++i;
        } else if (encoding == Encoding::Utf8) {
            out.append(utf8.substr(i, c.length));
            i += c.length;
        } else {
            out.push_back(CodePageFromUnicode(encoding, c.code).value_or('?'));
            i += c.length;
        }
    }
    return out;
}

}  // namespace kwgen
