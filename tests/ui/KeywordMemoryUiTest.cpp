/*
 * Types keyword texts into the folder grid on step 2 and checks them in three places: the table
 * behind the grid, the mark on the cell and the memory file on disk. OpenFile brings a form to
 * step 2, Type and ClickFolderKey work in the grid, and MemoryOf reads the file without the form,
 * so a text held by the window alone does not pass. Destroying a form and opening another stands
 * for a new run. The tests share the folders set up in initTestCase, so a stored choice outlasts
 * the test that made it.
 */
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QtTest>

#include "ShellTestSupport.h"
#include "ToolTipSupport.h"
#include "engine/job/KeywordMemory.h"
#include "ui/Cp1252Codec.h"
#include "ui/KeywordMemoryStore.h"
#include "ui/ProgramSettings.h"
#include "ui/WrappedTextDelegate.h"

namespace {

// kTwoFolders' rows in the folder grid, and their proposals.
constexpr int kHolidaysRow = 1;
// The same row numbers serve the grid's model and the job's folder table.
constexpr int kScansRow = 2;
const QString kScansProposal = QStringLiteral("Scans");

QAbstractItemView* Grid(const TForm1& form) {
    return qobject_cast<QAbstractItemView*>(Child(form, "DirList"));
}

// Reads the job's table, not the view, so a text still being typed is not seen until the editor
// writes it back. Cells takes the column first, the reverse of the model's index(row, column).
QString Keywords(const TForm1& form, int row) {
    return Cp1252Codec::Decode(form.Job().FolderTable().Cells(1, row));
}

// A cell without data for the role gives an invalid QVariant, which toBool turns into false, so it
// counts as unmarked.
bool Marked(const TForm1& form, int row) {
    return Grid(form)->model()->index(row, 1).data(WrappedTextDelegate::kMarkRole).toBool();
}

// Names the file on step 1 and goes on to step 2.
[[nodiscard]] bool OpenFile(TForm1& form, const QString& path) {
    auto* name = qobject_cast<QLineEdit*>(Child(form, "GedComFile"));
    HELPER_VERIFY(name != nullptr);
    // On a form that comes back to step 1 the field still holds the earlier path; with all of it
    // selected, the typing replaces it.
    name->selectAll();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    HELPER_COMPARE(ShownStep(form), 2);
    // The chooser's suggestions for the path typed may still come up.
    QTest::qWait(50);
    // A popup left open would take the clicks and keys meant for the form. Every other top-level
    // window is hidden, so a test can have just one form in use at a time.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &form) {
            window->hide();
        }
    }
    // OpenCell finds the editor through QApplication::focusWidget(), which gives null while no
    // window of the application is active.
    QApplication::setActiveWindow(&form);
    return true;
}

// Clicks the keyword cell of row, so the cell editor opens there; the editor.
QWidget* OpenCell(TForm1& form, int row) {
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the grid. The result is null when the focus went to something other than a plain text
    // editor, and callers check for that.
    QAbstractItemView* grid = Grid(form);
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    return qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
}

// Replaces the text of row's keyword cell by typing; Tab when tab.
[[nodiscard]] bool Type(TForm1& form, int row, const QString& text, bool tab = true) {
    // With tab false the editor stays open and its text is not yet accepted, which is the state
    // the tests of Cancel, Back and the close box start from. The cell's new text is not checked
    // here.
    QWidget* editor = OpenCell(form, row);
    HELPER_VERIFY(editor != nullptr);
    // Selects the old text so that the typed one replaces it: "Scans" becomes "Letters", not a mix
    // of both.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    if (tab) {
        QTest::keyClick(editor, Qt::Key_Tab);
    }
    return true;
}

// Clicks row's folder key: the editor closes and the grid keeps the focus.
void ClickFolderKey(TForm1& form, int row) {
    QAbstractItemView* grid = Grid(form);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, 0)).center());
}

// Reads what is on disk at this moment. A file that can't be opened gives an empty memory, so a
// size of 1 or 2 also proves that the file was written.
kwgen::KeywordMemory MemoryOf(const QString& gedFile) {
    QFile file(KeywordMemoryStore(gedFile).Path());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = file.readAll();
    return kwgen::KeywordMemory::FromJson(std::string_view(text.constData(), text.size()));
}

