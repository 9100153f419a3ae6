#pragma once

#include <QFont>
#include <QString>
#include <array>

// Tells quickly whether a text surely fits a width on one line in a font,
// from the advances of its characters one by one, without laying it out: a
// hundred times quicker than measuring it, for finding the few cells of a
// large table that may need more than one line. Shaping (kerning, ligatures)
// rarely widens a text, and never by much, which the test leaves room for;
// text with control characters or characters beyond the Latin letters is
// left for the caller to measure.
class TextWidthBound final {
public:
    explicit TextWidthBound(const QFont& font);

    // True when text surely fits width on one line; false when it may not,
    // as for text with a line break.
    bool SurelyFits(const QString& text, int width) const;

private:
    // The characters whose advances are kept: up to the combining marks.
    static constexpr int kKept = 0x300;

    std::array<int, kKept> advances_{};
};
