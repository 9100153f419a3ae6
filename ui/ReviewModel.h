#pragma once

#include <QIdentityProxyModel>
#include <climits>
#include <optional>

#include "ui/TextCodec.h"

namespace kwgen {
class TextGrid;
}

// The result table as it stands, with each rewritten line's previous keywords
// beside it: in a row's tooltip, and, when shown, in the third column, which
// the table itself leaves empty. The rows of added lines are marked as such.
class ReviewModel final : public QIdentityProxyModel {
    Q_OBJECT

public:
    // previousValues may be null; otherwise it must outlive the model.
    explicit ReviewModel(const kwgen::TextGrid* previousValues, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    // Captions over the columns.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void ShowPreviousValues(bool show);
    // Rows from row on are lines the save adds, not rewritten ones.
    void MarkAddedRows(int row);
    // The previous keywords are shown in the encoding of the file they came from.
    void SetEncoding(kwgen::Encoding encoding) { codec_.SetEncoding(encoding); }

private:
    bool IsAdded(int row) const { return row >= addedFrom_; }
    // The previous keywords of a row, where they are known.
    std::optional<QString> PreviousValue(int row) const;
    QString RowTip(const QModelIndex& index) const;

    const kwgen::TextGrid* previous_;
    bool showPrevious_ = false;
    int addedFrom_ = INT_MAX;
    TextCodec codec_;
};
