#include "ui/ResultGrid.h"

#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "ui/ColumnShares.h"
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
        // A row's own colour and font, as an added line has.
        const QVariant colour = index.data(Qt::ForegroundRole);
        painter->setPen(highlight || !colour.isValid()
                            ? palette.color(highlight ? QPalette::HighlightedText : QPalette::Text)
                            : colour.value<QColor>());
        if (const QVariant font = index.data(Qt::FontRole); font.isValid()) {
            QFont shownFont = option.font;
            shownFont.setItalic(font.value<QFont>().italic());
            painter->setFont(shownFont);
        }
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
    // Columns are widened by dragging their captions' edges.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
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
    const auto columns = static_cast<std::size_t>(review_->columnCount());
    natural_.assign(columns, 0);
    dragged_.assign(columns, 0);
    // Qt resizes sections on its own too (a new font, a reset): only those
    // while a mouse button is down on the captions are the user's.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col) {
        if (userResizing_ && !sharing_) {
            Dragged(col);
        }
    });
    // A reset gives every column its first width back.
    connect(review_, &QAbstractItemModel::modelReset, this, &ResultGrid::ShareColumns);
    ShowPreviousValues(false);
}

ResultGrid::~ResultGrid() = default;

void ResultGrid::SetEncoding(kwgen::Encoding encoding) {
    model_->SetEncoding(encoding);
    review_->SetEncoding(encoding);
}

void ResultGrid::TableChanged() {
    model_->ShowAppendedRows();
    MeasureColumns();
    ShareColumns();
}

void ResultGrid::MarkAddedRows(int row) {
    review_->MarkAddedRows(row);
}

void ResultGrid::ShowPreviousValues(bool show) {
    review_->ShowPreviousValues(show);
    // Empty, the third column would take room the others need.
    setColumnHidden(kwgen::result_table::kKeywordsColumn + 1, !show);
    MeasureColumns();
    ShareColumns();
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                userResizing_ = true;
                break;
            case QEvent::MouseButtonRelease:
                userResizing_ = false;
                break;
            default:
                break;
        }
    }
    return GridView::eventFilter(watched, event);
}

void ResultGrid::resizeEvent(QResizeEvent* event) {
    GridView::resizeEvent(event);
    ShareColumns();
}

void ResultGrid::changeEvent(QEvent* event) {
    GridView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureColumns();
        ShareColumns();
    }
}

void ResultGrid::MeasureColumns() {
    const QFontMetrics metrics(font());
    const int rows = review_->rowCount();
    for (int col = 0; col < review_->columnCount(); ++col) {
        int widest = 0;
        const auto measure = [&](int first, int end) {
            for (int row = first; row < end; ++row) {
                widest = std::max(
                    widest, metrics.horizontalAdvance(review_->index(row, col).data().toString()));
            }
        };
        measure(0, std::min(rows, kMeasuredRows));
        measure(std::max(kMeasuredRows, rows - kMeasuredRows), rows);
        // The text's inset at the left, as much again at the right.
        natural_[static_cast<std::size_t>(col)] = widest + 2 * kTextInset;
    }
}

void ResultGrid::ShareColumns() {
    std::vector<int> shared;
    std::vector<ColumnClaim> claims;
    int room = viewport()->width();
    for (int col = 0; col < review_->columnCount(); ++col) {
        if (isColumnHidden(col)) {
            continue;
        }
        const auto i = static_cast<std::size_t>(col);
        if (dragged_[i] > 0) {
            room -= dragged_[i];
            continue;
        }
        // Never narrower than its caption while there is room.
        const int caption = std::max(0, horizontalHeader()->sectionSizeHint(col));
        shared.push_back(col);
        claims.push_back({std::max(natural_[i], caption), caption});
    }
    const std::vector<int> widths = ShareWidth(std::max(0, room), claims);
    sharing_ = true;
    for (int col = 0; col < review_->columnCount(); ++col) {
        if (const int width = dragged_[static_cast<std::size_t>(col)]; width > 0) {
            setColumnWidth(col, width);
        }
    }
    for (std::size_t i = 0; i < shared.size(); ++i) {
        setColumnWidth(shared[i], widths[i]);
    }
    sharing_ = false;
}

void ResultGrid::Dragged(int col) {
    // The columns left of it keep the widths the user saw while dragging.
    for (int left = 0; left <= col; ++left) {
        if (!isColumnHidden(left)) {
            dragged_[static_cast<std::size_t>(left)] = columnWidth(left);
        }
    }
    ShareColumns();
}
