#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "ui/TextCodec.h"

namespace kwgen {
class TextGrid;
}

// How a TextGridModel shows its grid.
struct TextGridShape {
    // The first columns, drawn as headings, as the grid's fixed rows are.
    int fixedCols = 0;
    // Whether the cells that are not headings can be edited.
    bool editable = false;
};

// A table model over an engine text grid; the grid stays the only copy of the text.
// Fixed cells (the shape's fixed columns and the grid's fixed rows) are neither
// enabled nor selectable, so the views never edit or select them.
class TextGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // table must outlive the model.
    TextGridModel(kwgen::TextGrid& table, TextGridShape shape, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Roles the table does not hold (colours, tooltips, marks), from whoever
    // knows more about its cells.
    using MoreData = std::function<QVariant(const QModelIndex&, int role)>;
    void SetMoreData(MoreData more) { more_ = std::move(more); }

    int FixedCols() const { return shape_.fixedCols; }
    int FixedRows() const { return fixedRows_; }
    // True for a heading cell, and for any cell outside the table.
    bool IsFixed(int col, int row) const;

    // The encoding of the file the table came from; re-reads the table.
    void SetEncoding(kwgen::Encoding encoding);
    const TextCodec& Codec() const { return codec_; }

    // Re-reads everything after the engine rewrote the table.
    void Refresh();
    // Shows the rows the engine appended; the rows already shown are unchanged.
    void ShowAppendedRows();

signals:
    // An edit the file's encoding cannot hold was refused; reason says why.
    void Refused(const QModelIndex& index, const QString& reason);

private:
    kwgen::TextGrid& table_;
    TextGridShape shape_;
    MoreData more_;
    TextCodec codec_;
    int rows_;
    int fixedRows_;
};
