#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <utility>
#include <vector>

#include "engine/TextGrid.h"
#include "ui/FolderGrid.h"
#include "ui/ResultGrid.h"

namespace {

using Row = std::pair<const char*, const char*>;

const std::vector<Row> kFolders = {
    {"Holidays", "Holidays"},
    {"Holidays\\2005", "Holidays ,2005"},
    {"Scans", "Scans"},
};

QByteArray Cell(const kwgen::TextGrid& table, int col, int row) {
    const auto text = table.Cells(col, row);
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// Adds rows below the last one the way both passes do: a row's cells are
// written before the row is counted.
void AppendRows(kwgen::TextGrid& table, const std::vector<Row>& rows) {
    for (const auto& [first, second] : rows) {
        const int r = table.RowCount();
        table.SetCells(0, r, first);
        table.SetCells(1, r, second);
        table.SetRowCount(r + 1);
    }
}

// Fills the folder table the way a folder scan does.
void Scan(kwgen::TextGrid& table, const std::vector<Row>& rows) {
    table.SetRowCount(1);
    AppendRows(table, rows);
    table.SetFixedRows(1);
}

// Sends keys to whichever widget has the focus, as typing does. "\t" is Tab,
// "\b" Backspace, "\n" Enter, "\x1b" Esc.
void Type(const QString& keys) {
    for (const QChar c : keys) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target != nullptr);
        if (c == QLatin1Char('\t')) {
            QTest::keyClick(target, Qt::Key_Tab);
        } else if (c == QLatin1Char('\b')) {
            QTest::keyClick(target, Qt::Key_Backspace);
        } else if (c == QLatin1Char('\n')) {
            QTest::keyClick(target, Qt::Key_Return);
        } else if (c == QLatin1Char('\x1b')) {
            QTest::keyClick(target, Qt::Key_Escape);
        } else if (c.unicode() < 0x80) {
            QTest::keyClick(target, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), {});
        }
    }
}

void Click(QTableView* grid, int col, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

bool InGrid(const QWidget* grid) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == grid || grid->isAncestorOf(focus));
}

// Both grids in a dialog whose default button is another control.
struct Window {
    kwgen::TextGrid folders{2, 2, 1};
    kwgen::TextGrid results{3, 1, 0};
    QDialog dialog;
    QStackedWidget* pages = new QStackedWidget;
    FolderGrid* folderGrid = new FolderGrid(folders);
    ResultGrid* resultGrid = new ResultGrid(results);
    QPushButton* other = new QPushButton(QStringLiteral("&Other"));
    // What a pass run by the button reads, after committing as the shell does.
    QByteArray seenByButton;

    Window() {
        auto* layout = new QVBoxLayout(&dialog);
        pages->addWidget(folderGrid);
        pages->addWidget(resultGrid);
        layout->addWidget(pages);
        layout->addWidget(other);
        other->setDefault(true);
        QObject::connect(other, &QPushButton::clicked, &dialog, [this] {
            folderGrid->CommitEdit();
            seenByButton = Cell(folders, 1, 1);
        });
        dialog.resize(630, 360);
        Scan(folders, kFolders);
        folderGrid->TableChanged();
    }

    bool Show() {
        dialog.show();
        return QTest::qWaitForWindowActive(&dialog);
    }
};

enum class Close {
    None,
    Tab,
    ClickKeywordCell,
    ClickFolderKey,
    ClickCaption,
    ClickOtherControl,
    AccessKey,
    CommitEdit,
    PageChange,
    WriteBackTimer,
};

}  // namespace

Q_DECLARE_METATYPE(Close)

class GridTest final : public QObject {
    Q_OBJECT

private slots:
    void captionsWrittenByConstructor() {
        kwgen::TextGrid table(2, 2, 1);
        FolderGrid grid(table);
        QCOMPARE(Cell(table, 0, 0), QByteArray("Directory"));
        QCOMPARE(Cell(table, 1, 0), QByteArray("Keywords"));
        QCOMPARE(grid.objectName(), QStringLiteral("DirList"));
    }

