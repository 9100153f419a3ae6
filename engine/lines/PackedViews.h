#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kwgen {

// Views of text in 8 bytes each, for tables of millions of them: the address
// in the low 48 bits and the length in the high 16. A long text, or one at an
// address beyond 48 bits, is kept aside, and its packed value names its place.
class PackedViews final {
public:
    using Packed = std::uint64_t;

    // The packed form of text. old, if given, is the value it replaces: a text
    // kept aside then reuses that place.
    Packed Pack(std::string_view text, const Packed* old = nullptr);
    std::string_view Unpack(Packed packed) const;

private:
    static constexpr Packed kLong = 0xFFFF;
    static constexpr Packed kLowBits = (Packed{1} << 48) - 1;

    std::vector<std::string_view> long_;
};

}  // namespace kwgen
