#include "ui/ColumnShares.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

std::vector<int> ShareWidth(int width, const std::vector<ColumnClaim>& claims) {
    const std::size_t count = claims.size();
    std::vector<int> widths(count, 0);
    std::vector<bool> atMinimum(count, false);
    // An empty column still takes a share, if a small one.
    const auto weight = [&claims](std::size_t i) {
        return static_cast<std::int64_t>(std::max(1, claims[i].natural));
    };
    std::int64_t left = width;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += weight(i);
    }
    // Each round gives the minimum to the columns whose share falls below it.
    for (bool again = true; again && total > 0;) {
        again = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!atMinimum[i] && left * weight(i) / total < claims[i].minimum) {
                atMinimum[i] = true;
                widths[i] = claims[i].minimum;
                left -= claims[i].minimum;
                total -= weight(i);
                again = true;
            }
        }
    }
    // The others share the rest; the last of them takes what rounding leaves.
    std::int64_t given = 0;
    std::size_t last = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (!atMinimum[i]) {
            widths[i] = static_cast<int>(left * weight(i) / total);
            given += widths[i];
            last = i;
        }
    }
    if (last < count) {
        widths[last] += static_cast<int>(left - given);
    }
    return widths;
}
