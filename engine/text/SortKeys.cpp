#include "engine/text/SortKeys.h"

#include <bit>
#include <cstring>
#include <utility>

namespace kwgen {

namespace {

// The first eight bytes of key as a number whose order is theirs.
std::uint64_t Head(std::string_view key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        head = head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return head;
}

std::uint64_t Load8(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint64_t Load4(const char* p) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, 4);
    return word;
}

// A hash of a keyword from a few loads, not a walk over its bytes: its
// first, middle and last bytes and its length. Keywords that share all of
// them only cost a longer probe, as the keyword itself settles a match.
std::uint64_t QuickHash(std::string_view keyword) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const char* p = keyword.data();
    const std::size_t n = keyword.size();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    if (n >= 8) {
        a = Load8(p);
        b = Load8(p + n - 8);
        c = n > 16 ? Load8(p + n / 2 - 4) : 0;
    } else if (n >= 4) {
        a = Load4(p);
        b = Load4(p + n - 4);
    } else if (n > 0) {
        a = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
            static_cast<unsigned char>(p[n - 1]) << 16;
    }
    std::uint64_t h = (a ^ n) * kMul;
    h = (std::rotl(h, 27) ^ b) * kMul;
    h = (std::rotl(h, 27) ^ c) * kMul;
    return h ^ (h >> 32);
}

}  // namespace

SortKeys::SortKeys(Make make) : make_(std::move(make)), slots_(kFirstSlots) {}

const SortKey& SortKeys::Of(std::string_view keyword) {
    const std::uint64_t hash = QuickHash(keyword);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == nullptr) {
            break;
        }
        if (slot.hash == hash && slot.entry->keyword == keyword) {
            return slot.entry->key;
        }
    }
    std::string bytes = make_(keyword);
    const std::uint64_t head = Head(bytes);
    entries_.push_back({std::string(keyword), {head, std::move(bytes)}});
    if (2 * entries_.size() > slots_.size()) {
        Grow();
    }
    // Placed after a growth, so it lands in the table as it now is.
    const std::size_t newMask = slots_.size() - 1;
    std::size_t i = hash & newMask;
    while (slots_[i].entry != nullptr) {
        i = (i + 1) & newMask;
    }
    slots_[i] = {hash, &entries_.back()};
    return entries_.back().key;
}

void SortKeys::Grow() {
    std::vector<Slot> grown(2 * slots_.size());
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.entry == nullptr) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (grown[i].entry != nullptr) {
            i = (i + 1) & mask;
        }
        grown[i] = slot;
    }
    slots_ = std::move(grown);
}

}  // namespace kwgen
