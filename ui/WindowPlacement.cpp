/*
 * Finds the usable area of a screen, through the hook if one is set, and fits a window rectangle
 * into a given area by sizing it first and then moving it.
 */
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <utility>

namespace {

ScreenAreaHook& Hook() {
    static ScreenAreaHook hook;
    return hook;
}

}  // namespace

QRect AvailableScreenArea(QPoint at) {
    if (Hook()) {
        return Hook()(at);
    }
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void SetScreenAreaHook(ScreenAreaHook hook) {
    Hook() = std::move(hook);
}

QRect FitOnScreen(const QRect& wanted, const QRect& available, QSize minimum) {
    // An empty area, as returned when there is no screen, leaves the rectangle as it is.
    if (available.isEmpty() || available.contains(wanted)) {
        return wanted;
    }
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    // A window larger than the area keeps its top left corner on it.
    const int left =
        std::max(available.left(), std::min(wanted.left(), available.right() + 1 - size.width()));
    // bottom() is the last row inside, hence the + 1: rows 0 to 999 and a height of 300 allow a
    // top of at most 700.
    const int top =
        std::max(available.top(), std::min(wanted.top(), available.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}
