/*
 * Maps a path's head to a key number in up to three steps: the head met last, then the table of
 * heads, then FolderKey and Intern, which numbers the resulting key. Both tables keep pointers
 * into texts_, so a text is appended there before it is added to a table.
 */
#include "engine/FolderKeyCache.h"

#include <algorithm>
#include <cstring>

#include "engine/FolderKey.h"

namespace kwgen {

namespace {
constexpr std::size_t kFirstSlots = 1024;
constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * kMul;
    return h ^ (h >> 29);
}
}  // namespace

// The length seeds the hash because the last 1 to 7 bytes are padded with zeros: "a" and "a"
// followed by a NUL give the same word but start from different values.
std::uint64_t HashBytes(std::string_view text) {
    std::uint64_t h = text.size() * kMul;
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; left -= 8, p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = Mix(h, word);
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        h = Mix(h, word);
    }
    // Folds the high half into the low bits, which pick the slot.
    return Mix(h, h >> 32);
}

namespace {
std::uint32_t Tag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
}
}  // namespace

FolderKeyCache::TextIds::TextIds() : slots_(kFirstSlots) {}

std::uint32_t FolderKeyCache::TextIds::Find(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = Tag(hash);
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        // Entries are never removed one by one, so a free slot proves the text absent.
        if (slot.entry == kNone) {
            return kNone;
        }
        if (slot.tag != tag) {
            continue;
        }
        const Entry& entry = entries_[slot.entry];
        if (entry.size == text.size() &&
            (text.empty() || std::memcmp(entry.text, text.data(), text.size()) == 0)) {
            return entry.id;
        }
    }
}

void FolderKeyCache::TextIds::Add(std::string_view text, std::uint64_t hash, std::uint32_t id) {
    // At most half full, so probes stay short and always end at a free slot.
    if (2 * (entries_.size() + 1) > slots_.size()) {
        // With 1024 slots, the 513th text doubles the table to 2048.
        Grow();
    }
    entries_.push_back({text.data(), static_cast<std::uint32_t>(text.size()), id});
    hashes_.push_back(hash);
    Place(hash, static_cast<std::uint32_t>(entries_.size() - 1));
}

void FolderKeyCache::TextIds::Place(std::uint64_t hash, std::uint32_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].entry != kNone) {
        i = (i + 1) & mask;
    }
    slots_[i] = {Tag(hash), entry};
}

void FolderKeyCache::TextIds::Grow() {
    // A slot's place depends on the table's size, so all are placed again from the stored hashes;
    // entry numbers stay.
    slots_.assign(2 * slots_.size(), Slot{});
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
        Place(hashes_[entry], entry);
    }
}

FolderKeyCache::FolderKeyCache(std::string_view base) : base_(base) {}

std::uint32_t FolderKeyCache::KeyOf(std::string_view mediaPath) {
    const std::string_view head = PathHead(mediaPath);
    // lastKey_ is tested too because an empty lastHead_ would otherwise match a path without a
    // folder before any key is known.
    if (lastKey_ != TextIds::kNone && head == lastHead_) {
        return lastKey_;
    }
    const std::uint64_t hash = HashBytes(head);
    std::uint32_t id = heads_.Find(head, hash);
    if (id == TextIds::kNone) {
        id = Intern(FolderKey(mediaPath, base_));
        heads_.Add(texts_.Append(head), hash, id);
    }
    lastHead_.assign(head);
    lastKey_ = id;
    return id;
}

// Heads met later are worked out again, and Intern finds their old numbers. texts_ keeps its
// bytes, since the keys lie there too.
void FolderKeyCache::ForgetHeads() {
    heads_ = TextIds();
    lastHead_.clear();
    lastHead_.shrink_to_fit();
    lastKey_ = TextIds::kNone;
}

std::uint32_t FolderKeyCache::Intern(std::string_view key) {
    const std::uint64_t hash = HashBytes(key);
    std::uint32_t id = keyIds_.Find(key, hash);
    if (id == TextIds::kNone) {
        // The number is the key's index in keys_, which Key() relies on.
        id = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(texts_.Append(key));
        keyIds_.Add(keys_.back(), hash, id);
    }
    return id;
}

}  // namespace kwgen
