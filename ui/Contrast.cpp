/*
 * Compares colours by relative luminance and replaces one that contrasts too little with its fill.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB transfer curve for a channel from 0 to 1, since luminance weights apply to
// linear light.
double Linear(float channel) {
    const double c = channel;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

}  // namespace

double contrast::Ratio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Lighter over darker, so argument order doesn't matter; white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrast::ReadableOn(const QColor& fill, const QColor& colour, double minRatio) {
    if (Ratio(fill, colour) >= minRatio) {
        return colour;
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return Ratio(fill, black) >= Ratio(fill, white) ? black : white;
}
