#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kwgen {

// A collation sort key, whose byte order is the keyword order, with its
// first eight bytes as one number so that most comparisons take no more.
struct SortKey {
    std::uint64_t head = 0;
    std::string bytes;

    // Negative, zero or positive as this sorts before, with or after other.
    int Compare(const SortKey& other) const {
        if (head != other.head) {
            return head < other.head ? -1 : 1;
        }
        return bytes.compare(other.bytes);
    }
};

// The sort key of each distinct keyword, made once and kept at the same
// address as long as this lives. An open hash table: a keyword is looked up
// by a hash of its bytes, without a copy.
class SortKeys final {
public:
    using Make = std::function<std::string(std::string_view keyword)>;
    // make gives a keyword's sort key; it is called once per distinct keyword.
    explicit SortKeys(Make make);

    const SortKey& Of(std::string_view keyword);
    std::size_t Size() const { return entries_.size(); }

    // The table starts with this many slots and doubles when half of them are taken.
    static constexpr std::size_t kFirstSlots = 256;

private:
    struct Entry {
        std::string keyword;
        SortKey key;
    };
    struct Slot {
        std::uint64_t hash = 0;
        const Entry* entry = nullptr;  // none: the slot is free
    };

    void Grow();

    Make make_;
    std::vector<Slot> slots_;
    // A deque, so that entries keep their address as it grows.
    std::deque<Entry> entries_;
};

}  // namespace kwgen
