#include "ui/LayoutScale.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

// Text widths grow with the point size, which a font hinted to tight lines
// outgrows in height (DejaVu Sans at 11 points is 15 pixels high on Windows).
LayoutScale::LayoutScale(const QFont& font)
    : factor_(std::max({1.0,
                        static_cast<double>(QFontMetrics(font).height()) /
                            static_cast<double>(kDefaultLineHeight),
                        QFontInfo(font).pointSizeF() / kDefaultPointSize})) {}

int LayoutScale::operator()(int size) const {
    return static_cast<int>(std::lround(size * factor_));
}
