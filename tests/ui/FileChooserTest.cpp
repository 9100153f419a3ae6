/*
 * Checks the file name box, FilenameEdit, first by itself and then as part of the wizard. Chooser
 * puts a box in a bare window over a scratch folder and serves the tests of text, paste, drop,
 * browsing and focus; the later tests open the whole form and follow what Enter, Esc and Next do
 * with the name. BrowseAnswers takes the place of the file dialog through the browse hook, so no
 * real dialog opens while it lives. The tables in the slots ending in _data feed the slots of the
 * same name.
 */
#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QFileSystemModel>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <memory>
#include <optional>

#include "ShellTestSupport.h"
#include "ui/BrowseDialog.h"
#include "ui/FilenameEdit.h"
#include "ui/ProgramSettings.h"

namespace {

// Answers browse requests with a given answer and keeps each request.
class BrowseAnswers final {
public:
    // The hook holds a pointer to this object, so the object must stay where it is until the
    // destructor takes the hook away.
    explicit BrowseAnswers(std::optional<QString> answer) : answer_(std::move(answer)) {
        SetBrowseHook([this](const BrowseRequest& request) {
            requests_.push_back(request);
            return answer_;
        });
    }
    // Without this the hook would outlive the object, and the next browse request would write into
    // freed memory.
    ~BrowseAnswers() { SetBrowseHook({}); }
    // A copy would not be the one the hook points to, yet its destructor would remove the hook.
    BrowseAnswers(const BrowseAnswers&) = delete;
    BrowseAnswers& operator=(const BrowseAnswers&) = delete;

    // Holds for the requests that follow, until it is changed again. An empty optional stands for
    // Cancel.
    void Answer(std::optional<QString> answer) { answer_ = std::move(answer); }
    // The requests lie in a vector, so a reference to one of them may dangle once a further
    // request is added.
    const std::vector<BrowseRequest>& Requests() const { return requests_; }

private:
    std::optional<QString> answer_;
    std::vector<BrowseRequest> requests_;
};

// A shown, focused chooser in a scratch folder holding "my tree.ged",
// "tree.ged" and the folder "folder".
struct Chooser {
    ScratchFolder scratch;
    QWidget window;
    // The window is the parent and deletes the box, so this pointer owns nothing. The window must
    // be declared before it, and the scratch folder before both: members go in reverse order, so
    // the folder outlives the widgets that look into it.
    FilenameEdit* edit = new FilenameEdit(&window);

    Chooser() {
        // A failed QVERIFY leaves the constructor early but not the test that called it: the test
        // is marked as failed and still runs on with a half-made chooser.
        QVERIFY(scratch.Write(QStringLiteral("my tree.ged"), "0 HEAD\n"));
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), "0 HEAD\n"));
        QDir(scratch.Path()).mkdir(QStringLiteral("folder"));
        edit->setGeometry(16, 20, 601, 21);
        window.resize(640, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus and shortcuts need an active window. A miss is just a warning here, as tests that
        // set a text and read it back do without.
        if (!QTest::qWaitForWindowActive(&window)) {
            qWarning("window did not become active");
        }
        edit->setFocus(Qt::OtherFocusReason);
    }
};

// Works on its own copy and leaves a text without %S as it is, so table rows can mix full and
// relative names.
QString Expand(QString text, const ScratchFolder& scratch) {
    return text.replace(QStringLiteral("%S"), scratch.Path());
}

}  // namespace

