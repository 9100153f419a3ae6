#include <QAbstractItemView>
#include <QCheckBox>
#include <QtTest>

#include "ShellTestSupport.h"
#include "ToolTipSupport.h"
#include "engine/TextGrid.h"

namespace {

QAbstractItemView* ResultList(const TForm1& form) {
    return qobject_cast<QAbstractItemView*>(Child(form, "resultlist"));
}

// Column 2 of each row as the result grid shows it.
QStringList ThirdColumn(const TForm1& form) {
    const QAbstractItemModel* model = ResultList(form)->model();
    QStringList column;
    for (int row = 0; row < model->rowCount(); ++row) {
        column << model->index(row, 2).data().toString();
    }
    return column;
}

bool ThirdColumnEmptyInTable(const TForm1& form) {
    const kwgen::TextGrid& table = form.ResultTable();
    for (int row = 0; row < table.RowCount(); ++row) {
        if (!table.Cells(2, row).empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Step 3 shows each rewritten keyword line's previous value beside the new one.
class ReviewTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void previousKeywordsBesideTheNew() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(QStringLiteral("tree.ged")));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        QAbstractItemView* grid = ResultList(*form);
        auto* toggle = form->findChild<QCheckBox*>(QStringLiteral("ShowPrevious"));
        QVERIFY(toggle != nullptr && toggle->isVisible() && !toggle->isChecked());

        // A row's tooltip gives the whole path and both texts; row 0 has none.
        const auto tip = [grid](int row) {
            return TipAt(grid, grid->visualRect(grid->model()->index(row, 1)).center());
        };
        QCOMPARE(tip(2), QStringLiteral("media\\Scans\\b.jpg\n"
                                        "Previous keywords: old\n"
                                        "New keywords: old,Scans"));
        QCOMPARE(tip(0), QString());
        QCOMPARE(ThirdColumn(*form), QStringList({"", "", ""}));

        QVERIFY(Click(toggle));
        QVERIFY(toggle->isChecked());
        QCOMPARE(ThirdColumn(*form), QStringList({"", "beach", "old"}));

        // A second merge lists what the first one wrote as previous.
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        QCOMPARE(ThirdColumn(*form),
                 QStringList({"", "beach", "old", "beach,Holidays,Spain", "old,Scans"}));
        QCOMPARE(tip(3), QStringLiteral("media\\Holidays\\Spain\\a.jpg\n"
                                        "Previous keywords: beach,Holidays,Spain\n"
                                        "New keywords: beach,Holidays,Spain"));

        QVERIFY(Click(toggle));
        QCOMPARE(ThirdColumn(*form), QStringList({"", "", "", "", ""}));
        // The table the merge fills keeps its third column empty throughout.
        QVERIFY(ThirdColumnEmptyInTable(*form));
        QVERIFY(failures.Texts().isEmpty());
    }
};

QTEST_MAIN(ReviewTest)
#include "ReviewTest.moc"
