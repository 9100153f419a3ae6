/*
 * Picks the byte-table functions or the collator by whether the constructor made a collator. In
 * Unicode order, Compare and Sort go through Key, which may add to the map, so such calls must not
 * overlap across threads.
 */
#include "engine/text/KeywordOrder.h"

#include "engine/text/Collator.h"
#include "engine/text/Cp1252.h"
#include "engine/text/KeywordList.h"

namespace kwgen {

KeywordOrder::KeywordOrder(Encoding encoding, const std::string& locale)
    : collator_(encoding == Encoding::Utf8 ? std::make_unique<Collator>(locale) : nullptr) {}

KeywordOrder::~KeywordOrder() = default;

const std::string& KeywordOrder::Key(std::string_view keyword) {
    auto found = keys_.find(keyword);
    if (found == keys_.end()) {
        found = keys_.emplace(std::string(keyword), collator_->SortKey(keyword)).first;
    }
    return found->second;
}

int KeywordOrder::Compare(std::string_view a, std::string_view b) {
    if (!Unicode()) {
        return CompareKeywords(a, b);
    }
    // The first reference outlives an insertion by the second call, as an unordered_map does not
    // move its elements when it rehashes.
    return Key(a).compare(Key(b));
}

void KeywordOrder::Sort(std::vector<std::string>& items) {
    if (!Unicode()) {
        SortKeywords(items);
        return;
    }
    SortKeywords(items, [this](std::string_view a, std::string_view b) { return Compare(a, b); });
}

bool KeywordOrder::SameName(std::string_view a, std::string_view b) const {
    if (!Unicode()) {
        // Qualified, since the plain name would find this member.
        return kwgen::SameName(a, b);
    }
    return a == b || collator_->FoldCase(a) == collator_->FoldCase(b);
}

}  // namespace kwgen
