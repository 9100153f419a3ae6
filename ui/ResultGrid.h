#pragma once

#include "engine/text/Encoding.h"

#include <vector>

#include "ui/GridView.h"

namespace kwgen {
class TextGrid;
}

class TextGridModel;
class ReviewModel;

// The read-only result grid over the engine's result table. Each rewritten
// line's row tells its previous keywords in a tooltip, and, when asked, in the
// table's unused third column.
//
// The columns share the grid's width by the width of their text, so that all
// of them are in view; a column the user widens by dragging keeps its width,
// as do those left of it, and the columns right of it share the rest.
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

    // How many rows at each end of the table the columns' text widths are
    // taken from, so that a table of any length is measured at once.
    static constexpr int kMeasuredRows = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Takes the widths the columns' text needs from the rows measured.
    void MeasureColumns();
    // Gives each column shown its width: the user's, or its share.
    void ShareColumns();
    void Dragged(int col);

    TextGridModel* model_;
    ReviewModel* review_;
    // Per column: the width its text needs, and the width the user dragged
    // it to (0 while it has its share).
    std::vector<int> natural_;
    std::vector<int> dragged_;
    // Set while the grid sizes the columns itself, and while a mouse button
    // is down on the captions.
    bool sharing_ = false;
    bool userResizing_ = false;
};
