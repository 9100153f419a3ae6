/*
 * Drives the folder grid and the result grid with simulated keys, mouse and wheel events, then
 * compares the table bytes, the cell geometry and the drawn pixels with what is expected. The data
 * path is the same for both grids: a test writes code page bytes into a TextGrid, calls
 * TableChanged so that the grid rereads the table, and for edits reads the bytes back from the
 * table. Helpers at the top find what is really on top at a point, since fixed cells and the cell
 * editor may cover the grid's own viewport. Most interaction tests share the Window fixture, which
 * has to be shown and active before keys are sent, because typing goes to the focus widget. Slots
 * ending in _data supply the rows for the slot of the same name.
 */
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HelperCheck.h"
#include "ToolTipSupport.h"
#include "engine/job/Tables.h"
#include "ui/ColumnShares.h"
#include "ui/Cp1252Codec.h"
#include "ui/FolderGrid.h"
#include "ui/LayoutScale.h"
#include "ui/ResultGrid.h"
#include "ui/TextWidthBound.h"
#include "ui/ToolTipText.h"

namespace {

using Row = std::pair<const char*, const char*>;

// Table row r holds kFolders[r - 1], as row 0 is the caption. In the second entry the key and the
// keywords differ, so a mix-up of the two columns shows there.
const std::vector<Row> kFolders = {
    {"Holidays", "Holidays"},
    {"Holidays\\2005", "Holidays ,2005"},
    {"Scans", "Scans"},
};

// Gives the raw bytes of a cell, not decoded text, so expected values are written in the code
// page: a euro sign is "\x80". The length is taken from the view, not from a terminator.
QByteArray Cell(const kwgen::TextGrid& table, int col, int row) {
    const auto text = table.Cells(col, row);
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// Adds rows below the last one the way both passes do: a row's cells are
// written before the row is counted.
void AppendRows(kwgen::TextGrid& table, const std::vector<Row>& rows) {
    // RowCount() is the index of the first free row: with only the caption present it is 1, so the
    // first pair goes to row 1 and the count becomes 2.
    for (const auto& [first, second] : rows) {
        const int r = table.RowCount();
        table.SetCells(0, r, first);
        table.SetCells(1, r, second);
        table.SetRowCount(r + 1);
    }
}

// Folders "Folder\1" to "Folder\<count>" with keywords "k 1" and so on.
struct ManyFolders {
    // Owns the characters that the pointers in rows refer to, so the two vectors have to live
    // equally long.
    std::vector<std::string> texts;
    // Entry i - 1 is folder i, which Scan puts in table row i below the caption.
    std::vector<Row> rows;

    explicit ManyFolders(int count) {
        // Two strings per folder, reserved up front because c_str() pointers are taken inside the
        // loop. If the vector grew instead, its strings would move, and short ones, which usually
        // keep their characters inside the string object, would leave dangling pointers in rows.
        texts.reserve(2 * static_cast<size_t>(count));
        for (int i = 1; i <= count; ++i) {
            texts.push_back("Folder\\" + std::to_string(i));
            texts.push_back("k " + std::to_string(i));
            rows.emplace_back(texts[texts.size() - 2].c_str(), texts.back().c_str());
        }
    }
};

// Fills the folder table the way a folder scan does.
void Scan(kwgen::TextGrid& table, const std::vector<Row>& rows) {
    // Cutting the table to its caption row drops the rows of an earlier scan and makes AppendRows
    // start at row 1. That cut leaves the caption unfixed, so the fixed row is set again once
    // there are rows below it.
    table.SetRowCount(1);
    AppendRows(table, rows);
    table.SetFixedRows(1);
}

// Sends keys to whichever widget has the focus, as typing does. "\t" is Tab,
// "\b" Backspace, "\n" Enter, "\x1b" Esc.
[[nodiscard]] bool Type(const QString& keys) {
    // The focus is looked up anew for each character, because a key can move it: a letter typed in
    // the grid opens the editor, and the next letter has to go to that editor.
    for (const QChar c : keys) {
        QWidget* target = QApplication::focusWidget();
        HELPER_VERIFY(target != nullptr);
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
            // A character beyond ASCII has no plain key click, so it is sent as the text of a key
            // event with an unknown key. The loop handles one UTF-16 unit at a time, so keys
            // should hold only characters that fit in one.
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), {});
        }
    }
    // Callers pass the result to QVERIFY, as a check that fails inside a helper cannot end the
    // test function by itself.
    return true;
}

// Sends the press straight to the grid's own viewport, even where another view is drawn on top of
// it; ClickShown goes to the widget on top instead. The cell has to be in view, or its rectangle
// gives no usable point. The model takes the row first, this function the column.
void Click(QTableView* grid, int col, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The cell drawn at pos in the grid's viewport, by whichever view is on top
// there, and that view's viewport with pos in its own terms.
struct Shown {
    // Invalid, with widget null, when no item view's viewport is on top at the point.
    QModelIndex cell;
    QWidget* widget = nullptr;
    QPoint pos;
};

// Hit-tests from the grid down to the deepest child at the point. Only the viewport of an item
// view counts: on a scroll bar, the frame or the open cell editor the result is empty, as the
// parent of the widget found there is no item view or that widget is not its viewport.
Shown ShownAt(QTableView* grid, QPoint pos) {
    const QPoint inGrid = grid->viewport()->mapTo(grid, pos);
    QWidget* under = grid->childAt(inGrid);
    auto* view =
        under != nullptr ? qobject_cast<QAbstractItemView*>(under->parentWidget()) : nullptr;
    if (view == nullptr || view->viewport() != under) {
        return {};
    }
    // The view on top may have its own origin and scroll position, so the point is converted to
    // its viewport before indexAt is asked.
    const QPoint local = under->mapFrom(grid, inGrid);
    return {view->indexAt(local), under, local};
}

// Clicks whatever is drawn at pos in the grid's viewport, as the mouse does.
[[nodiscard]] bool ClickShown(QTableView* grid, QPoint pos) {
    // Fails where the cell editor covers the point, since ShownAt finds no item view there.
    const Shown shown = ShownAt(grid, pos);
    HELPER_VERIFY(shown.widget != nullptr);
    QTest::mouseClick(shown.widget, Qt::LeftButton, {}, shown.pos);
    return true;
}

// Puts the whole table, caption row included, in one string, so that a single comparison also
// catches changes to cells a test did not mean to touch. A row reads like "Folder\100|k 100"
// followed by a line feed.
QByteArray AllCells(const kwgen::TextGrid& table) {
    QByteArray all;
    for (int row = 0; row < table.RowCount(); ++row) {
        all += Cell(table, 0, row) + '|' + Cell(table, 1, row) + '\n';
    }
    return all;
}

// Whether any pixel near pos in the grid's viewport has colour, or nearly:
// where no pixel of a letter is fully covered, smoothing mixes in the ground.
bool DrawnIn(QTableView* grid, QPoint pos, const QColor& colour) {
    // Largest difference allowed in each of red, green and blue, each judged by itself: for a
    // wanted 120, 112 to 128 pass.
    constexpr int kNear = 8;
    const auto near = [&colour](const QColor& seen) {
        return std::abs(seen.red() - colour.red()) <= kNear &&
               std::abs(seen.green() - colour.green()) <= kNear &&
               std::abs(seen.blue() - colour.blue()) <= kNear;
    };
    // Looks at a patch 80 pixels wide and 16 high around pos. With pos at y 12 it covers y 4 to
    // 19, which stays within a row 24 pixels high. Grabbing the grid, not its viewport, takes in
    // views and other children drawn over it.
    const QPoint centre = grid->viewport()->mapTo(grid, pos);
    const QImage image = grid->grab(QRect(centre - QPoint(40, 8), QSize(80, 16))).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// The focus may be on the grid itself or on the editor inside it; both count.
bool InGrid(const QWidget* grid) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == grid || grid->isAncestorOf(focus));
}

