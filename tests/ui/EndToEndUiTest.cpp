/*
 * Runs the whole job through the window and compares the saved file byte for byte. OpenOnStep2
 * types the file name and scans, a test may then edit keywords in the grid, and MergeAndSave goes
 * through step 3 to Finish. The expected files show the merge rule: a line's own keywords and
 * those of its folder are joined by commas and sorted without regard to case. FailureLog is set up
 * before the form opens, and its texts are checked before the file, so that a reported failure
 * appears in the test's output.
 */
#include <QAbstractItemView>
#include <QtTest>

#include "ShellTestSupport.h"

namespace {

// The window on the file, moved on to step 2 by typing its name and Enter.
std::unique_ptr<TForm1> OpenOnStep2(const QString& path) {
    // The step reached is not checked here; callers compare ShownStep themselves before they touch
    // the grid.
    auto form = OpenForm();
    QTest::keyClicks(Child(*form, "GedComFile"), path);
    QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
    return form;
}

// Next on step 2, then Finish.
[[nodiscard]] bool MergeAndSave(TForm1& form) {
    // Needs step 2 on show. The result must be checked by the caller, or the test would run on
    // after a failed click.
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonNext")));
    HELPER_COMPARE(ShownStep(form), 3);
    WaitPastDoubleClickInterval();
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonFinish")));
    return true;
}

}  // namespace

// The whole job by keyboard and mouse: name the file, scan, edit one
// folder's keywords in the grid, merge, save; then the file byte for byte.
class EndToEndUiTest final : public QObject {
    Q_OBJECT

private slots:
    // The tests open and drop one window after another; the end of one must not ask the
    // application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void typeScanEditMergeSave() {
        ScratchFolder scratch;
        // The space in the folder name makes sure that a typed path with a space is taken as one
        // file name.
        QVERIFY(QDir(scratch.Path()).mkdir(QStringLiteral("my family")));
        const QString name = QStringLiteral("my family/tree.ged");
        QVERIFY(scratch.Write(name, kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();

        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 2);

        auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
        // Row 2 is the Scans folder, row 1 is Holidays\Spain. Only row 2 is edited, so the first
        // record must keep its folder's own keywords.
        const QRect scans = grid->visualRect(grid->model()->index(2, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, scans.center());
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral(" Letters"));
        QTest::keyClick(editor, Qt::Key_Tab);
        // Cells takes the column first and the model's index the row first, so Cells(1, 2) is the
        // cell at index(2, 1).
        QCOMPARE(form->Job().FolderTable().Cells(1, 2), "Scans Letters");

        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        QCOMPARE(ShownStep(*form), 0);
        // In the second record, old comes from the line, Scans from the folder and Letters from
        // the typing; sorted without regard to case they give Letters,old,Scans.
        QCOMPARE(scratch.Read(name), QByteArray("0 HEAD\r\n"
                                                "0 @M1@ OBJE\r\n"
                                                "1 _FILE media\\Holidays\\Spain\\a.jpg\r\n"
                                                "1 _KEYS beach,Holidays,Spain\r\n"
                                                "0 @M2@ OBJE\r\n"
                                                "1 _FILE media\\Scans\\b.jpg\r\n"
                                                "1 _KEYS Letters,old,Scans\r\n"
                                                "0 TRLR\r\n"));
    }

