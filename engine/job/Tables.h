#pragma once

#include <string_view>

#include "engine/job/TextGrid.h"

namespace kwgen {

// The folder table: a caption row, then one row per folder key with that
// folder's keyword text. The folder scan fills it and the merge reads it.
namespace folder_table {
inline constexpr int kKeyColumn = 0;
inline constexpr int kKeywordsColumn = 1;
inline constexpr int kColumnCount = 2;
inline constexpr int kCaptionRow = 0;
inline constexpr int kFirstRow = 1;
inline constexpr std::string_view kKeyCaption = "Directory";
inline constexpr std::string_view kKeywordsCaption = "Keywords";

// As the window opens: the caption row (captions not yet written) over one
// empty row, the caption row fixed.
TextGrid Make();
}  // namespace folder_table

// The result table: an empty row 0, then one row per rewritten keyword line
// with its media path and merged keyword text. The third column stays empty.
namespace result_table {
inline constexpr int kMediaPathColumn = 0;
inline constexpr int kKeywordsColumn = 1;
inline constexpr int kColumnCount = 3;
inline constexpr int kFirstRow = 1;

// As the window opens: the one empty row 0, nothing fixed.
TextGrid Make();
}  // namespace result_table

}  // namespace kwgen
