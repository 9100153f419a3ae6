#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kwgen {

// Lets string-keyed hash containers be searched with a view, without a copy.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// A hash of text's bytes, fast on short texts such as paths and keywords.
std::uint64_t HashBytes(std::string_view text);

}  // namespace kwgen
