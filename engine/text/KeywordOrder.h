#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/Encoding.h"
#include "engine/text/SortKeys.h"

namespace kwgen {

class Collator;

// Keyword order and the same-name test for the text of one file: byte tables
// for Windows-1252, the system's collation for UTF-8 and the other code pages
// (on the text decoded). A keyword's sort key is made once and kept, so
// sorting costs no collation call per comparison.
class KeywordOrder final {
public:
    // locale as Collator takes it; Windows-1252 does not use it.
    explicit KeywordOrder(Encoding encoding, const std::string& locale = {});
    ~KeywordOrder();
    KeywordOrder(const KeywordOrder&) = delete;
    KeywordOrder& operator=(const KeywordOrder&) = delete;

    Encoding TextEncoding() const { return encoding_; }
    // A fresh order alike, with a cache of its own, for another thread.
    std::unique_ptr<KeywordOrder> Twin() const;
    // Whether the text is UTF-8, whose characters may take several bytes.
    bool Unicode() const { return encoding_ == Encoding::Utf8; }
    // Whether keywords sort by their keys from the collation.
    bool Collated() const { return collator_ != nullptr; }

    // Negative, zero or positive as a sorts before, with or after b.
    int Compare(std::string_view a, std::string_view b);
    // The sort key of a keyword, kept as long as this. Only for Collated().
    const SortKey& Key(std::string_view keyword);
    // The folder table's sort, in this order.
    void Sort(std::vector<std::string>& items);
    // Whether two drive or folder names are the same, letter case folded.
    // Keeps nothing, so several threads may ask at once.
    bool SameName(std::string_view a, std::string_view b) const;

private:
    Encoding encoding_;
    std::string locale_;
    std::unique_ptr<Collator> collator_;
    SortKeys keys_;
};

}  // namespace kwgen
