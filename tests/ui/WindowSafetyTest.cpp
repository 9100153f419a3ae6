#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTimer>
#include <QtTest>

#include "ShellTestSupport.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"

namespace {

QAbstractItemView* View(const TForm1& form, const char* name) {
    return qobject_cast<QAbstractItemView*>(Child(form, name));
}

// The window on tree.ged in scratch, moved on to step 2 by Enter.
std::unique_ptr<TForm1> OpenOnStep2(const ScratchFolder& scratch) {
    auto form = OpenForm();
    auto* chooser = qobject_cast<QLineEdit*>(Child(*form, "GedComFile"));
    chooser->setText(scratch.Path(QStringLiteral("tree.ged")));
    QTest::keyClick(chooser, Qt::Key_Return);
    return form;
}

// The saved file with keyword line values as given.
QByteArray Saved(const QByteArray& first, const QByteArray& second) {
    return "0 HEAD\r\n"
           "0 @M1@ OBJE\r\n"
           "1 _FILE media\\Holidays\\Spain\\a.jpg\r\n"
           "1 _KEYS " +
           first +
           "\r\n"
           "0 @M2@ OBJE\r\n"
           "1 _FILE media\\Scans\\b.jpg\r\n"
           "1 _KEYS " +
           second +
           "\r\n"
           "0 TRLR\r\n";
}

}  // namespace

// Ordinary keystrokes in the window never damage the file.
class WindowSafetyTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Enter typed inside an open quote, then on by keys alone to the save:
    // the line break is a blank in the keyword, the file keeps its line count,
    // and step 3 shows exactly the text saved.
    void aLineBreakNeverReachesTheFile() {
        const DoubleClickInterval interval(50);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenOnStep2(scratch);
        QCOMPARE(ShownStep(*form), 2);
        QAbstractItemView* grid = View(*form, "DirList");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(2, 1)).center());
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral(" group,\"Mary Brown"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(ShownStep(*form), 3);

        const QByteArray keys = "group,\"Mary Brown  \",old,Scans";
        QAbstractItemView* results = View(*form, "resultlist");
        QCOMPARE(results->model()->index(2, 1).data().toString(), QString::fromLatin1(keys));
        QTest::qWait(100);
        QTest::keyClick(results, Qt::Key_F, Qt::AltModifier);
        QCOMPARE(ShownStep(*form), 0);
        const QByteArray saved = scratch.Read(QStringLiteral("tree.ged"));
        QCOMPARE(saved, Saved("beach,Holidays,Spain", keys));
        QCOMPARE(saved.count('\n'), kTwoFolders.count('\n'));
        QVERIFY(failures.Texts().isEmpty());
    }

    // Keys given while the merge runs, at once or queued behind it, are
    // dropped: they neither merge again nor press Finish on step 3.
    void keysDuringAPassAreDropped() {
        const DoubleClickInterval interval(50);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenOnStep2(scratch);
        QWindow* window = form->windowHandle();
        QTimer::singleShot(0, form.get(), [window] {
            QTest::keyClick(window, Qt::Key_Return);
            QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
            QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
            QCoreApplication::postEvent(
                window,
                new QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f")));
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}, QStringLiteral("\r")));
        });
        QTest::keyClick(Child(*form, "DirList"), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(ShownStep(*form), 3);
        QTest::qWait(100);
        QCOMPARE(ShownStep(*form), 3);
        QCOMPARE(form->Job().ResultTable().RowCount(), 3);
        QCOMPARE(scratch.Read(QStringLiteral("tree.ged")), kTwoFolders);

        QTest::keyClick(Child(*form, "resultlist"), Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 0);
        QCOMPARE(scratch.Read(QStringLiteral("tree.ged")),
                 Saved("beach,Holidays,Spain", "old,Scans"));
        QVERIFY(failures.Texts().isEmpty());
    }

    // Typing on the selected keyword cell right after the scan: every letter
    // reaches the cell, and the merge writes the keywords typed.
    void theFirstLetterTypedIsKept() {
        const DoubleClickInterval interval(50);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenOnStep2(scratch);
        QCOMPARE(QApplication::focusWidget(), Child(*form, "DirList"));
        // Each key goes where the focus is, as typed keys do.
        for (const QChar c : QStringLiteral("group photo")) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(form->Job().FolderTable().Cells(1, 1), "group photo");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTest::qWait(100);
        QTest::keyClick(Child(*form, "resultlist"), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(scratch.Read(QStringLiteral("tree.ged")), Saved("beach,group,photo", "old,Scans"));
        QVERIFY(failures.Texts().isEmpty());
    }

    // Esc and Enter pressed at once on step 1, in either order and again and
    // again: the program always ends, never left running without its window.
    void escAndEnterTogetherEndTheProgram() {
        QApplication::setQuitOnLastWindowClosed(true);
        const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(false); });
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        for (int round = 0; round < 20; ++round) {
            const auto form = OpenForm();
            auto* chooser = qobject_cast<QLineEdit*>(Child(*form, "GedComFile"));
            chooser->setText(scratch.Path(QStringLiteral("tree.ged")));
            QWindow* window = form->windowHandle();
            const Qt::Key first = round % 2 == 0 ? Qt::Key_Escape : Qt::Key_Return;
            const Qt::Key second = first == Qt::Key_Escape ? Qt::Key_Return : Qt::Key_Escape;
            // Both queued before the window takes in either, as when pressed at once.
            for (const Qt::Key key : {first, second}) {
                const QString text =
                    key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r");
                QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, {}, text));
                QCoreApplication::postEvent(window,
                                            new QKeyEvent(QEvent::KeyRelease, key, {}, text));
            }
            bool stranded = false;
            QTimer::singleShot(10000, form.get(), [&stranded] {
                stranded = true;
                QCoreApplication::exit(1);
            });
            const int code = QApplication::exec();
            QVERIFY2(!stranded, qPrintable(QStringLiteral("round %1: still running, window %2")
                                               .arg(round)
                                               .arg(form->isVisible() ? "shown" : "hidden")));
            QCOMPARE(code, 0);
            QVERIFY(!form->isVisible());
            QCOMPARE(scratch.Read(QStringLiteral("tree.ged")), kTwoFolders);
        }
    }
};

QTEST_MAIN(WindowSafetyTest)
#include "WindowSafetyTest.moc"