// Both grids in a dialog whose default button is another control.
struct Window {
    // The tables are declared before the dialog, so they are built first for the grids that refer
    // to them, and destroyed last, after the dialog has deleted those grids.
    kwgen::TextGrid folders = kwgen::folder_table::Make();
    kwgen::TextGrid results = kwgen::result_table::Make();
    QDialog dialog;
    // The raw pointers here do not leak: the layouts below put these widgets under the dialog,
    // which deletes them.
    QStackedWidget* pages = new QStackedWidget;
    FolderGrid* folderGrid = new FolderGrid(folders);
    ResultGrid* resultGrid = new ResultGrid(results);
    QPushButton* other = new QPushButton(QStringLiteral("&Other"));
    // What a pass run by the button reads, after committing as the shell does.
    QByteArray seenByButton;

    explicit Window(const std::vector<Row>& rows = kFolders) {
        auto* layout = new QVBoxLayout(&dialog);
        pages->addWidget(folderGrid);
        pages->addWidget(resultGrid);
        layout->addWidget(pages);
        layout->addWidget(other);
        other->setDefault(true);
        // Commits first and reads afterwards, so seenByButton holds row 1's keywords with an edit
        // that was still open at the moment of the press.
        QObject::connect(other, &QPushButton::clicked, &dialog, [this] {
            folderGrid->CommitEdit();
            seenByButton = Cell(folders, 1, 1);
        });
        dialog.resize(630, 360);
        // The grid learns of changes to the table only through TableChanged, so the rows are
        // written before that call.
        Scan(folders, rows);
        folderGrid->TableChanged();
    }

    // Waits for the window to be active, not just visible: until then QApplication::focusWidget()
    // may be null, and the helpers that type would fail.
    bool Show() {
        dialog.show();
        return QTest::qWaitForWindowActive(&dialog);
    }
};

// Points in the folder grid's viewport: the caption row, the folder column
// and the keyword column.
constexpr int kCaptionY = 12;
// At the default font the folder column is 250 pixels wide, so x 100 lies in it and x 400 lies in
// the keyword column. A test that changes the font or the column widths cannot count on these
// points.
constexpr int kFolderX = 100;
constexpr int kKeywordX = 400;

// Down the grid, each folder key is drawn level with its keywords, which are
// in the grid's own viewport (perhaps under the cell editor).
[[nodiscard]] bool FolderKeysBesideKeywords(QTableView* grid) {
    // Starts at y 36, in the row below the caption, and takes a sample every 6 pixels, about four
    // in a row of 24, so a shift of part of a row is noticed. The walk ends at the first point
    // below the last row, so that row has to be in view: otherwise it would go on past the
    // viewport, where nothing is shown.
    for (int y = kCaptionY + 24; grid->indexAt({kKeywordX, y}).isValid(); y += 6) {
        // The key is asked of whatever view is on top, the keywords of the grid's own geometry,
        // which gives an answer even where the editor covers the cell.
        const QModelIndex key = ShownAt(grid, {kFolderX, y}).cell;
        HELPER_COMPARE(key.column(), 0);
        HELPER_COMPARE(key.row(), grid->indexAt({kKeywordX, y}).row());
    }
    return true;
}

// Ctrl+End in the grid itself, where a press on a caption after one on a
// keyword cell leaves the focus.
[[nodiscard]] bool CtrlEnd(QTableView* grid) {
    // Needs row 1 in view. The click opens the editor there and the press on the caption closes it
    // again, leaving row 1 current. Sent to an open editor, Ctrl+End would only move its caret.
    Click(grid, 1, 1);
    HELPER_VERIFY(ClickShown(grid, {kKeywordX, kCaptionY}));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    return true;
}

// The highest contrast ratio (1 to 21) of any pixel in image against fill.
double MostContrast(const QImage& image, const QColor& fill) {
    // Relative luminance from 0 for black to 1 for white, after the sRGB curve is undone for each
    // channel. With white on black the ratio below is (1 + 0.05) / (0 + 0.05) = 21; two equal
    // colours give 1.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](float c) {
            return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double back = luminance(fill);
    // An empty image leaves this at 1, so a cell that could not be grabbed fails a contrast check
    // and does not pass it by accident.
    double most = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            // The lighter of the two goes above the line, so the ratio is at least 1 whether the
            // text is darker or lighter than the fill.
            most = std::max(most, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
        }
    }
    return most;
}

// The inside of the cell drawn at pos in the grid's viewport, clear of its bevel.
QImage CellInside(QTableView* grid, QPoint pos) {
    const Shown shown = ShownAt(grid, pos);
    if (shown.widget == nullptr) {
        return {};
    }
    // The widget is a viewport, so its parent is the view. Both the rectangle and the grab use
    // that view's own coordinates, not the grid's.
    auto* view = qobject_cast<QAbstractItemView*>(shown.widget->parentWidget());
    return shown.widget->grab(view->visualRect(shown.cell).adjusted(3, 3, -3, -3)).toImage();
}

// Starts from a default palette, so a role missing from the list keeps its default colour.
QPalette DarkScheme() {
    QPalette dark;
    for (const auto& [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, QColor(53, 53, 53)},
             {QPalette::WindowText, Qt::white},
             {QPalette::Base, QColor(35, 35, 35)},
             {QPalette::AlternateBase, QColor(53, 53, 53)},
             {QPalette::Text, Qt::white},
             {QPalette::Button, QColor(53, 53, 53)},
             {QPalette::ButtonText, Qt::white},
             {QPalette::Light, QColor(80, 80, 80)},
             {QPalette::Midlight, QColor(66, 66, 66)},
             {QPalette::Mid, QColor(40, 40, 40)},
             {QPalette::Dark, QColor(30, 30, 30)},
             {QPalette::Shadow, QColor(20, 20, 20)},
             {QPalette::Highlight, QColor(42, 130, 218)},
             {QPalette::HighlightedText, Qt::white},
         }) {
        // Without a colour group this sets the role for the active, inactive and disabled states
        // alike, so the scheme does not depend on whether the window has the focus.
        dark.setColor(role, colour);
    }
    return dark;
}

// Ways to bring the last row into view; the wheel events go to the widget that shows the folder
// keys.
enum class Scroll { CtrlEnd, ScrollBar, WheelOverFolderKeys };

