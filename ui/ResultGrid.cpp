#include "ui/ResultGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "ui/ElidedPath.h"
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
        // A path is cut in its middle, so the file's name shows; keywords
        // at their end. The tooltip has the whole text.
        const QRect textArea = cell.adjusted(kTextInset, kTextInset, 0, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString shown =
            index.column() == kwgen::result_table::kMediaPathColumn
                ? ElidedPath(text, option.fontMetrics, textArea.width())
                : option.fontMetrics.elidedText(text, Qt::ElideRight, textArea.width());
        painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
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
    : GridView(parent),
      model_(new TextGridModel(table, {}, this)),
      review_(new ReviewModel(previousValues, this)) {
    review_->setSourceModel(model_);
    setObjectName(QStringLiteral("resultlist"));
    // Columns are widened by dragging their captions' edges; the last one
    // takes what is left of the window.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItemDelegate(new ResultCellDelegate(this));
    setModel(review_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    ShowPreviousValues(false);
}

ResultGrid::~ResultGrid() = default;

void ResultGrid::SetEncoding(kwgen::Encoding encoding) {
    model_->SetEncoding(encoding);
    review_->SetEncoding(encoding);
}

void ResultGrid::TableChanged() {
    model_->ShowAppendedRows();
}

void ResultGrid::ShowPreviousValues(bool show) {
    review_->ShowPreviousValues(show);
    // Empty, the third column would take the room the keywords need; shown,
    // it is the one that fills, and the keywords take their first width.
    if (show) {
        setColumnWidth(kwgen::result_table::kKeywordsColumn,
                       horizontalHeader()->defaultSectionSize());
    }
    setColumnHidden(kwgen::result_table::kKeywordsColumn + 1, !show);
}
