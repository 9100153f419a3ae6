/*
 * Drives the window with typed, browsed and dropped file names to check which folder is taken off
 * the front of a GEDCOM export's media paths before they become folder keys. The tests write an
 * export into a scratch folder, open a form, name the file and wait for the look-up, which runs
 * after a delay. They then step through the pages and read labels, folder keys, merged keywords or
 * saved bytes. Order matters: a base is read only after that wait, and a full save starts from
 * step 1.
 */
#include <QLabel>
#include <QToolButton>
#include <QtTest>
#include <optional>

#include "ShellTestSupport.h"
#include "ui/BrowseDialog.h"
#include "ui/MediaBaseLine.h"

namespace {

// A Windows export: absolute media paths, the file's Windows name in HEAD.
const QByteArray kHeaderExport =
    "0 HEAD\n"
    "1 SOUR X\n"
    "1 FILE C:\\Gen\\tree.ged\n"
    "0 @M1@ OBJE\n"
    "1 _FILE C:\\Gen\\media\\Holidays\\Spain\\a.jpg\n"
    "1 _KEYS beach\n"
    "0 @M2@ OBJE\n"
    "1 _FILE C:\\Gen\\Scans\\b.jpg\n"
    "1 _KEYS old\n"
    "0 @M3@ OBJE\n"
    "1 _FILE D:\\Pictures\\c.jpg\n"
    "1 _KEYS cat\n"
    "0 TRLR\n";

// The same without the header's FILE line, below C:\Users\Ann\Gen.
const QByteArray kMediaExport =
    "0 HEAD\n"
    "1 SOUR X\n"
    "0 @M1@ OBJE\n"
    "1 _FILE C:\\Users\\Ann\\Gen\\media\\Holidays\\Spain\\a.jpg\n"
    "1 _KEYS beach\n"
    "0 @M2@ OBJE\n"
    "1 _FILE C:\\Users\\Ann\\Gen\\Scans\\b.jpg\n"
    "1 _KEYS old\n"
    "0 TRLR\n";

// The ways a test can hand a path to the file chooser; Name() carries each one out.
enum class Naming { Typed, Browsed, Dropped };

}  // namespace

// Naming travels through the meta-type system as a test data column. The macro has to stand at
// global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Naming)

