/*
 * Runs a function on a new thread and holds the caller in a nested event loop until it ends, so
 * the caller sees an ordinary blocking call. Meanwhile a filter on the whole application swallows
 * user input and lets painting and timers through. A timer brings up the indicator when the pass
 * is slow, and a scope guard undoes the set-up whether the pass returned or threw.
 */
#include "ui/PassRunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <exception>

PassRunner::PassRunner(QWidget* window)
    : QObject(window), window_(window), indicator_(new QFrame(window)), label_(new QLabel) {
    indicator_->setObjectName(QStringLiteral("BusyIndicator"));
    indicator_->setFrameShape(QFrame::StyledPanel);
    indicator_->setAutoFillBackground(true);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);  // no end known: the bar shows motion only
    bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(indicator_);
    layout->addWidget(label_);
    layout->addWidget(bar);
    indicator_->hide();
}

void PassRunner::Run(const QString& stepName, const std::function<void()>& pass) {
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* worker = QThread::create([&pass, &failure] {
        try {
            pass();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The signal is emitted on the worker thread, so quit is queued to this one and is not lost if
    // the pass ends before exec starts.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer delay;
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, [this, stepName] {
        label_->setText(stepName);
        ShowIndicator();
    });

    busy_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    // finished is emitted shortly before the thread has really ended, so wait must come before
    // delete. busy_ falls before Ended, so slots already see the runner as free; after a failure
    // they run before the caller's catch.
    const auto done = qScopeGuard([this, worker] {
        worker->wait();
        delete worker;
        indicator_->hide();
        QCoreApplication::instance()->removeEventFilter(this);
        busy_ = false;
        emit Ended();
    });
    worker->start();
    delay.start(kIndicatorDelayMs);
    // Paint and timers go on; input is taken in and dropped.
    loop.exec();
    // Stopped before the last events are handled, or a timeout due by now would still show the
    // indicator.
    delay.stop();
    // Input that came in while the pass ended and still waits goes too.
    QCoreApplication::processEvents();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool PassRunner::eventFilter(QObject* watched, QEvent* event) {
    // Esc still cancels, as a close asked for while the pass runs.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !(static_cast<QKeyEvent*>(event)->modifiers() &
          (Qt::ShiftModifier | Qt::ControlModifier))) {
        window_->close();
        return true;
    }
    switch (event->type()) {
        // Accepting this makes Qt send the key on as a plain KeyPress, which the filter then drops
        // or, for Esc, turns into a close.
        case QEvent::ShortcutOverride:
            // Taken by the focused control, so no shortcut acts on it either.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return QObject::eventFilter(watched, event);
    }
}

// Measured anew each time, since the step's name changes the size. In a window 800 wide, an
// indicator 250 wide becomes 400 and starts at x = 200.
void PassRunner::ShowIndicator() {
    indicator_->adjustSize();
    const int width = std::max(indicator_->width(), window_->width() / 2);
    indicator_->resize(width, indicator_->height());
    indicator_->move((window_->width() - width) / 2,
                     (window_->height() - indicator_->height()) / 2);
    indicator_->raise();
    indicator_->show();
}
