#include "ui/ResultGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "engine/TextGrid.h"
#include "ui/GridMetrics.h"
#include "ui/ReviewModel.h"
#include "ui/TextGridModel.h"

using namespace grid_metrics;

namespace {

// One line of text 2 pixels in from the cell's top-left corner, cut off at its
// edges; the focused cell gets a focus frame instead of the highlight.
class ResultCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect cell = option.rect;
        const bool focused = option.state & QStyle::State_HasFocus;
        const bool highlight = (option.state & QStyle::State_Selected) && !focused;
        const QPalette& palette = option.palette;
        painter->save();
        painter->setClipRect(cell);
        painter->fillRect(cell, palette.brush(highlight ? QPalette::Highlight : QPalette::Base));
        painter->setPen(palette.color(highlight ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(cell.adjusted(kTextInset, kTextInset, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        if (focused) {
            QStyleOptionFocusRect frame;
            frame.QStyleOption::operator=(option);
            frame.backgroundColor = palette.color(QPalette::Base);
            const QWidget* view = option.widget;
            QStyle* style = view != nullptr ? view->style() : nullptr;
            if (style != nullptr) {
                style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, view);
            }
        }
        painter->restore();
    }
};

}  // namespace

ResultGrid::ResultGrid(kwgen::TextGrid& table, const kwgen::TextGrid* previousValues,
                       QWidget* parent)
    : QTableView(parent),
      model_(new TextGridModel(table, {}, this)),
      review_(new ReviewModel(previousValues, this)) {
    review_->setSourceModel(model_);
    setObjectName(QStringLiteral("resultlist"));
    // Every row has the same height and no size is ever asked of a row, so a
    // table of a million rows opens and scrolls at once.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setItemDelegate(new ResultCellDelegate(this));
    setModel(review_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
}

ResultGrid::~ResultGrid() = default;

void ResultGrid::TableChanged() {
    model_->ShowAppendedRows();
}

void ResultGrid::ShowPreviousValues(bool show) {
    review_->ShowPreviousValues(show);
}

void ResultGrid::keyboardSearch(const QString&) {}
