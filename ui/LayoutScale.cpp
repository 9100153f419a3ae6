#include "ui/LayoutScale.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

LayoutScale::LayoutScale(const QFont& font)
    : factor_(std::max(1.0, static_cast<double>(QFontMetrics(font).height()) /
                                static_cast<double>(kDefaultLineHeight))) {}

int LayoutScale::operator()(int size) const {
    return static_cast<int>(std::lround(size * factor_));
}
