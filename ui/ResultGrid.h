#pragma once

#include "engine/text/Encoding.h"

#include "ui/GridView.h"

namespace kwgen {
class TextGrid;
}

class TextGridModel;
class ReviewModel;

// The read-only result grid over the engine's result table. Each rewritten
// line's row tells its previous keywords in a tooltip, and, when asked, in the
// table's unused third column.
class ResultGrid final : public GridView {
    Q_OBJECT

public:
    // table, and previousValues if given (column 0 row for row with table),
    // must outlive the grid.
    explicit ResultGrid(kwgen::TextGrid& table, const kwgen::TextGrid* previousValues = nullptr,
                        QWidget* parent = nullptr);
    ~ResultGrid() override;

    // Shows the rows a keyword merge added.
    void TableChanged();
    // Shows the table's text in the encoding of the file merged.
    void SetEncoding(kwgen::Encoding encoding);
    // Shows or hides the previous keywords in the third column.
    void ShowPreviousValues(bool show);
    // Rows from row on are lines the save adds.
    void MarkAddedRows(int row);

private:
    TextGridModel* model_;
    ReviewModel* review_;
};
