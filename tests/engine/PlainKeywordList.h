#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/KeywordList.h"

// The keyword text rules read plainly, character by character: what the
// engine's one-pass normalizing must agree with.

inline bool IsPlainBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// The items of keyword text, in text order.
inline std::vector<std::string> ReferenceParse(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && IsPlainBlank(text[pos])) {
            ++pos;
        }
    };
    skipBlanks();
    while (pos < text.size()) {
        std::string item;
        if (text[pos] == '"') {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == '\r' || text[pos] == '\n') {
                    item += ' ';  // a line break inside quotes is a blank too
                    ++pos;
                } else if (text[pos] != '"') {
                    item += text[pos++];
                } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    item += '"';
                    pos += 2;
                } else {
                    ++pos;
                    break;
                }
            }
        } else {
            while (pos < text.size() && !IsPlainBlank(text[pos]) && text[pos] != ',') {
                item += text[pos++];
            }
        }
        items.push_back(item);
        skipBlanks();
        if (pos < text.size() && text[pos] == ',') {
            if (pos + 1 == text.size()) {
                items.emplace_back();
            }
            ++pos;
            skipBlanks();
        }
    }
    return items;
}

// Keyword text written from items: comma-separated, quoted where needed.
inline std::string ReferenceWrite(const std::vector<std::string>& items) {
    if (items.size() == 1 && items[0].empty()) {
        return "\"\"";
    }
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) {
            out += ',';
        }
        const std::string& item = items[k];
        const bool quoted = std::any_of(item.begin(), item.end(), [](char c) {
            return IsPlainBlank(c) || c == ',' || c == '"';
        });
        if (!quoted) {
            out += item;
            continue;
        }
        out += '"';
        for (const char c : item) {
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        out += '"';
    }
    return out;
}

// A sorted set of keywords built one at a time: each kept once, in the
// letter case it came in first.
class PlainKeywordList final {
public:
    void Clear() { items_.clear(); }

    void Add(std::string_view keyword) {
        const auto it = std::lower_bound(items_.begin(), items_.end(), keyword,
                                         [](const std::string& item, std::string_view k) {
                                             return kwgen::CompareKeywords(item, k) < 0;
                                         });
        if (it == items_.end() || kwgen::CompareKeywords(*it, keyword) != 0) {
            items_.insert(it, std::string(keyword));
        }
    }

    void SetText(std::string_view text) {
        Clear();
        for (const std::string& k : ReferenceParse(text)) {
            Add(k);
        }
    }

    std::string Text() const { return ReferenceWrite(items_); }
    const std::vector<std::string>& Items() const { return items_; }

private:
    std::vector<std::string> items_;
};

// What the merge writes for text: its keywords once each, in keyword order.
inline std::string ReferenceNormalize(std::string_view text) {
    PlainKeywordList list;
    list.SetText(text);
    return list.Text();
}

// The merge's text for joined keyword text: as the list writes it, less the
// empty keyword; empty when no other keyword is left.
inline std::string ReferenceMergedText(std::string_view text) {
    PlainKeywordList list;
    list.SetText(text);
    std::vector<std::string> items = list.Items();
    std::erase(items, std::string());
    return items.empty() ? std::string() : ReferenceWrite(items);
}
