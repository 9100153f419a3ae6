#include <QAbstractItemView>
#include <QtTest>

#include "ShellTestSupport.h"

// The whole job by keyboard and mouse: name the file, scan, edit one
// folder's keywords in the grid, merge, save; then the file byte for byte.
class EndToEndUiTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void typeScanEditMergeSave() {
        ScratchFolder scratch;
        QVERIFY(QDir(scratch.Path()).mkdir(QStringLiteral("my family")));
        const QString name = QStringLiteral("my family/tree.ged");
        QVERIFY(scratch.Write(name, kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();

        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 2);

        auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
        const QRect scans = grid->visualRect(grid->model()->index(2, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, scans.center());
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral(" Letters"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(form->Job().FolderTable().Cells(1, 2), "Scans Letters");

        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        QCOMPARE(ShownStep(*form), 0);
        QCOMPARE(scratch.Read(name), QByteArray("0 HEAD\r\n"
                                                "0 @M1@ OBJE\r\n"
                                                "1 _FILE media\\Holidays\\Spain\\a.jpg\r\n"
                                                "1 _KEYS beach,Holidays,Spain\r\n"
                                                "0 @M2@ OBJE\r\n"
                                                "1 _FILE media\\Scans\\b.jpg\r\n"
                                                "1 _KEYS Letters,old,Scans\r\n"
                                                "0 TRLR\r\n"));
    }
};

QTEST_MAIN(EndToEndUiTest)
#include "EndToEndUiTest.moc"
