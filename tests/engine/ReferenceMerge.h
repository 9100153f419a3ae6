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
// line's keyword text from before.
struct ReferenceMerged {
    Lines lines;
    Rows rows;
    Lines previous;
};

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
    out.lines = std::move(lines);
    return out;
}
