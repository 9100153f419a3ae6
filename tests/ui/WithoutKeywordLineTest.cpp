#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QtTest>

#include "ShellTestSupport.h"
#include "engine/job/Tables.h"

namespace {

// Two records without a keyword line (one in a folder of its own, one beside
// a record that has one), and a line under the media line; LF line ends.
const QByteArray kMissing =
    "0 HEAD\n"
    "0 @M1@ OBJE\n"
    "1 _FILE media\\Portraits\\Smith\\john.jpg\n"
    "1 _KEYS portrait\n"
    "0 @M2@ OBJE\n"
    "1 TITL John at the works\n"
    "1 _FILE media\\Portraits\\Smith\\john_works.jpg\n"
    "2 FORM jpg\n"
    "0 @M3@ OBJE\n"
    "1 _FILE media\\Scans\\letter.jpg\n"
    "0 TRLR\n";

// The merge with the proposed keywords: the one keyword line rewritten.
const QByteArray kRewritten =
    "0 HEAD\r\n"
    "0 @M1@ OBJE\r\n"
    "1 _FILE media\\Portraits\\Smith\\john.jpg\r\n"
    "1 _KEYS portrait,Portraits,Smith\r\n"
    "0 @M2@ OBJE\r\n"
    "1 TITL John at the works\r\n"
    "1 _FILE media\\Portraits\\Smith\\john_works.jpg\r\n"
    "2 FORM jpg\r\n"
    "0 @M3@ OBJE\r\n"
    "1 _FILE media\\Scans\\letter.jpg\r\n"
    "0 TRLR\r\n";

// The same with a keyword line added to the two records that had none.
const QByteArray kAdded =
    QByteArray(kRewritten)
        .replace("2 FORM jpg\r\n", "2 FORM jpg\r\n1 _KEYS Portraits,Smith\r\n")
        .replace("letter.jpg\r\n", "letter.jpg\r\n1 _KEYS Scans\r\n");

QCheckBox* AddBox(const TForm1& form) {
    return form.findChild<QCheckBox*>(QStringLiteral("AddKeywordLines"));
}

QString Text(const TForm1& form, const char* name) {
    const auto* label = qobject_cast<const QLabel*>(Child(form, name));
    return label != nullptr && label->isVisible() ? label->text() : QString();
}

// Keys to whichever widget has the focus, as the user presses them.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Ticks or unticks the box by its access key, as a user does; the click
// comes a moment after the key. The choice is remembered from test to test.
[[nodiscard]] bool SetAddBox(const TForm1& form, bool add) {
    if (AddBox(form)->isChecked() != add) {
        Press(Qt::Key_A, Qt::AltModifier);
    }
    HELPER_VERIFY(QTest::qWaitFor([&] { return AddBox(form)->isChecked() == add; }));
    return true;
}

// Names kMissing's copy and goes on to step 3 by keys, with the proposals.
[[nodiscard]] bool ToStep3(TForm1& form, const ScratchFolder& scratch) {
    QTest::keyClicks(Child(form, "GedComFile"), scratch.Path(QStringLiteral("tree.ged")));
    Press(Qt::Key_Return);
    HELPER_COMPARE(ShownStep(form), 2);
    WaitPastDoubleClickInterval();
    Press(Qt::Key_N, Qt::AltModifier);
    HELPER_COMPARE(ShownStep(form), 3);
    WaitPastDoubleClickInterval();
    return true;
}

}  // namespace

