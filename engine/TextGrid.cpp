#include "engine/TextGrid.h"

#include <stdexcept>

#include "engine/Errors.h"

namespace kwgen {

TextGrid::TextGrid(int colCount, int rowCount, int fixedRows)
    : colCount_(colCount), rowCount_(rowCount), fixedRows_(fixedRows) {
    if (colCount < 1 || rowCount < 1 || fixedRows < 0 || fixedRows >= rowCount) {
        throw std::invalid_argument("Invalid grid size");
    }
}

void TextGrid::SetRowCount(int count) {
    if (count == rowCount_) {
        return;
    }
    if (count < 1) {
        throw std::out_of_range("Grid index out of range");
    }
    if (count <= fixedRows_) {
        fixedRows_ = count - 1;
    }
    rowCount_ = count;
}

void TextGrid::SetFixedRows(int count) {
    if (count == fixedRows_) {
        return;
    }
    if (count < 0) {
        throw std::out_of_range("Grid index out of range");
    }
    if (count >= rowCount_) {
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    }
    fixedRows_ = count;
}

std::string_view TextGrid::Cells(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0) {
        throw std::out_of_range("Grid index out of range");
    }
    if (row >= rowsStored_) {
        return {};
    }
    const auto r = static_cast<std::size_t>(row);
    const auto perBlock = static_cast<std::size_t>(kBlockRows);
    return blocks_[r / perBlock][(r % perBlock) * static_cast<std::size_t>(colCount_) +
                                 static_cast<std::size_t>(col)];
}

std::string_view& TextGrid::Cell(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0 || row > rowCount_) {
        throw std::out_of_range("Grid index out of range");
    }
    const auto r = static_cast<std::size_t>(row);
    const auto perBlock = static_cast<std::size_t>(kBlockRows);
    const auto cols = static_cast<std::size_t>(colCount_);
    while (r / perBlock >= blocks_.size()) {
        blocks_.push_back(std::make_unique<std::string_view[]>(perBlock * cols));
        rowsStored_ += kBlockRows;
    }
    return blocks_[r / perBlock][(r % perBlock) * cols + static_cast<std::size_t>(col)];
}

void TextGrid::SetCells(int col, int row, std::string_view text) {
    std::string_view& cell = Cell(col, row);
    cell = own_.Append(text);
}

void TextGrid::SetCellsShared(int col, int row, std::string_view text,
                              const std::shared_ptr<const void>& owner) {
    std::string_view& cell = Cell(col, row);
    if (!text.empty() && (owners_.empty() || owners_.back() != owner)) {
        bool known = false;
        for (const auto& held : owners_) {
            known = known || held == owner;
        }
        if (!known) {
            owners_.push_back(owner);
        }
    }
    cell = text;
}

}  // namespace kwgen