namespace {

QWidget* Line(const QWidget& form) {
    return Child(form, "MediaBaseLine");
}
QLineEdit* BaseEdit(const QWidget& form) {
    return form.findChild<QLineEdit*>(QStringLiteral("MediaBase"));
}
// The label must exist, since its pointer is used unchecked. A hidden label is found too, so an
// empty text can be read while nothing is shown.
QString SourceText(const QWidget& form) {
    return form.findChild<QLabel*>(QStringLiteral("MediaBaseSource"))->text();
}
QLabel* InUse(const QWidget& form) {
    return form.findChild<QLabel*>(QStringLiteral("MediaBaseInUse"));
}

// Gives the chooser a path in the way asked for and returns false if a click or drop fails, so
// callers wrap it in QVERIFY. It does not wait for the look-up: the base may still be the old one
// on return.
[[nodiscard]] bool Name(const QWidget& form, Naming naming, const QString& path) {
    QWidget* chooser = Child(form, "GedComFile");
    switch (naming) {
        case Naming::Typed:
            // Selecting everything first makes the typed path replace the text already there
            // instead of being added to it.
            QTest::keyClick(chooser, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(chooser, path);
            break;
        case Naming::Browsed:
            // The hook answers the browse request with the path, so no dialog waits for a user. It
            // is cleared after the click so that later requests do not get this path.
            SetBrowseHook([path](const BrowseRequest&) { return std::optional<QString>(path); });
            HELPER_VERIFY(Click(chooser->findChild<QToolButton*>(QStringLiteral("BrowseButton"))));
            SetBrowseHook({});
            break;
        case Naming::Dropped:
            HELPER_VERIFY(DropFiles(chooser, {path}));
            break;
    }
    return true;
}

// Scans, merges with the default keywords and saves.
[[nodiscard]] bool NextNextFinish(TForm1& form) {
    // Must be called with step 1 shown: the first Next has to lead to step 2. A caller that has
    // already looked at step 2 goes back first.
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonNext")));
    HELPER_COMPARE(ShownStep(form), 2);
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonNext")));
    HELPER_COMPARE(ShownStep(form), 3);
    WaitPastDoubleClickInterval();
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonFinish")));
    HELPER_COMPARE(ShownStep(form), 0);
    return true;
}

// Collects column 0 of the folder table, the folder keys of the last scan. Row 0 is skipped.
QStringList Keys(const TForm1& form) {
    QStringList keys;
    for (int row = 1; row < form.Job().FolderTable().RowCount(); ++row) {
        keys << QString::fromLatin1(form.Job().FolderTable().Cells(0, row));
    }
    return keys;
}

}  // namespace

class MediaBaseUiTest final : public QObject {
    Q_OBJECT

private slots:
    // Tests destroy their forms and open others, and closing the last window would otherwise ask
    // the application to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Opened by its host path, a Windows export saves byte for byte what it
    // saves under its Windows name.
    void hostPathSavesWhatTheWindowsNameSaves_data() {
        QTest::addColumn<Naming>("naming");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("windowsName");
        QTest::addColumn<QString>("hostFile");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("source");

        const QString header = QStringLiteral("from the file's header");
        const QString gen = QStringLiteral("C:\\Gen\\tree.ged");
        const QString family = QStringLiteral("home/ann/Family/tree.ged");
        const QString annGen = QStringLiteral("C:\\Users\\Ann\\Gen\\tree.ged");
        QTest::newRow("header, typed") << Naming::Typed << kHeaderExport << gen << family
                                       << QStringLiteral("C:\\Gen\\") << header;
        QTest::newRow("header, browsed") << Naming::Browsed << kHeaderExport << gen << family
                                         << QStringLiteral("C:\\Gen\\") << header;
        QTest::newRow("header, dropped") << Naming::Dropped << kHeaderExport << gen << family
                                         << QStringLiteral("C:\\Gen\\") << header;
        QTest::newRow("media paths, typed")
            << Naming::Typed << kMediaExport << annGen << QStringLiteral("home/ann/Gen/tree.ged")
            << QStringLiteral("C:\\Users\\Ann\\Gen\\") << QStringLiteral("from the media paths");
        // The same text as in the row above, but the file lies below drive_c, and that location is
        // expected to win over the media paths as the source.
        QTest::newRow("Wine, dropped")
            << Naming::Dropped << kMediaExport << annGen
            << QStringLiteral("prefix/drive_c/Users/Ann/Gen/tree.ged")
            << QStringLiteral("C:\\Users\\Ann\\Gen\\") << QStringLiteral("Wine drive C:");
    }

