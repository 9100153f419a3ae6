#pragma once

#include <QFont>

// The window's pixel sizes are those of its first design, made for the
// default 9-point font; a larger font grows them all alike, so that text fits
// where it did. Screen scaling needs nothing here: Qt's pixels are already
// those of a 96 dpi screen.
class LayoutScale final {
public:
    explicit LayoutScale(const QFont& font);

    // size, in pixels at the default font, at this font.
    int operator()(int size) const;
    double Factor() const { return factor_; }

    // The line height and size of the default font, that the sizes were
    // made for.
    static constexpr int kDefaultLineHeight = 14;
    static constexpr double kDefaultPointSize = 9.0;

private:
    double factor_;
};
