/*
 * Lays a second table view over the grid's viewport to keep leading rows or columns in sight while
 * the rest scrolls. It shares the grid's model, selection and delegate, and copies its section
 * sizes at construction and on each later resize. Place sizes the overlay from the grid's viewport
 * and the fixed counts, then FollowScroll takes over the grid's scroll position in the followed
 * directions and holds the others at 0. Wheel input goes the other way, to the grid, whose scroll
 * bars then move this view.
 */
#include "ui/FrozenCellsView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {

void CopyHeader(const QHeaderView& from, QHeaderView& to) {
    to.hide();
    // The default size comes before the single sizes, since setting it resizes the sections
    // already there.
    to.setMinimumSectionSize(from.minimumSectionSize());
    to.setDefaultSectionSize(from.defaultSectionSize());
    to.setSectionResizeMode(QHeaderView::Fixed);
    for (int section = 0; section < from.count(); ++section) {
        to.resizeSection(section, from.sectionSize(section));
    }
}

// Size of the first count sections.
int LeadingLength(const QHeaderView& header, int count) {
    int length = 0;
    // A count beyond the header's sections adds nothing; with widths 120 and 300, a count of 1
    // gives 120.
    for (int section = 0; section < std::min(count, header.count()); ++section) {
        length += header.sectionSize(section);
    }
    return length;
}

}  // namespace

FrozenCellsView::FrozenCellsView(QTableView& grid, Qt::Orientations follows)
    : QTableView(&grid), grid_(grid), gridViewport_(grid.viewport()), follows_(follows) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled only by following the grid, never to show the current cell.
    setAutoScroll(false);
    // FollowScroll copies raw scroll bar values, which count sections or pixels depending on the
    // mode, so the modes must match.
    setHorizontalScrollMode(grid.horizontalScrollMode());
    setVerticalScrollMode(grid.verticalScrollMode());
    setEditTriggers(NoEditTriggers);
    setShowGrid(grid.showGrid());
    setGridStyle(grid.gridStyle());
    setModel(grid.model());
    // Follows setModel, which installs a selection model of its own.
    setSelectionModel(grid.selectionModel());
    setItemDelegate(grid.itemDelegate());
    // Only the grid edits: the signals of its cell editor are not for this view.
    grid.itemDelegate()->disconnect(this);
    // Needs the model set: without it the headers have no sections to resize.
    CopyHeader(*grid.horizontalHeader(), *horizontalHeader());
    CopyHeader(*grid.verticalHeader(), *verticalHeader());
    viewport()->setMouseTracking(true);

    connect(grid.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int size) {
                setColumnWidth(col, size);
                if (col < cols_) {
                    Place();
                }
            });
    connect(grid.verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) {
                setRowHeight(row, size);
                if (row < rows_) {
                    Place();
                }
            });
    // Own scroll bars too: a range that catches up later must not leave the
    // view behind.
    for (QScrollBar* bar : {grid.horizontalScrollBar(), grid.verticalScrollBar(),
                            horizontalScrollBar(), verticalScrollBar()}) {
        // FollowScroll may trigger itself through the own bars; this ends because setting an
        // unchanged value emits nothing.
        connect(bar, &QScrollBar::valueChanged, this, &FrozenCellsView::FollowScroll);
        connect(bar, &QScrollBar::rangeChanged, this, &FrozenCellsView::FollowScroll);
    }
    gridViewport_->installEventFilter(this);
    Place();
}

void FrozenCellsView::SetFixed(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    Place();
}

bool FrozenCellsView::eventFilter(QObject* object, QEvent* event) {
    // Also called while the grid is torn down: its viewport is known without asking it.
    if (object == gridViewport_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        Place();
    }
    return QTableView::eventFilter(object, event);
}

void FrozenCellsView::wheelEvent(QWheelEvent* event) {
    // The event is sent to the viewport, where the grid expects its wheel input.
    QCoreApplication::sendEvent(gridViewport_, event);
}

void FrozenCellsView::FollowScroll() {
    horizontalScrollBar()->setValue(
        follows_.testFlag(Qt::Horizontal) ? grid_.horizontalScrollBar()->value() : 0);
    verticalScrollBar()->setValue(
        follows_.testFlag(Qt::Vertical) ? grid_.verticalScrollBar()->value() : 0);
}

void FrozenCellsView::Place() {
    // This view is the grid's child, so the viewport's geometry is already in its coordinates. In
    // a 500 by 300 viewport with one fixed column of 120, a view following vertically gets 120 by
    // 300.
    const QRect area = gridViewport_->geometry();
    const int width = follows_.testFlag(Qt::Horizontal)
                          ? area.width()
                          : std::min(area.width(), LeadingLength(*grid_.horizontalHeader(), cols_));
    const int height = follows_.testFlag(Qt::Vertical)
                           ? area.height()
                           : std::min(area.height(), LeadingLength(*grid_.verticalHeader(), rows_));
    setGeometry(area.x(), area.y(), width, height);
    // With no fixed rows or columns to show, one side is 0 and the view hides.
    setVisible(width > 0 && height > 0);
    FollowScroll();
}