// Ways an edit can reach the table. CommitEdit and WriteBackTimer write back while the editor
// stays open; the others move the focus, press a button or hide the grid.
enum class Close {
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

// Lets QTest::addColumn and QFETCH carry the type. The macro specialises a template of Qt's, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Close)
Q_DECLARE_METATYPE(QPalette)
Q_DECLARE_METATYPE(Scroll)

class GridTest final : public QObject {
    Q_OBJECT

private slots:
    // Neither Scan nor TableChanged is called here: the captions have to be in the table as soon
    // as the grid is built on it.
    void captionsWrittenByConstructor() {
        kwgen::TextGrid table = kwgen::folder_table::Make();
        FolderGrid grid(table);
        QCOMPARE(Cell(table, 0, 0), QByteArray("Directory"));
        QCOMPARE(Cell(table, 1, 0), QByteArray("Keywords"));
        QCOMPARE(grid.objectName(), QStringLiteral("DirList"));
    }

    // The values of each row have to follow the order and the types of the columns added here. A
    // plain literal is stored as a QString, which suits keys; expected is wrapped in QByteArray
    // because it is compared with raw cell bytes.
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
        // Three letters go from the eight of "Holidays", leaving "Holid". No printable key is
        // typed, so this covers an edit that only deletes.
        QTest::newRow("Backspace only")
            << "\b\b\b" << Close::ClickOtherControl << QByteArray("Holid");
        // The editor gets a plain Enter; the line break is stored in the cell as two bytes.
        QTest::newRow("Enter is a CR LF line break")
            << "\nBeach" << Close::CommitEdit << QByteArray("Holidays\r\nBeach");
        // The blank after \x1b ends the escape; a b directly after it would be read as another hex
        // digit. Esc neither drops what was typed before it nor closes the editor, so both parts
        // arrive.
        QTest::newRow("Esc keeps editing")
            << " a\x1b b" << Close::CommitEdit << QByteArray("Holidays a b");
        // The euro sign is the single byte \x80 in the code page. The row after this one adds a
        // letter that has no byte there, and then the whole edit is refused, including the blank
        // and the euro sign that could have been stored.
        QTest::newRow("typed character in the code page")
            << QStringLiteral(" \u20AC") << Close::Tab << QByteArray("Holidays \x80");
        // Never written as '?': the cell keeps its text.
        QTest::newRow("typed character the code page lacks")
            << QStringLiteral(" \u20AC\u0151") << Close::Tab << QByteArray("Holidays");
    }

    void editReachesCell() {
        QFETCH(QString, keys);
        QFETCH(Close, close);
        QFETCH(QByteArray, expected);
        Window w;
        QVERIFY(w.Show());
        // Set up before any key is sent, so that a press caused by typing, such as Enter reaching
        // the default button, is counted too.
        QSignalSpy clicked(w.other, &QPushButton::clicked);

        Click(w.folderGrid, 1, 1);
        // The editor opens with its text selected; End keeps it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(Type(keys));
        switch (close) {
            case Close::Tab:
                QVERIFY(Type(QStringLiteral("\t")));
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
                // The button's handler has to see the edit already, so seenByButton is compared
                // here as well as the table after the switch.
                QTest::mouseClick(w.other, Qt::LeftButton);
                QCOMPARE(w.seenByButton, expected);
                break;
            case Close::AccessKey:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
                // An access key presses the button through an animated click, so the signal comes
                // only after the event loop has run for a while.
                QTRY_COMPARE(clicked.count(), 1);
                QCOMPARE(w.seenByButton, expected);
                break;
            case Close::CommitEdit:
                w.folderGrid->CommitEdit();
                break;
            case Close::PageChange:
                // Hides the folder grid while its editor is open; the text has to be written back
                // although no other widget was clicked.
                w.pages->setCurrentIndex(1);
                break;
            case Close::WriteBackTimer:
                // Nothing ends the edit here. The macro keeps the event loop running until the
                // grid's own timer has written the text, or fails after its time limit.
                QTRY_COMPARE(Cell(w.folders, 1, 1), expected);
                break;
        }

        QCOMPARE(Cell(w.folders, 1, 1), expected);
        // Nothing else changed, and no key reached the window's buttons.
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005"));
        QCOMPARE(Cell(w.folders, 1, 3), QByteArray("Scans"));
        QCOMPARE(Cell(w.folders, 0, 1), QByteArray("Holidays"));
        QCOMPARE(Cell(w.folders, 1, 0), QByteArray("Keywords"));
        QVERIFY(w.dialog.isVisible());
        // Just these two ways press the button. For the rest a count of 0 shows that neither Enter
        // nor Tab in the editor got through to it.
        const bool pressed = close == Close::ClickOtherControl || close == Close::AccessKey;
        QCOMPARE(clicked.count(), pressed ? 1 : 0);
    }

    void commitEditKeepsEditorUsable() {
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(Type(QStringLiteral(" a")));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005 a"));
        // Backspace removes the a of the first commit and b takes its place, which works only if
        // the commit left the editor open with its caret at the end.
        QVERIFY(Type(QStringLiteral("\bb")));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005 b"));
        // The caret stays where it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        // Commits with the caret between the blank and the b. If writing back reset the editor's
        // text or caret, the c typed next would not land before the b.
        w.folderGrid->CommitEdit();
        QVERIFY(Type(QStringLiteral("c")));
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
        FolderGrid* grid = w.folderGrid;
        const auto centre = [grid](int c, int r) {
            return grid->visualRect(grid->model()->index(r, c)).center();
        };
        // From a cell of the other shape.
        QTest::mouseMove(grid->viewport(), shape == Qt::CrossCursor ? centre(0, 1) : centre(1, 1));
        // The move is sent to the grid's viewport, while the shape is read from the widget on top
        // at that point, which for a fixed cell may belong to another view. The shape may change
        // only after events are handled, so it is polled.
        QTest::mouseMove(grid->viewport(), centre(col, row));
        const Shown shown = ShownAt(grid, centre(col, row));
        QCOMPARE(shown.cell, grid->model()->index(row, col));
        QTRY_COMPARE(int(shown.widget->cursor().shape()), shape);
    }

    void fixedCellsStayWhileScrolling_data() {
        QTest::addColumn<Scroll>("scroll");
        QTest::newRow("Ctrl+End") << Scroll::CtrlEnd;
        QTest::newRow("scroll bar") << Scroll::ScrollBar;
        QTest::newRow("mouse wheel over the folder keys") << Scroll::WheelOverFolderKeys;
    }

