/*
 * Drives the wizard of TForm1 with key presses and clicks to check that characters beyond ASCII
 * come through whole from file to screen and back. A test writes a small GEDCOM file into a
 * scratch folder, enters its path on step 1, where a box and a note name the encoding, and goes on
 * to the folder table of step 2. The tests that save then pass step 3 with Finish. Results are
 * checked in three places: the widgets, the bytes on disk and the memory file that
 * KeywordMemoryStore names for the GEDCOM file.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "ShellTestSupport.h"
#include "ui/EncodingLine.h"
#include "ui/KeywordMemoryStore.h"

namespace {

// Gives null when the child is no combo box. PickEncoding checks for that, while the other callers
// use the result as it is and so need the form to have the box.
QComboBox* EncodingBox(const TForm1& form) {
    return qobject_cast<QComboBox*>(Child(form, "Encoding"));
}

// The cast is used unchecked, so the form must have a QLabel by this name.
QString EncodingNote(const TForm1& form) {
    return qobject_cast<QLabel*>(Child(form, "EncodingSource"))->text();
}

// Picks the encoding at index of the box on step 1 with the keys a user
// presses: Alt+C to reach it, Home and Down to the entry.
[[nodiscard]] bool PickEncoding(TForm1& form, int index) {
    // Sent to the form and not to the box, so that the focus check below proves the shortcut leads
    // there.
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    QComboBox* box = EncodingBox(form);
    HELPER_VERIFY(box != nullptr);
    HELPER_VERIFY(box->hasFocus());
    // Home makes the count start at entry 0 whatever was chosen before. For index 1 with entry 3
    // chosen, Home goes to 0 and one Down to 1.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    // Catches a box with fewer entries than the index needs, since Down on the last entry moves
    // nothing.
    HELPER_COMPARE(box->currentIndex(), index);
    return true;
}

// The memory file's text for the GEDCOM file at path.
QByteArray MemoryText(const QString& path) {
    // A memory file that is missing or can't be opened reads as empty, so a caller's contains()
    // check fails with its message.
    QFile file(KeywordMemoryStore(path).Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of the encoding box.
constexpr int kUtf8 = 0;
// These are positions in the box, and PickEncoding presses Down that many times, so a change in
// the order of the entries has to be followed here.
constexpr int kCp1250 = 1;
constexpr int kCp1252 = 3;

}  // namespace

// A file's own characters through the window: shown, typed and saved in the
// file's encoding.
class EncodingUiTest final : public QObject {
    Q_OBJECT

private:
    // Opens path unless empty, scans it and types text at the end of the keywords of the
    // folder table's row 1; the grid, for a look at what it shows.
    static QAbstractItemView* ScanAndType(TForm1& form, const QString& path, const QString& text) {
        // With an empty path the caller has already entered the file, and the form must stand on
        // step 2 by now.
        if (!path.isEmpty()) {
            QTest::keyClicks(Child(form, "GedComFile"), path);
            QTest::keyClick(Child(form, "GedComFile"), Qt::Key_Return);
        }
        // Null tells the caller that the scan did not reach step 2. Callers check it before they
        // touch the grid.
        if (ShownStep(form) != 2) {
            return nullptr;
        }
        auto* grid = qobject_cast<QAbstractItemView*>(Child(form, "DirList"));
        // visualRect counts from the viewport's corner, so the click below goes to the viewport
        // and not to the grid itself. Column 0 shows the folder, column 1 its keywords.
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The click has opened the cell's editor and given it the focus, which is how the editor
        // is found here.
        QWidget* editor = QApplication::focusWidget();
        // The cell already holds text, and End puts the new text behind it instead of into it.
        QTest::keyClick(editor, Qt::Key_End);
        // keyClicks takes ASCII only: each character as the text of a key.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // Tab leaves the cell and hands the text to the model, which takes it or refuses it there.
        QTest::keyClick(editor, Qt::Key_Tab);
        return grid;
    }

private slots:
    void initTestCase() {
        // Forms open and close one after another in this process. Without this, closing the last
        // one would ask the application to quit while later tests still need it.
        QApplication::setQuitOnLastWindowClosed(false);
        UseEmptyTestFolders();
    }

    void typedTextIsSavedInTheFilesEncoding_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("folder");  // as the file writes Äiti
        QTest::addColumn<QByteArray>("saved");   // the keyword line written
        // Both rows hold the same words and differ in their bytes: Ä is C3 84 here and C4 in the
        // next row, ü is C3 BC here and FC there.
        QTest::newRow("UTF-8") << QByteArray("1 CHAR UTF-8\r\n") << QByteArray("\xC3\x84iti")
                               << QByteArray("1 _KEYS \xC3\x84iti,J\xC3\xBCrgen,old\r\n");
        // A header that says ANSI is read as Windows-1252, so one byte stands for each letter.
        QTest::newRow("Windows-1252") << QByteArray("1 CHAR ANSI\r\n") << QByteArray("\xC4iti")
                                      << QByteArray("1 _KEYS \xC4iti,J\xFCrgen,old\r\n");
    }

    void typedTextIsSavedInTheFilesEncoding() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, saved);
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        // Head and media are used again in the expected file below, so the comparison also proves
        // that everything around the keyword line stays byte for byte.
        const QByteArray head = "0 HEAD\r\n" + header;
        const QByteArray media = "0 @M1@ OBJE\r\n1 _FILE media\\" + folder + "\\a.jpg\r\n";
        QVERIFY(scratch.Write(name, head + media + "1 _KEYS old\r\n0 TRLR\r\n"));
        FailureLog failures;
        const auto form = OpenForm();

        // The cell starts with the folder's name as its keyword. The leading space parts the typed
        // word from it, which makes "Äiti Jürgen".
        QAbstractItemView* grid = ScanAndType(*form, scratch.Path(name), QStringLiteral(" Jürgen"));
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("Äiti"));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        // Lets the double-click interval pass, so that the click on Finish counts as one of its
        // own after the click on Next.
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        // The new line joins the two keywords of the cell with "old" from the file, in
        // alphabetical order and parted by commas.
        QCOMPARE(scratch.Read(name), head + media + saved + "0 TRLR\r\n");
        // Remembered as the characters it holds, whatever the file's bytes.
        QVERIFY2(MemoryText(scratch.Path(name)).contains("\"folder\": \"\xC3\x84iti\""),
                 MemoryText(scratch.Path(name)).constData());
    }

    // This header names no encoding and the text is plain ASCII, so no doubt is raised: the first
    // Return leads to step 2 and the file counts as Windows-1252.
    void textTheEncodingLacksIsRefusedInTheCell() {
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
        // The spy has to listen before the edit. That is why the file is entered here and
        // ScanAndType below gets an empty path.
        QSignalSpy refused(grid->model(), SIGNAL(Refused(QModelIndex, QString)));

        QVERIFY(ScanAndType(*form, QString(), QStringLiteral(" Σοφία")) != nullptr);
        // The whole edit is dropped, not just the letters that don't fit: the cell is back at the
        // folder's name.
        QCOMPARE(form->Job().FolderTable().Cells(1, 1), "Holidays");
        // One refusal for the whole text, though five Greek letters were typed; the message names
        // the first of them.
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(1).toString(),
                 QStringLiteral("The file's encoding, Windows-1252, has no character \"Σ\"."));
    }

    // The lone byte FC is no valid UTF-8 and shows as U+FFFD. If the editor's unchanged text were
    // encoded and stored, the file would get EF BF BD in its place, so an edit that changes
    // nothing must leave the stored bytes alone.
    void bytesThatAreNoUtf8StayUnlessEdited() {
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        const QByteArray file =
            "0 HEAD\r\n1 CHAR UTF-8\r\n0 @M1@ OBJE\r\n"
            "1 _FILE media\\J\xFCrgen\\a.jpg\r\n0 TRLR\r\n";
        QVERIFY(scratch.Write(name, file));
        FailureLog failures;
        const auto form = OpenForm();

        // The header's word goes against the bytes: step 1 says so, and the
        // second Next reads the file as the box shows it, UTF-8.
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 1);
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        // Typing nothing: the editor writes back the text it was given.
        QAbstractItemView* grid = ScanAndType(*form, QString(), QString());
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("J\uFFFDrgen"));
        // Cells gives the stored bytes, whereas the model's data above gives the decoded text.
        // Here FC is still in place.
        QCOMPARE(form->Job().FolderTable().Cells(1, 1), "J\xFCrgen");
    }

    void stepOneNamesTheEncodingBeforeNext_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("note");
        QTest::newRow("declared UTF-8") << QByteArray("0 HEAD\r\n1 CHAR UTF-8\r\n") << kUtf8
                                        << QStringLiteral("as the file's header says");
        // A byte order mark counts as a declaration: there is no CHAR line, yet the entry and the
        // note are the same. The literal is cut after BF because a hex escape takes in all hex
        // digits that follow, and the 0 of "0 HEAD" would become part of it.
        QTest::newRow("byte order mark") << QByteArray(
                                                "\xEF\xBB\xBF"
                                                "0 HEAD\r\n")
                                         << kUtf8 << QStringLiteral("as the file's header says");
        QTest::newRow("ANSI") << QByteArray("0 HEAD\r\n1 CHAR ANSI\r\n") << kCp1252
                              << QStringLiteral("the header names no UTF-8");
    }

    void stepOneNamesTheEncodingBeforeNext() {
        QFETCH(QByteArray, head);
        QFETCH(int, shown);
        QFETCH(QString, note);
        ScratchFolder scratch;
        const QString name = QStringLiteral("tree.ged");
        QVERIFY(scratch.Write(name, head + "0 @M1@ OBJE\r\n1 _FILE a.jpg\r\n0 TRLR\r\n"));
        const auto form = OpenForm();
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        // No Return is pressed: typing the path is enough. The note may come a moment after the
        // last key, so it is polled, and the box is compared once it is there.
        QTRY_COMPARE(EncodingNote(*form), note);
        QCOMPARE(EncodingBox(*form)->currentIndex(), shown);
        QVERIFY(Child(*form, "EncodingSource")->isVisible());
    }

    // A Windows-1250 file: shown as Windows-1252 until the user picks 1250,
    // then its folder reads right, a typed letter is saved as 1250's byte,
    // and the pick comes back for the file next time.
    void pickedCodePageIsReadSavedAndRemembered() {
        ScratchFolder scratch;
        const QString name = QStringLiteral("lodz.ged");
        // In Windows-1250 the bytes A3 F3 64 9F read Łódź. The literal is cut before the d, which
        // is a hex digit and would otherwise join the escape F3.
        const QByteArray head =
            "0 HEAD\r\n1 CHAR ANSI\r\n0 @M1@ OBJE\r\n"
            "1 _FILE media\\\xA3\xF3"
            "d\x9F\\a.jpg\r\n";
        QVERIFY(scratch.Write(name, head + "1 _KEYS old\r\n0 TRLR\r\n"));
        FailureLog failures;
        {
            // The block closes this form before the second one opens, so the second starts anew
            // and has to find the pick again by itself.
            const auto form = OpenForm();
            QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
            QTRY_COMPARE(EncodingNote(*form), QStringLiteral("the header names no UTF-8"));
            QCOMPARE(EncodingBox(*form)->currentIndex(), kCp1252);
            QVERIFY(PickEncoding(*form, kCp1250));
            QCOMPARE(EncodingNote(*form), QStringLiteral("your choice for this file"));
            // Next reads the file with the picked encoding, so ScanAndType gets an empty path and
            // finds the form on step 2.
            QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
            QAbstractItemView* grid = ScanAndType(*form, QString(), QStringLiteral(" Wąchock"));
            QVERIFY(grid != nullptr);
            QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("Łódź"));
            QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
            QCOMPARE(ShownStep(*form), 3);
            WaitPastDoubleClickInterval();
            QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
            QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        }
        // The typed ą is saved as the single byte B9. "old" now stands between the two others, as
        // the keywords are sorted: Łódź, old, Wąchock.
        QCOMPARE(scratch.Read(name), head +
                                         "1 _KEYS \xA3\xF3"
                                         "d\x9F,old,W\xB9"
                                         "chock\r\n0 TRLR\r\n");
        // The memory file holds the folder in UTF-8, Ł as C5 81 and ź as C5 BA, although the
        // GEDCOM file has single bytes for them. The pick is kept by the encoding's name and not
        // by its place in the box.
        const QByteArray memory = MemoryText(scratch.Path(name));
        QVERIFY2(memory.contains("\"encoding\": \"Windows-1250\""), memory.constData());
        QVERIFY2(memory.contains("\"folder\": \"\xC5\x81\xC3\xB3"
                                 "d\xC5\xBA\""),
                 memory.constData());

        const auto form = OpenForm();
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        QTRY_COMPARE(EncodingNote(*form), QStringLiteral("your choice for this file"));
        QCOMPARE(EncodingBox(*form)->currentIndex(), kCp1250);
        // One Return is enough this time, as the remembered pick leaves nothing to ask.
        QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 2);
        auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("Łódź"));
        // The cell brings back the folder's name and the typed word, without the "old" that the
        // file's line also holds.
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("Łódź Wąchock"));
    }

    // The file's bytes go against what its header says, or it says nothing
    // over UTF-8: the first Next stays on step 1 and names the doubt, the
    // user picks, and the second reads the file so.
    void doubtIsNamedOnStepOneAndThePickRead_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("folder");
        // The entry the box stands on when the doubt is raised: UTF-8 if the header says so,
        // Windows-1252 if it says nothing.
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("pick");  // -1: Next again without a pick
        QTest::addColumn<QString>("shown");
        const QString notUtf8 = QStringLiteral(
            "The file's header says UTF-8, but the file holds bytes that are not UTF-8. Pick "
            "the characters it holds and press Next again.");
        const QString undeclared = QStringLiteral(
            "The file's header names no characters, but its text reads as UTF-8. Pick the "
            "characters it holds and press Next again.");
        // Read as Windows-1252 the byte FC is ü, so the pick mends the name. The next row keeps
        // UTF-8 and gets U+FFFD in its place.
        QTest::newRow("UTF-8 said, Windows-1252 picked")
            << QByteArray("1 CHAR UTF-8\r\n") << QByteArray("J\xFCrgen") << kUtf8 << notUtf8
            << kCp1252 << QStringLiteral("Jürgen");
        QTest::newRow("UTF-8 said, kept")
            << QByteArray("1 CHAR UTF-8\r\n") << QByteArray("J\xFCrgen") << kUtf8 << notUtf8 << -1
            << QStringLiteral("J\uFFFDrgen");
        QTest::newRow("nothing said over UTF-8, UTF-8 picked")
            << QByteArray() << QByteArray("\xC3\x84iti") << kCp1252 << undeclared << kUtf8
            << QStringLiteral("Äiti");
        // Keeping Windows-1252 reads the two bytes of Ä one by one: C3 becomes Ã and 84 becomes
        // the low quote.
        QTest::newRow("nothing said over UTF-8, kept")
            << QByteArray() << QByteArray("\xC3\x84iti") << kCp1252 << undeclared << -1
            << QStringLiteral("Ã„iti");
    }

    void doubtIsNamedOnStepOneAndThePickRead() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, folder);
        QFETCH(int, found);
        QFETCH(QString, note);
        QFETCH(int, pick);
        QFETCH(QString, shown);
        ScratchFolder scratch;
        const QString name = QStringLiteral("doubt.ged");
        QVERIFY(scratch.Write(name, "0 HEAD\r\n" + header + "0 @M1@ OBJE\r\n1 _FILE media\\" +
                                        folder + "\\a.jpg\r\n0 TRLR\r\n"));
        FailureLog failures;
        {
            const auto form = OpenForm();
            QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
            QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
            QCOMPARE(ShownStep(*form), 1);
            QCOMPARE(EncodingNote(*form), note);
            QVERIFY(Child(*form, "EncodingSource")->isVisible());
            QCOMPARE(EncodingBox(*form)->currentIndex(), found);
            // The box has the focus already, so the user can change the entry with the arrow keys
            // at once.
            QVERIFY(EncodingBox(*form)->hasFocus());
            if (pick >= 0) {
                QVERIFY(PickEncoding(*form, pick));
            }
            // Sent to the form, so Next runs whether or not a pick was made before it.
            QTest::keyClick(&*form, Qt::Key_N, Qt::AltModifier);
            QCOMPARE(ShownStep(*form), 2);
            auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
            QCOMPARE(grid->model()->index(1, 0).data().toString(), shown);
            // The doubt is told by the note on step 1 and must not also turn up as a reported
            // failure.
            QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        }
        // What was read is the choice from now on: no doubt asked again.
        const auto form = OpenForm();
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(name));
        QTest::keyClick(Child(*form, "GedComFile"), Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 2);
        auto* grid = qobject_cast<QAbstractItemView*>(Child(*form, "DirList"));
        QCOMPARE(grid->model()->index(1, 0).data().toString(), shown);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the output of moc is included below, after the
// class it needs to see. Without it the metaobject would be missing at link time.
QTEST_MAIN(EncodingUiTest)
#include "EncodingUiTest.moc"
