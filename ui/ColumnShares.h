#pragma once

#include <vector>

// What one column of a table asks of the width the table shares out.
struct ColumnClaim {
    // The width that shows its widest text whole.
    int natural = 0;
    // The least it is given while the others are still above theirs.
    int minimum = 0;
};

// Shares width out among the columns by their natural widths: each gets a
// share of width in proportion to its natural width, so all of them grow
// alike when there is room to spare and shrink alike when there is not; a
// column whose share would fall below its minimum gets the minimum, and the
// others share the rest. The widths add up to width unless the minimums
// alone exceed it.
std::vector<int> ShareWidth(int width, const std::vector<ColumnClaim>& claims);
