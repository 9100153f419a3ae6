#pragma once

#include <QString>

// The application title from the program file's path: the file name without
// its folder, cut at its first ".", every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);
