#pragma once

#include <QPoint>
#include <QTableView>
#include <QTimer>

namespace kwgen {
class TextGrid;
}

class KeywordCellDelegate;
class TextGridModel;

// The folder grid: folder keys and their editable keyword texts, shown from
// the engine's folder table. Column 0 and the table's fixed rows are headings;
// a press on a keyword cell opens the cell editor there, and whatever closes
// the editor first writes its text back into the cell.
class FolderGrid final : public QTableView {
    Q_OBJECT

public:
    // Writes the captions into row 0 of table, which must outlive the grid.
    explicit FolderGrid(kwgen::TextGrid& table, QWidget* parent = nullptr);
    ~FolderGrid() override;

    // Writes the cell editor's text into its cell if it is open; it stays open.
    void CommitEdit();
    // Re-reads the table after a folder scan, even one that failed.
    void TableChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool IsKeywordCell(QPoint cell) const;
    // Closes a shown editor on another cell first, writing it back.
    void OpenEditor(QPoint cell);
    void CloseEditor();
    // Moves the edit cell on as Tab does and opens the editor there if it can.
    void TabToNextCell();
    void KeyPressed(int key);
    void WriteBackTimedOut();
    void FitRowHeight(int row);
    void FitKeywordColumn();
    void SetHotCell(const QModelIndex& index);

    TextGridModel* model_;
    KeywordCellDelegate* delegate_;
    // The cell the editor was last opened on or moved to (column, row).
    QPoint editCell_{0, 0};
    QTimer writeBackTimer_;
};