    void editReachesCell_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<Close>("close");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Tab") << " Wedding" << Close::Tab << QByteArray("Holidays Wedding");
        QTest::newRow("click on another keyword cell")
            << " Wedding" << Close::ClickKeywordCell << QByteArray("Holidays Wedding");
        QTest::newRow("click on a folder key")
            << " Wedding" << Close::ClickFolderKey << QByteArray("Holidays Wedding");
        QTest::newRow("click on a caption")
            << " Wedding" << Close::ClickCaption << QByteArray("Holidays Wedding");
        QTest::newRow("click on another control")
            << " Wedding" << Close::ClickOtherControl << QByteArray("Holidays Wedding");
        QTest::newRow("access key of another control")
            << " Wedding" << Close::AccessKey << QByteArray("Holidays Wedding");
        QTest::newRow("commit with the editor open")
            << " Wedding" << Close::CommitEdit << QByteArray("Holidays Wedding");
        QTest::newRow("page change")
            << " Wedding" << Close::PageChange << QByteArray("Holidays Wedding");
        QTest::newRow("write-back timer")
            << " Wedding" << Close::WriteBackTimer << QByteArray("Holidays Wedding");
        QTest::newRow("Backspace only")
            << "\b\b\b" << Close::ClickOtherControl << QByteArray("Holid");
        QTest::newRow("Enter is a CR LF line break")
            << "\nBeach" << Close::CommitEdit << QByteArray("Holidays\r\nBeach");
        QTest::newRow("Esc keeps editing")
            << " a\x1b b" << Close::CommitEdit << QByteArray("Holidays a b");
        QTest::newRow("typed characters in the code page or not")
            << QStringLiteral(" \u20AC\u0151") << Close::Tab << QByteArray("Holidays \x80?");
    }

    void editReachesCell() {
        QFETCH(QString, keys);
        QFETCH(Close, close);
        QFETCH(QByteArray, expected);
        Window w;
        QVERIFY(w.Show());
        QSignalSpy clicked(w.other, &QPushButton::clicked);

        Click(w.folderGrid, 1, 1);
        Type(keys);
        switch (close) {
            case Close::Tab:
                Type(QStringLiteral("\t"));
                break;
            case Close::ClickKeywordCell:
                Click(w.folderGrid, 1, 3);
                break;
            case Close::ClickFolderKey:
                Click(w.folderGrid, 0, 2);
                break;
            case Close::ClickCaption:
                Click(w.folderGrid, 1, 0);
                break;
            case Close::ClickOtherControl:
                QTest::mouseClick(w.other, Qt::LeftButton);
                QCOMPARE(w.seenByButton, expected);
                break;
            case Close::AccessKey:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
                QTRY_COMPARE(clicked.count(), 1);
                QCOMPARE(w.seenByButton, expected);
                break;
            case Close::CommitEdit:
                w.folderGrid->CommitEdit();
                break;
            case Close::PageChange:
                w.pages->setCurrentIndex(1);
                break;
            case Close::WriteBackTimer:
                QTRY_COMPARE(Cell(w.folders, 1, 1), expected);
                break;
            case Close::None:
                break;
        }

        QCOMPARE(Cell(w.folders, 1, 1), expected);
        // Nothing else changed, and no key reached the window's buttons.
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005"));
        QCOMPARE(Cell(w.folders, 1, 3), QByteArray("Scans"));
        QCOMPARE(Cell(w.folders, 0, 1), QByteArray("Holidays"));
        QCOMPARE(Cell(w.folders, 1, 0), QByteArray("Keywords"));
        QVERIFY(w.dialog.isVisible());
        const bool pressed = close == Close::ClickOtherControl || close == Close::AccessKey;
        QCOMPARE(clicked.count(), pressed ? 1 : 0);
    }

    void commitEditKeepsEditorUsable() {
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 2);
        Type(QStringLiteral(" a"));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005 a"));
        Type(QStringLiteral("\bb"));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005 b"));
        // The caret stays where it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        w.folderGrid->CommitEdit();
        Type(QStringLiteral("c"));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005 cb"));
    }

    void pointerShape_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("shape");
        QTest::newRow("keyword cell") << 1 << 2 << int(Qt::CrossCursor);
        QTest::newRow("folder key") << 0 << 2 << int(Qt::ArrowCursor);
        QTest::newRow("caption") << 1 << 0 << int(Qt::ArrowCursor);
    }

    void pointerShape() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, shape);
        Window w;
        QVERIFY(w.Show());
        const QModelIndex cell = w.folderGrid->model()->index(row, col);
        QTest::mouseMove(w.folderGrid->viewport(), w.folderGrid->visualRect(cell).center());
        QTRY_COMPARE(int(w.folderGrid->viewport()->cursor().shape()), shape);
    }

    void tabMovesDownAndWraps() {
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 2);
        Type(QStringLiteral("x\t"));
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005x"));
        QVERIFY(InGrid(w.folderGrid));
        // Shift+Tab moves on as well.
        Type(QStringLiteral("y"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Cell(w.folders, 1, 3), QByteArray("Scansy"));
        QVERIFY(InGrid(w.folderGrid));
        // From the last row back to row 1.
        Type(QStringLiteral("z"));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 1), QByteArray("Holidaysz"));
    }

    void firstTabAfterScan_data() {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("expected");
        // A letter opens the editor on the selected cell without being entered.
        QTest::newRow("no Tab") << 0 << 1 << QByteArray("Holidaysb");
        // The edit cell moves from the corner to the caption: nothing opens.
        QTest::newRow("one Tab") << 1 << 1 << QByteArray("Holidaysb");
        QTest::newRow("two Tabs") << 2 << 1 << QByteArray("Holidaysab");
        QTest::newRow("three Tabs") << 3 << 2 << QByteArray("Holidays ,2005ab");
    }

    void firstTabAfterScan() {
        QFETCH(int, tabs);
        QFETCH(int, row);
        QFETCH(QByteArray, expected);
        Window w;
        QVERIFY(w.Show());
        w.folderGrid->setFocus();
        Type(QString(tabs, QLatin1Char('\t')) + QStringLiteral("ab"));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, row), expected);
        QVERIFY(InGrid(w.folderGrid));
    }

    void headingsNeverEdited_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::newRow("corner caption") << 0 << 0;
        QTest::newRow("keyword caption") << 1 << 0;
        QTest::newRow("first folder key") << 0 << 1;
        QTest::newRow("last folder key") << 0 << 3;
    }

    void headingsNeverEdited() {
        QFETCH(int, col);
        QFETCH(int, row);
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 1);
        Type(QStringLiteral("a"));
        // The press closes the editor, writing back, and opens nothing.
        Click(w.folderGrid, col, row);
        Type(QStringLiteral("zz\n\b"));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 0, 0), QByteArray("Directory"));
        QCOMPARE(Cell(w.folders, 1, 0), QByteArray("Keywords"));
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(Cell(w.folders, 0, r), QByteArray(kFolders[r - 1].first));
        }
        QCOMPARE(Cell(w.folders, 1, 1), QByteArray("Holidaysa"));
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005"));
    }

    void keysReachingTheWindow_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pressesDefault");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Enter in the folder grid")
            << 0 << false << int(Qt::Key_Return) << false << false;
        QTest::newRow("Esc in the folder grid")
            << 0 << false << int(Qt::Key_Escape) << false << true;
        QTest::newRow("Enter in the cell editor")
            << 0 << true << int(Qt::Key_Return) << false << false;
        QTest::newRow("Esc in the cell editor")
            << 0 << true << int(Qt::Key_Escape) << false << false;
        QTest::newRow("Enter in the result grid")
            << 1 << false << int(Qt::Key_Return) << true << false;
        QTest::newRow("Esc in the result grid")
            << 1 << false << int(Qt::Key_Escape) << false << true;
    }

    void keysReachingTheWindow() {
        QFETCH(int, page);
        QFETCH(bool, editing);
        QFETCH(int, key);
        QFETCH(bool, pressesDefault);
        QFETCH(bool, closes);
        Window w;
        QVERIFY(w.Show());
        QSignalSpy clicked(w.other, &QPushButton::clicked);
        w.pages->setCurrentIndex(page);
        w.pages->currentWidget()->setFocus();
        if (editing) {
            Click(w.folderGrid, 1, 1);
        }
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCOMPARE(clicked.count(), pressesDefault ? 1 : 0);
        QCOMPARE(w.dialog.isVisible(), !closes);
    }

    void keywordColumnFillsWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("folders");
        QTest::newRow("first size") << 630 << 3;
        QTest::newRow("narrower") << 420 << 3;
        QTest::newRow("wider") << 1000 << 3;
        QTest::newRow("with a vertical scroll bar") << 630 << 40;
    }

    void keywordColumnFillsWidth() {
        QFETCH(int, width);
        QFETCH(int, folders);
        kwgen::TextGrid table(2, 2, 1);
        FolderGrid grid(table);
        grid.resize(700, 289);
        grid.show();
        Scan(table, std::vector<Row>(static_cast<size_t>(folders), Row{"Scans", "Scans"}));
        grid.TableChanged();
        grid.resize(width, 289);
        QCoreApplication::processEvents();
        QCOMPARE(grid.columnWidth(0), 250);
        QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), grid.viewport()->width());
    }

    void rowHeightFittedByWriteBackTimer() {
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 2);
        Type(QStringLiteral("\na\nb\nc"));
        QTRY_COMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005\r\na\r\nb\r\nc"));
        QTRY_VERIFY(w.folderGrid->rowHeight(2) > 24);
        const int fitted = w.folderGrid->rowHeight(2);
        // Tab and a pass leave row heights alone.
        Type(QStringLiteral("\t"));
        QCOMPARE(w.folderGrid->rowHeight(2), fitted);
        QCOMPARE(w.folderGrid->rowHeight(3), 24);
        Scan(w.folders, kFolders);
        w.folderGrid->TableChanged();
        QCOMPARE(w.folderGrid->rowHeight(2), fitted);
    }

    void rescanRereadsTable() {
        Window w;
        QVERIFY(w.Show());
        QAbstractItemModel* model = w.folderGrid->model();
        Scan(w.folders, {{"Scans", "Scans"}});
        w.folderGrid->TableChanged();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Scans"));
        QCOMPARE(w.folderGrid->currentIndex(), model->index(1, 1));
        // A scan that found no media leaves only the caption row, unfixed.
        w.folders.SetRowCount(1);
        w.folderGrid->TableChanged();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Directory"));
    }

    void resultRowsAppended() {
        kwgen::TextGrid table(3, 1, 0);
        ResultGrid grid(table);
        QAbstractItemModel* model = grid.model();
        QCOMPARE(grid.objectName(), QStringLiteral("resultlist"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->columnCount(), 3);

        AppendRows(table, {{"C:\\Fam\\media\\a.jpg", "beach,Holidays"}, {"C:\\b.jpg", "\x80uro"}});
        grid.TableChanged();
        AppendRows(table, {{"C:\\Fam\\media\\a.jpg", "beach,Holidays"}});
        grid.TableChanged();

        const QStringList expected[] = {
            {"", "", ""},
            {"C:\\Fam\\media\\a.jpg", "beach,Holidays", ""},
            {"C:\\b.jpg", QStringLiteral("\u20ACuro"), ""},
            {"C:\\Fam\\media\\a.jpg", "beach,Holidays", ""},
        };
        QCOMPARE(model->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 3; ++col) {
                QCOMPARE(model->index(row, col).data().toString(), expected[row][col]);
            }
            QVERIFY(!(model->flags(model->index(row, 1)) & Qt::ItemIsEditable));
        }
    }

    void millionRowResultTableOpens() {
        constexpr int kRows = 1'000'001;
        kwgen::TextGrid table(3, 1, 0);
        table.SetRowCount(kRows - 1);
        table.SetCells(0, kRows - 1, "last");
        table.SetRowCount(kRows);
        ResultGrid grid(table);
        grid.resize(630, 289);
        grid.show();
        grid.TableChanged();
        grid.scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(grid.model()->rowCount(), kRows);
        const QModelIndex last = grid.model()->index(kRows - 1, 0);
        QCOMPARE(last.data().toString(), QStringLiteral("last"));
        QVERIFY(grid.viewport()->rect().intersects(grid.visualRect(last)));
    }
};

QTEST_MAIN(GridTest)
#include "GridTest.moc"
