// Keyword order and keyword text, in their sections:
//   Collation        each byte's primary key and accent rank; CompareKeywords
//   Special bytes    blanks, comma and quote, found eight bytes at a time
//   Sort             the folder table's quicksort (SortKeywords), and the
//                    merge's stable sort of a line's items with repeats dropped
//   TextWriter       items written back, plain runs copied as they stand
//   KeywordList      staging, the parse (commas only, or full), Normalize

#include "engine/text/KeywordList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/text/ByteWords.h"
#include "engine/text/Cp1252.h"
#include "engine/text/KeywordOrder.h"
#include "engine/text/LineEnd.h"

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

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The high bit of each byte of word from 1 to 2C (hex): the blanks, the
// comma, the quote and a few symbols between them.
constexpr std::uint64_t MaybeSpecialBytes(std::uint64_t word) {
    // Each byte's sums stay below 256, so no carry reaches its neighbour.
    const std::uint64_t low = word & ~kHighBits;
    const std::uint64_t atLeast1 = low + kEveryByte * (0x80 - 0x01);
    const std::uint64_t atLeast2D = low + kEveryByte * (0x80 - 0x2D);
    return atLeast1 & ~atLeast2D & ~word & kHighBits;
}

// Blanks, the comma and the quote: the bytes that end an item or make it quoted.
constexpr std::array<bool, 256> MakeSpecial() {
    std::array<bool, 256> special{};
    for (std::size_t byte = 1; byte <= 32; ++byte) {
        special[byte] = true;
    }
    special[','] = true;
    special['"'] = true;
    return special;
}

constexpr std::array<bool, 256> kSpecial = MakeSpecial();

