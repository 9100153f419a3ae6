#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/PackedViews.h"

namespace kwgen {

// Which lines of a store are replaced, and by what text: a bit per line and,
// in line order, each replaced line's text as a view packed in 8 bytes. A
// million replaced lines cost about 8 MB instead of 24 for a sorted list of
// (line, view) pairs. The texts themselves live elsewhere.
class ReplacedLines final {
public:
    class Iterator;

    explicit ReplacedLines(std::size_t lineCount = 0);

    std::size_t Size() const { return texts_.size(); }
    bool Has(std::size_t line) const;
    // The text of a replaced line; Has(line) must hold.
    std::string_view Text(std::size_t line) const;
    // Line takes text, a view that must outlive this list. Quick when lines
    // are set in line order, as the merge does; an earlier line not yet
    // replaced costs a move of the entries after it.
    void Set(std::size_t line, std::string_view text);

    // (line, text) of every replaced line, in line order.
    Iterator begin() const;
    Iterator end() const;

private:
    using Packed = PackedViews::Packed;

    // 64 lines: which are replaced, and how many replaced lines come before.
    struct Word {
        std::uint64_t bits = 0;
        std::uint64_t before = 0;
    };

    std::size_t Rank(std::size_t line) const;

    std::size_t lineCount_;
    // Up to the word of the last replaced line, each with its count before.
    std::vector<Word> words_;
    std::vector<Packed> texts_;
    PackedViews views_;
};

class ReplacedLines::Iterator final {
public:
    Iterator(const ReplacedLines& list, std::size_t word);

    std::pair<std::size_t, std::string_view> operator*() const;
    Iterator& operator++();
    bool operator!=(const Iterator& other) const {
        return word_ != other.word_ || bits_ != other.bits_;
    }

private:
    // Moves to the next word with a replaced line, if the current one has none left.
    void Settle();

    const ReplacedLines* list_;
    std::size_t word_;
    std::uint64_t bits_;  // the replaced lines of word_ not yet passed
    std::size_t rank_;    // the place of the next one in texts_
};

}  // namespace kwgen
