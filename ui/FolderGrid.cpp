#include "ui/FolderGrid.h"

#include "engine/TextGrid.h"
#include "ui/TextGridModel.h"

// Placeholder grid: the grids' work replaces it.
FolderGrid::FolderGrid(kwgen::TextGrid& table, QWidget* parent)
    : QTableView(parent), table_(table), model_(new TextGridModel(table, true, this)) {
    setObjectName(QStringLiteral("DirList"));
    table_.SetCells(0, 0, "Directory");
    table_.SetCells(1, 0, "Keywords");
    setModel(model_);
}

FolderGrid::~FolderGrid() = default;

void FolderGrid::CommitEdit() {}

void FolderGrid::TableChanged() { model_->Refresh(); }
