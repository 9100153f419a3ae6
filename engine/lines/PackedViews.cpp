/*
 * Packs address and length into one word, or, when either does not fit, the mark kLong and an
 * index into long_.
 */
#include "engine/lines/PackedViews.h"

#include <cstddef>

namespace kwgen {

PackedViews::Packed PackedViews::Pack(std::string_view text, const Packed* old) {
    const auto address = reinterpret_cast<std::uintptr_t>(text.data());
    // Length 0xFFFF is itself the mark, so 65534 is the longest length packed directly.
    if (text.size() < kLong && address >> 48 == 0) {
        return Packed{address} | Packed{text.size()} << 48;
    }
    if (old != nullptr && *old >> 48 == kLong) {
        long_[static_cast<std::size_t>(*old & kLowBits)] = text;
        return *old;
    }
    long_.push_back(text);
    return kLong << 48 | (long_.size() - 1);
}

std::string_view PackedViews::Unpack(Packed packed) const {
    const Packed size = packed >> 48;
    const Packed low = packed & kLowBits;
    if (size == kLong) {
        return long_[static_cast<std::size_t>(low)];
    }
    return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(low)),
            static_cast<std::size_t>(size)};
}

}  // namespace kwgen
