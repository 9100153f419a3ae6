/*
 * Breaks long lines first and escapes the pieces afterwards, so the limit counts characters as the
 * reader sees them and no cut can fall inside an escape.
 */
#include "ui/ToolTipText.h"

namespace {

constexpr qsizetype kLineLength = 100;

bool BreaksAfter(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\\');
}

void AppendBroken(QString line, QStringList& out) {
    while (line.size() > kLineLength) {
        // Searches back from the limit; the break character stays at the end of its piece, so a
        // last comma at index 90 gives a cut of 91.
        qsizetype cut = kLineLength;
        while (cut > 0 && !BreaksAfter(line[cut - 1])) {
            --cut;
        }
        if (cut == 0) {
            cut = kLineLength;  // one long word: broken anywhere
        }
        out << line.left(cut);
        line.remove(0, cut);
    }
    out << line;
}

}  // namespace

QString ToolTipText(const QStringList& lines) {
    QStringList broken;
    for (const QString& line : lines) {
        AppendBroken(line, broken);
    }
    for (QString& line : broken) {
        line = line.toHtmlEscaped();
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + broken.join(QLatin1String("<br>")) +
           QStringLiteral("</p>");
}
