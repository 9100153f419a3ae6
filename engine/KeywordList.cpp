#include "engine/KeywordList.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/Cp1252.h"

namespace kwgen {

namespace {

// Collation of one Windows-1252 byte: a primary key (class and base weight,
// 0 for the bytes that only break ties) and an accent rank.
struct Collation {
    std::array<std::uint16_t, 256> primary{};
    std::array<std::uint8_t, 256> accent{};
};

constexpr std::size_t kOtherClass = 0;
constexpr std::size_t kDigitClass = 1;
constexpr std::size_t kLetterClass = 2;

constexpr std::uint16_t PrimaryKey(std::size_t cls, std::size_t weight) {
    // Shifted by one so that 0 stays free for the ignorable bytes.
    return static_cast<std::uint16_t>((cls << 8 | weight) + 1);
}

constexpr void SetLetter(Collation& c, std::size_t byte, char base, std::uint8_t rank) {
    c.primary[byte] = PrimaryKey(kLetterClass, static_cast<std::size_t>(base - 'a'));
    c.accent[byte] = rank;
}

// Sets a letter that has a small and a capital form at once.
constexpr void SetLetterPair(Collation& c, std::size_t capital, std::size_t small, char base,
                             std::uint8_t rank) {
    SetLetter(c, capital, base, rank);
    SetLetter(c, small, base, rank);
}

struct Accented {
    unsigned char capital;
    char base;
    std::uint8_t rank;
};

// The accented capitals of C0 to DE; each small form lies 20 (hex) above.
constexpr std::array<Accented, 30> kAccentedCapitals{{
    {0xC0, 'a', 1}, {0xC1, 'a', 2}, {0xC2, 'a', 3}, {0xC3, 'a', 4}, {0xC4, 'a', 5}, {0xC5, 'a', 6},
    {0xC6, 'a', 7}, {0xC7, 'c', 7}, {0xC8, 'e', 1}, {0xC9, 'e', 2}, {0xCA, 'e', 3}, {0xCB, 'e', 5},
    {0xCC, 'i', 1}, {0xCD, 'i', 2}, {0xCE, 'i', 3}, {0xCF, 'i', 5}, {0xD0, 'd', 8}, {0xD1, 'n', 4},
    {0xD2, 'o', 1}, {0xD3, 'o', 2}, {0xD4, 'o', 3}, {0xD5, 'o', 4}, {0xD6, 'o', 5}, {0xD8, 'o', 9},
    {0xD9, 'u', 1}, {0xDA, 'u', 2}, {0xDB, 'u', 3}, {0xDC, 'u', 5}, {0xDD, 'y', 2}, {0xDE, 't', 13},
}};

constexpr Collation MakeCollation() {
    Collation c;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        c.primary[byte] = PrimaryKey(kOtherClass, byte);
    }
    c.primary['-'] = 0;
    c.primary['\''] = 0;
    for (std::size_t d = 0; d < 10; ++d) {
        c.primary['0' + d] = PrimaryKey(kDigitClass, d);
    }
    for (char base = 'a'; base <= 'z'; ++base) {
        const auto small = static_cast<std::size_t>(base);
        SetLetterPair(c, small - 0x20, small, base, 0);
    }
    for (const Accented& a : kAccentedCapitals) {
        SetLetterPair(c, a.capital, a.capital + 0x20u, a.base, a.rank);
    }
    SetLetterPair(c, 0x8C, 0x9C, 'o', 10);  // Œ œ
    SetLetterPair(c, 0x8A, 0x9A, 's', 11);  // Š š
    SetLetter(c, 0xDF, 's', 12);            // ß
    SetLetterPair(c, 0x9F, 0xFF, 'y', 5);   // Ÿ ÿ
    SetLetterPair(c, 0x8E, 0x9E, 'z', 11);  // Ž ž
    SetLetter(c, 0x83, 'f', 14);            // ƒ
    return c;
}

constexpr Collation kCollation = MakeCollation();

// The last level: the case-folded texts byte by byte, a proper prefix first.
int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        const unsigned char fa = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char fb = FoldCase(static_cast<unsigned char>(b[i]));
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// The order of a and b, whose first same bytes are equal, by the full walk
// over all levels. Kept out of line so the quick test above stays small.
[[gnu::noinline]] int CompareFrom(std::string_view a, std::string_view b, std::size_t same) {
    const auto& primary = kCollation.primary;
    const auto& accent = kCollation.accent;
    std::size_t i = same;
    std::size_t j = same;
    int accentOrder = 0;  // the first difference of level 2, kept while level 1 ties
    for (;;) {
        while (i < a.size() && primary[static_cast<unsigned char>(a[i])] == 0) {
            ++i;
        }
        while (j < b.size() && primary[static_cast<unsigned char>(b[j])] == 0) {
            ++j;
        }
        if (i == a.size() || j == b.size()) {
            break;
        }
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) {
            if (primary[ca] != primary[cb]) {
                return primary[ca] < primary[cb] ? -1 : 1;
            }
            if (accentOrder == 0 && accent[ca] != accent[cb]) {
                accentOrder = accent[ca] < accent[cb] ? -1 : 1;
            }
        }
        ++i;
        ++j;
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    if (accentOrder != 0) {
        return accentOrder;
    }
    return CompareFolded(a.substr(same), b.substr(same));
}

bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    return pos;
}