    // Runs the same text twice, first under its Windows name to get the reference bytes, then
    // under its host path, and compares the two saved files.
    void hostPathSavesWhatTheWindowsNameSaves() {
        QFETCH(Naming, naming);
        QFETCH(QByteArray, text);
        QFETCH(QString, windowsName);
        QFETCH(QString, hostFile);
        QFETCH(QString, base);
        QFETCH(QString, source);
        ScratchFolder scratch;
        FailureLog failures;
        QVERIFY(QDir(scratch.Path()).mkpath(QFileInfo(hostFile).path()));
        // A Wine prefix has dosdevices beside drive_c. It is made for every row, though only the
        // Wine row puts its file below prefix.
        QVERIFY(QDir(scratch.Path()).mkpath(QStringLiteral("prefix/dosdevices")));

        QVERIFY(scratch.Write(windowsName, text));
        {
            // The block destroys this form before the second run opens its own.
            const auto form = OpenForm();
            QVERIFY(Name(*form, Naming::Typed, windowsName));
            // Neither line exists for a Windows name; the grid has the whole page.
            QVERIFY(!Line(*form)->isVisible());
            QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
            QVERIFY(!InUse(*form)->isVisible());
            // (but for the line under it that reads the selected cell)
            QVERIFY(Child(*form, "CellReading")->isVisible());
            QCOMPARE(Child(*form, "DirList")->height() + Child(*form, "CellReading")->height(),
                     Child(*form, "JvWizardInteriorPage2")->height() - 70);
            QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
            QVERIFY(NextNextFinish(*form));
        }
        const QByteArray onWindows = scratch.Read(windowsName);
        QVERIFY(onWindows.contains("1 _KEYS beach,Holidays,Spain\r\n"));
        QVERIFY(onWindows.contains("1 _KEYS old,Scans\r\n"));

        QVERIFY(scratch.Write(hostFile, text));
        const auto form = OpenForm();
        QVERIFY(Name(*form, naming, scratch.Path(hostFile)));
        QVERIFY(Line(*form)->isVisible());
        // The chooser keeps its place and size while the line for the base is visible.
        QCOMPARE(Child(*form, "GedComFile")->geometry(), QRect(16, 200, 601, 21));
        // The base arrives only after the delayed look-up, so this has to retry; the source text
        // is then expected to be there at once.
        QTRY_COMPARE(BaseEdit(*form)->text(), base);
        QCOMPARE(SourceText(*form), source);
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QVERIFY(InUse(*form)->isVisible());
        QCOMPARE(InUse(*form)->text(), QStringLiteral("Media folder as written in the file: ") +
                                           base + QStringLiteral("  (") + source + u')');
        // NextNextFinish starts from step 1, so the look at step 2 is undone first.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(NextNextFinish(*form));
        QCOMPARE(scratch.Read(hostFile), onWindows);
        QVERIFY(failures.Texts().isEmpty());
    }

    // Nothing found in the file: the keys are made from the full paths, and both lines say so.
    void noBaseFound() {
        // The same export yields a base when it lies in a folder named Gen; here it lies directly
        // in the scratch folder.
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMediaExport));
        const auto form = OpenForm();
        // The start text names no file: there is nothing to report yet.
        QVERIFY(Line(*form)->isVisible());
        // Twice the delay gives an unwanted look-up time to show itself; checking at once would
        // pass too early.
        QTest::qWait(MediaBaseLine::kLookUpDelayMs * 2);
        QCOMPARE(BaseEdit(*form)->text(), QString());
        QCOMPARE(SourceText(*form), QString());

