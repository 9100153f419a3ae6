#include "engine/lines/TextArena.h"

#include <cstring>

namespace kwgen {

TextArena::TextArena(std::size_t chunkSize) : chunkSize_(chunkSize) {}

char* TextArena::Reserve(std::size_t size) {
    if (size > freeLeft_) {
        // A text over a quarter of a chunk gets a block of its own, so the
        // rest of the current chunk stays usable.
        if (size > chunkSize_ / 4) {
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            return chunks_.back().get();
        }
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize_));
        free_ = chunks_.back().get();
        freeLeft_ = chunkSize_;
    }
    char* out = free_;
    free_ += size;
    freeLeft_ -= size;
    return out;
}

std::string_view TextArena::Append(std::string_view text) {
    return Append(text, {});
}

std::string_view TextArena::Append(std::string_view a, std::string_view b) {
    const std::size_t size = a.size() + b.size();
    if (size == 0) {
        return {};
    }
    char* out = Reserve(size);
    std::memcpy(out, a.data(), a.size());
    if (!b.empty()) {
        std::memcpy(out + a.size(), b.data(), b.size());
    }
    return {out, size};
}

}  // namespace kwgen