// Bytes by what they mean inside keyword text, looked up once per byte.
constexpr std::uint8_t kEndsItem = 1;    // a blank or a comma
constexpr std::uint8_t kNeedsQuote = 2;  // a blank, a comma or a quote

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t byte = 1; byte <= 32; ++byte) {
        classes[byte] = kEndsItem | kNeedsQuote;
    }
    classes[','] = kEndsItem | kNeedsQuote;
    classes['"'] = kNeedsQuote;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

bool Is(char c, std::uint8_t byteClass) {
    return (kByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0;
}

bool NeedsQuotes(std::string_view item) {
    return std::any_of(item.begin(), item.end(), [](char c) { return Is(c, kNeedsQuote); });
}

// Sorts items[l..r] by the quicksort that follows its pivot through the
// exchanges; equal items end where these exact steps leave them.
void QuickSort(std::vector<std::string>& items, std::ptrdiff_t l, std::ptrdiff_t r) {
    const auto at = [&items](std::ptrdiff_t k) -> std::string& {
        return items[static_cast<std::size_t>(k)];
    };
    for (;;) {
        std::ptrdiff_t i = l;
        std::ptrdiff_t j = r;
        std::ptrdiff_t p = (l + r) / 2;
        do {
            while (CompareKeywords(at(i), at(p)) < 0) {
                ++i;
            }
            while (CompareKeywords(at(j), at(p)) > 0) {
                --j;
            }
            if (i <= j) {
                std::swap(at(i), at(j));
                if (p == i) {
                    p = j;
                } else if (p == j) {
                    p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // The stretches l..j and i..r are disjoint, so sorting them in either
        // order gives the same result; recursing into the smaller one keeps
        // the stack shallow.
        const bool left = l < j;
        const bool right = i < r;
        if (left && right) {
            if (j - l < r - i) {
                QuickSort(items, l, j);
                l = i;
            } else {
                QuickSort(items, i, r);
                r = j;
            }
        } else if (left) {
            r = j;
        } else if (right) {
            l = i;
        } else {
            return;
        }
    }
}

// Below this many items an insertion sort beats the general stable sort,
// which would fetch a buffer for every line.
constexpr std::size_t kInsertionSortLimit = 16;

// Sorts a handful of items stably and keeps the first of each run of equal
// ones; returns the end of those kept.
template <typename It>
It SortDistinctSmall(It first, It last) {
    It kept = first;  // [first, kept) is sorted and distinct
    for (It it = first; it != last; ++it) {
        const auto value = *it;
        It hole = kept;
        int order = -1;
        while (hole != first && (order = CompareKeywords(value, *(hole - 1))) < 0) {
            --hole;
        }
        if (hole != first && order == 0) {
            continue;  // an equal one came earlier and stays
        }
        std::move_backward(hole, kept, kept + 1);
        *hole = value;
        ++kept;
    }
    return kept;
}

// Where keyword goes among the first count items, which are sorted and
// distinct; nothing when an equal item is there already.
template <typename Item>
std::optional<std::size_t> FindPlace(const std::vector<Item>& items, std::size_t count,
                                     std::string_view keyword) {
    const auto end = items.begin() + static_cast<std::ptrdiff_t>(count);
    // Text that has been through the list once arrives sorted: try the end first.
    if (count == 0 || CompareKeywords(items[count - 1], keyword) < 0) {
        return count;
    }
    const auto it = std::lower_bound(
        items.begin(), end, keyword,
        [](std::string_view item, std::string_view k) { return CompareKeywords(item, k) < 0; });
    if (CompareKeywords(*it, keyword) == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - items.begin());
}

}  // namespace

int CompareKeywords(std::string_view a, std::string_view b) {
    // A common prefix is walked in step on both sides and settles nothing, so
    // the comparison starts where the bytes first differ.
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t same = 0;
    while (same < shorter && a[same] == b[same]) {
        ++same;
    }
    if (same == a.size() && same == b.size()) {
        return 0;  // common in merging: a keyword met again as it was
    }
    if (same < shorter) {
        // Most keywords differ in their first letter: settled here, without the
        // full walk below.
        const auto pa = kCollation.primary[static_cast<unsigned char>(a[same])];
        const auto pb = kCollation.primary[static_cast<unsigned char>(b[same])];
        if (pa != pb && pa != 0 && pb != 0) {
            return pa < pb ? -1 : 1;
        }
    }
    return CompareFrom(a, b, same);
}

void SortKeywords(std::vector<std::string>& items) {
    if (items.size() > 1) {
        QuickSort(items, 0, static_cast<std::ptrdiff_t>(items.size()) - 1);
    }
}

void KeywordList::Clear() {
    items_.clear();
}

void KeywordList::Add(std::string_view keyword) {
    if (const auto place = FindPlace(items_, items_.size(), keyword)) {
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(*place), std::string(keyword));
    }
}

void KeywordList::SetText(std::string_view text) {
    // Collect views first and sort them, so each item's string is written once.
    parsed_.clear();
    unquoted_.clear();
    unquoted_.reserve(text.size());  // never grows past this, so views into it stay valid
    std::size_t pos = SkipBlanks(text, 0);
    while (pos < text.size()) {
        if (text[pos] == '"') {
            std::string_view item;
            pos = ReadQuoted(text, pos + 1, item);
            parsed_.push_back(item);
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && !Is(text[pos], kEndsItem)) {
                ++pos;
            }
            parsed_.push_back(text.substr(start, pos - start));
        }
        pos = SkipBlanks(text, pos);
        if (pos < text.size() && text[pos] == ',') {
            if (pos + 1 == text.size()) {
                parsed_.emplace_back();  // a comma at the very end stands for an empty keyword
            }
            pos = SkipBlanks(text, pos + 1);
        }
    }

    // The same items as adding them one by one: each keyword once, in the
    // form that came first in the text, in keyword order. That is a stable
    // sort of the items with the first of each run of equal ones kept. The
    // merge's text is a few new keywords before a list that has been through
    // here already, so only the part before the sorted tail gets sorted, and
    // the two are then merged.
    const auto less = [](std::string_view a, std::string_view b) {
        return CompareKeywords(a, b) < 0;
    };
    const auto equal = [](std::string_view a, std::string_view b) {
        return CompareKeywords(a, b) == 0;
    };
    std::size_t tail = parsed_.size();
    while (tail > 1 && CompareKeywords(parsed_[tail - 2], parsed_[tail - 1]) < 0) {
        --tail;
    }
    tail = tail == 0 ? 0 : tail - 1;  // parsed_[tail..] is strictly ascending
    const auto headEnd = parsed_.begin() + static_cast<std::ptrdiff_t>(tail);
    auto headKept = headEnd;
    if (tail <= kInsertionSortLimit) {
        headKept = SortDistinctSmall(parsed_.begin(), headEnd);
    } else {
        std::stable_sort(parsed_.begin(), headEnd, less);
        headKept = std::unique(parsed_.begin(), headEnd, equal);
    }
    const auto head = static_cast<std::size_t>(headKept - parsed_.begin());

    // Both parts are now strictly ascending; on a tie the head's form came first.
    items_.resize(head + parsed_.size() - tail);
    std::size_t i = 0;
    std::size_t j = tail;
    std::size_t count = 0;
    while (i < head && j < parsed_.size()) {
        const int order = CompareKeywords(parsed_[i], parsed_[j]);
        if (order > 0) {
            items_[count++].assign(parsed_[j++]);
            continue;
        }
        items_[count++].assign(parsed_[i++]);
        if (order == 0) {
            ++j;
        }
    }
    for (; i < head; ++i) {
        items_[count++].assign(parsed_[i]);
    }
    for (; j < parsed_.size(); ++j) {
        items_[count++].assign(parsed_[j]);
    }
    items_.resize(count);
}

std::size_t KeywordList::ReadQuoted(std::string_view text, std::size_t pos,
                                    std::string_view& item) {
    const std::size_t close = text.find('"', pos);
    if (close == std::string_view::npos || close + 1 == text.size() || text[close + 1] != '"') {
        // No doubled quote: the item is a plain stretch of the text.
        const std::size_t end = std::min(close, text.size());
        item = text.substr(pos, end - pos);
        return close == std::string_view::npos ? text.size() : close + 1;
    }
    const std::size_t start = unquoted_.size();
    for (;;) {
        const std::size_t quote = text.find('"', pos);
        if (quote == std::string_view::npos) {
            // No closing quote: the item runs to the end.
            unquoted_.append(text.substr(pos));
            pos = text.size();
            break;
        }
        unquoted_.append(text.substr(pos, quote - pos));
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
            unquoted_ += '"';
            pos = quote + 2;
        } else {
            pos = quote + 1;
            break;
        }
    }
    item = std::string_view(unquoted_).substr(start);
    return pos;
}

std::string KeywordList::Text() const {
    std::string out;
    AppendText(out);
    return out;
}

void KeywordList::AppendText(std::string& out) const {
    if (items_.size() == 1 && items_.front().empty()) {
        out += "\"\"";
        return;
    }
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (k > 0) {
            out += ',';
        }
        const std::string& item = items_[k];
        if (!NeedsQuotes(item)) {
            out += item;
            continue;
        }
        out += '"';
        for (const char c : item) {
            if (c == '"') {
                out += '"';
            }
            out += c;
        }
        out += '"';
    }
}

}  // namespace kwgen