        const QString none = QStringLiteral("none found: folder keys are full paths");
        QVERIFY(Name(*form, Naming::Typed, scratch.Path(QStringLiteral("tree.ged"))));
        QTRY_COMPARE(SourceText(*form), none);
        QCOMPARE(BaseEdit(*form)->text(), QString());
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(InUse(*form)->text(),
                 QStringLiteral("Media folder as written in the file: ") + none);
        QVERIFY(Keys(*form).contains(QStringLiteral("C:\\Users\\Ann\\Gen\\Scans")));
    }

    // A file the program cannot work on shows no base at all, and why in
    // words a user can act on; a name that names nothing shows nothing yet.
    void unusableFileShowsNoBase_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("source");
        // Empty bytes mean that no file is written at all, and the bytes "folder" that a directory
        // takes the file's name.
        QTest::newRow("not there") << QByteArray() << QString();
        QTest::newRow("a folder") << QByteArray("folder")
                                  << QStringLiteral("The file cannot be read.");
        // The length is given because the text holds NULs: 2 bytes of byte order mark and 8
        // characters of 2 bytes make 18. The literal is split after \xFE, as the following 0 would
        // otherwise be read as another hex digit.
        QTest::newRow("UTF-16") << QByteArray(
                                       "\xFF\xFE"
                                       "0\0 \0H\0E\0A\0D\0\r\0\n\0",
                                       18)
                                << QStringLiteral(
                                       "It is not a GEDCOM file in an 8-bit character set but in "
                                       "UTF-16. Export it again from your genealogy program with "
                                       "the character set ANSI.");
        // 30 bytes of text and the NUL make 31. The header names C:\Gen\, yet no base may be shown
        // from it.
        QTest::newRow("NUL bytes")
            << QByteArray("0 HEAD\n1 FILE C:\\Gen\\tree.ged\n\0", 31)
            << QStringLiteral("It is not a GEDCOM file in an 8-bit character set.");
    }

    void unusableFileShowsNoBase() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, source);
        ScratchFolder scratch;
        if (bytes == "folder") {
            QVERIFY(QDir(scratch.Path()).mkpath(QStringLiteral("tree.ged")));
        } else if (!bytes.isEmpty()) {
            QVERIFY(scratch.Write(QStringLiteral("tree.ged"), bytes));
        }
        const auto form = OpenForm();
        QVERIFY(Name(*form, Naming::Typed, scratch.Path(QStringLiteral("tree.ged"))));
        // In the row without a file the expected text is empty, which already holds before the
        // look-up, so the retry alone would pass at once.
        QTest::qWait(MediaBaseLine::kLookUpDelayMs * 2);
        QTRY_COMPARE(SourceText(*form), source);
        QCOMPARE(BaseEdit(*form)->text(), QString());
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("MediaBaseSource"))->isVisible(),
                 !source.isEmpty());
    }

    // The user's text is the base of both passes until the chosen name changes.
    void editedBaseHoldsUntilTheNameChanges() {
        ScratchFolder scratch;
        QVERIFY(QDir(scratch.Path()).mkdir(QStringLiteral("Family")));
        const QString tree = scratch.Path(QStringLiteral("Family/tree.ged"));
        const QString other = scratch.Path(QStringLiteral("Family/other.ged"));
        QVERIFY(scratch.Write(QStringLiteral("Family/tree.ged"), kHeaderExport));
        QVERIFY(
            scratch.Write(QStringLiteral("Family/other.ged"),
                          QByteArray(kHeaderExport).replace("C:\\Gen\\tree", "C:\\Old\\other")));
        const auto form = OpenForm();
        QLineEdit* edit = BaseEdit(*form);

        QVERIFY(Name(*form, Naming::Typed, tree));
        QTRY_COMPARE(edit->text(), QStringLiteral("C:\\Gen\\"));
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("C:\\"));
        // Compared without a retry: the source must change with the typing itself, not after a
        // look-up.
        QCOMPARE(SourceText(*form), QStringLiteral("your own text"));

        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(InUse(*form)->text(),
                 QStringLiteral("Media folder as written in the file: C:\\  (your own text)"));
        QVERIFY(Keys(*form).contains(QStringLiteral("Gen\\media\\Holidays\\Spain")));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        // The merge took the same base: the row's folder text reached the keyword line.
        QCOMPARE(form->Job().ResultTable().Cells(1, 1), "beach,Gen,Holidays,media,Spain");

        // Back to step 1 keeps it; a scan again still takes it.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        // The merge left step 3 showing, so it takes two clicks to reach step 1.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QTest::qWait(MediaBaseLine::kLookUpDelayMs * 2);
        QCOMPARE(edit->text(), QStringLiteral("C:\\"));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QVERIFY(Keys(*form).contains(QStringLiteral("Gen\\Scans")));
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));

        // Another name: the base follows it again.
        QVERIFY(Name(*form, Naming::Typed, other));
        QTRY_COMPARE(edit->text(), QStringLiteral("C:\\Old\\"));
        QCOMPARE(SourceText(*form), QStringLiteral("from the file's header"));

        // An edit made before the look-up has run is not overwritten by it.
        QVERIFY(Name(*form, Naming::Typed, tree));
        // The edit follows the new name with no wait between, so that it comes before the
        // look-up's result; the wait below then gives that result time to arrive.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("X:\\"));
        QTest::qWait(MediaBaseLine::kLookUpDelayMs * 2);
        QCOMPARE(edit->text(), QStringLiteral("X:\\"));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        // No media path starts with X:\, so nothing is taken off and the full path is the key.
        // With the header's base it would have been Scans.
        QVERIFY(Keys(*form).contains(QStringLiteral("C:\\Gen\\Scans")));
    }
};

QTEST_MAIN(MediaBaseUiTest)
#include "MediaBaseUiTest.moc"
