#include "ui/TextWidthBound.h"

#include <QFontMetrics>

TextWidthBound::TextWidthBound(const QFont& font) {
    const QFontMetrics metrics(font);
    for (int c = 0; c < kKept; ++c) {
        advances_[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    }
}

bool TextWidthBound::SurelyFits(const QString& text, int width) const {
    qsizetype sum = 0;
    for (const QChar c : text) {
        // A tab or another control character takes room by rules of its own.
        if (c.unicode() < 0x20 || c.unicode() >= kKept) {
            return false;  // for the caller to measure
        }
        sum += advances_[c.unicode()];
    }
    // Room for shaping to widen the text, and for rounding.
    return sum + sum / 8 + 2 <= width;
}
