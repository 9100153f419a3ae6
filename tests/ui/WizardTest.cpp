/*
 * Opens the wizard's window on a file in a scratch folder, walks it through its three steps by
 * clicks and keys, and checks the shown step, the focus, the job's tables and the bytes on disk.
 * The edit on step 1 starts with the text GedComFile, so a test that writes a file of that name
 * can press Next without typing. A shown step of 0 means that the wizard has ended. Scanning and
 * merging change only the job in memory; the file is written by Finish. Finish takes no press
 * within the double click interval after step 3 appears, so tests that mean to save wait first.
 */
#include <QAbstractItemView>
#include <QStyleHints>
#include <QtTest>

#include "ShellTestSupport.h"
#include "engine/job/TextGrid.h"
#include "engine/lines/GedLines.h"
#include "ui/WindowPlacement.h"

namespace {

// The application name, which is also expected as the caption of failure messages. The window's
// own title is a different text.
const QString kTitle = QStringLiteral("Keywordgenerator");

// Clicks Next until the wizard shows step.
[[nodiscard]] bool GoToStep(TForm1& form, int step) {
    // Goes forward only: a form already on the step asked for, or past it, is left as it is. A
    // Next that doesn't move the wizard counts as a failure; without that check a refused step
    // would keep this loop running for ever.
    while (ShownStep(form) < step) {
        const int before = ShownStep(form);
        HELPER_VERIFY(Click(ButtonOf(form, "ButtonNext")));
        HELPER_VERIFY(ShownStep(form) != before);
    }
    return true;
}

// Answers the usable screen area with area while it lives, and keeps the point
// asked about.
class ScreenArea final {
public:
    // The hook keeps a pointer to this object and its own copy of area, so the object has to stay
    // where it is for as long as the hook is set.
    explicit ScreenArea(QRect area) {
        SetScreenAreaHook([this, area](QPoint at) {
            asked_ = at;
            return area;
        });
    }
    // Takes the hook away before asked_ goes; otherwise the next window to be placed would write
    // into a dead object.
    ~ScreenArea() { SetScreenAreaHook({}); }
    // A copy's destructor would clear the hook while the first object still counts on it. Deleting
    // the copy also rules out moves, which would leave the captured pointer behind.
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;

    QPoint Asked() const { return asked_; }

private:
    // Stays at (0, 0) until the hook is called, so comparing it with another point also proves
    // that the question was asked.
    QPoint asked_;
};

}  // namespace

