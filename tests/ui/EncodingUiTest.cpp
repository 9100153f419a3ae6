/*
 * Drives the real window with key and mouse events to check how a file's encoding governs the
 * keywords shown, typed and saved. Each test writes a small file into a scratch folder, opens the
 * form and lets ScanAndType edit the first keywords cell. The tests then compare the grid, which
 * holds decoded text, with the job's folder table, which holds the file's own bytes, or with the
 * saved file.
 */
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

#include "ShellTestSupport.h"

// A file's own characters through the window: shown, typed and saved in the
// file's encoding.
class EncodingUiTest final : public QObject {
    Q_OBJECT

private:
    // Opens path unless empty, scans it and types text at the end of the keywords of the
    // folder table's row 1; the grid, for a look at what it shows.
    static QAbstractItemView* ScanAndType(TForm1& form, const QString& path, const QString& text) {
        // With an empty path the form must already show step 2, having scanned its file; otherwise
        // the step check below returns null.
        if (!path.isEmpty()) {
            QTest::keyClicks(Child(form, "GedComFile"), path);
            QTest::keyClick(Child(form, "GedComFile"), Qt::Key_Return);
        }
        if (ShownStep(form) != 2) {
            return nullptr;
        }
        auto* grid = qobject_cast<QAbstractItemView*>(Child(form, "DirList"));
        // Column 0 shows the folder, column 1 its keywords. The click opens the cell's editor,
        // which then has the focus.
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QWidget* editor = QApplication::focusWidget();
        // Typing would replace the text the editor opens with; End keeps it, so the new text is
        // appended.
        QTest::keyClick(editor, Qt::Key_End);
        // keyClicks takes ASCII only: each character as the text of a key.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // Leaving the cell is what hands the edited text to the model.
        QTest::keyClick(editor, Qt::Key_Tab);
        return grid;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void typedTextIsSavedInTheFilesEncoding_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("folder");  // as the file writes Äiti
        QTest::addColumn<QByteArray>("saved");   // the keyword line written
        // The two rows differ in bytes alone: Ä is C3 84 in UTF-8 and C4 in Windows-1252. The
        // keywords come out as Äiti, Jürgen, old in both, though a plain byte comparison would put
        // Ä after the ASCII letters.
        QTest::newRow("UTF-8") << QByteArray("1 CHAR UTF-8\r\n") << QByteArray("\xC3\x84iti")
                               << QByteArray("1 _KEYS \xC3\x84iti,J\xC3\xBCrgen,old\r\n");
        QTest::newRow("Windows-1252") << QByteArray("1 CHAR ANSI\r\n") << QByteArray("\xC4iti")
                                      << QByteArray("1 _KEYS \xC4iti,J\xFCrgen,old\r\n");
    }

    void typedTextIsSavedInTheFilesEncoding() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, saved);
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        const QByteArray head = "0 HEAD\r\n" + header;
        const QByteArray media = "0 @M1@ OBJE\r\n1 _FILE media\\" + folder + "\\a.jpg\r\n";
        QVERIFY(scratch.Write(name, head + media + "1 _KEYS old\r\n0 TRLR\r\n"));
        FailureLog failures;
        const auto form = OpenForm();

        // The leading space parts the typed name from the folder's keyword, so the cell's text
        // becomes two keywords on the saved line.
        QAbstractItemView* grid = ScanAndType(*form, scratch.Path(name), QStringLiteral(" Jürgen"));
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("Äiti"));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        // Without the wait, the clicks on Next and Finish could be taken for one double click.
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        QCOMPARE(scratch.Read(name), head + media + saved + "0 TRLR\r\n");
    }

    void textTheEncodingLacksIsRefusedInTheCell() {
        // The file has no CHAR line and is handled as Windows-1252, as the message checked at the
        // end shows. One missing character refuses the whole edit: the cell keeps Holidays, and
        // the message names Σ, the first character that cannot be written.
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        QVERIFY(scratch.Write(name,
                              "0 HEAD\r\n0 @M1@ OBJE\r\n1 _FILE media\\Holidays\\a.jpg\r\n"
                              "0 TRLR\r\n"));
        FailureLog failures;
        const auto form = OpenForm();
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
        auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
        // The spy has to be listening before the text is typed, so the scan is done here and
        // ScanAndType gets an empty path.
        QSignalSpy refused(grid->model(), SIGNAL(Refused(QModelIndex, QString)));

        QVERIFY(ScanAndType(*form, QString(), QStringLiteral(" Σοφία")) != nullptr);
        QCOMPARE(form->Job().FolderTable().Cells(1, 1), "Holidays");
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(1).toString(),
                 QStringLiteral("The file's encoding, Windows-1252, has no character \"Σ\"."));
    }

    void bytesThatAreNoUtf8StayUnlessEdited() {
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        // A lone FC byte is not valid UTF-8, although the header declares that encoding.
        const QByteArray file =
            "0 HEAD\r\n1 CHAR UTF-8\r\n0 @M1@ OBJE\r\n"
            "1 _FILE media\\J\xFCrgen\\a.jpg\r\n0 TRLR\r\n";
        QVERIFY(scratch.Write(name, file));
        FailureLog failures;
        const auto form = OpenForm();

        // Typing nothing: the editor writes back the text it was given.
        QAbstractItemView* grid = ScanAndType(*form, scratch.Path(name), QString());
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("J\uFFFDrgen"));
        // The grid shows U+FFFD for the bad byte. Encoding that shown text again would store EF BF
        // BD, so an unchanged text must leave the cell's bytes alone.
        QCOMPARE(form->Job().FolderTable().Cells(1, 1), "J\xFCrgen");
    }
};

QTEST_MAIN(EncodingUiTest)
#include "EncodingUiTest.moc"
