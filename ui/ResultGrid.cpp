#include "ui/ResultGrid.h"

#include "engine/TextGrid.h"
#include "ui/TextGridModel.h"

// Placeholder grid: the grids' work replaces it.
ResultGrid::ResultGrid(kwgen::TextGrid& table, QWidget* parent)
    : QTableView(parent), table_(table), model_(new TextGridModel(table, false, this)) {
    setObjectName(QStringLiteral("resultlist"));
    setModel(model_);
}

ResultGrid::~ResultGrid() = default;

void ResultGrid::TableChanged() { model_->Refresh(); }
