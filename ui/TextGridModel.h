#pragma once

#include <QAbstractTableModel>

namespace kwgen {
class TextGrid;
}

// A table model over an engine text grid; the grid stays the only copy of the text.
// Fixed cells (the first fixedCols columns and the grid's fixed rows) are neither
// enabled nor selectable, so the views never edit or select them.
class TextGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // table must outlive the model.
    TextGridModel(kwgen::TextGrid& table, int fixedCols, bool editable, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    // True for a heading cell, and for any cell outside the table.
    bool IsFixed(int col, int row) const;

    // Re-reads everything after the engine rewrote the table.
    void Refresh();
    // Shows the rows the engine appended; the rows already shown are unchanged.
    void ShowAppendedRows();

private:
    kwgen::TextGrid& table_;
    int fixedCols_;
    bool editable_;
    int rows_;
    int fixedRows_;
};
