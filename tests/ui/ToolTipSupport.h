#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

// The text a user reads in a rich-text tooltip.
inline QString PlainTip(const QString& tip) {
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Moves the pointer to pos in view's viewport and asks for a tooltip there,
// as resting the pointer does; the text it shows, or empty.
inline QString TipAt(QAbstractItemView* view, QPoint pos) {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
        return QStringLiteral("(an earlier tooltip stays)");
    }
    QWidget* viewport = view->viewport();
    QTest::mouseMove(viewport, pos);
    QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &help);
    return QToolTip::isVisible() ? PlainTip(QToolTip::text()) : QString();
}
