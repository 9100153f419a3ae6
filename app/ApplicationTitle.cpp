/*
 * Makes a title from the path's text alone.
 */
#include "app/ApplicationTitle.h"

#include <QFileInfo>

QString ApplicationTitle(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    // A leading dot, as in ".tool", leaves an empty title.
    if (dot >= 0) {
        name.truncate(dot);
    }
    return name.left(1) + name.mid(1).toLower();
}
