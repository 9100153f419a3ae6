/*
 * Checks that PassRunner runs a long job while its window goes on handling events, and that Run
 * returns only when the job has ended. The longer jobs spin on an atomic flag that a timer on the
 * window's thread sets. That works only if Run keeps the event loop turning and the job runs on
 * another thread; otherwise the test hangs.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ui/PassRunner.h"

namespace {

// Null if the window has no such child. The checks made after a pass dereference it directly, so
// the indicator must exist then, hidden.
QWidget* Indicator(const QWidget& window) {
    return window.findChild<QWidget*>(QStringLiteral("BusyIndicator"));
}

}  // namespace

class PassRunnerTest final : public QObject {
    Q_OBJECT

private slots:
    // What the window sees while a long pass runs: the indicator with the
    // step's name, a busy runner and working timers; afterwards none of it.
    void longPassShowsItsStepAndTheWindowStaysAlive() {
        QWidget window;
        window.resize(400, 300);
        window.show();
        PassRunner runner(&window);
        std::atomic<bool> release{false};
        bool shownDuringPass = false;
        QString textDuringPass;
        bool busyDuringPass = false;
        // Fires 300 ms after the indicator is due and notes what the window shows at that moment.
        // The flag is set last, so the pass cannot end before the notes are taken.
        QTimer::singleShot(PassRunner::kIndicatorDelayMs + 300, &window, [&] {
            const QWidget* indicator = Indicator(window);
            shownDuringPass = indicator != nullptr && indicator->isVisible();
            const QLabel* label = indicator ? indicator->findChild<QLabel*>() : nullptr;
            textDuringPass = label ? label->text() : QString();
            busyDuringPass = runner.Busy();
            release = true;
        });
        runner.Run(QStringLiteral("Saving the file…"), [&release] {
            while (!release) {
                std::this_thread::yield();
            }
        });
        QVERIFY(shownDuringPass);
        QCOMPARE(textDuringPass, QStringLiteral("Saving the file…"));
        QVERIFY(busyDuringPass);
        QVERIFY(!runner.Busy());
        QVERIFY(!Indicator(window)->isVisible());
    }

    // Keys and clicks given while a pass runs are dropped, whether they come
    // at once or wait in the queue until the pass ends; afterwards input works.
    void inputDuringAPassIsDropped() {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* button = new QPushButton(QStringLiteral("&Go"), &window);
        button->move(0, 40);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        window.show();
        // Focus and the Alt+G mnemonic work only in an active window; without this, input might go
        // missing for the wrong reason.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        PassRunner runner(&window);
        std::atomic<bool> release{false};
        // Queued now, it runs once Run handles events, so this input falls in the middle of the
        // pass.
        QTimer::singleShot(0, &window, [&] {
            QTest::keyClicks(edit, QStringLiteral("abc"));
            // Sent to the window, not to a widget, so that it can take the shortcut route to the
            // button.
            QTest::keyClick(window.windowHandle(), Qt::Key_G, Qt::AltModifier);
            QTest::mouseClick(button, Qt::LeftButton);
            release = true;
        });
        runner.Run(QStringLiteral("Merging the keywords…"), [&] {
            while (!release) {
                std::this_thread::yield();
            }
            // Input that arrives as the pass ends, queued behind it.
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X,
                                                            Qt::NoModifier, QStringLiteral("x")));
            QCoreApplication::postEvent(
                window.windowHandle(),
                new QKeyEvent(QEvent::KeyPress, Qt::Key_G, Qt::AltModifier, QStringLiteral("g")));
        });
        // Delivers whatever is still queued, so that the checks below see dropped input and not
        // merely late input.
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), QString());
        QCOMPARE(clicks, 0);

        // The same edit and button must respond again: exactly one letter and one click, with
        // nothing left over from the pass.
        QTest::keyClicks(edit, QStringLiteral("d"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("d"));
        QCOMPARE(clicks, 1);
    }

    void quickPassShowsNothing() {
        QWidget window;
        window.show();
        PassRunner runner(&window);
        bool ran = false;
        // The job ends well before the indicator's delay, so the indicator must not be left
        // showing.
        runner.Run(QStringLiteral("Merging the keywords…"), [&ran] { ran = true; });
        QVERIFY(ran);
        QVERIFY(!Indicator(window)->isVisible());
    }

    // A failure of the pass comes out of Run on the calling thread, message intact.
    void failureReachesTheCaller() {
        QWidget window;
        PassRunner runner(&window);
        QString message;
        try {
            runner.Run(QStringLiteral("Saving the file…"),
                       [] { throw std::runtime_error("Stream write error"); });
        } catch (const std::runtime_error& failure) {
            message = QString::fromUtf8(failure.what());
        }
        // Also fails if Run threw nothing, as the message would still be empty.
        QCOMPARE(message, QStringLiteral("Stream write error"));
        // The runner must be free again after a failure too, not just after a normal end.
        QVERIFY(!runner.Busy());
    }
};

QTEST_MAIN(PassRunnerTest)
#include "PassRunnerTest.moc"
