/*
 * Serves a two-column table straight from the job, using the row as the index into its list of
 * files and decoding text on each request, with no copy kept here.
 */
#include "ui/WithoutKeysModel.h"

#include "engine/job/KeywordJob.h"

WithoutKeysModel::WithoutKeysModel(const kwgen::KeywordJob& job, TextCodec codec, QObject* parent)
    : QAbstractTableModel(parent), job_(job), codec_(codec) {}

int WithoutKeysModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(job_.RecordsWithoutKeys().mediaFiles.size());
}

int WithoutKeysModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant WithoutKeysModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const auto file = static_cast<std::size_t>(index.row());
    if (index.column() == 0) {
        return codec_.Decode(job_.WithoutKeysPath(file));
    }
    const std::string_view keywords = job_.WithoutKeysKeywords(file);
    // Tested before decoding, so a folder without keywords shows a marker instead of a blank cell.
    return keywords.empty() ? QStringLiteral("(none)") : codec_.Decode(keywords);
}

QVariant WithoutKeysModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // For row headers the base class supplies the number, section 0 showing as 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return section == 0 ? QStringLiteral("Media file") : QStringLiteral("Its folder's keywords");
}
