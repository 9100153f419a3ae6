#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lines/PageAllocator.h"
#include "engine/lines/TextArena.h"
#include "engine/text/StringHash.h"

namespace kwgen {

class KeywordOrder;

namespace detail {
// The first bytes of a text kept in a look-up table's slot; none for 0.
template <std::size_t kStart>
struct SlotStart {
    std::array<char, kStart> start = {};
};
template <>
struct SlotStart<0> {};
}  // namespace detail

// Folder keys of media paths relative to one base, numbered from 0 in the order
// they are first met. A key depends only on the path's head, so each distinct
// head is worked out once and found again by a cheap hash of its bytes.
class FolderKeyCache final {
public:
    // names as FolderKey takes it; it must outlive the cache.
    FolderKeyCache(std::string_view base, const KeywordOrder& names);

    // The number of mediaPath's folder key.
    std::uint32_t KeyOf(std::string_view mediaPath);
    // The numbers of the folder keys of count (at most kMaxPaths) media paths,
    // as KeyOf gives them one by one. A large table's slots for all of them are
    // fetched at once, so its memory is waited for once, not once per path.
    void KeysOf(const std::string_view* mediaPaths, std::size_t count, std::uint32_t* ids);
    static constexpr std::size_t kMaxPaths = 16;
    // The number of key, given the next free one when it is new.
    std::uint32_t Intern(std::string_view key);
    // Forgets the path heads met so far and the index of the keys, keeping
    // the keys and their numbers; both are built again when next needed. Once
    // every media line's key is recorded they are only weight.
    void Shrink();

    std::string_view Base() const { return base_; }
    std::size_t KeyCount() const { return keys_.size(); }
    // The text of key number id; valid as long as the cache.
    std::string_view Key(std::uint32_t id) const { return keys_[id]; }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Texts with their numbers, by open addressing on a power-of-two table.
    // kStart bytes of each text are kept in its slot: the path heads, looked
    // up once per media line, fill a cache line each; the keys, looked up once
    // per new head, take a third of that room.
    template <std::size_t kStart>
    class TextIds final {
    public:
        TextIds();
        // The number of text, or kNone.
        std::uint32_t Find(std::string_view text, std::uint64_t hash) const;
        // Starts fetching the slot where a look-up of hash begins.
        void Prefetch(std::uint64_t hash) const;
        // text must stay valid as long as the table and must not be in it yet.
        void Add(std::string_view text, std::uint64_t hash, std::uint32_t id);

    private:
        struct alignas(kStart > 0 ? 64 : 8) Slot : detail::SlotStart<kStart> {
            std::uint64_t hash = 0;
            std::uint32_t id = kNone;
            std::uint32_t size = 0;
            const char* text = nullptr;
            bool Holds(std::string_view other, std::uint64_t otherHash) const;
        };
        void Grow();
        std::vector<Slot, PageAllocator<Slot>> slots_;
        std::size_t used_ = 0;
    };

    // The number of the key of mediaPath, whose head and its hash are given.
    std::uint32_t HeadKey(std::string_view mediaPath, std::string_view head, std::uint64_t hash);

    std::string base_;
    const KeywordOrder* names_;
    TextArena keyTexts_;   // the keys, which stay
    TextArena headTexts_;  // the heads, dropped when the cache shrinks
    TextIds<40> heads_;
    TextIds<0> keyIds_;
    bool keyIdsShrunk_ = false;  // keyIds_ holds none of keys_
    std::vector<std::string_view> keys_;
    // The head met last, as consecutive media lines often share their folder.
    std::string lastHead_;
    std::uint32_t lastKey_ = kNone;
};

}  // namespace kwgen