class FileChooserTest final : public QObject {
    Q_OBJECT

private slots:
    // %S stands for the scratch folder, which is also the current folder.
    void fileNameFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("start text, no such file") << "GedComFile"
                                                  << "GedComFile";
        // A text that names an existing file as a whole is taken whole, blanks included. The
        // missing file two rows down shows the other case.
        QTest::newRow("existing file with a space") << "%S/my tree.ged"
                                                    << "%S/my tree.ged";
        QTest::newRow("relative existing file with a space") << "my tree.ged"
                                                             << "my tree.ged";
        // With no such file the text is read as a list of items and ends at the first blank, so
        // "such.ged" is dropped.
        QTest::newRow("missing file with a space") << "%S/no such.ged"
                                                   << "%S/no";
        QTest::newRow("quoted existing file") << "\"%S/my tree.ged\""
                                              << "%S/my tree.ged";
        // Inside quotes a blank belongs to the name, whether the file exists or not.
        QTest::newRow("quoted missing file") << "\"%S/no such.ged\""
                                             << "%S/no such.ged";
        // An existing folder gets a separator at its end, which tells it from a file. The next row
        // shows that a second one is not added.
        QTest::newRow("existing folder") << "%S/folder"
                                         << "%S/folder/";
        QTest::newRow("existing folder with separator") << "%S/folder/"
                                                        << "%S/folder/";
        QTest::newRow("relative folder") << "folder"
                                         << "folder/";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << " \t "
                               << "";
        // Leading blanks and empty quote pairs are skipped before the item starts; then the blank
        // after "x.ged" ends it.
        QTest::newRow("blanks and empty quote pairs first") << " \"\" \"\"x.ged y"
                                                            << "x.ged";
        // Quotes may open in the middle of an item. They are dropped and shield the blank between
        // b and c, and the blank after d, outside them, ends the item: a, "b c" and d make "ab
        // cd".
        QTest::newRow("quoted stretch inside") << "a\"b c\"d e"
                                               << "ab cd";
        // A quote that is not closed runs to the end of the text.
        QTest::newRow("unclosed quote") << "\"a b"
                                        << "a b";
        // The character 01 ends an item just as a blank does, so z is lost along with b.
        QTest::newRow("control character ends the item") << "a\x01z b"
                                                         << "a";
        // Characters above ASCII must not pass for control characters: Å stays in the item and the
        // blank after r ends it.
        QTest::newRow("non-ASCII belongs to the item")
            << QString::fromUtf8("\xC3\x85r \xC3\xA5") << QString::fromUtf8("\xC3\x85r");
    }

    void fileNameFromText() {
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        Chooser chooser;
        chooser.edit->setText(Expand(text, chooser.scratch));
        QCOMPARE(chooser.edit->FileName(), Expand(fileName, chooser.scratch));
    }

    void typedPathIsTheFileName() {
        Chooser chooser;
        // With the text selected, the first key replaces it, so nothing that stood in the box gets
        // in front of the path.
        chooser.edit->selectAll();
        // The path comes in key by key here, with suggestions at work, and must still read the
        // same as one set at once.
        QTest::keyClicks(chooser.edit, chooser.scratch.Path(QStringLiteral("tree.ged")));
        QCOMPARE(chooser.edit->FileName(), chooser.scratch.Path(QStringLiteral("tree.ged")));
    }

    void pasteKeepsTheFirstLine_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::newRow("LF") << "first\nsecond"
                            << "first";
        // Both characters of the break are cut: a leftover carriage return would make the name
        // differ from "first".
        QTest::newRow("CR LF") << "first\r\nsecond"
                               << "first";
        QTest::newRow("CR") << "first\rsecond"
                            << "first";
        // The first line counts even if it is empty; the paste does not move on to the second.
        QTest::newRow("line break first") << "\nsecond"
                                          << "";
        QTest::newRow("one line") << "only"
                                  << "only";
    }

    void pasteKeepsTheFirstLine() {
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        Chooser chooser;
        // The box is emptied first, so that the text afterwards is the pasted part alone.
        chooser.edit->clear();
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(chooser.edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(chooser.edit->text(), text);
    }

    // Two files and a folder are dropped together. The first one is taken, and the rest are passed
    // over without a failure being reported.
    void dropTakesTheFirstFileOnly() {
        Chooser chooser;
        FailureLog failures;
        QVERIFY(DropFiles(chooser.edit, {chooser.scratch.Path(QStringLiteral("my tree.ged")),
                                         chooser.scratch.Path(QStringLiteral("tree.ged")),
                                         chooser.scratch.Path(QStringLiteral("folder"))}));
        const QString first =
            QDir::toNativeSeparators(chooser.scratch.Path(QStringLiteral("my tree.ged")));
        // The name has a blank, so the box puts quotes around it, and FileName takes them off
        // again.
        QCOMPARE(chooser.edit->text(), u'"' + first + u'"');
        QCOMPARE(chooser.edit->FileName(), first);
        QVERIFY(failures.Texts().isEmpty());
    }

    void settingTheName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "/a/b.ged"
                               << "/a/b.ged";
        // The quotes keep the blank in the name when the text is read back, even if there is no
        // such file.
        QTest::newRow("space gets quotes") << "/a b/c.ged"
                                           << "\"/a b/c.ged\"";
        // A name that comes in quotes is not quoted a second time.
        QTest::newRow("already quoted") << "\"/a b/c.ged\""
                                        << "\"/a b/c.ged\"";
        QTest::newRow("empty") << ""
                               << "";
    }

    void settingTheName() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        Chooser chooser;
        chooser.edit->SetFileName(path);
        QCOMPARE(chooser.edit->text(), text);
    }

    void invalidNameKeepsTheText() {
        Chooser chooser;
        chooser.edit->setText(QStringLiteral("kept"));
        // Blanks give an empty name, the one invalid name on this host.
        try {
            chooser.edit->SetFileName(QStringLiteral("  "));
            QFAIL("no exception");
        } catch (const std::runtime_error& failure) {
            // The message ends with the name as given: one blank after the dash and then the two
            // of the name make three.
            QCOMPARE(QString::fromLocal8Bit(failure.what()),
                     QStringLiteral("Invalid file name -   "));
        }
        // The name is checked before the text is touched, so a refused one leaves the box as it
        // was.
        QCOMPARE(chooser.edit->text(), QStringLiteral("kept"));
    }

    // The requests share one chooser and build on each other: the file chosen in the first decides
    // the folder of the second, and the name proposed in the first comes back there. A step added
    // in between would change what the later ones expect.
    void browseCarriesItsFolderAndName() {
        Chooser chooser;
        chooser.edit->setText(QStringLiteral("GedComFile"));
        const QString chosen = chooser.scratch.Path(QStringLiteral("my tree.ged"));
        // The chooser shows the name in the system's own form.
        const QString quoted = u'"' + QDir::toNativeSeparators(chosen) + u'"';
        BrowseAnswers answers(chosen);

        QTest::keyClick(chooser.edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(answers.Requests().size(), 1U);
        const BrowseRequest& first = answers.Requests()[0];
        QCOMPARE(first.title, QStringLiteral("Browse"));
        QCOMPARE(first.filter, QStringLiteral("GedCom File (*.ged)"));
        // The start text has no folder part, so none is passed on.
        QCOMPARE(first.initialDir, QString());
        QCOMPARE(first.fileName, QStringLiteral("GedComFile"));
        QCOMPARE(chooser.edit->text(), quoted);
        QCOMPARE(chooser.edit->FileName(), QDir::toNativeSeparators(chosen));
        // The focus is back in the box after the dialog, so the user can go on by keyboard.
        QCOMPARE(QApplication::focusWidget(), chooser.edit);

        // An empty text is no valid name: the dialog keeps its last name and
        // starts in the chosen file's folder. Cancel changes nothing.
        answers.Answer(std::nullopt);
        chooser.edit->clear();
        // The button inside the box asks in the same way as Alt+Down above.
        QVERIFY(Click(chooser.edit->findChild<QToolButton*>()));
        QCOMPARE(answers.Requests().size(), 2U);
        QCOMPARE(answers.Requests()[1].initialDir,
                 QDir::toNativeSeparators(chooser.scratch.Path()));
        QCOMPARE(answers.Requests()[1].fileName, QStringLiteral("GedComFile"));
        QCOMPARE(chooser.edit->text(), QString());
        QCOMPARE(QApplication::focusWidget(), chooser.edit);

        // A folder proposes no name; a file proposes itself from its folder.
        chooser.edit->setText(chooser.scratch.Path(QStringLiteral("folder")));
        // The answer is still Cancel from here on, so these requests leave the text alone.
        QTest::keyClick(chooser.edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(answers.Requests()[2].initialDir, chooser.scratch.Path(QStringLiteral("folder/")));
        QCOMPARE(answers.Requests()[2].fileName, QString());
        chooser.edit->setText(quoted);
        QTest::keyClick(chooser.edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(answers.Requests()[3].initialDir,
                 QDir::toNativeSeparators(chooser.scratch.Path() + u'/'));
        // The proposed name is the full path without the quotes that the box shows.
        QCOMPARE(answers.Requests()[3].fileName, QDir::toNativeSeparators(chosen));
        QCOMPARE(chooser.edit->text(), quoted);
    }

    void focusByKeySelectsTheWholeText() {
        Chooser chooser;
        // A second box is needed to take the focus away, so that it can come back once by key and
        // once by mouse.
        auto* other = new QLineEdit(&chooser.window);
        other->setGeometry(16, 60, 100, 21);
        other->show();
        chooser.edit->setText(QStringLiteral("GedComFile"));
        other->setFocus(Qt::OtherFocusReason);

        // The chooser was made first and so stands before the other box in the tab order, which is
        // why the way back is Shift+Tab.
        QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), chooser.edit);
        QCOMPARE(chooser.edit->selectedText(), QStringLiteral("GedComFile"));

        other->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(chooser.edit, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(QApplication::focusWidget(), chooser.edit);
        // A click puts the cursor at a place in the text, and selecting everything would undo
        // that.
        QCOMPARE(chooser.edit->selectedText(), QString());
    }

    void suggestionsListRelativeNames() {
        Chooser chooser;
        chooser.edit->clear();
        // "my" has no folder part and is completed from the current folder. Of the three entries
        // there, "my tree.ged" is the one that matches.
        QTest::keyClicks(chooser.edit, QStringLiteral("my"));
        QAbstractItemView* popup = chooser.edit->completer()->popup();
        // The file system model reads the folder in the background, so the list may open a little
        // after the last key.
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->model()->rowCount(), 1);
        QCOMPARE(chooser.edit->text(), QStringLiteral("my"));  // nothing typed in for the user
        // Down marks the first entry. Until then Return would not take a suggestion.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        // The name goes in without quotes. It still reads whole, since a file by that name exists.
        QCOMPARE(chooser.edit->text(), QStringLiteral("my tree.ged"));
    }

    // Keys go in through the window, as the system delivers them: while the
    // list is open it sees them first.
    void keysWithTheSuggestionListOpen_data() {
        QTest::addColumn<QString>("typed");
        // A key and its modifiers share one number, as in Alt+N below; the test takes them apart
        // again.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");  // 0: the window closed
        const int enter = Qt::Key_Return;
        const int down = Qt::Key_Down;
        const int esc = Qt::Key_Escape;
        // No entry of the list is marked, so Enter goes past the list to the form and loads the
        // typed name.
        QTest::newRow("Enter runs Next") << "tree.ged" << QList<int>{enter} << "tree.ged" << 2;
        QTest::newRow("keypad Enter runs Next")
            << "tree.ged" << QList<int>{int(Qt::Key_Enter)} << "tree.ged" << 2;
        // Here Down has marked the entry, so Enter takes it and the form stays on step 1. It needs
        // another Enter, as in the next row, to go on.
        QTest::newRow("Enter in the list takes the suggestion")
            << "tree" << QList<int>{down, enter} << "tree.ged" << 1;
        QTest::newRow("then Enter runs Next")
            << "tree" << QList<int>{down, enter, enter} << "tree.ged" << 2;
        QTest::newRow("Alt+N runs Next and closes the list")
            << "tree.ged" << QList<int>{int(Qt::ALT) | int(Qt::Key_N)} << "tree.ged" << 2;
        // The first Esc is used up by the list and does not reach the form, which the next row
        // closes with a second one.
        QTest::newRow("Esc closes the list") << "tree.ged" << QList<int>{esc} << "tree.ged" << 1;
        QTest::newRow("a second Esc cancels")
            << "tree.ged" << QList<int>{esc, esc} << "tree.ged" << 0;
    }

    void keysWithTheSuggestionListOpen() {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, text);
        QFETCH(int, step);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        auto* edit = qobject_cast<FilenameEdit*>(Child(*form, "GedComFile"));
        QTest::keyClicks(edit, typed);
        QAbstractItemView* popup = edit->completer()->popup();
        // The keys mean something else once the list is closed, so the test has to wait until it
        // is open.
        QTRY_VERIFY(popup->isVisible());

        // A few milliseconds apart, as typed: a release and a press at the
        // same moment are a key held down.
        for (const int key : keys) {
            QTest::qWait(5);
            // The mask keeps the modifier bits, and its inverse below keeps the key: ALT | Key_N
            // gives Alt here and Key_N there.
            auto modifiers = Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask);
            // Qt marks the Enter of the keypad with this modifier, so a made-up key needs it to
            // look like the real one.
            if (key == Qt::Key_Enter) {
                modifiers |= Qt::KeypadModifier;
            }
            QTest::keyClick(form->windowHandle(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                            modifiers);
        }
        // ShownStep gives 0 for the closed window, so one number covers the cancelled case too.
        QCOMPARE(ShownStep(*form), step);
        QVERIFY(!popup->isVisible());
        QCOMPARE(edit->text(), text);
        QVERIFY(failures.Texts().isEmpty());
        if (step == 2) {
            // Two folders make three rows: the folders start at row 1, with row 0 above them.
            QCOMPARE(form->Job().FolderTable().RowCount(), 3);
        }
    }

    // A folder that finishes loading after the user closed the list (as one
    // may while a long scan runs) does not bring the list back.
    void closedListStaysClosedWhenAFolderLoads() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        auto* edit = qobject_cast<FilenameEdit*>(Child(*form, "GedComFile"));
        QTest::keyClicks(edit, QStringLiteral("tree.ged"));
        QAbstractItemView* popup = edit->completer()->popup();
        QTRY_VERIFY(popup->isVisible());
        // Typed again once the folder is loaded, the list is offered at once.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("d"));
        QVERIFY(popup->isVisible());
        QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
        QVERIFY(!popup->isVisible());

        auto* folders = qobject_cast<QFileSystemModel*>(edit->completer()->model());
        QVERIFY(folders != nullptr);
        // Sends the model's signal by hand, in place of a folder that happens to load late.
        // QCompleter listens to it and may open its list in answer.
        emit folders->directoryLoaded(scratch.Path());
        // Lets a reaction that was queued run before the list is checked.
        QCoreApplication::processEvents();
        QVERIFY(!popup->isVisible());
        // The Esc before closed the list alone, so the form is still open on step 1.
        QCOMPARE(ShownStep(*form), 1);
    }

    // The box starts with the file named on the command line, else the file
    // loaded last while it is still there, else the start text; Next loads
    // the file it names and Finish writes it.
    void startsWithTheNamedFileElseTheLastLoaded_data() {
        QTest::addColumn<QString>("named");    // after the program's name, if not empty
        QTest::addColumn<bool>("loadedLast");  // a window before loaded other.ged
        QTest::addColumn<bool>("lastGone");    // which was deleted since
        QTest::addColumn<QString>("file");     // the file the box names, or empty
        QTest::addColumn<bool>("quoted");
        QTest::newRow("nothing named, nothing loaded")
            << QString() << false << false << QString() << false;
        QTest::newRow("the last file loaded")
            << QString() << true << false << QStringLiteral("other.ged") << false;
        QTest::newRow("the last file loaded, deleted since")
            << QString() << true << true << QString() << false;
        // The scratch folder gets its path when the test runs, so the table holds a mark that the
        // test replaces.
        QTest::newRow("a file named by its full path")
            << QStringLiteral("<scratch>/tree.ged") << false << false << QStringLiteral("tree.ged")
            << false;
        QTest::newRow("a file named relative to the current folder")
            << QStringLiteral("tree.ged") << false << false << QStringLiteral("tree.ged") << false;
        QTest::newRow("a named file wins over the last one")
            << QStringLiteral("tree.ged") << true << false << QStringLiteral("tree.ged") << false;
        // The box shows the path in quotes here because of the blank, although the argument came
        // without them.
        QTest::newRow("a named file with a space in its name")
            << QStringLiteral("my tree.ged") << false << false << QStringLiteral("my tree.ged")
            << true;
        // The name given wins even if there is no such file. The test then sees the load fail, and
        // the next start offers other.ged again.
        QTest::newRow("a named file that is not there")
            << QStringLiteral("missing.ged") << true << false << QStringLiteral("missing.ged")
            << false;
    }

    void startsWithTheNamedFileElseTheLastLoaded() {
        QFETCH(QString, named);
        QFETCH(bool, loadedLast);
        QFETCH(bool, lastGone);
        QFETCH(QString, file);
        QFETCH(bool, quoted);
        ScratchFolder scratch;
        // The three files have the same content, so a Finish that wrote to the wrong one shows up
        // in the comparison at the end.
        for (const char* name : {"tree.ged", "my tree.ged", "other.ged"}) {
            QVERIFY(scratch.Write(QString::fromLatin1(name), kTwoFolders));
        }
        const QString other = QDir::toNativeSeparators(scratch.Path(QStringLiteral("other.ged")));
        // The last file is kept in the settings, so without this a row would start with what the
        // row before it loaded.
        OpenProgramSettings()->clear();
        FailureLog failures;
        if (loadedLast) {
            // A window of its own loads other.ged and is closed at the end of the block, before
            // the one under test opens. With clean settings it must start with the start text.
            const auto before = OpenForm({QStringLiteral("KeywordGenerator")});
            QCOMPARE(qobject_cast<QLineEdit*>(Child(*before, "GedComFile"))->text(),
                     QStringLiteral("GedComFile"));
            QTest::keyClicks(Child(*before, "GedComFile"), other);
            QTest::keyClick(Child(*before, "GedComFile"), Qt::Key_Return);
            QCOMPARE(ShownStep(*before), 2);
        }
        // Removed after it was loaded, so the settings still name a file that is gone.
        if (lastGone) {
            QVERIFY(QFile::remove(other));
        }

        // The program's own name comes first, as on a real command line, and the file follows it.
        QStringList arguments{QStringLiteral("KeywordGenerator")};
        if (!named.isEmpty()) {
            arguments << QString(named).replace(QStringLiteral("<scratch>"), scratch.Path());
        }
        const auto form = OpenForm(arguments);
        auto* edit = qobject_cast<QLineEdit*>(Child(*form, "GedComFile"));
        const QString path = QDir::toNativeSeparators(scratch.Path(file));
        // With no file the start text is expected, otherwise the full path: "tree.ged" comes back
        // with the scratch folder before it, and "my tree.ged" in quotes as well.
        const QString text = file.isEmpty() ? QStringLiteral("GedComFile")
                             : quoted       ? u'"' + path + u'"'
                                            : path;
        QCOMPARE(edit->text(), text);
        // Selected, so typing replaces it.
        QCOMPARE(edit->selectedText(), text);
        QCOMPARE(QApplication::focusWidget(), edit);

        QTest::keyClick(edit, Qt::Key_Return);
        // Covers both ways to fail: the start text, which names no file, and a named file that is
        // missing.
        if (file.isEmpty() || !QFile::exists(path)) {
            QCOMPARE(ShownStep(*form), 1);
            // The start text is looked up like any relative name, so the message gives it with the
            // current folder before it.
            const QString missing =
                file.isEmpty() ? scratch.Path(QStringLiteral("GedComFile")) : path;
            QCOMPARE(failures.Texts(), QStringList{MissingFileMessage(missing)});
            // A file that did not load is not offered next time.
            const auto next = OpenForm({QStringLiteral("KeywordGenerator")});
            // The failed name must not push out the last good one: after "missing.ged" the box
            // offers other.ged, if that was loaded and is still there.
            QCOMPARE(qobject_cast<QLineEdit*>(Child(*next, "GedComFile"))->text(),
                     loadedLast && !lastGone ? other : QStringLiteral("GedComFile"));
            return;
        }
        QCOMPARE(ShownStep(*form), 2);
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        // Keeps the click on Next and the one on Finish from being taken for a double click.
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        // Finish has written the file and closed the window, so the files can be compared from
        // here on.
        QCOMPARE(ShownStep(*form), 0);
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        for (const char* name : {"tree.ged", "my tree.ged", "other.ged"}) {
            // Skips the file that was loaded, and other.ged in case the row had it deleted.
            if (QString::fromLatin1(name) != file && QFile::exists(scratch.Path(name))) {
                QCOMPARE(scratch.Read(QString::fromLatin1(name)), kTwoFolders);
            }
        }
        QCOMPARE(scratch.Read(file), kMerged);
        // Loaded, it is the file the next start offers.
        const auto next = OpenForm({QStringLiteral("KeywordGenerator")});
        // The next start shows the text in the same form, quotes included where the name has a
        // blank.
        QCOMPARE(qobject_cast<QLineEdit*>(Child(*next, "GedComFile"))->text(), text);
    }
};

// Defines main, so this file makes a test program of its own and can't be linked together with
// another test that does the same.
QTEST_MAIN(FileChooserTest)
#include "FileChooserTest.moc"
