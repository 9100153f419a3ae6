/*
 * Appends folder key numbers two bytes wide until one exceeds 65,535, then copies them all, order
 * kept, into a four-byte vector that every later call uses.
 */
#include "engine/job/KeyNumbers.h"

namespace kwgen {

void KeyNumbers::PushBack(std::uint32_t number) {
    if (!wide_ && number > UINT16_MAX) {
        wideNumbers_.assign(narrowNumbers_.begin(), narrowNumbers_.end());
        narrowNumbers_ = {};
        wide_ = true;
    }
    if (wide_) {
        wideNumbers_.push_back(number);
    } else {
        narrowNumbers_.push_back(static_cast<std::uint16_t>(number));
    }
}

void KeyNumbers::Reserve(std::size_t count) {
    if (wide_) {
        wideNumbers_.reserve(count);
    } else {
        narrowNumbers_.reserve(count);
    }
}

}  // namespace kwgen
