#pragma once

#include <QTableView>

namespace kwgen {
class TextGrid;
}

class TextGridModel;

// The read-only result grid over the engine's result table.
class ResultGrid final : public QTableView {
    Q_OBJECT

public:
    // table must outlive the grid.
    explicit ResultGrid(kwgen::TextGrid& table, QWidget* parent = nullptr);
    ~ResultGrid() override;

    // Shows the rows a keyword merge added.
    void TableChanged();

private:
    kwgen::TextGrid& table_;
    TextGridModel* model_;
};
