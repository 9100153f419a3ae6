#pragma once

#include <QColor>

// The grids' sizes and colours, in pixels where they are sizes.
namespace grid_metrics {

inline constexpr int kRowHeight = 24;
// The folder column, and every column of the result grid.
inline constexpr int kColumnWidth = 250;
// From a cell's left edge (and, in the result grid, its top edge) to its text.
inline constexpr int kTextInset = 2;
// Around the cell editor's text, on every side.
inline constexpr int kEditorMargin = 2;
// The cell editor's fill, a light blue, whatever the colour scheme.
inline constexpr QColor kEditorColour(146, 227, 254);
// The sides of the small triangle that marks a cell in its top right corner.
inline constexpr int kMarkSize = 8;

}  // namespace grid_metrics
