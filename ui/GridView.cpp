#include "ui/GridView.h"

#include <QEvent>
#include <QHeaderView>

#include "ui/GridMetrics.h"
#include "ui/LayoutScale.h"

GridView::GridView(QWidget* parent) : QTableView(parent) {
    verticalHeader()->hide();
    // Every row has the same height unless the view fits one, and no size is
    // ever asked of a row, so a table of a million rows opens and scrolls at once.
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SizeToFont();
}

void GridView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        SizeToFont();
    }
}

void GridView::keyboardSearch(const QString& /*search*/) {}

void GridView::SizeToFont() {
    const LayoutScale scale(font());
    horizontalHeader()->setDefaultSectionSize(scale(grid_metrics::kColumnWidth));
    verticalHeader()->setDefaultSectionSize(scale(grid_metrics::kRowHeight));
}
