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

protected:
    // Typing searches no rows: the table may be very long.
    void keyboardSearch(const QString& search) override;

private:
    TextGridModel* model_;
};
