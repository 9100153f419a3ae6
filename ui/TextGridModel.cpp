#include "ui/TextGridModel.h"

#include "engine/TextGrid.h"

// Placeholder model: the grids' work replaces it.
TextGridModel::TextGridModel(kwgen::TextGrid& table, bool editable, QObject* parent)
    : QAbstractTableModel(parent), table_(table), editable_(editable), rows_(table.RowCount()) {}

int TextGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TextGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.ColCount();
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    const auto text = table_.Cells(index.column(), index.row());
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool TextGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || !index.isValid() || role != Qt::EditRole) {
        return false;
    }
    const QByteArray bytes = value.toString().toLatin1();
    table_.SetCells(index.column(), index.row(), {bytes.constData(), static_cast<size_t>(bytes.size())});
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

void TextGridModel::Refresh() {
    beginResetModel();
    rows_ = table_.RowCount();
    endResetModel();
}
