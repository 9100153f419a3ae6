#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"

using Lines = std::vector<std::string>;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Every line of store, as it stands now.
inline Lines LinesOf(const kwgen::GedLines& store) {
    Lines lines;
    for (std::size_t i = 0; i < store.Count(); ++i) {
        lines.emplace_back(store.Line(i));
    }
    return lines;
}

// The file a save writes for lines: each one followed by CR LF.
inline std::string Saved(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// A keyword line rewritten with value, read plainly: its first eight
// characters, with a space added after a bare tag, then the value.
inline std::string RewrittenLine(const std::string& line, const std::string& value) {
    std::string head = line.substr(0, 8);
    if (head.size() == 7) {
        head += ' ';
    }
    return head + value;
}

// Columns 0 and 1 of every row below the caption row.
inline Rows RowsOf(const kwgen::TextGrid& grid) {
    Rows rows;
    for (int r = 1; r < grid.RowCount(); ++r) {
        rows.emplace_back(grid.Cells(0, r), grid.Cells(1, r));
    }
    return rows;
}
