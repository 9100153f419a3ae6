/*
 * Finds a line's text by counting bits instead of searching. A line number picks a word of 64
 * lines, and the entries counted before that word plus the set bits below the line's own give its
 * index in texts_. Set has to keep bits, counts and texts in step, since Rank and the iterator
 * read all three. Retire only starts a second set of bits, live_, so the texts and their ranks
 * stay put until Set or Revive marks lines live again.
 */
#include "engine/lines/ReplacedLines.h"

#include <bit>
#include <cstdint>

namespace kwgen {

namespace {

constexpr std::size_t kWordLines = 64;

std::uint64_t Bit(std::size_t line) {
    return std::uint64_t{1} << (line % kWordLines);
}

}  // namespace

ReplacedLines::ReplacedLines(std::size_t lineCount) : lineCount_(lineCount) {}

std::uint64_t ReplacedLines::LiveBits(std::size_t word) const {
    return live_.empty() ? words_[word].bits : live_[word];
}

bool ReplacedLines::Has(std::size_t line) const {
    const std::size_t word = line / kWordLines;
    return word < words_.size() && (LiveBits(word) & Bit(line)) != 0;
}

// Line's word must exist. Bit(line) - 1 masks the lines below it in the word: with before 10, bits
// 1011 and line at bit 3, the rank is 10 + 2 = 12. The line's own bit doesn't count, so for a line
// without an entry this is where its text belongs.
std::size_t ReplacedLines::Rank(std::size_t line) const {
    const Word& word = words_[line / kWordLines];
    return static_cast<std::size_t>(word.before) +
           static_cast<std::size_t>(std::popcount(word.bits & (Bit(line) - 1)));
}

std::string_view ReplacedLines::Text(std::size_t line) const {
    return views_.Unpack(texts_[Rank(line)]);
}

// Call it only for a line that is not live, as the count goes up regardless. live_ may be shorter
// than words_ after Set has added words, hence the resize before the bit is set.
void ReplacedLines::MakeLive(std::size_t line) {
    if (!live_.empty()) {
        live_.resize(words_.size(), 0);
        live_[line / kWordLines] |= Bit(line);
    }
    ++liveCount_;
}

void ReplacedLines::Set(std::size_t line, std::string_view text) {
    const std::size_t word = line / kWordLines;
    // An entry, live or retired, already has its place: only its text changes, and no rank moves.
    if (word < words_.size() && (words_[word].bits & Bit(line)) != 0) {
        Packed& packed = texts_[Rank(line)];
        packed = views_.Pack(text, &packed);
        if (!Has(line)) {
            MakeLive(line);
        }
        return;
    }
    if (word >= words_.size()) {
        if (words_.empty()) {
            // Reserved, not touched: pages of words never reached cost nothing.
            words_.reserve(lineCount_ / kWordLines + 1);
        }
        // Every entry so far lies in an earlier word, so the new words, skipped ones too, all
        // start with the full count.
        words_.resize(word + 1, Word{0, texts_.size()});
    }
    const std::size_t rank = Rank(line);
    const Packed packed = views_.Pack(text);
    // With no entry after this one there is no later word either, so no count needs raising.
    if (rank == texts_.size()) {
        texts_.push_back(packed);
    } else {
        texts_.insert(texts_.begin() + static_cast<std::ptrdiff_t>(rank), packed);
        // Counts cover earlier words only; later lines of this same word move up through the bit
        // set below.
        for (std::size_t later = word + 1; later < words_.size(); ++later) {
            ++words_[later].before;
        }
    }
    words_[word].bits |= Bit(line);
    MakeLive(line);
}

void ReplacedLines::Reserve(std::size_t count) {
    texts_.reserve(count);
}

void ReplacedLines::Retire() {
    // Without entries live_ must stay empty, so that a list filled later still counts as never
    // retired.
    if (words_.empty()) {
        return;
    }
    live_.assign(words_.size(), 0);
    liveCount_ = 0;
}

std::optional<std::string_view> ReplacedLines::Retired(std::size_t line,
                                                       std::string_view text) const {
    const std::size_t word = line / kWordLines;
    if (word >= words_.size() || (words_[word].bits & Bit(line)) == 0 || Has(line)) {
        return std::nullopt;
    }
    const std::string_view kept = views_.Unpack(texts_[Rank(line)]);
    if (kept != text) {
        return std::nullopt;
    }
    return kept;
}

std::optional<std::string_view> ReplacedLines::Revive(std::size_t line, std::string_view text) {
    const std::optional<std::string_view> kept = Retired(line, text);
    if (kept) {
        MakeLive(line);
    }
    return kept;
}

ReplacedLines::Iterator ReplacedLines::begin() const {
    return {*this, 0};
}

ReplacedLines::Iterator ReplacedLines::end() const {
    return {*this, words_.size()};
}

ReplacedLines::Iterator::Iterator(const ReplacedLines& list, std::size_t word)
    : list_(&list),
      word_(word),
      bits_(word < list.words_.size() ? list.LiveBits(word) : 0),
      rank_(word < list.words_.size() ? static_cast<std::size_t>(list.words_[word].before)
                                      : list.texts_.size()) {
    Settle();
}

// rank_ moves one step per line visited, so it would fall behind once retired entries are skipped;
// then the rank is counted afresh.
std::pair<std::size_t, std::string_view> ReplacedLines::Iterator::operator*() const {
    const std::size_t line = word_ * kWordLines + static_cast<std::size_t>(std::countr_zero(bits_));
    const std::size_t rank = list_->live_.empty() ? rank_ : list_->Rank(line);
    return {line, list_->views_.Unpack(list_->texts_[rank])};
}

ReplacedLines::Iterator& ReplacedLines::Iterator::operator++() {
    // Clears the lowest set bit, the line just passed: 1100 becomes 1000.
    bits_ &= bits_ - 1;
    ++rank_;
    Settle();
    return *this;
}

// A finished walk stops with word_ at words_.size() and no bits left, exactly the state of end(),
// which operator!= relies on.
void ReplacedLines::Iterator::Settle() {
    const std::size_t words = list_->words_.size();
    while (bits_ == 0 && word_ < words) {
        if (++word_ < words) {
            bits_ = list_->LiveBits(word_);
        }
    }
}

}  // namespace kwgen
