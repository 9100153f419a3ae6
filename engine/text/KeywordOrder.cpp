#include "engine/text/KeywordOrder.h"

#include "engine/text/CodePage.h"
#include "engine/text/Collator.h"
#include "engine/text/Cp1252.h"
#include "engine/text/KeywordList.h"

namespace kwgen {

KeywordOrder::KeywordOrder(Encoding encoding, const std::string& locale)
    : encoding_(encoding),
      // Windows-1252 keeps its byte tables, so its files sort as they always did.
      collator_(encoding != Encoding::Cp1252 ? std::make_unique<Collator>(locale) : nullptr) {}

KeywordOrder::~KeywordOrder() = default;

const std::string& KeywordOrder::Key(std::string_view keyword) {
    auto found = keys_.find(keyword);
    if (found == keys_.end()) {
        const std::string key = Unicode() ? collator_->SortKey(keyword)
                                          : collator_->SortKey(ToUtf8(encoding_, keyword));
        found = keys_.emplace(std::string(keyword), key).first;
    }
    return found->second;
}

int KeywordOrder::Compare(std::string_view a, std::string_view b) {
    if (!Collated()) {
        return CompareKeywords(a, b);
    }
    return Key(a).compare(Key(b));
}

void KeywordOrder::Sort(std::vector<std::string>& items) {
    if (!Collated()) {
        SortKeywords(items);
        return;
    }
    SortKeywords(items, [this](std::string_view a, std::string_view b) { return Compare(a, b); });
}

bool KeywordOrder::SameName(std::string_view a, std::string_view b) const {
    if (!Collated()) {
        return kwgen::SameName(a, b);
    }
    if (a == b) {
        return true;
    }
    if (Unicode()) {
        return collator_->FoldCase(a) == collator_->FoldCase(b);
    }
    return collator_->FoldCase(ToUtf8(encoding_, a)) == collator_->FoldCase(ToUtf8(encoding_, b));
}

}  // namespace kwgen
