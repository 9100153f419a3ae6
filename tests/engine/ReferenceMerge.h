#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "PlainKeywordList.h"
#include "StoreContents.h"
#include "engine/job/FolderKey.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/LineRules.h"
#include "engine/text/KeywordOrder.h"

// What the merge must leave: the lines, the result rows, and each rewritten
// line's keyword text from before; and of the records without a keyword
// line, each media line's path with its folder's keywords, the lines saved
// with a keyword line added to each, and the rows those added lines take.
struct ReferenceMerged {
    Lines lines;
    Rows rows;
    Lines previous;
    Rows withoutKeys;
    Lines withAdded;
    Rows addedRows;
};

// A line's level: the number it starts with, or -1.
inline long ReferenceLevel(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && digits < 9 && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
    }
    return digits == 0 ? -1 : std::stol(line.substr(0, digits));
}

// The lines with a keyword line added to every record (from a line starting
// with '0' up to the next) that has media lines and no keyword line: after
// its last media line and the lines of higher level under it, with that media
// line's first character as its level, holding its media lines' folders' keywords, if any.
inline void ReferenceAddLines(const Lines& merged,
                              const std::unordered_map<std::string, std::string>& textOf,
                              std::string_view base, ReferenceMerged& out) {
    const kwgen::KeywordOrder cp1252(kwgen::Encoding::Cp1252);
    std::size_t begin = 0;
    while (begin < merged.size()) {
        std::size_t end = begin + 1;
        while (end < merged.size() && !(merged[end].starts_with('0'))) {
            ++end;
        }
        bool keys = false;
        std::size_t lastMedia = end;
        std::string joined;
        for (std::size_t i = begin; i < end; ++i) {
            keys = keys || kwgen::IsTaggedLine(merged[i], kwgen::kKeysTag);
            if (kwgen::IsTaggedLine(merged[i], kwgen::kFileTag)) {
                lastMedia = i;
            }
        }
        for (std::size_t i = begin; i < end && !keys; ++i) {
            if (kwgen::IsTaggedLine(merged[i], kwgen::kFileTag)) {
                const std::string path(kwgen::TagValue(merged[i]));
                const auto found = textOf.find(kwgen::FolderKey(path, base, cp1252));
                const std::string text = found != textOf.end() ? found->second : std::string();
                out.withoutKeys.emplace_back(path, ReferenceMergedText(text));
                // Each folder's own keywords: a quote left open in one
                // does not run on into the next.
                joined += ReferenceMergedText(text) + ",";
            }
        }
        std::size_t after = end;
        std::string added;
        if (!keys && lastMedia < end) {
            const std::string keywords = ReferenceMergedText(joined);
            after = lastMedia;
            const long level = ReferenceLevel(merged[lastMedia]);
            while (level >= 0 && after + 1 < end && ReferenceLevel(merged[after + 1]) > level) {
                ++after;
            }
            if (!keywords.empty()) {
                added = merged[lastMedia].substr(0, 1) + " _KEYS " + keywords;
                out.addedRows.emplace_back(kwgen::TagValue(merged[lastMedia]), keywords);
            }
        }
        for (std::size_t i = begin; i < end; ++i) {
            out.withAdded.push_back(merged[i]);
            if (i == after && !added.empty()) {
                out.withAdded.push_back(added);
            }
        }
        begin = end;
    }
}

// The merge as one plain walk over the lines, with each media line's key
// worked out afresh against base and each keyword line's text parsed whole.
// A folder's text is that of the last row holding its key.
inline ReferenceMerged ReferenceMerge(Lines lines, const kwgen::TextGrid& table,
                                      std::string_view base) {
    const kwgen::KeywordOrder cp1252(kwgen::Encoding::Cp1252);
    std::unordered_map<std::string, std::string> textOf;
    for (int row = 1; row < table.RowCount(); ++row) {
        textOf[std::string(table.Cells(0, row))] = table.Cells(1, row);
    }
    ReferenceMerged out;
    std::string pending;
    std::string path;
    for (std::string& line : lines) {
        if (kwgen::IsTaggedLine(line, kwgen::kFileTag)) {
            path = kwgen::TagValue(line);
            const auto found = textOf.find(kwgen::FolderKey(path, base, cp1252));
            if (found != textOf.end()) {
                pending = found->second;
            }
        } else if (kwgen::IsTaggedLine(line, kwgen::kKeysTag)) {
            out.previous.emplace_back(kwgen::KeysValue(line));
            pending = ReferenceMergedText(std::string(kwgen::KeysValue(line)) + "," + pending);
            if (!pending.empty()) {
                line = RewrittenLine(line, pending);
            }
            out.rows.emplace_back(path, pending);
        }
    }
    ReferenceAddLines(lines, textOf, base, out);
    out.lines = std::move(lines);
    return out;
}
