#include "engine/KeywordList.h"

#include <algorithm>

namespace kwgen {

int CompareKeywords(std::string_view a, std::string_view b) { return a.compare(b); }  // TODO

void SortKeywords(std::vector<std::string>& items) {  // TODO
    std::sort(items.begin(), items.end(),
              [](const std::string& a, const std::string& b) { return CompareKeywords(a, b) < 0; });
}

void KeywordList::Clear() { items_.clear(); }

void KeywordList::Add(std::string_view keyword) {  // TODO
    auto it = std::lower_bound(
        items_.begin(), items_.end(), keyword,
        [](const std::string& item, std::string_view k) { return CompareKeywords(item, k) < 0; });
    if (it == items_.end() || CompareKeywords(*it, keyword) != 0) {
        items_.emplace(it, keyword);
    }
}

void KeywordList::SetText(std::string_view text) {  // TODO
    Clear();
    Add(text);
}

std::string KeywordList::Text() const {
    std::string out;
    AppendText(out);
    return out;
}

void KeywordList::AppendText(std::string& out) const {  // TODO
    for (const auto& item : items_) {
        out += item;
    }
}

}  // namespace kwgen
