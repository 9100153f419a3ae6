#pragma once

#include <QFontMetrics>
#include <QString>

// path as it fits in width: whole when it fits; else its first folder and as
// many of its last names as fit, with "…" for the folders between, so the
// file name shows (C:\Users\…\Holidays\beach.jpg); when even that is too
// wide, cut in the middle.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width);
