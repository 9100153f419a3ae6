#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

// Answers the usable area of the screen that holds a point, for tests.
using ScreenAreaHook = std::function<QRect(QPoint at)>;

// The usable area (without panels and docks) of the screen that holds at, or of
// the primary screen when no screen does.
QRect AvailableScreenArea(QPoint at);

// Routes AvailableScreenArea to hook; an empty hook restores the screens.
void SetScreenAreaHook(ScreenAreaHook hook);

// The frame rectangle wanted, unchanged where it lies within available;
// otherwise shrunk to the area (never below minimum) and moved into it.
QRect FitOnScreen(const QRect& wanted, const QRect& available, QSize minimum);
