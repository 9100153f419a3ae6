#pragma once

#include <QString>
#include <QStringList>

// Rich text for a tooltip that shows each of lines in full and exactly as
// written: blanks kept, markup characters shown as themselves, and a long line
// broken after a comma, blank or backslash so that it fits on the screen.
QString ToolTipText(const QStringList& lines);
