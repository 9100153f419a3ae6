#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "ShellTestSupport.h"
#include "ToolTipSupport.h"
#include "engine/job/TextGrid.h"
#include "ui/ElidedPath.h"
#include "ui/GridMetrics.h"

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
    const kwgen::TextGrid& table = form.Job().ResultTable();
    for (int row = 0; row < table.RowCount(); ++row) {
        if (!table.Cells(2, row).empty()) {
            return false;
        }
    }
    return true;
}

// The window on scratch's tree.ged, merged with the default texts: step 3.
std::unique_ptr<TForm1> OpenOnStep3(const ScratchFolder& scratch) {
    auto form = OpenForm();
    QTest::keyClicks(Child(*form, "GedComFile"), scratch.Path(QStringLiteral("tree.ged")));
    for (int next = 0; next < 2; ++next) {
        QTest::mouseClick(ButtonOf(*form, "ButtonNext"), Qt::LeftButton);
    }
    return form;
}

// Drags the right edge of the column's caption by dx pixels, as the mouse does.
void DragEdge(QTableView& grid, int col, int dx) {
    QHeaderView* header = grid.horizontalHeader();
    const int edge = header->sectionViewportPosition(col) + header->sectionSize(col) - 1;
    const int middle = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, {edge, middle});
    QTest::mouseMove(header->viewport(), {edge + dx, middle});
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, {edge + dx, middle});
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
        const auto form = OpenOnStep3(scratch);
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

    // A long media path: the column widens by dragging its caption's edge,
    // the last column fills the grid as the window grows, and a path too long
    // for its column keeps its file name in view.
    void columnsWidenAndPathsKeepTheirFileName() {
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"),
                              "0 HEAD\n0 @M1@ OBJE\n"
                              "1 _FILE C:\\Users\\Ann\\Documents\\Genealogy\\media\\"
                              "Holidays\\beach.jpg\n1 _KEYS sea\n0 TRLR\n"));
        FailureLog failures;
        const auto form = OpenOnStep3(scratch);
        QCOMPARE(ShownStep(*form), 3);
        auto* grid = qobject_cast<QTableView*>(ResultList(*form));
        QHeaderView* header = grid->horizontalHeader();
        QVERIFY(header->isVisible());
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Media file"));
        const auto lastFills = [grid] {
            return grid->columnViewportPosition(1) + grid->columnWidth(1) ==
                   grid->viewport()->width();
        };
        // The path is the wider text, and takes the wider column.
        QVERIFY(grid->columnWidth(0) > grid->columnWidth(1));
        QVERIFY(grid->isColumnHidden(2));
        QVERIFY(lastFills());
        form->resize(form->width() + 200, form->height());
        QTRY_VERIFY(lastFills());

        // Dragged by its edge, the path column widens and the last still fills.
        const int before = grid->columnWidth(0);
        DragEdge(*grid, 0, 100);
        QCOMPARE(grid->columnWidth(0), before + 100);
        QVERIFY(lastFills());

        // The third column shows with the previous keywords, and then is the
        // last one, which ends at the right edge.
        auto* toggle = form->findChild<QCheckBox*>(QStringLiteral("ShowPrevious"));
        QTest::mouseClick(toggle, Qt::LeftButton, {}, {8, toggle->height() / 2});
        QVERIFY(!grid->isColumnHidden(2));
        QCOMPARE(grid->columnViewportPosition(2) + grid->columnWidth(2), grid->viewport()->width());
        QCOMPARE(grid->columnWidth(0), before + 100);
        form->resize(form->width() + 300, form->height());
        QTRY_VERIFY(grid->columnViewportPosition(2) + grid->columnWidth(2) ==
                    grid->viewport()->width());

        // Tooltips as before: the whole path.
        const QRect cell = grid->visualRect(grid->model()->index(1, 0));
        QCOMPARE(
            TipAt(grid, cell.center()).section(u'\n', 0, 0),
            QStringLiteral("C:\\Users\\Ann\\Documents\\Genealogy\\media\\Holidays\\beach.jpg"));
        QVERIFY(failures.Texts().isEmpty());
    }

    // The columns share the grid's width by their text: where the texts fit
    // every text shows whole, and at any width the columns end at the grid's
    // right edge, the widest text in the widest column; a column dragged
    // wider keeps its width and the others still end at the edge.
    void columnsShareTheWidthByTheirText_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("previous");
        for (const int width : {630, 1024, 1200, 1600}) {
            for (const bool previous : {false, true}) {
                QTest::newRow(QStringLiteral("%1 pixels%2")
                                  .arg(width)
                                  .arg(previous ? QStringLiteral(", previous keywords") : QString())
                                  .toLatin1()
                                  .constData())
                    << width << previous;
            }
        }
    }

    void columnsShareTheWidthByTheirText() {
        QFETCH(int, width);
        QFETCH(bool, previous);
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("tree.ged"),
                              "0 HEAD\n0 @M1@ OBJE\n"
                              "1 _FILE media\\Holidays\\Scarborough\\North Bay\\1926\\beach.jpg\n"
                              "1 _KEYS sea,sand,\"North Bay\",donkeys,pier\n"
                              "0 @M2@ OBJE\n1 _FILE media\\Scans\\b.jpg\n1 _KEYS old\n0 TRLR\n"));
        FailureLog failures;
        const auto form = OpenOnStep3(scratch);
        QCOMPARE(ShownStep(*form), 3);
        auto* grid = qobject_cast<QTableView*>(ResultList(*form));
        if (previous) {
            auto* toggle = form->findChild<QCheckBox*>(QStringLiteral("ShowPrevious"));
            QTest::mouseClick(toggle, Qt::LeftButton, {}, {8, toggle->height() / 2});
        }
        form->resize(width, 500);
        QTRY_COMPARE(form->width(), width);
        QCoreApplication::processEvents();

        const QFontMetrics metrics(grid->font());
        const int columns = previous ? 3 : 2;
        QCOMPARE(grid->isColumnHidden(2), !previous);
        const auto widest = [&](int col) {
            int most = 0;
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                most = std::max(most, metrics.horizontalAdvance(
                                          grid->model()->index(row, col).data().toString()));
            }
            return most;
        };
        const auto allInside = [&] {
            return grid->columnViewportPosition(columns - 1) + grid->columnWidth(columns - 1) ==
                       grid->viewport()->width() &&
                   !grid->horizontalScrollBar()->isVisible();
        };
        QVERIFY(allInside());
        // Each text whole wherever the texts, with their insets and never
        // narrower than their captions, fit in the grid: from 1,024 pixels in
        // the font the tests get on Linux, a little wider where the font is
        // wider. Where they do not fit, every column gives way: none keeps
        // more than its text needs while another is cut.
        const auto needs = [&](int col) {
            return std::max(widest(col) + 2 * grid_metrics::kTextInset,
                            grid->horizontalHeader()->sectionSizeHint(col));
        };
        int needed = 0;
        for (int col = 0; col < columns; ++col) {
            needed += needs(col);
        }
        const bool fits = needed <= grid->viewport()->width();
        if (width >= 1200) {
            QVERIFY2(fits, qPrintable(QString::number(needed)));
        }
        int widestColumn = 0;
        for (int col = 0; col < columns; ++col) {
            if (fits) {
                QVERIFY2(grid->columnWidth(col) >= widest(col) + 2,
                         qPrintable(QString::number(col)));
            } else {
                QVERIFY2(grid->columnWidth(col) <= needs(col), qPrintable(QString::number(col)));
            }
            if (widest(col) > widest(widestColumn)) {
                widestColumn = col;
            }
        }
        for (int col = 0; col < columns; ++col) {
            QVERIFY(grid->columnWidth(col) <= grid->columnWidth(widestColumn));
        }

        const int before = grid->columnWidth(0);
        DragEdge(*grid, 0, 40);
        QCOMPARE(grid->columnWidth(0), before + 40);
        QVERIFY(allInside());
        QVERIFY(failures.Texts().isEmpty());
    }

    // At every width: the whole path when it fits; else its drive, "…" and
    // its last names, the file name always among them; narrower than that,
    // cut in the middle.
    void pathsElidedInTheMiddle() {
        const QFontMetrics metrics(QApplication::font());
        const QString path = QStringLiteral("C:\\Users\\Ann\\Documents\\Holidays\\beach.jpg");
        const QString shortest = QStringLiteral("C:\\\u2026\\beach.jpg");
        const auto width = [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text);
        };
        QCOMPARE(ElidedPath(path, metrics, width(path)), path);
        for (int w = width(path) - 1; w >= width(shortest); --w) {
            const QString shown = ElidedPath(path, metrics, w);
            QVERIFY2(width(shown) <= w, qPrintable(shown));
            QVERIFY2(shown.startsWith(QStringLiteral("C:\\")), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("\\\u2026\\")), qPrintable(shown));
            QVERIFY2(shown.endsWith(QStringLiteral("\\beach.jpg")), qPrintable(shown));
            QVERIFY2(path.endsWith(shown.section(QStringLiteral("\u2026"), 1)), qPrintable(shown));
        }
        const QString example = QStringLiteral("C:\\Users\\\u2026\\Holidays\\beach.jpg");
        QCOMPARE(ElidedPath(path, metrics, width(example)), example);
        const int narrow = width(shortest) - 1;
        QCOMPARE(ElidedPath(path, metrics, narrow),
                 metrics.elidedText(path, Qt::ElideMiddle, narrow));
        // A name in one folder has nothing between to leave out.
        QCOMPARE(ElidedPath(QStringLiteral("media\\beach.jpg"), metrics, 30),
                 metrics.elidedText(QStringLiteral("media\\beach.jpg"), Qt::ElideMiddle, 30));
    }
};

QTEST_MAIN(ReviewTest)
#include "ReviewTest.moc"