// Every byte value, at every place of a word, is marked exactly when it lies in 1 to 2C.
constexpr bool MaybeSpecialBytesIsExact() {
    for (std::uint64_t byte = 0; byte < 256; ++byte) {
        const bool inRange = byte >= 1 && byte <= 0x2C;
        for (int shift = 0; shift < 64; shift += 8) {
            if (MaybeSpecialBytes(byte << shift) != (inRange ? std::uint64_t{0x80} << shift : 0)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(MaybeSpecialBytesIsExact());

// The place within a loaded word of the first byte that hits marks.
inline std::size_t FirstMarked(std::uint64_t hits) {
    return static_cast<std::size_t>(std::countr_zero(hits) / 8);
}

// Zero bytes after a text, so that words can be read past its end: they
// count as nothing.
constexpr std::size_t kPadding = 8;

// Where the first blank, comma or quote at or after pos lies; text.size() if
// none. Looks at eight bytes at once, as keywords are mostly that long; text
// must be followed by kPadding zero bytes.
inline std::size_t FindNeedsQuotePadded(std::string_view text, std::size_t pos) {
    for (; pos < text.size(); pos += 8) {
        const std::uint64_t word = LoadWord(text.data() + pos);
        for (std::uint64_t hits = MaybeSpecialBytes(word); hits != 0; hits &= hits - 1) {
            const std::size_t at = pos + FirstMarked(hits);
            if (kSpecial[static_cast<unsigned char>(text.data()[at])]) {
                return at;  // never in the padding: zero bytes are not marked
            }
        }
    }
    return text.size();
}

bool NeedsQuotes(std::string_view item) {
    return std::any_of(item.begin(), item.end(),
                       [](char c) { return kSpecial[static_cast<unsigned char>(c)]; });
}

// One exchange pass of the quicksort below over items[l..r], around its middle
// item: afterwards l..j holds nothing after the pivot and i..r nothing before.
template <typename Compare>
void Partition(std::vector<std::string>& items, std::ptrdiff_t l, std::ptrdiff_t r,
               std::ptrdiff_t& i, std::ptrdiff_t& j, const Compare& compare) {
    const auto at = [&items](std::ptrdiff_t k) -> std::string& {
        return items[static_cast<std::size_t>(k)];
    };
    i = l;
    j = r;
    std::ptrdiff_t p = (l + r) / 2;
    do {
        while (compare(at(i), at(p)) < 0) {
            ++i;
        }
        while (compare(at(j), at(p)) > 0) {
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
}

// Sorts items[l..r] by the quicksort that follows its pivot through the
// exchanges; equal items end where these exact steps leave them.
template <typename Compare>
void QuickSort(std::vector<std::string>& items, std::ptrdiff_t l, std::ptrdiff_t r,
               const Compare& compare) {
    for (;;) {
        std::ptrdiff_t i = 0;
        std::ptrdiff_t j = 0;
        Partition(items, l, r, i, j, compare);
        // The stretches l..j and i..r are disjoint, so sorting them in either
        // order gives the same result; recursing into the smaller one keeps
        // the stack shallow.
        const bool left = l < j;
        const bool right = i < r;
        if (left && right) {
            if (j - l < r - i) {
                QuickSort(items, l, j, compare);
                l = i;
            } else {
                QuickSort(items, i, r, compare);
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

// The keyword order of two parsed items. Most differ in their first letter,
// settled here without a call.
int Compare(const ParsedKeyword& a, const ParsedKeyword& b) {
    if (a.key != nullptr) {
        return a.key == b.key ? 0 : a.key->Compare(*b.key);
    }
    if (a.lead != b.lead && a.lead != 0 && b.lead != 0) {
        return a.lead < b.lead ? -1 : 1;
    }
    return CompareKeywords(a.text, b.text);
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
        while (hole != first && (order = Compare(value, *(hole - 1))) < 0) {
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

// Hands put the items of the two strictly ascending stretches [0, head) and
// [tail, end) of items in keyword order; of two equal items, the head's one,
// which came first in the text.
template <typename Put>
void MergeSorted(const std::vector<ParsedKeyword>& items, std::size_t head, std::size_t tail,
                 Put&& put) {
    // Plain pointers: put writes to memory the compiler cannot tell from items.
    const ParsedKeyword* i = items.data();
    const ParsedKeyword* const iEnd = i + head;
    const ParsedKeyword* j = items.data() + tail;
    const ParsedKeyword* const jEnd = items.data() + items.size();
    while (i != iEnd && j != jEnd) {
        const int order = Compare(*i, *j);
        if (order > 0) {
            put(*j++);
            continue;
        }
        put(*i++);
        if (order == 0) {
            ++j;
        }
    }
    for (; i != iEnd; ++i) {
        put(*i);
    }
    for (; j != jEnd; ++j) {
        put(*j);
    }
}

// Writes keyword text item by item into a buffer known to be large enough.
// Plain items that stand in the source text just as they are written, one
// comma apart, are copied as one stretch.
class TextWriter final {
public:
    // Items that lie in source, which is followed by kPadding bytes, as out
    // has room for kPadding bytes past the text: copies go by whole words.
    TextWriter(char* out, std::string_view source)
        : out_(out), sourceEnd_(source.data() + source.size()) {}

    // The most that count items of that many bytes in all can take written.
    static std::size_t Bound(std::size_t bytes, std::size_t count) {
        // Quoting at most doubles an item and adds two quotes; a comma goes
        // between two; the empty keyword alone takes two quotes.
        return 2 * bytes + 3 * count + 2;
    }

    void Put(const ParsedKeyword& item) {
        const char* const data = item.text.data();
        if (item.plain && runEnd_ != nullptr && runEnd_ != sourceEnd_ && *runEnd_ == ',' &&
            data == runEnd_ + 1) {
            runEnd_ = data + item.text.size();
            ++count_;
            return;
        }
        Flush();
        if (count_ > 0) {
            *out_++ = ',';
        }
        if (item.plain) {
            // Plain items always lie in the source: only items with a doubled
            // quote are unquoted into a buffer of their own.
            runStart_ = data;
            runEnd_ = data + item.text.size();
        } else {
            WriteQuoted(item.text);
        }
        ++count_;
    }

    // Ends the text; returns the end of what was written.
    char* Finish() {
        if (count_ == 1 && runEnd_ == runStart_ && runStart_ != nullptr) {
            // The empty keyword alone would vanish unquoted.
            *out_++ = '"';
            *out_++ = '"';
            return out_;
        }
        Flush();
        return out_;
    }

private:
    void Flush() {
        if (runEnd_ != nullptr) {
            Copy(runStart_, runEnd_);
            runStart_ = runEnd_ = nullptr;
        }
    }

    void Copy(const char* first, const char* last) {
        const auto length = static_cast<std::size_t>(last - first);
        // Short stretches: whole words, each a single load and store.
        for (std::size_t k = 0; k < length; k += kPadding) {
            std::memcpy(out_ + k, first + k, kPadding);
        }
        out_ += length;
    }

    void WriteQuoted(std::string_view item) {
        *out_++ = '"';
        for (std::size_t quote; (quote = item.find('"')) != std::string_view::npos;) {
            Copy(item.data(), item.data() + quote + 1);
            *out_++ = '"';
            item.remove_prefix(quote + 1);
        }
        Copy(item.data(), item.data() + item.size());
        *out_++ = '"';
    }

    char* out_;
    const char* sourceEnd_;
    const char* runStart_ = nullptr;  // the stretch of source not yet written
    const char* runEnd_ = nullptr;
    std::size_t count_ = 0;
};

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
    if (items.size() >= 2) {
        QuickSort(items, 0, static_cast<std::ptrdiff_t>(items.size()) - 1, CompareKeywords);
    }
}

void SortKeywords(std::vector<std::string>& items,
                  const std::function<int(std::string_view, std::string_view)>& compare) {
    if (items.size() >= 2) {
        QuickSort(items, 0, static_cast<std::ptrdiff_t>(items.size()) - 1, compare);
    }
}

KeywordList::KeywordList(KeywordOrder& order)
    : order_(order.Collated() ? &order : nullptr),
      keyCache_(order_ != nullptr ? kKeyCacheSlots : 0) {}

const SortKey* KeywordList::KeyOf(std::string_view item) {
    const std::size_t size = item.size();
    if (size > kCachedKeyBytes) {
        return &order_->Key(item);
    }
    // Whole words past the item's end lie in text_'s padding; only its own
    // bytes count.
    const auto own = [](std::uint64_t word, std::size_t bytes) {
        return bytes >= 8 ? word : word & ((std::uint64_t{1} << (8 * bytes)) - 1);
    };
    const std::uint64_t low = own(LoadWord(item.data()), size);
    const std::uint64_t high = size > 8 ? own(LoadWord(item.data() + 8), size - 8) : 0;
    const std::uint64_t hash =
        ((low ^ size) * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL);
    CachedKey& slot = keyCache_[(hash >> 32) % kKeyCacheSlots];
    if (slot.size != size || slot.low != low || slot.high != high) {
        slot = {low, high, size, &order_->Key(item)};
    }
    return slot.key;
}

namespace {

// Copies text to to, unless empty: memcpy wants a valid source even then.
char* CopyTo(char* to, std::string_view text) {
    if (!text.empty()) {
        std::memcpy(to, text.data(), text.size());
    }
    return to + text.size();
}

}  // namespace

std::size_t KeywordList::Stage(std::string_view text) {
    text_.resize(text.size() + kPadding);
    std::memset(CopyTo(text_.data(), text), 0, kPadding);
    return text.size();
}

std::size_t KeywordList::Stage(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + 1 + second.size();
    text_.resize(size + kPadding);
    char* to = CopyTo(text_.data(), first);
    *to++ = ',';
    std::memset(CopyTo(to, second), 0, kPadding);
    return size;
}

bool KeywordList::SplitAtCommas(std::string_view text) {
    // Plain items, written as they stand.
    const auto push = [this](const char* first, const char* last) {
        const auto lead = first == last ? std::uint16_t{0}
                                        : kCollation.primary[static_cast<unsigned char>(*first)];
        parsed_.push_back({{first, static_cast<std::size_t>(last - first)}, lead, true});
    };
    parsed_.clear();
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += 8) {
        const std::uint64_t word = LoadWord(text.data() + pos);
        for (std::uint64_t hits = MaybeSpecialBytes(word); hits != 0; hits &= hits - 1) {
            const std::size_t at = pos + FirstMarked(hits);
            const char c = text.data()[at];
            if (c == ',') {
                push(text.data() + start, text.data() + at);
                start = at + 1;
            } else if (kSpecial[static_cast<unsigned char>(c)]) {
                return false;  // never in the padding: zero bytes are not marked
            }
        }
    }
    if (!text.empty()) {
        // After a comma at the very end, the empty keyword it stands for.
        push(text.data() + start, text.data() + text.size());
    }
    return true;
}

void KeywordList::ParseItems(std::string_view text) {
    parsed_.clear();
    std::size_t pos = SkipBlanks(text, 0);
    while (pos < text.size()) {
        ParsedKeyword& item = parsed_.emplace_back();
        if (text[pos] == '"') {
            pos = ReadQuoted(pos + 1, item);
        } else {
            // A quote inside an unquoted item is part of it, but makes it quoted when written.
            const std::size_t start = pos;
            bool quote = false;
            while ((pos = FindNeedsQuotePadded(text, pos)) < text.size() && text[pos] == '"') {
                quote = true;
                ++pos;
            }
            item.text = text.substr(start, pos - start);
            item.plain = !quote;
        }
        if (!item.text.empty()) {
            item.lead = kCollation.primary[static_cast<unsigned char>(item.text.front())];
        }
        pos = SkipBlanks(text, pos);
        if (pos < text.size() && text[pos] == ',') {
            if (pos + 1 == text.size()) {
                // A comma at the very end stands for an empty keyword.
                parsed_.push_back({text.substr(text.size()), 0, true});
            }
            pos = SkipBlanks(text, pos + 1);
        }
    }
}

void KeywordList::ParseSorted(std::size_t size, std::size_t& head, std::size_t& tail) {
    const std::string_view text(text_.data(), size);

    if (!SplitAtCommas(text)) {
        ParseItems(text);
    }
    if (order_ != nullptr) {
        // Every item of a line gets its key, or none: Compare takes both or neither.
        for (ParsedKeyword& item : parsed_) {
            item.key = KeyOf(item.text);
        }
    }

    // The same items as adding them one by one: each keyword once, in the
    // form that came first in the text, in keyword order. That is a stable
    // sort of the items with the first of each run of equal ones kept. The
    // merge's text is a few new keywords before a list that has been through
    // here already, so only the part before the sorted tail gets sorted; the
    // caller merges the two.
    tail = parsed_.size();
    while (tail > 1 && Compare(parsed_[tail - 2], parsed_[tail - 1]) < 0) {
        --tail;
    }
    tail = tail == 0 ? 0 : tail - 1;  // parsed_[tail..] is strictly ascending
    const auto headEnd = parsed_.begin() + static_cast<std::ptrdiff_t>(tail);
    auto headKept = headEnd;
    if (tail <= kInsertionSortLimit) {
        headKept = SortDistinctSmall(parsed_.begin(), headEnd);
    } else {
        std::stable_sort(parsed_.begin(), headEnd,
                         [](const auto& a, const auto& b) { return Compare(a, b) < 0; });
        headKept = std::unique(parsed_.begin(), headEnd,
                               [](const auto& a, const auto& b) { return Compare(a, b) == 0; });
    }
    head = static_cast<std::size_t>(headKept - parsed_.begin());
}

void KeywordList::Normalize(std::string_view text, std::string& out) {
    NormalizeStaged(Stage(text), out);
}

void KeywordList::Normalize(std::string_view first, std::string_view second, std::string& out) {
    NormalizeStaged(Stage(first, second), out);
}

void KeywordList::NormalizeStaged(std::size_t size, std::string& out) {
    std::size_t head = 0;
    std::size_t tail = 0;
    ParseSorted(size, head, tail);
    // The items together are no longer than the text.
    const std::size_t start = out.size();
    out.resize(start + TextWriter::Bound(size, parsed_.size()) + kPadding);
    TextWriter writer(out.data() + start, std::string_view(text_.data(), size));
    MergeSorted(parsed_, head, tail, [&writer](const ParsedKeyword& item) { writer.Put(item); });
    out.resize(static_cast<std::size_t>(writer.Finish() - out.data()));
}

std::size_t KeywordList::ReadQuoted(std::size_t pos, ParsedKeyword& item) {
    const std::string_view text(text_.data(), text_.size() - kPadding);
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t quote = text.find('"', pos);  // the quote being read
    std::size_t end = quote;                  // where the undone text goes next
    // Each doubled quote becomes one; what follows moves back in place, so
    // nothing is written past what has been read.
    while (quote != npos && quote + 1 < text.size() && text[quote + 1] == '"') {
        text_[end++] = '"';
        const std::size_t next = text.find('"', quote + 2);
        const std::size_t length = std::min(next, text.size()) - (quote + 2);
        std::memmove(text_.data() + end, text_.data() + quote + 2, length);
        end += length;
        quote = next;
    }
    if (end == npos) {
        end = text.size();  // no closing quote: the item runs to the end
    }
    // A line break typed inside quotes would cut the written line in two:
    // each CR and LF becomes a blank, as it is outside quotes.
    std::replace_if(
        text_.begin() + static_cast<std::ptrdiff_t>(pos),
        text_.begin() + static_cast<std::ptrdiff_t>(end), [](char c) { return IsLineEnd(c); }, ' ');
    item.text = text.substr(pos, end - pos);
    item.plain = !NeedsQuotes(item.text);
    return quote == npos ? text.size() : quote + 1;
}

}  // namespace kwgen