// Asks target for its context menu at pos, as a right click does, and chooses
// the entry that puts the proposal back.
[[nodiscard]] bool ChooseFromMenu(QWidget* target, QPoint pos) {
    // sendEvent returns after the handler has run, so this works with a menu that is shown without
    // blocking; one run by exec() would hold the test here.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    QMenu* menu = nullptr;
    // The lambda stores the popup and returns it as the condition, so menu is not null once the
    // wait has succeeded.
    HELPER_VERIFY(QTest::qWaitFor(
        [&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("&Put the proposed keywords back")) {
            entry = action;
        }
    }
    HELPER_VERIFY(entry != nullptr);
    HELPER_VERIFY(entry->isEnabled());
    HELPER_COMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    // trigger() runs the action without a click on the menu, so the menu stays open and has to be
    // closed by hand.
    entry->trigger();
    menu->close();
    return true;
}

// Uses the default locale, so the expected tooltip follows the date format of the machine the test
// runs on.
QString ShortToday() {
    return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

QCheckBox* UseBox(const TForm1& form) {
    return form.findChild<QCheckBox*>(QStringLiteral("UseRemembered"));
}

// Clicks the box itself, as a user does.
[[nodiscard]] bool Toggle(QCheckBox* box) {
    // The box belongs to step 1, so callers must have gone back there before they toggle it.
    HELPER_VERIFY(box != nullptr && box->isVisible());
    const bool before = box->isChecked();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    HELPER_COMPARE(box->isChecked(), !before);
    return true;
}

}  // namespace

// The keyword texts a user sets are remembered per file, between runs and
// across Back and Next.
class KeywordMemoryUiTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The tests close windows and go on in the same process; closing the last one must not ask
        // the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        UseEmptyTestFolders();
    }

    void anEditOutlivesTheWindow_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Tab, then Esc") << QStringLiteral("esc");
        QTest::newRow("write-back, then a crash") << QStringLiteral("crash");
        QTest::newRow("Cancel while editing") << QStringLiteral("cancel");
        QTest::newRow("close box while editing") << QStringLiteral("close");
    }

    // Each way leaves the first window differently, then a second window must show the edit from
    // the stored memory. Tab is pressed for "esc" alone; the other three start with the editor
    // still open and the text not accepted.
    void anEditOutlivesTheWindow() {
        QFETCH(QString, way);
        ScratchFolder scratch;
        const QString ged = scratch.Path(QStringLiteral("tree.ged"));
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        auto form = OpenForm();
        QVERIFY(OpenFile(*form, ged));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("Letters"), way == QStringLiteral("esc")));
        if (way == QStringLiteral("esc")) {
            // Takes the focus from any open cell editor to the grid, so that Esc reaches the grid
            // and leaves the wizard.
            ClickFolderKey(*form, kHolidaysRow);
            QTest::keyClick(Grid(*form), Qt::Key_Escape);
            QCOMPARE(ShownStep(*form), 0);
        } else if (way == QStringLiteral("crash")) {
            // The write-back timer takes the edit to its cell; then the window
            // goes without closing.
            QTRY_COMPARE(Keywords(*form, kScansRow), QStringLiteral("Letters"));
        } else if (way == QStringLiteral("cancel")) {
            QVERIFY(Click(ButtonOf(*form, "ButtonCancel")));
            QCOMPARE(ShownStep(*form), 0);
        } else {
            QVERIFY(form->close());
        }
        // For "crash" this is the first thing that happens to the window: it is destroyed with no
        // close() before it, so the edit must have been stored by then.
        form.reset();

        form = OpenForm();
        QVERIFY(OpenFile(*form, ged));
        QCOMPARE(Keywords(*form, kScansRow), QStringLiteral("Letters"));
        QVERIFY(Marked(*form, kScansRow));
        // The row nobody edited keeps its proposal and stays unmarked, so remembering one folder
        // doesn't touch its neighbour.
        QCOMPARE(Keywords(*form, kHolidaysRow), QStringLiteral("Holidays ,Spain"));
        QVERIFY(!Marked(*form, kHolidaysRow));
    }

    void backAndNextKeepTheEdits() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(OpenFile(*form, scratch.Path(QStringLiteral("tree.ged"))));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("Letters")));
        // Not accepted by Tab: Back takes the focus and the editor writes back.
        QVERIFY(Type(*form, kHolidaysRow, QStringLiteral("Spain 2005"), false));
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QCOMPARE(ShownStep(*form), 1);
        // Going on from step 1 fills step 2 again. Both texts and both marks have to come through,
        // the one accepted by Tab and the one Back took from the open editor.
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(Keywords(*form, kScansRow), QStringLiteral("Letters"));
        QCOMPARE(Keywords(*form, kHolidaysRow), QStringLiteral("Spain 2005"));
        QVERIFY(Marked(*form, kScansRow));
        QVERIFY(Marked(*form, kHolidaysRow));
    }

    void finishThenStartAgainMarksAndMergesTheRememberedText() {
        ScratchFolder scratch;
        const QString ged = scratch.Path(QStringLiteral("tree.ged"));
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        auto form = OpenForm();
        QVERIFY(OpenFile(*form, ged));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("Letters")));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QCOMPARE(ShownStep(*form), 0);
        form.reset();

        // One file, readable and writable by the user alone (on Windows the
        // profile folder's ACL keeps it so, which mode bits do not show).
        const QString memoryFile = KeywordMemoryStore(ged).Path();
        struct stat st {};
        // stat returns 0 on success; encodeName turns the path into the bytes the file system
        // expects.
        QCOMPARE(::stat(QFile::encodeName(memoryFile).constData(), &st), 0);
