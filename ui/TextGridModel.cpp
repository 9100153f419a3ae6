/*
 * Cell text stays in the engine's table as bytes: data decodes it on each call, and setData
 * encodes an edit back only when the text really changed. The row and fixed-row counts are cached,
 * so the views keep the counts they were told while the engine changes the table. The cached
 * counts change between Qt's begin and end calls, so after the engine adds or removes rows,
 * Refresh or ShowAppendedRows has to run before the views can follow.
 */
#include "ui/TextGridModel.h"

#include <string>

#include "engine/job/TextGrid.h"

TextGridModel::TextGridModel(kwgen::TextGrid& table, TextGridShape shape, QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      shape_(shape),
      rows_(table.RowCount()),
      fixedRows_(table.FixedRows()) {}

int TextGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TextGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.ColCount();
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    // Other roles go to the callback, which may be unset; an empty QVariant then leaves the view
    // its default.
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return more_ ? more_(index, role) : QVariant();
    }
    return codec_.Decode(table_.Cells(index.column(), index.row()));
}

bool TextGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const std::string_view current = table_.Cells(index.column(), index.row());
    // Text as shown, unedited, keeps its bytes, even those shown as marks.
    if (value.toString() == codec_.Decode(current)) {
        return true;
    }
    QString reason;
    const std::optional<std::string> bytes = codec_.Encode(value.toString(), &reason);
    // The table keeps its old bytes here, and the signal carries the reason because the return
    // value cannot.
    if (!bytes) {
        emit Refused(index, reason);
        return false;
    }
    // Every write grows the table's text store, so an unchanged text is not written.
    if (current != *bytes) {
        table_.SetCells(index.column(), index.row(), *bytes);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || IsFixed(index.column(), index.row())) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (shape_.editable) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TextGridModel::IsFixed(int col, int row) const {
    // The row is checked against the cached count, so an appended row not yet announced to the
    // views counts as fixed.
    return col < shape_.fixedCols || row < fixedRows_ || col >= table_.ColCount() || row >= rows_;
}

void TextGridModel::SetEncoding(kwgen::Encoding encoding) {
    if (encoding != codec_.Encoding()) {
        beginResetModel();
        codec_.SetEncoding(encoding);
        rows_ = table_.RowCount();
        fixedRows_ = table_.FixedRows();
        endResetModel();
    }
}

void TextGridModel::Refresh() {
    beginResetModel();
    rows_ = table_.RowCount();
    fixedRows_ = table_.FixedRows();
    endResetModel();
}

void TextGridModel::ShowAppendedRows() {
    const int rows = table_.RowCount();
    if (rows < rows_ || table_.FixedRows() != fixedRows_) {
        Refresh();
    } else if (rows > rows_) {
        // The range includes its last row: with 5 rows shown and 8 in the table, rows 5 to 7 are
        // inserted.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
}
