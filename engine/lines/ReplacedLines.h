#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lines/PackedViews.h"

namespace kwgen {

// Which lines of a store are replaced, and by what text: a bit per line and,
// in line order, each replaced line's text as a view packed in 8 bytes. A
// million replaced lines cost about 8 MB instead of 24 for a sorted list of
// (line, view) pairs. The texts themselves live elsewhere.
//
// Retired entries are no longer replaced lines but keep their texts, so that a
// line replaced again by the same text takes that view back: a merge run again
// over the unchanged file then needs no second list.
class ReplacedLines final {
public:
    class Iterator;

    explicit ReplacedLines(std::size_t lineCount = 0);

    // The replaced lines, not counting retired ones.
    std::size_t Size() const { return liveCount_; }
    // Whether it holds no entry at all, not even a retired one.
    bool Unused() const { return texts_.empty(); }
    std::size_t LineCount() const { return lineCount_; }
    bool Has(std::size_t line) const;
    // The text of a replaced line; Has(line) must hold.
    std::string_view Text(std::size_t line) const;
    // Line takes text, a view that must outlive this list. Quick when lines
    // are set in line order, as the merge does; an earlier line not yet
    // replaced costs a move of the entries after it.
    void Set(std::size_t line, std::string_view text);
    // Room for count entries in all, retired ones included, so that a caller
    // that knows how many lines it sets grows the list once rather than by
    // copying it again and again; a merge run again revives its entries.
    void Reserve(std::size_t count);
    // Makes every line unreplaced, keeping the texts for Revive.
    void Retire();
    // If line's retired text equals text, replaces line by it again and
    // returns that view; otherwise changes nothing.
    std::optional<std::string_view> Revive(std::size_t line, std::string_view text);
    // The view that Revive would take back, changing nothing.
    std::optional<std::string_view> Retired(std::size_t line, std::string_view text) const;

    // (line, text) of every replaced line, in line order.
    Iterator begin() const;
    Iterator end() const;

private:
    using Packed = PackedViews::Packed;

    // 64 lines: which have an entry, and how many entries come before.
    struct Word {
        std::uint64_t bits = 0;
        std::uint64_t before = 0;
    };

    std::size_t Rank(std::size_t line) const;
    // Which of word's entries are replaced lines, not retired ones.
    std::uint64_t LiveBits(std::size_t word) const;
    void MakeLive(std::size_t line);

    std::size_t lineCount_;
    std::size_t liveCount_ = 0;
    // Up to the word of the last entry, each with its count before.
    std::vector<Word> words_;
    // Per word, its live entries; empty while none was ever retired, as
    // then every entry is live.
    std::vector<std::uint64_t> live_;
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
    // The place of the next one in texts_ while no entry is retired, so the
    // save's walk needs no rank counting.
    std::size_t rank_;
};

}  // namespace kwgen
