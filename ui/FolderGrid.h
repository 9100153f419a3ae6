#pragma once

#include <QTableView>

namespace kwgen {
class TextGrid;
}

class TextGridModel;

// The folder grid: folder keys and their editable keyword texts, shown from
// the engine's folder table.
class FolderGrid final : public QTableView {
    Q_OBJECT

public:
    // Writes the captions into row 0 of table, which must outlive the grid.
    explicit FolderGrid(kwgen::TextGrid& table, QWidget* parent = nullptr);
    ~FolderGrid() override;

    // Writes the cell editor's text into its cell if it is open.
    void CommitEdit();
    // Re-reads the table after a folder scan, even one that failed.
    void TableChanged();

private:
    kwgen::TextGrid& table_;
    TextGridModel* model_;
};
