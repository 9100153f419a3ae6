/*
 * Answers a view's questions about the result table by laying review details over the source
 * model's cells. data decides by role, row and column, and falls back to the proxied value where
 * it has nothing to add. Previous keywords come from a second grid, matched to the result table by
 * row number and decoded with the model's codec. The show flag and the first added row steer this,
 * and a change to either is announced with dataChanged so that views redraw.
 */
#include "ui/ReviewModel.h"

#include <QColor>
#include <QFont>
#include <algorithm>

#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "ui/ToolTipText.h"

namespace {

// The result table's one column that no pass writes.
constexpr int kPreviousColumn = kwgen::result_table::kKeywordsColumn + 1;

const QString kAddedMark = QStringLiteral("(none: a new keyword line)");

}  // namespace

ReviewModel::ReviewModel(const kwgen::TextGrid* previousValues, QObject* parent)
    : QIdentityProxyModel(parent), previous_(previousValues) {}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::ToolTipRole) {
        return RowTip(index);
    }
    if (IsAdded(index.row())) {
        // A new line: in its own colour and slanted, its previous keywords none.
        if (role == Qt::ForegroundRole) {
            return QColor(0x1a, 0x7f, 0x37);
        }
        // Only the slant is set here, so Qt's standard delegate takes family and size from the
        // view's own font.
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
    }
    if (showPrevious_ && index.column() == kPreviousColumn &&
        (role == Qt::DisplayRole || role == Qt::EditRole)) {
        if (IsAdded(index.row())) {
            return kAddedMark;
        }
        // Without a known previous value the cell falls through to the source model's own content.
        if (const auto previous = PreviousValue(index.row())) {
            return *previous;
        }
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    switch (section) {
        case kwgen::result_table::kMediaPathColumn:
            return QStringLiteral("Media file");
        case kwgen::result_table::kKeywordsColumn:
            return QStringLiteral("Keywords");
        case kPreviousColumn:
            return QStringLiteral("Previous keywords");
        default:
            return {};
    }
}

void ReviewModel::ShowPreviousValues(bool show) {
    if (show == showPrevious_) {
        return;
    }
    showPrevious_ = show;
    const int rows = rowCount();
    if (rows > 0 && columnCount() > kPreviousColumn) {
        emit dataChanged(index(0, kPreviousColumn), index(rows - 1, kPreviousColumn),
                         {Qt::DisplayRole, Qt::EditRole});
    }
}

void ReviewModel::MarkAddedRows(int row) {
    if (row == addedFrom_) {
        return;
    }
    // Starting at the smaller bound redraws rows that gain the mark as well as rows that lose it.
    // With 50 rows, going from INT_MAX to 40 signals rows 40 to 49, and going back to INT_MAX
    // signals the same rows.
    const int first = std::min(row, addedFrom_);
    addedFrom_ = row;
    const int rows = rowCount();
    if (first < rows) {
        emit dataChanged(index(first, 0), index(rows - 1, columnCount() - 1));
    }
}

std::optional<QString> ReviewModel::PreviousValue(int row) const {
    if (IsAdded(row) || previous_ == nullptr || row < kwgen::result_table::kFirstRow ||
        row >= previous_->RowCount()) {
        return std::nullopt;
    }
    return codec_.Decode(previous_->Cells(0, row));
}

QString ReviewModel::RowTip(const QModelIndex& index) const {
    const int row = index.row();
    if (row < kwgen::result_table::kFirstRow) {
        return {};  // the empty row 0
    }
    // The qualified call reads the source's text directly, past this class's own data. this-> is
    // needed because the parameter index hides the method of that name.
    const auto cell = [this, row](int col) {
        return QIdentityProxyModel::data(this->index(row, col), Qt::DisplayRole).toString();
    };
    QStringList lines;
    const QString path = cell(kwgen::result_table::kMediaPathColumn);
    if (!path.isEmpty()) {
        lines << path;
    }
    if (IsAdded(row)) {
        lines << QStringLiteral("A new keyword line, added to the record after its media line");
    } else if (const auto previous = PreviousValue(row)) {
        lines << QStringLiteral("Previous keywords: ") + *previous;
    }
    lines << QStringLiteral("New keywords: ") + cell(kwgen::result_table::kKeywordsColumn);
    return ToolTipText(lines);
}