    void fixedCellsStayWhileScrolling() {
        QFETCH(Scroll, scroll);
        // A hundred folders and the caption make 101 rows, so the last row has index 100.
        Window w(ManyFolders(100).rows);
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        const QModelIndex last = grid->model()->index(100, 1);
        switch (scroll) {
            case Scroll::CtrlEnd:
                QVERIFY(CtrlEnd(grid));
                QCOMPARE(grid->currentIndex(), last);
                break;
            case Scroll::ScrollBar:
                grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
                break;
            case Scroll::WheelOverFolderKeys: {
                const Shown key = ShownAt(grid, {kFolderX, 100});
                QVERIFY(key.widget != nullptr);
                // Three rows a notch.
                for (int notch = 0; notch < 40; ++notch) {
                    QWheelEvent wheel(key.pos, key.widget->mapToGlobal(key.pos), {}, {0, -120},
                                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(key.widget, &wheel);
                }
                break;
            }
        }

        // Three pixels above the lower edge lies within the last row once the grid is scrolled to
        // its end.
        const int bottom = grid->viewport()->height() - 3;
        QCOMPARE(ShownAt(grid, {kKeywordX, bottom}).cell, last);
        QCOMPARE(ShownAt(grid, {kFolderX, kCaptionY}).cell, grid->model()->index(0, 0));
        QCOMPARE(ShownAt(grid, {kKeywordX, kCaptionY}).cell, grid->model()->index(0, 1));
        QVERIFY(FolderKeysBesideKeywords(grid));

        // A press on the caption writes a shown editor back and opens nothing;
        // what is typed then goes to the keyword cell still selected.
        QVERIFY(ClickShown(grid, {kKeywordX, bottom}));
        // Taken before anything is typed, so only row 100 may differ at the end. The bar and the
        // line feed in the pattern tie it to that one keyword cell. The result is "zz" and not "k
        // 100 xzz", because a letter typed with the editor closed starts a new text.
        QByteArray expected = AllCells(w.folders).replace("|k 100\n", "|zz\n");
        QVERIFY(Type(QStringLiteral(" x")));
        QVERIFY(ClickShown(grid, {kKeywordX, kCaptionY}));
        // The editor is closed and the focus is on the grid itself, so the letters typed next open
        // the editor again on the selected cell.
        QCOMPARE(QApplication::focusWidget(), grid);
        QVERIFY(Type(QStringLiteral("zz")));
        grid->CommitEdit();
        QCOMPARE(AllCells(w.folders), expected);
        // With the editor closed, the last row is still the one in view.
        grid->setFocus();
        QCOMPARE(ShownAt(grid, {kKeywordX, bottom}).cell, last);
    }

    void currentCellNeverUnderCaption_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Up") << int(Qt::Key_Up);
        QTest::newRow("Page Up") << int(Qt::Key_PageUp);
    }

    void currentCellNeverUnderCaption() {
        QFETCH(int, key);
        Window w(ManyFolders(100).rows);
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        QVERIFY(CtrlEnd(grid));
        // Going up from row 100 takes 99 presses of Up to reach row 1, and fewer of Page Up. The
        // limit of 100 ends the loop if a key stops moving the current cell.
        for (int i = 0; i < 100 && grid->currentIndex().row() > 1; ++i) {
            QTest::keyClick(grid, static_cast<Qt::Key>(key));
            const QModelIndex current = grid->currentIndex();
            // Its top edge is not covered.
            const QPoint top(kKeywordX, grid->visualRect(current).top());
            // If scrolling left the row partly behind the caption, the caption's cell would be
            // found at this point instead.
            QCOMPARE(ShownAt(grid, top).cell, current);
        }
        // The walk ends at row 1: the caption row is fixed and never becomes current.
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
    }

    void hotTrackingAcrossFixedCells() {
        Window w(ManyFolders(100).rows);
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        // Scrolled to the end, so that the fixed cells lie over rows that have moved and are not
        // just drawn at their first position.
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        const QColor hot = grid->palette().color(QPalette::Active, QPalette::Highlight);
        const QPoint caption(kKeywordX, kCaptionY);
        const QPoint key(kFolderX, 100);

        // Shows that the colour is absent before the pointer arrives; without this the next check
        // could pass on a caption that has that colour anyway.
        QVERIFY(!DrawnIn(grid, caption, hot));
        QTest::mouseMove(grid->viewport(), caption);
        QVERIFY(DrawnIn(grid, caption, hot));
        // It stays over a keyword cell and moves on to the next fixed cell.
        QTest::mouseMove(grid->viewport(), {kKeywordX, 100});
        QVERIFY(DrawnIn(grid, caption, hot));
        QTest::mouseMove(grid->viewport(), key);
        QVERIFY(!DrawnIn(grid, caption, hot));
        QVERIFY(DrawnIn(grid, key, hot));
        // It ends when the pointer leaves the grid.
        QTest::mouseMove(w.other);
        QVERIFY(!DrawnIn(grid, key, hot));
    }

    void tabMovesDownAndWraps() {
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        // The blank-free x is added at the end of row 2, and Tab writes it back and opens row 3,
        // where the next letter is typed.
        QVERIFY(Type(QStringLiteral("x\t")));
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005x"));
        QVERIFY(InGrid(w.folderGrid));
        // Shift+Tab moves on as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(Type(QStringLiteral("y")));
        // Row 3 is the last one, so moving on from it wraps to row 1. Had Shift+Tab gone back
        // instead, the z would end up in row 2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Cell(w.folders, 1, 3), QByteArray("Scansy"));
        QVERIFY(InGrid(w.folderGrid));
        // From the last row back to row 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(Type(QStringLiteral("z")));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 1), QByteArray("Holidaysz"));
    }

    void firstTabAfterScan_data() {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("expected");
        // A letter opens the editor on the selected cell and starts a new text.
        QTest::newRow("no Tab") << 0 << 1 << QByteArray("ab");
        // The edit cell moves from the corner to the caption: nothing opens,
        // and the letter goes to the selected cell.
        QTest::newRow("one Tab") << 1 << 1 << QByteArray("ab");
        // Tab opens the editor with its text selected: typing replaces it.
        QTest::newRow("two Tabs") << 2 << 1 << QByteArray("ab");
        // The third Tab takes the editor from row 1 to row 2, where its selected text is replaced.
        QTest::newRow("three Tabs") << 3 << 2 << QByteArray("ab");
    }

