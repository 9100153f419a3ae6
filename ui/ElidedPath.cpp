/*
 * Shortens a backslash-separated path by measuring candidate texts in the given font, dropping
 * whole folders before it resorts to cutting characters.
 */
#include "ui/ElidedPath.h"

#include <QStringList>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

bool Fits(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.horizontalAdvance(text) <= width;
}

}  // namespace

QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (Fits(path, metrics, width)) {
        return path;
    }
    const QStringList names = path.split(u'\\');
    // With fewer than three names, nothing lies between the first and the last to drop.
    if (names.size() >= 3) {
        // The names kept: head from the start, tail from the end.
        qsizetype head = 1;
        qsizetype tail = 1;
        const auto join = [&names](qsizetype h, qsizetype t) {
            return QStringList(names.mid(0, h)).join(u'\\') + u'\\' + kEllipsis + u'\\' +
                   QStringList(names.mid(names.size() - t)).join(u'\\');
        };
        if (Fits(join(head, tail), metrics, width)) {
            // A name more at the end, then one more at the start, while they fit.
            for (bool grew = true; grew;) {
                // The loop ends after a round in which neither end grew; a long name blocking one
                // end doesn't stop the other.
                grew = false;
                // Keeps at least one name behind the ellipsis: with five names, growth stops at
                // head + tail = 4.
                if (head + tail + 1 < names.size() && Fits(join(head, tail + 1), metrics, width)) {
                    ++tail;
                    grew = true;
                }
                if (head + tail + 1 < names.size() && Fits(join(head + 1, tail), metrics, width)) {
                    ++head;
                    grew = true;
                }
            }
            return join(head, tail);
        }
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}