// Records without a keyword line: step 3 tells of their media files, lists
// them, and on request adds the line; step 2's line under the grid tells how
// a cell is read.
class WithoutKeywordLineTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        UseEmptyTestFolders();
    }

    void finishWritesTheAddedLinesOnlyWhenTicked_data() {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("off, as by default") << false << kRewritten;
        QTest::newRow("ticked") << true << kAdded;
    }

    void finishWritesTheAddedLinesOnlyWhenTicked() {
        QFETCH(bool, add);
        QFETCH(QByteArray, saved);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
        const auto form = OpenForm();
        QVERIFY(ToStep3(*form, scratch));
        QCOMPARE(Text(*form, "WithoutKeywordLine"),
                 QStringLiteral("2 media files got no keywords: their records have no keyword "
                                "line."));
        QVERIFY(AddBox(*form)->isVisible());
        QVERIFY(!AddBox(*form)->isChecked());
        const QAbstractItemModel* review =
            qobject_cast<QTableView*>(Child(*form, "resultlist"))->model();
        QCOMPARE(review->rowCount(), 2);
        if (add) {
            QVERIFY(SetAddBox(*form, true));
            QCOMPARE(Text(*form, "WithoutKeywordLine"),
                     QStringLiteral("2 media files got no keywords: their records have no keyword "
                                    "line. Finish adds one to each record whose folders give "
                                    "keywords."));
            // The added lines below the rewritten one, marked as added.
            QCOMPARE(review->rowCount(), 4);
            QCOMPARE(review->index(2, 0).data().toString(),
                     QStringLiteral("media\\Portraits\\Smith\\john_works.jpg"));
            QCOMPARE(review->index(2, 1).data().toString(), QStringLiteral("Portraits,Smith"));
            QCOMPARE(review->index(3, 1).data().toString(), QStringLiteral("Scans"));
            QVERIFY(review->index(3, 1).data(Qt::ForegroundRole).isValid());
            QVERIFY(!review->index(1, 1).data(Qt::ForegroundRole).isValid());
            QVERIFY(review->index(3, 0)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .contains(QStringLiteral("A new keyword line")));
            Press(Qt::Key_S, Qt::AltModifier);
            QTRY_COMPARE(review->index(3, 2).data().toString(),
                         QStringLiteral("(none: a new keyword line)"));
        }
        Press(Qt::Key_F, Qt::AltModifier);
        QCOMPARE(ShownStep(*form), 0);
        QCOMPARE(scratch.Read(QStringLiteral("tree.ged")), saved);
    }

    // Ticked, then Back and Next again: the rows of the added lines follow
    // the new merge's rows; unticked, they go.
    void addedRowsFollowEveryMergeAndGoWhenUnticked() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
        const auto form = OpenForm();
        QVERIFY(ToStep3(*form, scratch));
        QVERIFY(SetAddBox(*form, true));
        Press(Qt::Key_B, Qt::AltModifier);
        QCOMPARE(ShownStep(*form), 2);
        WaitPastDoubleClickInterval();
        Press(Qt::Key_N, Qt::AltModifier);
        WaitPastDoubleClickInterval();
        const QAbstractItemModel* review =
            qobject_cast<QTableView*>(Child(*form, "resultlist"))->model();
        QCOMPARE(review->rowCount(), 5);
        QCOMPARE(review->index(2, 0).data().toString(),
                 QStringLiteral("media\\Portraits\\Smith\\john.jpg"));
        QVERIFY(!review->index(2, 1).data(Qt::ForegroundRole).isValid());
        QVERIFY(review->index(3, 1).data(Qt::ForegroundRole).isValid());
        QVERIFY(SetAddBox(*form, false));
        QCOMPARE(review->rowCount(), 3);
        Press(Qt::Key_F, Qt::AltModifier);
        QCOMPARE(
            scratch.Read(QStringLiteral("tree.ged")),
            QByteArray(kRewritten).replace("portrait,Portraits,Smith", "portrait,Portraits,Smith"));
    }

    void listShowsEachFileWithItsFoldersKeywords() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
        const auto form = OpenForm();
        QVERIFY(ToStep3(*form, scratch));
        Press(Qt::Key_L, Qt::AltModifier);
        QTRY_VERIFY(form->findChild<QTableView*>(QStringLiteral("WithoutKeysGrid")) != nullptr);
        auto* list = form->findChild<QTableView*>(QStringLiteral("WithoutKeysGrid"));
        QTRY_VERIFY(list->isVisible());
        const QAbstractItemModel* files = list->model();
        QCOMPARE(files->rowCount(), 2);
        QCOMPARE(files->index(0, 0).data().toString(),
                 QStringLiteral("media\\Portraits\\Smith\\john_works.jpg"));
        QCOMPARE(files->index(0, 1).data().toString(), QStringLiteral("Portraits,Smith"));
        QCOMPARE(files->index(1, 0).data().toString(), QStringLiteral("media\\Scans\\letter.jpg"));
        Press(Qt::Key_Escape);
        QTRY_VERIFY(form->findChild<QTableView*>(QStringLiteral("WithoutKeysGrid")) == nullptr);
        QCOMPARE(ShownStep(*form), 3);
    }

    void nothingToTellForAFileWhoseRecordsAllHaveOne() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(ToStep3(*form, scratch));
        QCOMPARE(Text(*form, "WithoutKeywordLine"), QString());
        QVERIFY(!AddBox(*form)->isVisible());
    }

    void choiceIsRememberedBetweenRuns() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
        for (const bool add : {true, false}) {
            {
                const auto form = OpenForm();
                QVERIFY(ToStep3(*form, scratch));
                QVERIFY(SetAddBox(*form, add));
            }
            QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
            const auto next = OpenForm();
            QVERIFY(ToStep3(*next, scratch));
            QCOMPARE(AddBox(*next)->isChecked(), add);
            Press(Qt::Key_F, Qt::AltModifier);
            QCOMPARE(scratch.Read(QStringLiteral("tree.ged")), add ? kAdded : kRewritten);
            QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
        }
    }

    // The line under the folder grid reads the cell's text while it is typed,
    // before Tab, and tells of the folder's media files.
    void lineUnderTheGridFollowsTheTyping() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kMissing));
        const auto form = OpenForm();
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(QStringLiteral("tree.ged")));
        Press(Qt::Key_Return);
        QCOMPARE(ShownStep(*form), 2);
        WaitPastDoubleClickInterval();
        const QString rule = QStringLiteral(
            "\nA blank or a comma parts keywords; quotes keep words together: \"1926 Whitby\".  ");
        const QString smith = QStringLiteral(
            "2 media files in this folder, 1 of them in records without a keyword line, which get "
            "none unless you add one on the next step.");
        const QString scans = QStringLiteral(
            "1 media file in this folder, 1 of them in records without a keyword line, which get "
            "none unless you add one on the next step.");
        // Row 1, Portraits\Smith, is selected; the second Tab opens its editor,
        // the third writes it back and opens the editor on Scans, its text
        // selected.
        QCOMPARE(Text(*form, "CellReading"),
                 QStringLiteral("Gives 2 keywords: [Portraits] [Smith]") + rule + smith);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        QCOMPARE(Text(*form, "CellReading"),
                 QStringLiteral("Gives 2 keywords: [Portraits] [Smith]") + rule + smith);
        Press(Qt::Key_Tab);
        QCOMPARE(Text(*form, "CellReading"),
                 QStringLiteral("Gives 1 keyword: [Scans]") + rule + scans);
        // What is typed replaces the text; the line reads it as it stands,
        // before any Tab or write-back.
        const struct {
            const char* keys;
            const char* reads;
        } steps[] = {
            {"F", "Gives 1 keyword: [F]"},
            {"amily papers", "Gives 2 keywords: [Family] [papers]"},
            {" \"1926 Whitby", "Gives 3 keywords: [1926 Whitby] [Family] [papers]"},
            {"\",,family", "Gives 3 keywords: [1926 Whitby] [Family] [papers]"},
        };
        for (const auto& step : steps) {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(step.keys));
            QCOMPARE(Text(*form, "CellReading"), QString::fromLatin1(step.reads) + rule + scans);
        }
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" "));
        for (int k = 0; k < 60; ++k) {
            Press(Qt::Key_Backspace);
        }
        QCOMPARE(Text(*form, "CellReading"), QStringLiteral("Gives no keyword.") + rule + scans);
    }
};

QTEST_MAIN(WithoutKeywordLineTest)
#include "WithoutKeywordLineTest.moc"
