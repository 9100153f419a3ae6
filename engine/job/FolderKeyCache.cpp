/*
 * Gives each media path the number of its folder key. A path is cut to its head, which heads_ maps
 * to a number; on a miss HeadKey works the key out with FolderKey, Intern numbers it through
 * keyIds_, and the head is recorded. Both tables point at texts they do not own, so a text goes
 * into its arena before it is added. A key's number is its index in keys_, which only grows, so
 * numbers survive Shrink.
 */
#include "engine/job/FolderKeyCache.h"

#include <algorithm>
#include <cstring>

#include "engine/job/FolderKey.h"

namespace kwgen {

namespace {
// Must be a power of two: look-ups take hash & (size - 1), and the doubling in Grow keeps it one.
constexpr std::size_t kFirstSlots = 1024;
}  // namespace

template <std::size_t kStart>
bool FolderKeyCache::TextIds<kStart>::Slot::Holds(std::string_view other,
                                                  std::uint64_t otherHash) const {
    if (hash != otherHash || size != other.size()) {
        return false;
    }
    // An empty view may have a null pointer, which memcmp must not be given even for 0 bytes.
    if (other.empty()) {
        return true;
    }
    if constexpr (kStart == 0) {
        return std::memcmp(text, other.data(), other.size()) == 0;
    } else {
        // A 50-byte head compares 40 bytes in the slot and 10 through text; one of 40 or fewer
        // never leaves the slot.
        const std::size_t inSlot = std::min(other.size(), kStart);
        return std::memcmp(this->start.data(), other.data(), inSlot) == 0 &&
               (inSlot == other.size() ||
                std::memcmp(text + inSlot, other.data() + inSlot, other.size() - inSlot) == 0);
    }
}

template <std::size_t kStart>
FolderKeyCache::TextIds<kStart>::TextIds() : slots_(kFirstSlots) {
    static_assert(sizeof(Slot) == (kStart > 0 ? 64 : 24), "a slot is a cache line, or 24 bytes");
}

template <std::size_t kStart>
std::uint32_t FolderKeyCache::TextIds<kStart>::Find(std::string_view text,
                                                    std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.id == kNone) {
            return kNone;
        }
        if (slot.Holds(text, hash)) {
            return slot.id;
        }
    }
}

template <std::size_t kStart>
void FolderKeyCache::TextIds<kStart>::Prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
}

template <std::size_t kStart>
void FolderKeyCache::TextIds<kStart>::Add(std::string_view text, std::uint64_t hash,
                                          std::uint32_t id) {
    // At most half full, so probes stay short and always end at a free slot.
    if (2 * (used_ + 1) > slots_.size()) {
        // With 1024 slots the 513th text is the first to grow the table, as 2 * 513 exceeds 1024.
        Grow();
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].id != kNone) {
        i = (i + 1) & mask;
    }
    Slot& slot = slots_[i];
    slot.hash = hash;
    slot.id = id;
    slot.size = static_cast<std::uint32_t>(text.size());
    slot.text = text.data();
    if constexpr (kStart > 0) {
        if (!text.empty()) {
            std::memcpy(slot.start.data(), text.data(), std::min(text.size(), kStart));
        }
    }
    ++used_;
}

template <std::size_t kStart>
void FolderKeyCache::TextIds<kStart>::Grow() {
    std::vector<Slot, PageAllocator<Slot>> old(2 * slots_.size());
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.id != kNone) {
            // The stored hash is reused, and the doubled table has room for every old slot, so Add
            // does not grow again in here.
            Add({slot.text, slot.size}, slot.hash, slot.id);
        }
    }
}

template class FolderKeyCache::TextIds<40>;
template class FolderKeyCache::TextIds<0>;

FolderKeyCache::FolderKeyCache(std::string_view base, const KeywordOrder& names)
    : base_(base), names_(&names) {}

std::uint32_t FolderKeyCache::KeyOf(std::string_view mediaPath) {
    const std::string_view head = PathHead(mediaPath);
    // lastHead_ starts empty, and so is the head of a path without separators; the kNone test
    // keeps the two from matching before a key is known.
    if (lastKey_ != kNone && head == lastHead_) {
        return lastKey_;
    }
    const std::uint32_t id = HeadKey(mediaPath, head, HashBytes(head));
    lastHead_.assign(head);
    lastKey_ = id;
    return id;
}

void FolderKeyCache::KeysOf(const std::string_view* mediaPaths, std::size_t count,
                            std::uint32_t* ids) {
    std::string_view heads[kMaxPaths];
    std::uint64_t hashes[kMaxPaths];
    // Paths past the sixteenth are not looked up, and their ids stay unwritten.
    count = std::min(count, kMaxPaths);
    for (std::size_t k = 0; k < count; ++k) {
        heads[k] = PathHead(mediaPaths[k]);
        hashes[k] = HashBytes(heads[k]);
        heads_.Prefetch(hashes[k]);
    }
    for (std::size_t k = 0; k < count; ++k) {
        // Neighbouring media lines often share their folder.
        ids[k] = k > 0 && heads[k] == heads[k - 1] ? ids[k - 1]
                                                   : HeadKey(mediaPaths[k], heads[k], hashes[k]);
    }
}

std::uint32_t FolderKeyCache::HeadKey(std::string_view mediaPath, std::string_view head,
                                      std::uint64_t hash) {
    std::uint32_t id = heads_.Find(head, hash);
    if (id == kNone) {
        // Different heads may share a key: with the base "C:\job\", both "C:\job\a\" and
        // "C:\job\media\a\" give "a", so Intern searches before it numbers.
        id = Intern(FolderKey(mediaPath, base_, *names_));
        heads_.Add(headTexts_.Append(head), hash, id);
    }
    return id;
}

void FolderKeyCache::Shrink() {
    // The table goes before the arena its slots point into.
    heads_ = {};
    headTexts_ = TextArena();
    keyIds_ = {};
    keyIdsShrunk_ = true;
    lastHead_.clear();
    lastHead_.shrink_to_fit();
    lastKey_ = kNone;
}

std::uint32_t FolderKeyCache::Intern(std::string_view key) {
    if (keyIdsShrunk_) {
        keyIdsShrunk_ = false;
        // Filled again before the search, or keys already numbered would pass for new and get a
        // second number.
        for (std::uint32_t id = 0; id < keys_.size(); ++id) {
            keyIds_.Add(keys_[id], HashBytes(keys_[id]), id);
        }
    }
    const std::uint64_t hash = HashBytes(key);
    std::uint32_t id = keyIds_.Find(key, hash);
    if (id == kNone) {
        id = static_cast<std::uint32_t>(keys_.size());
        // The arena's view is what keys_ and the index keep, since key may view a temporary
        // string, as it does from HeadKey.
        keys_.push_back(keyTexts_.Append(key));
        keyIds_.Add(keys_.back(), hash, id);
    }
    return id;
}

}  // namespace kwgen