    // Next, Next, Finish with no edit: the folders' keywords and the lines'
    // own, and no empty keyword where a line or a folder had none.
    void noEmptyKeywordWritten() {
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        // Four ways to have nothing: _KEYS with no value, a file in no folder, a value that is one
        // space, and a list that starts with a comma. The input ends its lines with LF, while the
        // saved file has CR LF throughout.
        QVERIFY(scratch.Write(name,
                              "0 HEAD\n"
                              "0 @M1@ OBJE\n"
                              "1 _FILE media\\Letters\\Scans\\a.jpg\n"
                              "1 _KEYS\n"
                              "0 @M2@ OBJE\n"
                              "1 _FILE media\\Letters\\Scans\\b.jpg\n"
                              "1 _KEYS group\n"
                              "0 @M3@ OBJE\n"
                              "1 _FILE c.jpg\n"
                              "1 _KEYS \n"
                              "0 @M4@ OBJE\n"
                              "1 _FILE d.jpg\n"
                              "1 _KEYS ,old\n"
                              "0 TRLR\n"));
        FailureLog failures;
        const auto form = OpenOnStep2(scratch.Path(name));
        QCOMPARE(ShownStep(*form), 2);
        QVERIFY(MergeAndSave(*form));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        // M1 gets no comma before Letters, although its own list was empty. M3 has neither folder
        // nor keywords and keeps its line with the trailing space. In M4 the empty entry before
        // the comma is dropped, which leaves old.
        QCOMPARE(scratch.Read(name), QByteArray("0 HEAD\r\n"
                                                "0 @M1@ OBJE\r\n"
                                                "1 _FILE media\\Letters\\Scans\\a.jpg\r\n"
                                                "1 _KEYS Letters,Scans\r\n"
                                                "0 @M2@ OBJE\r\n"
                                                "1 _FILE media\\Letters\\Scans\\b.jpg\r\n"
                                                "1 _KEYS group,Letters,Scans\r\n"
                                                "0 @M3@ OBJE\r\n"
                                                "1 _FILE c.jpg\r\n"
                                                "1 _KEYS \r\n"
                                                "0 @M4@ OBJE\r\n"
                                                "1 _FILE d.jpg\r\n"
                                                "1 _KEYS old\r\n"
                                                "0 TRLR\r\n"));
    }

    // However the cell editor opens, typing replaces the cell's text; End
    // first keeps it.
    void typingReplacesTheOpenedText_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QByteArray>("m1");
        QTest::addColumn<QByteArray>("m2");
        const QByteArray beach = "beach,Holidays,Spain";
        // The columns m1 and m2 are the keywords saved for the two records. A click edits row 2,
        // where census replaces Scans, while old stays because it belongs to the line and not to
        // the folder's cell.
        QTest::newRow("click") << "click" << beach << QByteArray("census,old");
        QTest::newRow("Tab from the row above") << "tab" << beach << QByteArray("census,old");
        // Nothing is clicked here, so the edit lands in the cell selected after the scan, row 1:
        // census replaces Holidays and Spain, and the second record is untouched.
        QTest::newRow("Enter on the selected cell")
            << "enter" << QByteArray("beach,census") << QByteArray("old,Scans");
        QTest::newRow("typing on the selected cell")
            << "type" << QByteArray("beach,census") << QByteArray("old,Scans");
        // End drops the selection, so the cell becomes "Scans census" and both keywords are saved.
        QTest::newRow("click, then End") << "end" << beach << QByteArray("census,old,Scans");
    }

    void typingReplacesTheOpenedText() {
        QFETCH(QString, open);
        QFETCH(QByteArray, m1);
        QFETCH(QByteArray, m2);
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        QVERIFY(scratch.Write(name, kTwoFolders));
        FailureLog failures;
        const auto form = OpenOnStep2(scratch.Path(name));
        QCOMPARE(ShownStep(*form), 2);

        auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
        const auto clickRow = [grid](int row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        };
        // The case "type" matches no branch: its first typed key has to open the editor by itself.
        if (open == QLatin1String("click") || open == QLatin1String("end")) {
            clickRow(2);
        } else if (open == QLatin1String("tab")) {
            clickRow(1);
            // Tab leaves row 1 as it was and opens the editor of row 2, so the result equals that
            // of a click on row 2.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else if (open == QLatin1String("enter")) {
            QTest::keyClick(grid, Qt::Key_Return);
        }
        if (open == QLatin1String("end")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        }
        // Each key goes where the focus is, as typed keys do.
        for (const QChar c : QStringLiteral(" census")) {
            // The focus is looked up anew for each key because it can move in between: in the case
            // "type" the editor does not exist until the first key, the space, has arrived.
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        // Closes the editor so that its text is in the table before Next merges the keywords.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

        QVERIFY(MergeAndSave(*form));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        QCOMPARE(scratch.Read(name), QByteArray("0 HEAD\r\n"
                                                "0 @M1@ OBJE\r\n"
                                                "1 _FILE media\\Holidays\\Spain\\a.jpg\r\n"
                                                "1 _KEYS " +
                                                m1 +
                                                "\r\n"
                                                "0 @M2@ OBJE\r\n"
                                                "1 _FILE media\\Scans\\b.jpg\r\n"
                                                "1 _KEYS " +
                                                m2 +
                                                "\r\n"
                                                "0 TRLR\r\n"));
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(EndToEndUiTest)
#include "EndToEndUiTest.moc"