    void firstTabAfterScan() {
        QFETCH(int, tabs);
        QFETCH(int, row);
        QFETCH(QByteArray, expected);
        Window w;
        QVERIFY(w.Show());
        // Gives the grid the focus without a click, so the current cell is still the one that the
        // scan left.
        w.folderGrid->setFocus();
        // Tabs and letters go through one call because Type follows the focus: the letters reach
        // the editor if a Tab has opened it, and the grid if not.
        QVERIFY(Type(QString(tabs, QLatin1Char('\t')) + QStringLiteral("ab")));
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
        QVERIFY(Type(QStringLiteral("a")));
        // The press closes the editor, writing back, and opens nothing; what
        // is typed then goes to the keyword cell still selected.
        Click(w.folderGrid, col, row);
        // Enter adds a line break and Backspace takes it away again, so the keyword cell ends as
        // "zz". If any of these keys reached the heading, its text would differ below.
        QVERIFY(Type(QStringLiteral("zz\n\b")));
        w.folderGrid->CommitEdit();
        QCOMPARE(Cell(w.folders, 0, 0), QByteArray("Directory"));
        QCOMPARE(Cell(w.folders, 1, 0), QByteArray("Keywords"));
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(Cell(w.folders, 0, r), QByteArray(kFolders[r - 1].first));
        }
        QCOMPARE(Cell(w.folders, 1, 1), QByteArray("zz"));
        QCOMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005"));
    }

    void keysReachingTheWindow_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pressesDefault");
        QTest::addColumn<bool>("closes");
        // The dialog acts on Enter and Esc only when the focused widget lets the key pass. The
        // folder grid keeps Enter but lets Esc through, its editor keeps both, and the result grid
        // lets both through.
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
        // Only the rows for page 0 set this, since the click needs the folder grid to be the
        // visible page.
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
        // Forty rows of 24 pixels are 960, well over the height of 289, so the scroll bar appears
        // and takes part of the width.
        QTest::newRow("with a vertical scroll bar") << 630 << 40;
    }

    void keywordColumnFillsWidth() {
        QFETCH(int, width);
        QFETCH(int, folders);
        kwgen::TextGrid table = kwgen::folder_table::Make();
        FolderGrid grid(table);
        grid.resize(700, 289);
        grid.show();
        Scan(table, std::vector<Row>(static_cast<size_t>(folders), Row{"Scans", "Scans"}));
        grid.TableChanged();
        // Every width in the table differs from the 700 set before, so the grid is resized while
        // it is shown and already filled.
        grid.resize(width, 289);
        QCoreApplication::processEvents();
        QCOMPARE(grid.columnWidth(0), 250);
        // The viewport is already narrower by the scroll bar, so one sum holds with and without
        // it.
        QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), grid.viewport()->width());
    }

    void sizesFollowTheFont_data() {
        QTest::addColumn<bool>("folderGrid");
        QTest::newRow("folder grid") << true;
        QTest::newRow("result grid") << false;
    }

    // A larger font set while the grid is shown at an unchanged size grows its
    // rows and its columns; the keyword column still takes what is left.
    void sizesFollowTheFont() {
        QFETCH(bool, folderGrid);
        kwgen::TextGrid folders = kwgen::folder_table::Make();
        kwgen::TextGrid results = kwgen::result_table::Make();
        std::unique_ptr<QTableView> grid;
        // TableChanged belongs to the two grid types and not to QTableView, so it is called
        // through the exact type before the pointer is moved to the common base.
        if (folderGrid) {
            auto shown = std::make_unique<FolderGrid>(folders);
            Scan(folders, kFolders);
            shown->TableChanged();
            grid = std::move(shown);
        } else {
            auto shown = std::make_unique<ResultGrid>(results);
            AppendRows(results, kFolders);
            shown->TableChanged();
            grid = std::move(shown);
        }
        grid->resize(700, 289);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        // The result grid's columns share the width by their text instead.
        const auto folderColumn = [&](int width) { return folderGrid ? width : 0; };
        QCOMPARE(folderColumn(grid->columnWidth(0)), folderColumn(250));
        QCOMPARE(grid->rowHeight(1), 24);
        const int pathColumn = grid->columnWidth(0);

        QFont font = grid->font();
        // The size is read through QFontInfo because QFont reports -1 points when its size was set
        // in pixels.
        font.setPointSizeF(QFontInfo(font).pointSizeF() + 2);
        grid->setFont(font);
        const LayoutScale grow(grid->font());
        // Makes sure that the font really grew; otherwise the scaled sizes below would equal the
        // old ones, and a grid that ignores its font would pass.
        QVERIFY(grow.Factor() > 1.1);
        QCOMPARE(folderColumn(grid->columnWidth(0)), folderColumn(grow(250)));
        QCOMPARE(grid->rowHeight(1), grow(24));
        QCOMPARE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
        if (!folderGrid) {
            // The text grew, the grid did not: the path keeps about its share.
            QVERIFY(std::abs(grid->columnWidth(0) - pathColumn) <= pathColumn / 10);
        }
    }

    void rowHeightFittedByWriteBackTimer() {
        Window w;
        QVERIFY(w.Show());
        Click(w.folderGrid, 1, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        // Gives the cell four lines, the old text and three more, each break stored as CR LF. The
        // editor is left open, so only the timer can write them and fit the row.
        QVERIFY(Type(QStringLiteral("\na\nb\nc")));
        QTRY_COMPARE(Cell(w.folders, 1, 2), QByteArray("Holidays ,2005\r\na\r\nb\r\nc"));
        QTRY_VERIFY(w.folderGrid->rowHeight(2) > 24);
        const int fitted = w.folderGrid->rowHeight(2);
        QVERIFY(FolderKeysBesideKeywords(w.folderGrid));
        // The fitted row holds all of the editor's lines: none scrolls out of view.
        auto* editor = w.folderGrid->findChild<QPlainTextEdit*>();
        QVERIFY(editor != nullptr && editor->isVisible());
        // A plain text editor's scroll range counts lines, so a maximum of 0 means that no line is
        // out of reach.
        QTRY_COMPARE(editor->verticalScrollBar()->maximum(), 0);
        // Tab keeps the row as its text is; a scan fits each row to the text
        // it brings.
        QVERIFY(Type(QStringLiteral("\t")));
        QCOMPARE(w.folderGrid->rowHeight(2), fitted);
        QCOMPARE(w.folderGrid->rowHeight(3), 24);
        Scan(w.folders, kFolders);
        w.folderGrid->TableChanged();
        QCOMPARE(w.folderGrid->rowHeight(2), 24);
        // The same text as was typed, this time brought by a scan, so both ways of fitting a row
        // have to arrive at the same height.
        Scan(w.folders, {kFolders[0], {"Holidays\\2005", "Holidays ,2005\r\na\r\nb\r\nc"}});
        w.folderGrid->TableChanged();
        QCOMPARE(w.folderGrid->rowHeight(2), fitted);
        QCOMPARE(w.folderGrid->rowHeight(1), 24);
    }

    // On both sides of the width at which a keyword text wraps, through the
    // quick test and through measuring: a scan leaves the row one line high
    // where the text fits, and grows it where the text wraps; widening or
    // narrowing the grid refits it.
    void scanFitsRowsAtTheWrapWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("room");  // pixels the keyword column has beyond the text
        QTest::addColumn<bool>("grown");
        const QString latin = QStringLiteral("Holidays ,Scarborough ,Whitby ,Leeds");
        const QString euro = QStringLiteral("Holidays ,\u20AC ,Whitby ,Leeds");
        const QString tab = QStringLiteral("Holidays\t,Whitby ,Leeds");
        // Each text is tried with 3 pixels to spare and with 3 too few. The quick test turns down
        // a euro sign at any width, as quickWidthTestNeverWrong checks, so that text has to be
        // measured.
        for (const auto& [name, text] : {std::pair{"Latin letters", latin},
                                         {"a character beyond them", euro},
                                         {"a tab", tab}}) {
            QTest::newRow((QByteArray(name) + ", fits").constData()) << text << 3 << false;
            QTest::newRow((QByteArray(name) + ", wraps").constData()) << text << -3 << true;
        }
        // Two hundred pixels to spare and still grown: a line break alone makes the row higher,
        // whatever the width.
        QTest::newRow("a line break, room to spare")
            << QStringLiteral("Holidays\r\nWhitby") << 200 << true;
    }

    void scanFitsRowsAtTheWrapWidth() {
        QFETCH(QString, text);
        QFETCH(int, room);
        QFETCH(bool, grown);
        kwgen::TextGrid table = kwgen::folder_table::Make();
        FolderGrid grid(table);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The editor's text area: the cell less the grid line, the inset and
        // the editor's margins.
        const int textWidth =
            QFontMetrics(grid.font())
                .horizontalAdvance(QString(text)
                                       .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                       .section(u'\n', 0, 0));
        // One pixel for the grid line, two for the inset and four for the margins. A text of 200
        // pixels with room 3 gives a column of 210, and with room -3 one of 204.
        const int column = textWidth + room + 1 + 2 + 4;
        // The grid has to be wider than the wanted column by the folder column of 250 and the
        // frame on both sides; the keyword column then takes exactly the rest.
        grid.resize(250 + column + 2 * grid.frameWidth(), 289);
        QCoreApplication::processEvents();
        QCOMPARE(grid.columnWidth(1), column);
        // The table holds code page bytes, so the text is encoded first. The string is kept in a
        // variable because Scan is handed a pointer into it.
        const std::string bytes = Cp1252Codec::Encode(text);
        // One-line rows above and below the tested one show that only the row with the wrapping
        // text grows.
        Scan(table, {{"Short", "Short"}, {"Holidays", bytes.c_str()}, {"Short", "Short"}});
        grid.TableChanged();
        QCOMPARE(grid.rowHeight(1), 24);
        QCOMPARE(grid.rowHeight(2) > 24, grown);
        QCOMPARE(grid.rowHeight(3), 24);
        const int height = grid.rowHeight(2);
        // Narrower by the room and more, every such text wraps; back, the row is as before.
        grid.resize(grid.width() - room - 20, 289);
        QCoreApplication::processEvents();
        QVERIFY(grid.rowHeight(2) > 24);
        grid.resize(grid.width() + room + 20, 289);
        QCoreApplication::processEvents();
        QCOMPARE(grid.rowHeight(2), height);
    }

    // A row far down a long table grows once it is scrolled into view, by
    // the scroll bar or by keys, and shows its lines whole there.
    void rowsOutOfViewFittedWhenShown_data() {
        QTest::addColumn<QString>("scroll");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("changed");  // given its lines after the scan, out of view
        QTest::newRow("Ctrl+End") << QStringLiteral("Ctrl+End") << 1000 << false;
        QTest::newRow("scroll bar") << QStringLiteral("scroll bar") << 1000 << false;
        QTest::newRow("Down, one row at a time") << QStringLiteral("Down") << 30 << false;
        QTest::newRow("changed out of view, then Ctrl+End")
            << QStringLiteral("Ctrl+End") << 1000 << true;
    }

    void rowsOutOfViewFittedWhenShown() {
        QFETCH(QString, scroll);
        QFETCH(int, row);
        QFETCH(bool, changed);
        // A named object and not a temporary, because one of its rows is changed before the window
        // reads them.
        ManyFolders many(1000);
        if (!changed) {
            many.rows[static_cast<std::size_t>(row - 1)].second = "a\r\nb\r\nc\r\nd";
        }
        Window w(many.rows);
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        const QModelIndex lines = grid->model()->index(row, 1);
        // The row has to start out of view; otherwise it could have been fitted when the window
        // was first shown, and the test would prove nothing about scrolling.
        QVERIFY(!grid->viewport()->rect().intersects(grid->visualRect(lines)));
        if (changed) {
            // Changes the cell through the model, as an edit would, but with no editor open and no
            // scan to follow.
            QVERIFY(
                grid->model()->setData(lines, QStringLiteral("a\r\nb\r\nc\r\nd"), Qt::EditRole));
        }
        if (scroll == QStringLiteral("Ctrl+End")) {
            QVERIFY(CtrlEnd(grid));
        } else if (scroll == QStringLiteral("scroll bar")) {
            grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        } else {
            // From row 1, with the focus in the grid itself.
            Click(grid, 1, 1);
            QVERIFY(ClickShown(grid, {kKeywordX, kCaptionY}));
            // Starts with row 1 current, so row - 1 presses reach the target: 29 for row 30.
            for (int down = 1; down < row; ++down) {
                QTest::keyClick(grid, Qt::Key_Down);
            }
            QCOMPARE(grid->currentIndex(), lines);
        }
        QCoreApplication::processEvents();
        QVERIFY(grid->rowHeight(row) >= 4 * QFontMetrics(grid->font()).height());
        // Contained, not just touched: scrolling has to allow for the height that the row gains
        // when it comes into view.
        QVERIFY(grid->viewport()->rect().contains(grid->visualRect(lines)));
        // The row just above holds one line, so its height shows that the neighbours were not
        // stretched.
        QCOMPARE(grid->rowHeight(row - 1), 24);
    }

    // The quick test never calls a text fitting that does not: texts of
    // kerned pairs, ligatures, accents and blanks against their measured
    // width, at several fonts.
    void quickWidthTestNeverWrong_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("default font") << 0;
        QTest::newRow("two sizes larger") << 2;
        QTest::newRow("eight sizes larger") << 8;
    }

    void quickWidthTestNeverWrong() {
        QFETCH(int, points);
        QFont font = QApplication::font();
        font.setPointSizeF(QFontInfo(font).pointSizeF() + points);
        const TextWidthBound bound(font);
        const QFontMetrics metrics(font);
        const QString pieces[] = {QStringLiteral("AV"),    QStringLiteral("To"),
                                  QStringLiteral("ffi"),   QStringLiteral("WA"),
                                  QStringLiteral(" ,"),    QStringLiteral("\u00E9t\u00E9"),
                                  QStringLiteral("1926 "), QStringLiteral("Ly"),
                                  QStringLiteral("\"q\""), QStringLiteral("i")};
        // A fixed start value makes the texts the same on every run, so a failure can be repeated.
        // The multiplication wraps round in 32 bits, which is well defined for an unsigned type.
        std::uint32_t seed = 29;
        for (int n = 0; n < 400; ++n) {
            QString text;
            // Text n has n % 17 pieces, 0 to 16, so the empty text is among those tried.
            for (int i = 0, count = n % 17; i < count; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Takes the upper bits, because the low bits of such a generator repeat after a
                // short cycle.
                text += pieces[(seed >> 16) % std::size(pieces)];
            }
            const int exact = metrics.horizontalAdvance(text);
            // For an exact width of 100 this tries 97 to 140. At 97 to 99 the quick test has to
            // say no; from 100 on both answers are allowed, since a no only means that the text is
            // measured.
            for (int width = exact - 3; width <= exact + 40; ++width) {
                QVERIFY2(!bound.SurelyFits(text, width) || exact <= width, qPrintable(text));
            }
            // And it is of use: with half as much again to spare, the text passes.
            QVERIFY2(bound.SurelyFits(text, exact + exact / 2 + 4), qPrintable(text));
        }
        // Refused although 1000 pixels are plenty: a line break or a character beyond the Latin
        // letters is left to measuring.
        QVERIFY(!bound.SurelyFits(QStringLiteral("a\nb"), 1000));
        QVERIFY(!bound.SurelyFits(QStringLiteral("a\u20ACb"), 1000));
    }

    void rescanRereadsTable() {
        Window w;
        QVERIFY(w.Show());
        // Fetched once and read after each rescan, so the grid has to keep the same model and
        // update it.
        QAbstractItemModel* model = w.folderGrid->model();
        Scan(w.folders, {{"Scans", "Scans"}});
        w.folderGrid->TableChanged();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Scans"));
        // The table has shrunk from four rows to two, and the current cell has to be one that
        // still exists.
        QCOMPARE(w.folderGrid->currentIndex(), model->index(1, 1));
        // A scan that found no media leaves only the caption row, unfixed.
        w.folders.SetRowCount(1);
        w.folderGrid->TableChanged();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Directory"));
    }

    void unfixedCaptionRowIsAKeywordRow() {
        Window w;
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        // A scan that found no media leaves the caption row unfixed.
        w.folders.SetRowCount(1);
        grid->TableChanged();
        QCOMPARE(ShownAt(grid, {kFolderX, kCaptionY}).cell, grid->model()->index(0, 0));
        // With no fixed row the caption's keyword cell can be edited like any other, so this press
        // opens the editor. The folder column stays closed to editing, as the last check shows.
        QVERIFY(ClickShown(grid, {kKeywordX, kCaptionY}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(Type(QStringLiteral("x")));
        grid->CommitEdit();
        QCOMPARE(Cell(w.folders, 1, 0), QByteArray("Keywordsx"));
        QCOMPARE(Cell(w.folders, 0, 0), QByteArray("Directory"));
    }

    void textsReadableInAnyScheme_data() {
        QTest::addColumn<QPalette>("scheme");
        QTest::newRow("light") << QApplication::palette();
        QTest::newRow("dark") << DarkScheme();
        QPalette clash = DarkScheme();
        // Almost the button face of (53, 53, 53), so a hot caption drawn in the plain highlight
        // colour could hardly be read.
        clash.setColor(QPalette::Highlight, QColor(60, 60, 70));
        QTest::newRow("dark, highlight like the button face") << clash;
        QPalette inverse = QApplication::palette();
        inverse.setColor(QPalette::Text, QColor(250, 250, 250));
        QTest::newRow("light, with light text") << inverse;
    }

    void textsReadableInAnyScheme() {
        QFETCH(QPalette, scheme);
        Window w;
        // Set on the dialog before it is shown, so the grids inside take their colours from it.
        w.dialog.setPalette(scheme);
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        const QColor face = scheme.color(QPalette::Active, QPalette::Button);

        QVERIFY(MostContrast(CellInside(grid, {kKeywordX, kCaptionY}), face) >= 4.5);
        QVERIFY(MostContrast(CellInside(grid, {kFolderX, kCaptionY + 24}), face) >= 4.5);
        // Hot: the pointer moves onto the caption from a keyword cell.
        QTest::mouseMove(grid->viewport(), {kKeywordX, kCaptionY + 24});
        QTest::mouseMove(grid->viewport(), {kKeywordX, kCaptionY});
        // A hot caption has to reach a ratio of only 3, against 4.5 for the other texts.
        QVERIFY(MostContrast(CellInside(grid, {kKeywordX, kCaptionY}), face) >= 3);

        // The editor keeps its light-blue fill, with text that stands out from it.
        Click(grid, 1, 1);
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        QVERIFY(editor != nullptr);
        QVERIFY(Type(QStringLiteral(" WWMM")));
        // The caret, at the start, is left out: it is drawn in its own colour.
        QTest::keyClick(editor, Qt::Key_Home);
        // Cuts off the left 8 pixels, where the caret stands after Home. The letters typed in
        // addition leave enough text to the right of the cut.
        const QImage shown = editor->grab(editor->rect().adjusted(8, 0, 0, 0)).toImage();
        const QColor fill(146, 227, 254);
        // A pixel near the lower right corner, clear of the letters, shows the fill itself.
        QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), fill);
        QVERIFY(MostContrast(shown, fill) >= 4.5);
    }

    void longTextsShownInTooltips_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // Each row grows to show its text whole, broken where it has no
        // blank, so none needs a tooltip.
        QTest::newRow("long folder key") << 0 << 1 << QString();
        QTest::newRow("long keywords") << 1 << 1 << QString();
        QTest::newRow("lines") << 1 << 2 << QString();
        QTest::newRow("text that fits") << 1 << 3 << QString();
        QTest::newRow("caption that fits") << 0 << 0 << QString();
    }

    void longTextsShownInTooltips() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, expected);
        // Both strings are named variables because the rows passed to Window hold pointers into
        // them.
        const std::string path = "Scans\\" + std::string(60, 'p') + "\\End";
        const std::string keywords = std::string(100, 'k') + ",Scans";
        Window w(
            {{path.c_str(), keywords.c_str()}, {"Lines", "a\r\nb\r\nc\r\nd"}, {"Short", "Short"}});
        QVERIFY(w.Show());
        FolderGrid* grid = w.folderGrid;
        const Shown shown =
            ShownAt(grid, grid->visualRect(grid->model()->index(row, col)).center());
        QCOMPARE(shown.cell, grid->model()->index(row, col));
        auto* view = qobject_cast<QAbstractItemView*>(shown.widget->parentWidget());
        // Lines broken to fit the screen are still the whole text.
        const QString tip = TipAt(view, shown.pos);
        QCOMPARE(QString(tip).remove(QLatin1Char('\n')),
                 QString(expected).remove(QLatin1Char('\n')));
        QCOMPARE(tip.count(QLatin1Char('\n')) >= expected.count(QLatin1Char('\n')), true);
        // Its row is as high as the lines of its wrapped text.
        const QFontMetrics metrics(grid->font());
        // The same 7 pixels that scanFitsRowsAtTheWrapWidth adds are taken off here: grid line,
        // inset and margins.
        const int wrap = grid->columnWidth(col) - 1 - 2 - 4;
        int lines = 0;
        for (const QString& line : grid->model()->index(row, col).data().toString().split(u'\n')) {
            // Rounds up, with at least one line for an empty text: 250 pixels at a wrap width of
            // 100 give (250 + 99) / 100 = 3. Trimming also drops a carriage return left by the
            // split. Wrapping at blanks can only need more lines, so the row height is checked as
            // a lower bound.
            lines += std::max(1, (metrics.horizontalAdvance(line.trimmed()) + wrap - 1) / wrap);
        }
        QVERIFY(grid->rowHeight(row) >= lines * metrics.height());
    }

    void toolTipTextShowsLinesWhole_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("short") << QStringList{"C:\\a.jpg", "beach,Holidays"};
        QTest::newRow("blanks kept") << QStringList{"Holidays ,Spain  x", " lead"};
        QTest::newRow("markup shown as text") << QStringList{"<b>bold</b> &amp; \"q\""};
        QTest::newRow("long keyword list")
            << QStringList{QStringList(60, QStringLiteral("Keyword")).join(QLatin1Char(','))};
        QTest::newRow("long path")
            << QStringList{QStringList(40, QStringLiteral("Folder")).join(QLatin1Char('\\'))};
        QTest::newRow("one long word") << QStringList{QString(250, QLatin1Char('w'))};
        // The empty line has to survive as a line of its own; the check on the joined text alone
        // would not notice its loss.
        QTest::newRow("empty line") << QStringList{"", "x"};
    }

    void toolTipTextShowsLinesWhole() {
        QFETCH(QStringList, lines);
        const QStringList shown = PlainTip(ToolTipText(lines)).split(QLatin1Char('\n'));
        for (const QString& line : shown) {
            QVERIFY2(line.size() <= 100, qPrintable(line));
        }
        // Breaks are added only inside lines that are too long.
        QCOMPARE(shown.join(QString()), lines.join(QString()));
        QVERIFY(shown.size() >= lines.size());
        // If the lines together have at most 100 characters, none of them can be too long, so no
        // break may be added at all.
        if (lines.join(QString()).size() <= 100) {
            QCOMPARE(shown, lines);
        }
    }

    void resultRowsAppended() {
        kwgen::TextGrid table = kwgen::result_table::Make();
        ResultGrid grid(table);
        QAbstractItemModel* model = grid.model();
        QCOMPARE(grid.objectName(), QStringLiteral("resultlist"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->columnCount(), 3);

        // In "\x80uro" the escape ends at the u, which is no hex digit. The byte is decoded to the
        // euro sign by the model, as expected below shows.
        AppendRows(table, {{"C:\\Fam\\media\\a.jpg", "beach,Holidays"}, {"C:\\b.jpg", "\x80uro"}});
        grid.TableChanged();
        // Adds a row equal to an earlier one: both stay, as rows are neither merged nor replaced.
        AppendRows(table, {{"C:\\Fam\\media\\a.jpg", "beach,Holidays"}});
        grid.TableChanged();

        // Row 0 and the third column are empty in the result table, so the model gives empty texts
        // for them.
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

    void widthSharedByText_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("natural");
        QTest::addColumn<QList<int>>("minimum");
        QTest::addColumn<QList<int>>("expected");
        // Shared in proportion to the natural widths: 1000 * 300 / 400 = 750, and 250 for the
        // other column.
        QTest::newRow("room to spare")
            << 1000 << QList{300, 100} << QList{50, 50} << QList{750, 250};
        QTest::newRow("just room") << 400 << QList{300, 100} << QList{50, 50} << QList{300, 100};
        QTest::newRow("short of room") << 200 << QList{300, 100} << QList{50, 50} << QList{150, 50};
        // In proportion the columns would get 120 and 40. The second is below its minimum of 60,
        // so it gets 60 and the first the remaining 100.
        QTest::newRow("a share below its minimum")
            << 160 << QList{300, 100} << QList{50, 60} << QList{100, 60};
        // The minimums add up to 140 and are kept, so the result is wider than the 100 asked for.
        QTest::newRow("the minimums alone too wide")
            << 100 << QList{300, 100} << QList{80, 60} << QList{80, 60};
        // A third of 100 is cut to 33 for each column, and the last one takes the pixel left over,
        // so the widths still add up to 100.
        QTest::newRow("rounding goes to the last")
            << 100 << QList{1, 1, 1} << QList{0, 0, 0} << QList{33, 33, 34};
        // With a natural width of 0 the share is 0, so the column falls back to its minimum of 20
        // and the other takes 280.
        QTest::newRow("an empty column") << 300 << QList{0, 100} << QList{20, 20} << QList{20, 280};
        QTest::newRow("no width") << 0 << QList{300, 100} << QList{0, 0} << QList{0, 0};
    }

    void widthSharedByText() {
        QFETCH(int, width);
        QFETCH(QList<int>, natural);
        QFETCH(QList<int>, minimum);
        QFETCH(QList<int>, expected);
        std::vector<ColumnClaim> claims;
        // Each claim pairs a column's natural width with its minimum, in that order, so both lists
        // need the same length.
        for (qsizetype i = 0; i < natural.size(); ++i) {
            claims.push_back({natural[i], minimum[i]});
        }
        const std::vector<int> widths = ShareWidth(width, claims);
        QCOMPARE(QList<int>(widths.begin(), widths.end()), expected);
    }

    // The columns' text is measured in the first and the last rows only, as
    // many at each end as ResultGrid::kMeasuredRows: a wide path in one of
    // them widens its column, one between them does not.
    void resultColumnsMeasuredAtBothEnds_data() {
        QTest::addColumn<int>("row");  // of the wide path; 0 for none
        QTest::addColumn<bool>("wider");
        constexpr int kEnd = ResultGrid::kMeasuredRows;
        QTest::newRow("none") << 0 << false;
        QTest::newRow("last of the first rows") << kEnd - 1 << true;
        QTest::newRow("first after them") << kEnd << false;
        QTest::newRow("last before the last rows") << kEnd + 1 << false;
        QTest::newRow("first of the last rows") << kEnd + 2 << true;
    }

    void resultColumnsMeasuredAtBothEnds() {
        QFETCH(int, row);
        QFETCH(bool, wider);
        // Leaves exactly two rows unmeasured. If kMeasuredRows were 100 there would be 202 rows: 0
        // to 99 and 102 to 201 are measured, 100 and 101 lie between them.
        constexpr int kRows = 2 * ResultGrid::kMeasuredRows + 2;
        // Builds a new table and grid for each call, so the two widths compared below do not
        // influence each other. With wide as 0 no row gets the long path, because the loop starts
        // at 1.
        const auto pathColumn = [](int wide) {
            kwgen::TextGrid table = kwgen::result_table::Make();
            ResultGrid grid(table);
            grid.resize(1600, 289);
            grid.show();
            for (int r = 1; r < kRows; ++r) {
                table.SetCells(0, r,
                               r == wide ? "media\\" + std::string(100, 'p') + "\\a.jpg"
                                         : std::string("media\\a.jpg"));
                table.SetCells(1, r, "beach,Holidays");
                table.SetRowCount(r + 1);
            }
            grid.TableChanged();
            return grid.columnWidth(0);
        };
        QCOMPARE(pathColumn(row) > pathColumn(0), wider);
    }

    void millionRowResultTableOpens() {
        constexpr int kRows = 1'000'001;
        kwgen::TextGrid table = kwgen::result_table::Make();
        // Jumps to one row short of the total, then writes the last row before counting it, the
        // same order as in AppendRows. The rows between stay empty.
        table.SetRowCount(kRows - 1);
        table.SetCells(0, kRows - 1, "last");
        table.SetRowCount(kRows);
        ResultGrid grid(table);
        grid.resize(630, 289);
        grid.show();
        grid.TableChanged();
        // Scrolling to the end makes the grid work out positions over the full height of a million
        // rows; the last row then has to be found in the viewport.
        grid.scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(grid.model()->rowCount(), kRows);
        const QModelIndex last = grid.model()->index(kRows - 1, 0);
        QCOMPARE(last.data().toString(), QStringLiteral("last"));
        QVERIFY(grid.viewport()->rect().intersects(grid.visualRect(last)));
    }
};

// Creates the QApplication that the widgets need and runs the test slots. The moc output is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(GridTest)
#include "GridTest.moc"