#ifndef Q_OS_WIN
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
        QCOMPARE(st.st_mode & 0777, 0600u);
#endif
        const kwgen::KeywordMemory memory = MemoryOf(ged);
        // One entry, for Scans: the untouched Holidays proposal is not stored as if the user had
        // set it.
        QCOMPARE(memory.Size(), std::size_t{1});
        QCOMPARE(memory.Find("Scans")->keywords, "Letters");
        // canonicalFilePath resolves symbolic links, and gives an empty string for a file that
        // doesn't exist, so the scratch file must still be there.
        QCOMPARE(QString::fromStdString(memory.File()), QFileInfo(ged).canonicalFilePath());

        form = OpenForm();
        QVERIFY(OpenFile(*form, ged));
        QVERIFY(Marked(*form, kScansRow));
        QVERIFY(!Marked(*form, kHolidaysRow));
        QAbstractItemView* grid = Grid(*form);
        // The tooltip names the day the text was set and the proposal it replaced. The edit was
        // made earlier in this test, hence today's date.
        QCOMPARE(
            TipAt(grid, grid->visualRect(grid->model()->index(kScansRow, 1)).center()),
            QStringLiteral("Your keywords from %1; the proposal was: Scans").arg(ShortToday()));
        // A cell that shows its proposal has no tooltip; QCOMPARE treats a null and an empty
        // QString as equal.
        QCOMPARE(TipAt(grid, grid->visualRect(grid->model()->index(kHolidaysRow, 1)).center()),
                 QString());
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        // The remembered text merged, not the proposal: no "Scans" joins.
        const kwgen::TextGrid& results = form->Job().ResultTable();
        // Three rows make row 2 the last one. Column 0 holds the picture's path and column 1 its
        // merged keywords.
        QCOMPARE(results.RowCount(), 3);
        QCOMPARE(results.Cells(0, 2), "media\\Scans\\b.jpg");
        QCOMPARE(results.Cells(1, 2), "Letters,old");
    }

    void resetPutsTheProposalBackAndForgets_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Ctrl+Backspace in the editor") << QStringLiteral("editor key");
        QTest::newRow("Ctrl+Backspace in the grid") << QStringLiteral("grid key");
        QTest::newRow("the menu of a right click") << QStringLiteral("right click");
        QTest::newRow("the open editor's menu") << QStringLiteral("menu");
    }

    void resetPutsTheProposalBackAndForgets() {
        QFETCH(QString, way);
        ScratchFolder scratch;
        const QString ged = scratch.Path(QStringLiteral("tree.ged"));
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(OpenFile(*form, ged));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("Letters")));
        QVERIFY(Type(*form, kHolidaysRow, QStringLiteral("Spain")));
        // Both folders are remembered before the reset, so the single entry left at the end shows
        // that it forgets one folder and not the whole memory.
        QCOMPARE(MemoryOf(ged).Size(), std::size_t{2});

        QWidget* editor = OpenCell(*form, kScansRow);
        QVERIFY(editor != nullptr);
        if (way == QStringLiteral("editor key")) {
            // In a plain text editor this key normally deletes the word before the cursor, which
            // would not yield "Scans"; the checks below therefore tell a reset from ordinary
            // editing.
            QTest::keyClick(editor, Qt::Key_Backspace, Qt::ControlModifier);
        } else if (way == QStringLiteral("grid key")) {
            ClickFolderKey(*form, kScansRow);
            // The key must go to the grid itself here; with an editor still open this would repeat
            // the first case.
            QCOMPARE(QApplication::focusWidget(), Grid(*form));
            QTest::keyClick(Grid(*form), Qt::Key_Backspace, Qt::ControlModifier);
        } else if (way == QStringLiteral("right click")) {
            // The press opens the editor; the menu is asked for where it was.
            QAbstractItemView* grid = Grid(*form);
            const QPoint at = grid->visualRect(grid->model()->index(kScansRow, 1)).center();
            QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at);
            QVERIFY(ChooseFromMenu(grid->viewport(), at));
        } else {
            auto* text = qobject_cast<QPlainTextEdit*>(editor);
            // The context menu event of a text editor arrives at its viewport, so it is sent there
            // with a point in viewport coordinates.
            QVERIFY(ChooseFromMenu(text->viewport(), QPoint(5, 5)));
        }
        QCOMPARE(Keywords(*form, kScansRow), kScansProposal);
        QVERIFY(!Marked(*form, kScansRow));
        // The editor shows the proposal too, so nothing writes the old text back.
        if (auto* text = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget())) {
            QCOMPARE(text->toPlainText(), kScansProposal);
        }
        // Leaves time for a delayed write-back of the editor's text; the cell is then read again,
        // as the check before the wait could not have seen one.
        QTest::qWait(300);
        QCOMPARE(Keywords(*form, kScansRow), kScansProposal);
        const kwgen::KeywordMemory memory = MemoryOf(ged);
        QCOMPARE(memory.Size(), std::size_t{1});
        // Find gives null for a folder that isn't remembered. The reset removes the entry instead
        // of storing the proposal as the user's text.
        QVERIFY(memory.Find("Scans") == nullptr);
        QVERIFY(Marked(*form, kHolidaysRow));
    }

    void aBrokenMemoryIsSetAsideWithANotice_data() {
        QTest::addColumn<QByteArray>("text");
        // An empty file is there but holds nothing to parse, which differs from having no memory
        // file: it too is set aside with a notice.
        QTest::newRow("empty") << QByteArray();
        // The length is given because the bytes end in a zero, where a plain C string would stop
        // at 7 of the 8. The literal is split after \x7F because the E that follows is a hex digit
        // and would be read as part of the escape.
        QTest::newRow("garbage") << QByteArray(
            "\x7F"
            "ELF\x02\x01\x01\x00",
            8);
        // Breaks off inside a string value, as a file written halfway would.
        QTest::newRow("truncated")
            << QByteArray("{\n  \"keywordGeneratorMemory\": 1,\n  \"gedcomFile\": \"");
        // Well-formed JSON that names a different GEDCOM file. It has an entry for Scans with the
        // keywords "X", so the check for the proposal fails if the entry is used in spite of the
        // wrong file.
        QTest::newRow("another file's") << QByteArray(
            "{\"keywordGeneratorMemory\":1,\"gedcomFile\":\"/elsewhere/tree.ged\","
            "\"folders\":[{\"folder\":\"Scans\",\"keywords\":\"X\","
            "\"proposal\":\"Scans\",\"set\":\"2026-01-01\"}]}");
    }

    void aBrokenMemoryIsSetAsideWithANotice() {
        QFETCH(QByteArray, text);
        ScratchFolder scratch;
        const QString ged = scratch.Path(QStringLiteral("tree.ged"));
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const QString memoryFile = KeywordMemoryStore(ged).Path();
        // No form has stored anything for this file yet, so the folder may not exist, and open()
        // doesn't create folders.
        QVERIFY(QDir().mkpath(KeywordMemoryStore::Folder()));
        // Clears what an earlier run may have left, so that the .broken file read below comes from
        // this one. A failure because there is none doesn't matter.
        QFile::remove(memoryFile + QStringLiteral(".broken"));
        {
            // The block closes the file, which flushes the text to disk before the form reads it.
            QFile file(memoryFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(text), qint64(text.size()));
        }
        // Set up before the file is opened, so that a failure reported during the scan would be in
        // the log; the damaged memory must show up in the notice alone.
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(OpenFile(*form, ged));
        QVERIFY(failures.Texts().isEmpty());
        QCOMPARE(Keywords(*form, kScansRow), kScansProposal);
        auto* notice = form->findChild<QLabel*>(QStringLiteral("MemoryNotice"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
                 QStringLiteral("Could not read your earlier keywords; set aside as ") +
                     QFileInfo(memoryFile).fileName() + QStringLiteral(".broken"));
        // The label gives the file name alone; the full path, followed by ": " and the reason, is
        // left to the tooltip.
        QVERIFY(notice->toolTip().startsWith(QDir::toNativeSeparators(memoryFile) +
                                             QStringLiteral(".broken: ")));
        QVERIFY(!notice->text().contains(u'\n'));
        // The damaged file is moved, not copied: the old name is free for a new memory, and the
        // .broken file holds the same bytes as before.
        QVERIFY(!QFile::exists(memoryFile));
        QFile broken(memoryFile + QStringLiteral(".broken"));
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QCOMPARE(broken.readAll(), text);

        // A new memory starts with the next edit; the notice stays for this file.
        QVERIFY(Type(*form, kScansRow, QStringLiteral("Letters")));
        QCOMPARE(MemoryOf(ged).Size(), std::size_t{1});
        QVERIFY(notice->isVisible());
        // The next file's scan has nothing to tell.
        QVERIFY(scratch.Write(QStringLiteral("other.ged"), kTwoFolders));
        // The notice belongs to one file. It outlived an edit above, and opening a file with no
        // damaged memory has to hide it.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(OpenFile(*form, scratch.Path(QStringLiteral("other.ged"))));
        QVERIFY(!notice->isVisible());
    }

    // Both files have the same name, content and folder keys and differ in their directory alone,
    // so a memory found by file name or folder key would mix them up.
    void twoFilesWithTheSameFoldersKeepTheirOwnMemories() {
        ScratchFolder scratch;
        QVERIFY(QDir(scratch.Path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(scratch.Path()).mkpath(QStringLiteral("b")));
        const QString a = scratch.Path(QStringLiteral("a/tree.ged"));
        const QString b = scratch.Path(QStringLiteral("b/tree.ged"));
        QVERIFY(scratch.Write(QStringLiteral("a/tree.ged"), kTwoFolders));
        QVERIFY(scratch.Write(QStringLiteral("b/tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(OpenFile(*form, a));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("A's letters")));
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(OpenFile(*form, b));
        // The text just stored for a must not appear in b, although both have a Scans folder.
        QCOMPARE(Keywords(*form, kScansRow), kScansProposal);
        QVERIFY(!Marked(*form, kScansRow));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("B's letters")));
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(OpenFile(*form, a));
        QCOMPARE(Keywords(*form, kScansRow), QStringLiteral("A's letters"));
        QVERIFY(KeywordMemoryStore(a).Path() != KeywordMemoryStore(b).Path());
        // Kept in a local, so the memory is still alive while the pointer from Find is used.
        const kwgen::KeywordMemory memoryOfB = MemoryOf(b);
        const kwgen::RememberedFolder* scansOfB = memoryOfB.Find("Scans");
        QVERIFY(scansOfB != nullptr);
        QCOMPARE(scansOfB->keywords, "B's letters");
    }

    void theCheckBoxOnStep1LeavesTheMemoryOut() {
        ScratchFolder scratch;
        const QString ged = scratch.Path(QStringLiteral("tree.ged"));
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        auto form = OpenForm();
        // The box is owned by this form, so the pointer holds across Back and Next but not past
        // form.reset(); the second form is asked for its own.
        QCheckBox* box = UseBox(*form);
        QVERIFY(box != nullptr && box->isVisible() && box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("&Use the keywords I set before for this file"));
        QVERIFY(OpenFile(*form, ged));
        QVERIFY(Type(*form, kScansRow, QStringLiteral("Letters")));

        // Off: the next scan shows the proposals, and edits are not remembered.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(Toggle(box));
        // The path is still in the field, so a click on Next is enough to scan the same file
        // again, now without its memory.
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(Keywords(*form, kScansRow), kScansProposal);
        QVERIFY(!Marked(*form, kScansRow));
        QVERIFY(Type(*form, kHolidaysRow, QStringLiteral("Spain")));
        // The one entry is "Letters" from before the switch. Turning the box off neither adds
        // "Spain" nor deletes what was stored.
        QCOMPARE(MemoryOf(ged).Size(), std::size_t{1});
        form.reset();

        // The choice is kept; on again, the remembered text comes back.
        form = OpenForm();
        QVERIFY(!UseBox(*form)->isChecked());
        QVERIFY(Toggle(UseBox(*form)));
        QVERIFY(OpenFile(*form, ged));
        QCOMPARE(Keywords(*form, kScansRow), QStringLiteral("Letters"));
        QVERIFY(Marked(*form, kScansRow));
        // The setting is read while the form is still open, so it was stored by the click or on
        // the way to step 2, not on closing. A missing key would read as false.
        QVERIFY(OpenProgramSettings()->value(QStringLiteral("keywords/useRemembered")).toBool());
    }
};

// Makes the QApplication and runs the private slots in the order they are declared, each one with
// a matching _data slot once per row. The .moc include is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(KeywordMemoryUiTest)
#include "KeywordMemoryUiTest.moc"
