#pragma once

#include "engine/text/Encoding.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

#include "ui/GridView.h"

namespace kwgen {
class TextGrid;
}

class FrozenCellsView;
class QKeyEvent;
class TextGridModel;
class WrappedTextDelegate;

// The folder grid: folder keys and their editable keyword texts, shown from
// the engine's folder table. Column 0 and the table's fixed rows are headings;
// a press on a keyword cell opens the cell editor there. The fixed rows stay
// at the top and column 0 at the left while the other cells scroll. Each row
// is as high as every line of its text needs, also while it is edited.
//
// Every close of the cell editor writes its text back into its cell first: a
// click elsewhere, a page change or another control's key then keeps what was
// typed instead of losing the keys since the write-back timer last ran out.
class FolderGrid final : public GridView {
    Q_OBJECT

public:
    // Writes the captions into row 0 of table, which must outlive the grid.
    explicit FolderGrid(kwgen::TextGrid& table, QWidget* parent = nullptr);
    ~FolderGrid() override;

    // Writes the cell editor's text into its cell if it is open; it stays open.
    void CommitEdit();
    // Re-reads the table after a folder scan, even one that failed.
    void TableChanged();
    // Shows and takes the table's text in the encoding of the file scanned.
    void SetEncoding(kwgen::Encoding encoding);

    // Scrolls as the table view does, then on until the cell is clear of the
    // fixed cells that cover the edges.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // The keyword text in sight changed: that of the selected keyword cell,
    // or of its open editor while the user types; row -1 when no keyword
    // cell is selected.
    void TextInSight(int row, const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool IsKeywordCell(QPoint cell) const;
    // The open cell editor's menu followed by the grid's own actions; without
    // an editor, the actions alone for a selected keyword cell.
    void ShowMenu(QPoint globalPos);
    // True for the key of one of the grid's enabled actions.
    bool IsActionKey(const QKeyEvent& key) const;
    // The cell editor while it is open on the edit cell, or null.
    QWidget* CellEditor() const;
    // A mouse button pressed at pos in view's viewport.
    void Pressed(QAbstractItemView& view, QPoint pos);
    void PointerMoved(QAbstractItemView& view, QPoint pos);
    // Closes a shown editor on another cell first, writing it back.
    void OpenEditor(QPoint cell);
    void CloseEditor();
    // Moves the edit cell on as Tab does and opens the editor there if it can.
    void TabToNextCell();
    void KeyPressed(int key);
    void WriteBackTimedOut();
    // Makes the row as high as every line of its cells' text needs, and of
    // the cell editor's while it is open there; never below the default.
    void FitRowHeight(int row);
    // Rows are fitted as they come into view, so that a table of any length
    // costs only the rows shown. The fits made so far no longer hold: the
    // rows shown are fitted again, and the others once they are shown.
    void RefitRows();
    // Fits the rows in view, and the fixed rows, not fitted since the last
    // RefitRows; quickly where their text is one line.
    void FitShownRows();
    void FitKeywordColumn();
    void SetHotCell(const QModelIndex& index);
    void ShowTextInSight();
    void ShowFixedCells();

    TextGridModel* model_;
    WrappedTextDelegate* delegate_;
    // Over the fixed columns, the fixed rows, and the corner where they meet,
    // stacked in that order.
    std::array<FrozenCellsView*, 3> frozen_{};
    // The cell the editor was last opened on or moved to (column, row).
    QPoint editCell_{0, 0};
    // The heading cell the pointer last moved over while in the grid.
    QPersistentModelIndex hotCell_;
    QTimer writeBackTimer_;
    // Per row, the round of fitting it was last fitted in; a row of an older
    // round is fitted when it is shown.
    std::vector<std::uint32_t> fittedIn_;
    std::uint32_t round_ = 1;
};
