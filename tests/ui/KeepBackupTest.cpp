/*
 * Types a path into the wizard, steps through it with simulated clicks and checks the backup box
 * on step 3: where it lies, what Finish does with it and whether its state outlives the window.
 * ToStep3 brings a new form to that step and Toggle flips the box; both return a bool that the
 * calling test verifies. The stored choice carries over from one test to the next, so the check of
 * the default has to run before the first Toggle.
 */
#include <QCheckBox>
#include <QStandardPaths>
#include <QtTest>

#include "ShellTestSupport.h"

namespace {

QCheckBox* KeepBox(const TForm1& form) {
    return form.findChild<QCheckBox*>(QStringLiteral("KeepBackup"));
}

// Loads tree.ged and merges it with the default texts, so step 3 shows.
[[nodiscard]] bool ToStep3(TForm1& form, const ScratchFolder& scratch) {
    // The keys are added to what the field holds, so this needs a form whose file field is still
    // empty.
    QTest::keyClicks(Child(form, "GedComFile"), scratch.Path(QStringLiteral("tree.ged")));
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonNext")));
    HELPER_VERIFY(Click(ButtonOf(form, "ButtonNext")));
    HELPER_COMPARE(ShownStep(form), 3);
    return true;
}

// Clicks the box itself, as a user does; the widget is wider than its caption.
[[nodiscard]] bool Toggle(QCheckBox* box) {
    HELPER_VERIFY(box != nullptr);
    const bool before = box->isChecked();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // Proves that the click landed on the box; a miss would leave the state as it was.
    HELPER_COMPARE(box->isChecked(), !before);
    return true;
}

}  // namespace

// The choice on step 3 to keep the replaced file as "<name>.bak".
class KeepBackupTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        UseEmptyTestFolders();
    }

    void onByDefaultBelowTheResultGrid() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(ToStep3(*form, scratch));
        QCheckBox* box = KeepBox(*form);
        QVERIFY(box != nullptr);
        QVERIFY(box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("Keep the previous version as tree.ged.bak"));

        // The grid fills the page body down to the box, which ends where the
        // page ends, above the button bar.
        QWidget* page = Child(*form, "JvWizardInteriorPage3");
        QWidget* grid = Child(*form, "resultlist");
        const QRect boxOnPage(box->mapTo(page, QPoint(0, 0)), box->size());
        const QRect gridOnPage(grid->mapTo(page, QPoint(0, 0)), grid->size());
        QCOMPARE(gridOnPage.top(), 70);
        QCOMPARE(gridOnPage.width(), page->width());
        QVERIFY(gridOnPage.bottom() < boxOnPage.top());
        QVERIFY(boxOnPage.bottom() <= page->height() - 1);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. On a page 200
        // high the box may end on rows 193 to 199, a gap of at most 6 pixels.
        QVERIFY(boxOnPage.bottom() >= page->height() - 1 - 6);
        QVERIFY(page->mapTo(form.get(), QPoint(0, page->height())).y() <=
                ButtonOf(*form, "ButtonFinish")->geometry().top());
    }

    void finishKeepsThePreviousVersionOnlyWhenChecked_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("checked") << true;
        QTest::newRow("unchecked") << false;
    }

    void finishKeepsThePreviousVersionOnlyWhenChecked() {
        QFETCH(bool, keep);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        const auto form = OpenForm();
        QVERIFY(ToStep3(*form, scratch));
        // The form opens with the choice stored last, which may already be the wanted one; an
        // unconditional click would then turn it round.
        if (KeepBox(*form)->isChecked() != keep) {
            QVERIFY(Toggle(KeepBox(*form)));
        }
        QCOMPARE(KeepBox(*form)->isChecked(), keep);
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QCOMPARE(ShownStep(*form), 0);
        // Without a changed file there would be no previous version, and the check for the .bak
        // file would prove little.
        QVERIFY(scratch.Read(QStringLiteral("tree.ged")) != kTwoFolders);
        QCOMPARE(QFile::exists(scratch.Path(QStringLiteral("tree.ged.bak"))), keep);
        if (keep) {
            QCOMPARE(scratch.Read(QStringLiteral("tree.ged.bak")), kTwoFolders);
        }
    }

    void choiceIsRememberedBetweenRuns() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        // Two runs cover both directions whatever the stored choice is at the start: from
        // unchecked, the first run must bring back checked and the second unchecked. The inner
        // block destroys the first form before the next one opens, so the state can't come from a
        // living window.
        for (int run = 0; run < 2; ++run) {
            bool chosen = false;
            {
                const auto form = OpenForm();
                QVERIFY(ToStep3(*form, scratch));
                QVERIFY(Toggle(KeepBox(*form)));
                chosen = KeepBox(*form)->isChecked();
            }
            const auto next = OpenForm();
            QCOMPARE(KeepBox(*next)->isChecked(), chosen);
        }
    }
};

QTEST_MAIN(KeepBackupTest)
#include "KeepBackupTest.moc"
