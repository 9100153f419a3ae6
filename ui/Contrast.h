#pragma once

#include <QColor>

// Text colours that stay readable on fills that the colour scheme does not choose.
namespace contrast {

// Body text: at least this ratio against its fill.
inline constexpr double kTextRatio = 4.5;
// A text drawn in an accent colour, such as a hot heading.
inline constexpr double kAccentRatio = 3.0;

// The contrast ratio of two colours, from 1 (the same light) to 21 (black on white).
double Ratio(const QColor& a, const QColor& b);

// colour when its ratio against fill is at least minRatio; otherwise black or
// white, whichever stands out more from fill.
QColor ReadableOn(const QColor& fill, const QColor& colour, double minRatio);

}  // namespace contrast
