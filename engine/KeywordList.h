#pragma once

#include <cstddef>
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

// A sorted set of keywords: each kept once, in the letter case it came in first.
class KeywordList final {
public:
    void Clear();
    // Inserts keyword at its place unless an equal one is there.
    void Add(std::string_view keyword);
    // Clears the list, then adds every keyword that text holds.
    void SetText(std::string_view text);
    // The keyword text written from the items.
    std::string Text() const;
    // Appends the keyword text to out.
    void AppendText(std::string& out) const;

    std::size_t Count() const { return items_.size(); }
    const std::string& operator[](std::size_t index) const { return items_[index]; }

private:
    // Reads the quoted item whose opening quote precedes pos; returns the
    // position after its closing quote.
    std::size_t ReadQuoted(std::string_view text, std::size_t pos, std::string_view& item);

    std::vector<std::string> items_;
    std::vector<std::string_view> parsed_;  // SetText's items, in text order
    std::string unquoted_;                  // quoted items with their doubled quotes undone
};

}  // namespace kwgen
