#pragma once

#include <QAbstractTableModel>

namespace kwgen {
class TextGrid;
}

// A table model over an engine text grid; the grid stays the only copy of the text.
class TextGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    TextGridModel(kwgen::TextGrid& table, bool editable, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Re-reads row count and cells after the engine changed the table.
    void Refresh();

private:
    kwgen::TextGrid& table_;
    bool editable_;
    int rows_;
};