// Qt Test runs the private slots as tests; one with a partner ending in _data runs once for each
// row of that partner, with the row's values read by QFETCH.
class WizardTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Finish and Cancel close the wizard's window in many tests. By default, closing the last
        // window asks the application to quit, which would disturb the tests that follow.
        QApplication::setQuitOnLastWindowClosed(false);
        // missingFileIsReportedAndNextRetries compares the caption of the failure message with
        // this name.
        QApplication::setApplicationName(kTitle);
    }

    void startsOnStep1WithTheFileNameSelected() {
        ScratchFolder scratch;
        const auto form = OpenForm();
        QCOMPARE(form->windowTitle(), QStringLiteral("Keyword Generator for Tarvelin V4"));
        QCOMPARE(form->size(), QSize(630, 401));
        QCOMPARE(ShownStep(*form), 1);
        auto* edit = qobject_cast<QLineEdit*>(Child(*form, "GedComFile"));
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->geometry(), QRect(16, 200, 601, 21));
        QCOMPARE(edit->selectedText(), QStringLiteral("GedComFile"));
        QCOMPARE(edit->text(), QStringLiteral("GedComFile"));
        // Typing replaces the selected start text.
        QTest::keyClicks(edit, QStringLiteral("tree.ged"));
        QCOMPARE(edit->text(), QStringLiteral("tree.ged"));
    }

    void buttonsOfEachStep_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<QRect>("back");
        QTest::addColumn<QRect>("next");
        QTest::addColumn<QRect>("finish");
        // Cancel is always at 547..622; an empty rect is a hidden button.
        QTest::newRow("step 1") << 1 << false << QRect(385, 369, 75, 25) << QRect(462, 369, 75, 25)
                                << QRect();
        QTest::newRow("step 2") << 2 << true << QRect(385, 369, 75, 25) << QRect(462, 369, 75, 25)
                                << QRect();
        // Finish has exactly the rectangle that Next has on steps 1 and 2, which is why
        // finishRightAfterStep3 exists. Back stands one pixel further right than before, at 386
        // instead of 385.
        QTest::newRow("step 3") << 3 << true << QRect(386, 369, 75, 25) << QRect()
                                << QRect(462, 369, 75, 25);
    }

    void buttonsOfEachStep() {
        QFETCH(int, step);
        QFETCH(bool, backEnabled);
        QFETCH(QRect, back);
        QFETCH(QRect, next);
        QFETCH(QRect, finish);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(GoToStep(*form, step));

        // A hidden button gives an empty rectangle, just as the rows write it, so one comparison
        // checks both whether a button shows and where.
        const auto place = [&form](const char* name) {
            const QPushButton* button = ButtonOf(*form, name);
            return button->isVisible() ? button->geometry() : QRect();
        };
        QCOMPARE(place("ButtonBack"), back);
        QCOMPARE(place("ButtonNext"), next);
        QCOMPARE(place("ButtonFinish"), finish);
        QCOMPARE(place("ButtonCancel"), QRect(547, 369, 75, 25));
        QCOMPARE(ButtonOf(*form, "ButtonBack")->isEnabled(), backEnabled);
        QCOMPARE(ButtonOf(*form, "ButtonBack")->text(), QStringLiteral("< &Back"));
        QCOMPARE(ButtonOf(*form, "ButtonNext")->text(), QStringLiteral("&Next >"));
        QCOMPARE(ButtonOf(*form, "ButtonFinish")->text(), QStringLiteral("&Finish"));
        QCOMPARE(ButtonOf(*form, "ButtonCancel")->text(), QStringLiteral("Cancel"));
        // The search goes through nested children too and counts hidden buttons, so this fails as
        // soon as a fifth push button turns up anywhere in the window.
        QCOMPARE(form->findChildren<QPushButton*>().size(), 4);

        // The buttons keep their places relative to the bottom right corner.
        form->resize(800, 500);
        // From 630 by 401 to 800 by 500 the window gains 170 by 99 pixels: 547 + 170 = 717 and 369
        // + 99 = 468. The file name edit keeps its place and width when the window grows.
        QCOMPARE(place("ButtonCancel"), QRect(717, 468, 75, 25));
        QCOMPARE(Child(*form, "GedComFile")->geometry(), QRect(16, 200, 601, 21));
    }

    // Every state and move of the wizard on a good file, then the save.
    void wholeRoadOnAGoodFile() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        // Held as references, so the checks below read the tables as the last click left them.
        // They must not be used once the form is gone.
        const kwgen::TextGrid& folders = form->Job().FolderTable();
        const kwgen::TextGrid& results = form->Job().ResultTable();

        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(QApplication::focusWidget(), Child(*form, "DirList"));
        QCOMPARE(form->Job().Lines().Count(), 8U);
        // One fixed heading row and one row for each of the two folders.
        QCOMPARE(folders.RowCount(), 3);
        QCOMPARE(folders.FixedRows(), 1);
        // Cells takes the column first, then the row: (0, 1) is the first folder and (1, 1) its
        // proposed keywords.
        QCOMPARE(folders.Cells(0, 1), "Holidays\\Spain");
        // The proposal has a blank before the comma; the merge on step 3 drops it, as
        // beach,Holidays,Spain below shows.
        QCOMPARE(folders.Cells(1, 1), "Holidays ,Spain");
        QCOMPARE(folders.Cells(0, 2), "Scans");

        // Back runs nothing; the next Next scans afresh.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QCOMPARE(ShownStep(*form), 1);
        QCOMPARE(QApplication::focusWidget(), Child(*form, "GedComFile"));
        QCOMPARE(qobject_cast<QLineEdit*>(Child(*form, "GedComFile"))->selectedText(),
                 QStringLiteral("GedComFile"));
        // Going back leaves the folder table filled; it is the scan started by Next that replaces
        // it.
        QCOMPARE(folders.RowCount(), 3);
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        // Still three rows: the second scan starts the table anew. Had it added its two folders to
        // the old ones, there would be five.
        QCOMPARE(folders.RowCount(), 3);

        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        QCOMPARE(QApplication::focusWidget(), Child(*form, "resultlist"));
        QCOMPARE(results.RowCount(), 3);
        QCOMPARE(results.Cells(0, 0), "");
        QCOMPARE(results.Cells(0, 1), "media\\Holidays\\Spain\\a.jpg");
        QCOMPARE(results.Cells(1, 1), "beach,Holidays,Spain");
        QCOMPARE(results.Cells(1, 2), "old,Scans");
        // The merge has already rewritten the keyword line in memory, although the file on disk is
        // still the old one.
        QCOMPARE(form->Job().Lines().Line(6), "1 _KEYS old,Scans");

        // Back then Next merges once more below the earlier rows.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(QApplication::focusWidget(), Child(*form, "DirList"));
        QCOMPARE(results.RowCount(), 3);
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        // Unlike the folder table, the result table grows: the 3 rows from before plus 2 from the
        // second merge.
        QCOMPARE(results.RowCount(), 5);
        // Row 4 is the second record merged again. Scans was already in its line from the first
        // merge and isn't added twice.
        QCOMPARE(results.Cells(1, 4), "old,Scans");
        // Two merges have run by now, yet the file has its first contents; nothing is written
        // before Finish.
        QCOMPARE(scratch.Read(QStringLiteral("GedComFile")), kTwoFolders);

        // Without this wait the press on Finish would come too soon after step 3 appeared and
        // would be ignored.
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QCOMPARE(ShownStep(*form), 0);
        QCOMPARE(scratch.Read(QStringLiteral("GedComFile")), kMerged);
        QVERIFY(failures.Texts().isEmpty());
    }

    void missingFileIsReportedAndNextRetries() {
        ScratchFolder scratch;
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 1);
        // The message gives the full path, though the edit holds only the bare name, which is
        // looked up in the scratch folder.
        QCOMPARE(failures.Texts(),
                 QStringList{MissingFileMessage(scratch.Path(QStringLiteral("GedComFile")))});
        QCOMPARE(failures.Captions(), QStringList{kTitle});
        QVERIFY(failures.CursorRestored());
        // Null means that no override cursor is in force, so the failed load has left none behind.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        // The one message is from the first try; the retry that succeeded added none.
        QCOMPARE(failures.Texts().size(), 1);
    }

    // A save in place cut short left the file cut short beside its journal:
    // Next puts the previous version back, says so and stays; Next again loads it.
    void aSaveCutShortIsPutBackAndNextLoadsIt() {
        ScratchFolder scratch;
        // Only the first 20 bytes, as a broken write would leave them; the journal beside the file
        // holds the whole previous version.
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders.left(20)));
        QVERIFY(scratch.Write(QStringLiteral("GedComFile.save-journal"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 1);
        QCOMPARE(failures.Texts(),
                 QStringList{QStringLiteral("A save of \"%1\" was cut short; its previous version "
                                            "has been put back. Press Next to load it.")
                                 .arg(QDir::toNativeSeparators(
                                     scratch.Path(QStringLiteral("GedComFile"))))});
        QCOMPARE(scratch.Read(QStringLiteral("GedComFile")), kTwoFolders);
        // The journal has to go once it has been put back, or the next press of Next would find it
        // and restore again instead of loading.
        QVERIFY(!QFile::exists(scratch.Path(QStringLiteral("GedComFile.save-journal"))));

        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(failures.Texts().size(), 1);
    }

    // Both rows fail for want of a media line. The second column is the number of lines the job
    // still holds after the failure: three for the short file, none for the empty one.
    void fileWithoutMediaLinesStaysOnStep1_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<unsigned>("lines");
        QTest::newRow("a keyword line only")
            << QByteArray("0 HEAD\n1 _KEYS lonely\n0 TRLR\n") << 3U;
        QTest::newRow("empty file") << QByteArray() << 0U;
    }

    void fileWithoutMediaLinesStaysOnStep1() {
        QFETCH(QByteArray, text);
        QFETCH(unsigned, lines);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), text));
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 1);
        QCOMPARE(failures.Texts(),
                 QStringList{QStringLiteral("Fixed row count must be less than row count. The "
                                            "file links no media files, so there is nothing to "
                                            "add keywords to.")});
        // What the scan did before it failed stays done.
        QCOMPARE(form->Job().Lines().Count(), lines);
        // Only the heading row is there. One fixed row needs at least two rows in all, so setting
        // it fails and the count of fixed rows stays 0.
        QCOMPARE(form->Job().FolderTable().RowCount(), 1);
        QCOMPARE(form->Job().FolderTable().FixedRows(), 0);
        QCOMPARE(form->Job().FolderTable().Cells(0, 0), "Directory");
        QCOMPARE(form->Job().FolderTable().Cells(1, 0), "Keywords");
        // The grid shows the table as the failed scan left it.
        QCOMPARE(qobject_cast<QAbstractItemView*>(Child(*form, "DirList"))->model()->rowCount(), 1);
    }

    void failedSaveKeepsTheWindowOpen() {
        ScratchFolder scratch;
        // A folder of its own, so that it can be removed later without taking the scratch folder
        // along.
        QVERIFY(QDir(scratch.Path()).mkdir(QStringLiteral("sub")));
        QVERIFY(scratch.Write(QStringLiteral("sub/tree.ged"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        qobject_cast<QLineEdit*>(Child(*form, "GedComFile"))
            ->setText(scratch.Path(QStringLiteral("sub/tree.ged")));
        QVERIFY(GoToStep(*form, 3));
        // The lines are loaded and merged by now, so only the save notices that the folder is
        // gone.
        QVERIFY(QDir(scratch.Path(QStringLiteral("sub"))).removeRecursively());

        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QCOMPARE(ShownStep(*form), 3);
        QCOMPARE(failures.Texts().size(), 1);
        // Just the start and the closing full stop are compared, which leaves the test free of the
        // wording in between.
        QVERIFY(failures.Texts().front().startsWith(QStringLiteral("Cannot create file")));
        QVERIFY(failures.Texts().front().endsWith(u'.'));
        // Finish works again, and Cancel then ends without writing.
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        // A second message shows that the second press really tried to save again, rather than
        // being swallowed after the first failure.
        QCOMPARE(failures.Texts().size(), 2);
        QCOMPARE(ShownStep(*form), 3);
        QVERIFY(Click(ButtonOf(*form, "ButtonCancel")));
        QCOMPARE(ShownStep(*form), 0);
        // Neither the failed saves nor Cancel may bring the removed folder back.
        QVERIFY(!QDir(scratch.Path(QStringLiteral("sub"))).exists());
    }

    // Keys and clicks on each step: where the wizard ends up and whether the
    // file was written.
    void presses_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("endStep");
        QTest::addColumn<bool>("saved");
        // The key and modifiers columns are declared as int, and a value streamed into a row must
        // have its column's type. Hence these constants and the int(...) casts; presses turns the
        // numbers back into Qt's types.
        const int none = Qt::NoModifier;
        const int alt = Qt::AltModifier;
        const QString edit = QStringLiteral("GedComFile");
        const QString grid = QStringLiteral("DirList");
        const QString results = QStringLiteral("resultlist");
        // An empty click means that the row presses its key; otherwise click names the button to
        // press, and the key, given as 0, isn't used.
        const QString noClick;
        QTest::newRow("1: Enter in GedComFile")
            << 1 << edit << int(Qt::Key_Return) << none << noClick << 2 << false;
        // The keypad's Enter has a key code of its own, so it needs its own row beside Return.
        QTest::newRow("1: keypad Enter")
            << 1 << edit << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << noClick << 2 << false;
        QTest::newRow("1: Ctrl+Enter") << 1 << edit << int(Qt::Key_Return)
                                       << int(Qt::ControlModifier) << noClick << 1 << false;
        QTest::newRow("1: Shift+Enter")
            << 1 << edit << int(Qt::Key_Return) << int(Qt::ShiftModifier) << noClick << 1 << false;
        QTest::newRow("1: Esc in GedComFile")
            << 1 << edit << int(Qt::Key_Escape) << none << noClick << 0 << false;
        QTest::newRow("1: Alt+N") << 1 << edit << int(Qt::Key_N) << alt << noClick << 2 << false;
        QTest::newRow("1: Alt+B, Back disabled")
            << 1 << edit << int(Qt::Key_B) << alt << noClick << 1 << false;
        // The access key of a hidden button must do nothing: the wizard neither saves nor moves.
        QTest::newRow("1: Alt+F, Finish hidden")
            << 1 << edit << int(Qt::Key_F) << alt << noClick << 1 << false;
        QTest::newRow("1: Cancel")
            << 1 << edit << 0 << none << QStringLiteral("ButtonCancel") << 0 << false;
        QTest::newRow("2: Alt+B") << 2 << grid << int(Qt::Key_B) << alt << noClick << 1 << false;
        QTest::newRow("2: Alt+N") << 2 << grid << int(Qt::Key_N) << alt << noClick << 3 << false;
        QTest::newRow("2: Alt+F, Finish hidden")
            << 2 << grid << int(Qt::Key_F) << alt << noClick << 2 << false;
        QTest::newRow("2: Esc in DirList")
            << 2 << grid << int(Qt::Key_Escape) << none << noClick << 0 << false;
        // Enter goes to the button that has the focus, here Back, and not to Next.
        QTest::newRow("2: Enter on focused Back")
            << 2 << QStringLiteral("ButtonBack") << int(Qt::Key_Return) << none << noClick << 1
            << false;
        // With the focus on a button, a letter works as an access key even without Alt. N presses
        // Next and leaves the focused Cancel alone.
        QTest::newRow("2: N alone on focused Cancel")
            << 2 << QStringLiteral("ButtonCancel") << int(Qt::Key_N) << none << noClick << 3
            << false;
        QTest::newRow("2: Cancel")
            << 2 << grid << 0 << none << QStringLiteral("ButtonCancel") << 0 << false;
        QTest::newRow("3: Enter in resultlist")
            << 3 << results << int(Qt::Key_Return) << none << noClick << 0 << true;
        QTest::newRow("3: Esc in resultlist")
            << 3 << results << int(Qt::Key_Escape) << none << noClick << 0 << false;
        QTest::newRow("3: Alt+F") << 3 << results << int(Qt::Key_F) << alt << noClick << 0 << true;
        QTest::newRow("3: Alt+N, Next hidden")
            << 3 << results << int(Qt::Key_N) << alt << noClick << 3 << false;
        QTest::newRow("3: Alt+B") << 3 << results << int(Qt::Key_B) << alt << noClick << 2 << false;
        // The counterpart of Enter in resultlist, which saves: on a focused Cancel the same key
        // ends the wizard and leaves the file as it was.
        QTest::newRow("3: Enter on focused Cancel")
            << 3 << QStringLiteral("ButtonCancel") << int(Qt::Key_Return) << none << noClick << 0
            << false;
        QTest::newRow("3: Cancel")
            << 3 << results << 0 << none << QStringLiteral("ButtonCancel") << 0 << false;
    }

    void presses() {
        QFETCH(int, step);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, click);
        QFETCH(int, endStep);
        QFETCH(bool, saved);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        // Step 3 is read before Finish is pressed.
        const DoubleClickInterval interval(50);
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(GoToStep(*form, step));
        // Needed for the rows on step 3, where a press on Finish inside the interval would be
        // ignored.
        WaitPastDoubleClickInterval();
        QWidget* target = Child(*form, focus.toLatin1().constData());
        target->setFocus(Qt::TabFocusReason);
        // A widget that is hidden or disabled wouldn't take the focus, and the key would then test
        // something other than what the row says.
        QCOMPARE(QApplication::focusWidget(), target);

        if (click.isEmpty()) {
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            QVERIFY(Click(ButtonOf(*form, click.toLatin1().constData())));
        }
        QCOMPARE(ShownStep(*form), endStep);
        // Ending on step 1 also means that the key typed nothing into the edit, as a stray letter
        // from Alt+B would.
        if (endStep == 1) {
            QCOMPARE(qobject_cast<QLineEdit*>(Child(*form, "GedComFile"))->text(),
                     QStringLiteral("GedComFile"));
        }
        QCOMPARE(scratch.Read(QStringLiteral("GedComFile")), saved ? kMerged : kTwoFolders);
        QVERIFY(failures.Texts().isEmpty());
    }

    // The second click of a double click on Next lands on Finish, which takes
    // Next's place, and a key meant for step 2 (Enter held down, Alt+F typed
    // twice) reaches step 3 before it can be read; only a deliberate press saves.
    void finishRightAfterStep3_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("saved");
        QTest::newRow("double click on Next") << QStringLiteral("double click") << false;
        QTest::newRow("click on Finish at once") << QStringLiteral("click") << false;
        QTest::newRow("Enter at once") << QStringLiteral("Enter") << false;
        QTest::newRow("Alt+F at once") << QStringLiteral("Alt+F") << false;
        QTest::newRow("Enter held down past the interval")
            << QStringLiteral("repeated Enter") << false;
        QTest::newRow("Alt+F held down past the interval")
            << QStringLiteral("repeated Alt+F") << false;
        QTest::newRow("Enter held down on the focused Finish")
            << QStringLiteral("repeated Enter on Finish") << false;
        // X repeats a held key as a release and a press at the same moment.
        QTest::newRow("Enter repeated as X does")
            << QStringLiteral("repeated Enter as X does") << false;
        QTest::newRow("Enter pressed again later") << QStringLiteral("later Enter again") << true;
        QTest::newRow("click after the interval") << QStringLiteral("later click") << true;
        QTest::newRow("Enter after the interval") << QStringLiteral("later Enter") << true;
        QTest::newRow("Alt+F after the interval") << QStringLiteral("later Alt+F") << true;
    }

    void finishRightAfterStep3() {
        QFETCH(QString, press);
        QFETCH(bool, saved);
        // Long enough that a busy machine still counts "at once" inside it.
        const bool later = press.startsWith(QStringLiteral("later")) ||
                           press.startsWith(QStringLiteral("repeated"));
        // Rows that wait get a short interval, 100 ms, to keep the run quick. Rows that press at
        // once get 3 seconds, so that a slow machine can't carry them past it.
        const DoubleClickInterval interval(later ? 100 : 3000);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(GoToStep(*form, 2));
        QPushButton* next = ButtonOf(*form, "ButtonNext");
        QPushButton* finish = ButtonOf(*form, "ButtonFinish");

        if (press == QStringLiteral("double click")) {
            // Through the window, so each press goes to the button under it.
            QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                               next->mapTo(form.get(), next->rect().center()));
        } else {
            // From here on step 3 is already showing, and the rows differ only in how and when the
            // next press comes.
            QVERIFY(Click(next));
            QCOMPARE(ShownStep(*form), 3);
            if (press == QStringLiteral("click")) {
                QVERIFY(Click(finish));
            } else if (press == QStringLiteral("Enter")) {
                QTest::keyClick(Child(*form, "resultlist"), Qt::Key_Return);
            } else if (press == QStringLiteral("Alt+F")) {
                QTest::keyClick(Child(*form, "resultlist"), Qt::Key_F, Qt::AltModifier);
            } else {
                // The interval is over for the remaining rows, so whatever still keeps Finish from
                // saving must be the key's being held, not the time since step 3 appeared.
                WaitPastDoubleClickInterval();
                QWidget* results = Child(*form, "resultlist");
                if (press == QStringLiteral("repeated Enter")) {
                    // The last argument marks the press as an automatic repeat, which keyClick has
                    // no way to do.
                    QTest::simulateEvent(results, true, Qt::Key_Return, {}, QStringLiteral("\r"),
                                         true);
                } else if (press == QStringLiteral("repeated Alt+F")) {
                    QTest::simulateEvent(results, true, Qt::Key_F, Qt::AltModifier,
                                         QStringLiteral("f"), true);
                } else if (press == QStringLiteral("repeated Enter on Finish")) {
                    // A focused button handles Enter itself, so this reaches Finish by another way
                    // than Enter in the grid does.
                    finish->setFocus(Qt::TabFocusReason);
                    QTest::simulateEvent(finish, true, Qt::Key_Return, {}, QStringLiteral("\r"),
                                         true);
                } else if (press.startsWith(QStringLiteral("repeated Enter as X does")) ||
                           press == QStringLiteral("later Enter again")) {
                    const auto send = [results](QEvent::Type type, quint64 at) {
                        // The event isn't marked as a repeat, so only the time stamps can tell a
                        // held key from a new press.
                        QKeyEvent key(type, Qt::Key_Return, {}, 36, 0xff0d, 0,
                                      QStringLiteral("\r"));
                        key.setTimestamp(at);
                        QApplication::sendEvent(results, &key);
                    };
                    // Release and press both at 5000 count as one key held down and save nothing.
                    // A press at 5400, 400 ms after the release, is a new one and saves.
                    send(QEvent::KeyRelease, 5000);
                    send(QEvent::KeyPress,
                         press == QStringLiteral("later Enter again") ? 5400 : 5000);
                } else if (press == QStringLiteral("later Enter")) {
                    QTest::keyClick(results, Qt::Key_Return);
                } else if (press == QStringLiteral("later Alt+F")) {
                    QTest::keyClick(results, Qt::Key_F, Qt::AltModifier);
                } else {
                    QVERIFY(Click(finish));
                }
            }
        }
        QCOMPARE(ShownStep(*form), saved ? 0 : 3);
        QCOMPARE(scratch.Read(QStringLiteral("GedComFile")), saved ? kMerged : kTwoFolders);
        QVERIFY(failures.Texts().isEmpty());
    }

    // Frame rectangles below count the frame the window is given before the
    // window manager's own is known: 8 pixels at the sides and bottom, 28 on top.
    void placementOnTheScreen_data() {
        // With its frame the window takes 646 by 437 pixels: 630 + 8 + 8 and 401 + 28 + 8. Its
        // usual place is (416, 141), so it needs an area that reaches to 1062 by 578.
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QSize>("client");
        QTest::newRow("large screen")
            << QRect(0, 0, 1920, 1050) << QPoint(416, 141) << QSize(630, 401);
        QTest::newRow("just fits") << QRect(0, 0, 1062, 578) << QPoint(416, 141) << QSize(630, 401);
        // The window is moved rather than shrunk as long as its size fits: 1061 - 646 = 415.
        QTest::newRow("one pixel too narrow")
            << QRect(0, 0, 1061, 578) << QPoint(415, 141) << QSize(630, 401);
        // 800 - 646 = 154 moves it left. The area reaches down to 24 + 576 = 600, below the
        // window's end at 578, so the height stays at 141.
        QTest::newRow("800 by 600 with a top panel")
            << QRect(0, 24, 800, 576) << QPoint(154, 141) << QSize(630, 401);
        // Too small both ways, so the window shrinks to what the frame leaves: 640 - 16 = 624 and
        // 372 - 36 = 336.
        QTest::newRow("1280 by 800 at scale 2, bottom panel")
            << QRect(0, 0, 640, 372) << QPoint(0, 0) << QSize(624, 336);
        // The width fits and stays 630; the height becomes 384 - 36 = 348. The usual place lies
        // left of this area, so the window goes to its left edge, 1920.
        QTest::newRow("1366 by 768 at scale 2, away from the origin")
            << QRect(1920, 0, 683, 384) << QPoint(1920, 0) << QSize(630, 348);
        // The smallest size, 360 by 258, wins over the area. The window then sticks out to the
        // right and below, with its top left corner in view.
        QTest::newRow("smaller than the smallest window")
            << QRect(0, 0, 320, 240) << QPoint(0, 0) << QSize(360, 258);
    }

    void placementOnTheScreen() {
        QFETCH(QRect, available);
        QFETCH(QPoint, place);
        QFETCH(QSize, client);
        // Set before the form is made, because the form asks for the area while it is being
        // constructed. Declared first, it also outlives the form.
        const ScreenArea area(available);
        KeepSettingsInScratch();
        TForm1 form;
        QCOMPARE(area.Asked(), QPoint(416, 141));
        QCOMPARE(form.pos(), place);
        QCOMPARE(form.size(), client);
    }

    // However small the user makes it, the chooser and the buttons stay whole
    // and apart.
    void smallWindowKeepsChooserAndButtonsInView_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("chooserWidth");
        // The edit's width is the window's less 29 pixels: 360 - 29 = 331, 500 - 29 = 471, 629 -
        // 29 = 600.
        QTest::newRow("far too small") << QSize(50, 50) << QSize(360, 258) << 331;
        QTest::newRow("narrower") << QSize(500, 300) << QSize(500, 300) << 471;
        QTest::newRow("one pixel narrower") << QSize(629, 401) << QSize(629, 401) << 600;
    }

    void smallWindowKeepsChooserAndButtonsInView() {
        QFETCH(QSize, asked);
        QFETCH(QSize, client);
        QFETCH(int, chooserWidth);
        ScratchFolder scratch;
        const auto form = OpenForm();
        form->resize(asked);
        // Tried repeatedly, since the window system may apply the new size only after resize has
        // returned.
        QTRY_COMPARE(form->size(), client);
        // Where it was, unless the window is too short: then higher.
        const QWidget* chooser = Child(*form, "GedComFile");
        QCOMPARE(chooser->size(), QSize(chooserWidth, 21));
        QCOMPARE(chooser->x(), 16);
        QVERIFY(chooser->y() <= 200);
        // Compares two truths: the edit stands at 200 exactly when the window has its full height
        // of 401 or more, and higher up in a shorter one.
        QCOMPARE(chooser->y() == 200, client.height() >= 401);
        // A widget's geometry is relative to its parent. Mapped to the form, rectangles of widgets
        // with different parents can be compared.
        const auto onForm = [&form](const QWidget* widget) {
            return QRect(widget->mapTo(form.get(), QPoint()), widget->size());
        };
        const QRect line = onForm(Child(*form, "MediaBaseLine"));
        QVERIFY(line.top() > onForm(chooser).bottom());
        for (const QPushButton* button : form->findChildren<QPushButton*>()) {
            // The place of a hidden button says nothing about what the user sees.
            if (!button->isVisible()) {
                continue;
            }
            const QRect place = onForm(button);
            // The button's name goes into the message, as a failure inside the loop wouldn't
            // otherwise tell which button it was.
            QVERIFY2(form->rect().contains(place), qPrintable(button->objectName()));
            QVERIFY2(!place.intersects(onForm(chooser)), qPrintable(button->objectName()));
            QVERIFY2(place.top() > line.bottom(), qPrintable(button->objectName()));
        }
    }
};

// Supplies main with the application object the widgets need. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code compiled along with it.
QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
