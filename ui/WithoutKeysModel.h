#pragma once

#include <QAbstractTableModel>

#include "ui/TextCodec.h"

namespace kwgen {
class KeywordJob;
}

// The media files of records without a keyword line, as the last merge found
// them: each path with its folder's keywords. Read-only.
class WithoutKeysModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // job must outlive the model; codec is the file's encoding.
    WithoutKeysModel(const kwgen::KeywordJob& job, TextCodec codec, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const kwgen::KeywordJob& job_;
    TextCodec codec_;
};
