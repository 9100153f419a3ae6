#include "engine/lines/LineRules.h"

#include <cstring>

namespace kwgen {

namespace {
constexpr std::ptrdiff_t kValueStart = 9;
constexpr std::ptrdiff_t kValueLimit = 1000;
constexpr std::size_t kPrefixLength = 8;
}  // namespace

std::string_view ClampedSubstring(std::string_view text, std::ptrdiff_t start,
                                  std::ptrdiff_t count) {
    const auto n = static_cast<std::ptrdiff_t>(text.size());
    if (n == 0) {
        return {};
    }
    // Raising start does not shorten count: start -2 with count 3 gives the first three
    // characters.
    if (start < 1) {
        start = 1;
    }
    if (start > n || count < 0) {
        return {};
    }
    // Compared by subtraction, as start + count could overflow. With n 10 and start 9, a count of
    // 1000 becomes 2.
    if (count > n - start + 1) {
        count = n - start + 1;
    }
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

std::string_view TagValue(std::string_view line) {
    return ClampedSubstring(line, kValueStart, kValueLimit);
}

std::string_view KeysValue(std::string_view line) {
    // The size is checked first because substr throws when its start lies past the end.
    return line.size() > kPrefixLength ? line.substr(kPrefixLength) : std::string_view{};
}

bool HoldsLineBreak(std::string_view text) {
    return !text.empty() && (std::memchr(text.data(), '\n', text.size()) != nullptr ||
                             std::memchr(text.data(), '\r', text.size()) != nullptr);
}

void AppendRewrittenLine(std::string_view line, std::string_view value, std::string& out) {
    const std::string_view prefix =
        ClampedSubstring(line, 1, static_cast<std::ptrdiff_t>(kPrefixLength));
    out += prefix;
    // A bare tag ends the line: the space before the value is added.
    if (prefix.size() == kPrefixLength - 1) {
        out += ' ';
    }
    out += value;
}

}  // namespace kwgen
