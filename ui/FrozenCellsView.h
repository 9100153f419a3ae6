#pragma once

#include <QTableView>

// A view laid over a grid view's top or left edge that keeps the grid's fixed
// rows or fixed columns in place while its other cells scroll beneath. It
// shares the grid's model, selection and delegate, follows the grid's row
// heights and column widths, and never takes the focus; the mouse events of
// its viewport are for the grid to handle.
class FrozenCellsView final : public QTableView {
    Q_OBJECT

public:
    // Scrolls with grid in the directions follows names and shows the start
    // of the grid's cells in the others. Set up grid fully first.
    FrozenCellsView(QTableView& grid, Qt::Orientations follows);

    // Covers the first rows rows and cols columns in the directions the view
    // does not follow; it is hidden while either of those is empty.
    void SetFixed(int rows, int cols);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FollowScroll();
    void Place();

    QTableView& grid_;
    QWidget* gridViewport_;
    Qt::Orientations follows_;
    int rows_ = 0;
    int cols_ = 0;
};
