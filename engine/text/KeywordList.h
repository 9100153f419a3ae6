#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kwgen {

// Keyword order: negative, zero or positive as a sorts before, with or after b.
// Case-insensitive; accents count; hyphen and apostrophe break ties only.
int CompareKeywords(std::string_view a, std::string_view b);

// Sorts a plain list in keyword order by the quicksort whose order of equal
// items the folder table shows.
void SortKeywords(std::vector<std::string>& items);
// The same quicksort in the order compare gives.
void SortKeywords(std::vector<std::string>& items,
                  const std::function<int(std::string_view, std::string_view)>& compare);

class KeywordOrder;
struct SortKey;

// One item of parsed keyword text, with what sorting and writing need to know
// of it, worked out once while parsing.
struct ParsedKeyword {
    std::string_view text;
    std::uint16_t lead = 0;        // order key of the first byte; 0 when that byte settles nothing
    bool plain = false;            // written as it stands, without quotes
    const SortKey* key = nullptr;  // the sort key, in a collated order only
};

// Puts keyword text in order: each keyword kept once, in the letter case it
// came in first, sorted, and written back comma-separated and quoted where
// needed. One object is reused line after line, so its buffers are too.
class KeywordList final {
public:
    // In Windows-1252 keyword order.
    KeywordList() = default;
    // In order's keyword order, which must outlive the list.
    explicit KeywordList(KeywordOrder& order);

    // Appends to out the keyword text of text's keywords, without making a
    // string per item; the merge's path.
    void Normalize(std::string_view text, std::string& out);
    // As Normalize of first, a comma and second, without the joined copy;
    // both may lie in out.
    void Normalize(std::string_view first, std::string_view second, std::string& out);

    // Keywords of up to this many bytes find their sort key in a cache of
    // this many slots, by their bytes.
    static constexpr std::size_t kCachedKeyBytes = 16;
    static constexpr std::size_t kKeyCacheSlots = 512;

private:
    // Copies text into text_, padded for reading by words, and with room to
    // undo doubled quotes in place; returns its size.
    std::size_t Stage(std::string_view text);
    // The same for first, a comma and second.
    std::size_t Stage(std::string_view first, std::string_view second);
    // Parses the first size bytes of text_ into parsed_ and sorts that into
    // two strictly ascending stretches: the head [0, head) and the tail
    // [tail, end).
    void ParseSorted(std::size_t size, std::size_t& head, std::size_t& tail);
    // Parses padded text into parsed_ when only commas part its items, as in
    // most text the list wrote itself; false, with parsed_ unfinished, when a
    // blank or a quote asks for the full parse.
    bool SplitAtCommas(std::string_view text);
    // Parses padded text into parsed_, whatever it holds.
    void ParseItems(std::string_view text);
    // Appends the keyword text of the first size bytes of text_ to out.
    void NormalizeStaged(std::size_t size, std::string& out);
    // Reads the quoted item of text_ whose opening quote precedes pos, undoing
    // its doubled quotes in place; returns the position after its closing quote.
    std::size_t ReadQuoted(std::size_t pos, ParsedKeyword& item);
    // The sort key of an item of text_, from keyCache_ when it is short.
    const SortKey* KeyOf(std::string_view item);

    // The last short keywords looked up, by their bytes: most lines draw on a
    // few hundred keywords, found here without the order's table.
    struct CachedKey {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::size_t size = kNoKey;
        const SortKey* key = nullptr;
    };
    static constexpr std::size_t kNoKey = ~std::size_t{0};

    std::vector<ParsedKeyword> parsed_;  // the text's items, in text order until sorted
    std::string text_;                   // the text being parsed, padded; parsed_ points into it
    KeywordOrder* order_ = nullptr;      // null for Windows-1252
    std::vector<CachedKey> keyCache_;    // kKeyCacheSlots, with an order only
};

}  // namespace kwgen
