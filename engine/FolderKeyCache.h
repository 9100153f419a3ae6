#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TextArena.h"

namespace kwgen {

// Folder keys of media paths relative to one base, numbered from 0 in the order
// they are first met. A key depends only on the path's head, so each distinct
// head is worked out once and found again by a cheap hash of its bytes.
class FolderKeyCache final {
public:
    explicit FolderKeyCache(std::string_view base);

    // The number of mediaPath's folder key.
    std::uint32_t KeyOf(std::string_view mediaPath);
    // The number of key, given the next free one when it is new.
    std::uint32_t Intern(std::string_view key);
    // Forgets the path heads met so far, keeping the keys and their numbers:
    // once every media line's key is recorded, the heads are only weight.
    void ForgetHeads();

    std::string_view Base() const { return base_; }
    std::size_t KeyCount() const { return keys_.size(); }
    // The text of key number id; valid as long as the cache.
    std::string_view Key(std::uint32_t id) const { return keys_[id]; }

private:
    // Texts with their numbers, by open addressing on a power-of-two table of
    // small slots, so that the table of tens of thousands of folders stays in
    // the processor's cache.
    class TextIds final {
    public:
        TextIds();
        // The number of text, or kNone.
        std::uint32_t Find(std::string_view text, std::uint64_t hash) const;
        // text must stay valid as long as the table and must not be in it yet.
        void Add(std::string_view text, std::uint64_t hash, std::uint32_t id);

        static constexpr std::uint32_t kNone = UINT32_MAX;

    private:
        struct Slot {
            std::uint32_t tag = 0;  // the hash's high half
            std::uint32_t entry = kNone;
        };
        struct Entry {
            const char* text;
            std::uint32_t size;
            std::uint32_t id;
        };
        void Grow();
        void Place(std::uint64_t hash, std::uint32_t entry);

        std::vector<Slot> slots_;
        std::vector<Entry> entries_;
        std::vector<std::uint64_t> hashes_;  // by entry, for growing
    };

    std::string base_;
    TextArena texts_;  // the heads and keys the tables point into
    TextIds heads_;
    TextIds keyIds_;
    std::vector<std::string_view> keys_;
    // The head met last, as consecutive media lines often share their folder.
    std::string lastHead_;
    std::uint32_t lastKey_ = TextIds::kNone;
};

// A hash of text's bytes, fast on the short texts of paths.
std::uint64_t HashBytes(std::string_view text);

}  // namespace kwgen
