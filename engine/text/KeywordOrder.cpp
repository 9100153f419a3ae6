#include "engine/text/KeywordOrder.h"

#include <algorithm>

#include "engine/text/CodePage.h"
#include "engine/text/Collator.h"
#include "engine/text/Cp1252.h"
#include "engine/text/KeywordList.h"

namespace kwgen {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

KeywordOrder::KeywordOrder(Encoding encoding, const std::string& locale)
    : encoding_(encoding),
      locale_(locale),
      // Windows-1252 keeps its byte tables, so its files sort as they always did.
      collator_(encoding != Encoding::Cp1252 ? std::make_unique<Collator>(locale) : nullptr),
      keys_([this](std::string_view keyword) {
          return Unicode() ? collator_->SortKey(keyword)
                           : collator_->SortKey(ToUtf8(encoding_, keyword));
      }) {}

KeywordOrder::~KeywordOrder() = default;

std::unique_ptr<KeywordOrder> KeywordOrder::Twin() const {
    return std::make_unique<KeywordOrder>(encoding_, locale_);
}

const SortKey& KeywordOrder::Key(std::string_view keyword) {
    return keys_.Of(keyword);
}

int KeywordOrder::Compare(std::string_view a, std::string_view b) {
    if (!Collated()) {
        return CompareKeywords(a, b);
    }
    return Key(a).Compare(Key(b));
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
    // Most names are ASCII, whose case Unicode folds as ASCII does.
    if (IsAscii(a) && IsAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    }
    if (Unicode()) {
        return collator_->FoldCase(a) == collator_->FoldCase(b);
    }
    return collator_->FoldCase(ToUtf8(encoding_, a)) == collator_->FoldCase(ToUtf8(encoding_, b));
}

}  // namespace kwgen
