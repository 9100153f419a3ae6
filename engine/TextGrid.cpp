/*
 * Stores a table of text as packed cells that views_ turns back into text on reading. Both setters
 * find the slot through Cell, which allocates it on demand, and store what Pack returns; they
 * differ in whether the text lives in own_ or in memory that owners_ keeps alive. The row count
 * only bounds writes, so lowering it erases nothing.
 */
#include "engine/TextGrid.h"

#include <stdexcept>

#include "engine/Errors.h"

namespace kwgen {

TextGrid::TextGrid(int colCount, int rowCount, int fixedRows)
    : colCount_(colCount), rowCount_(rowCount), fixedRows_(fixedRows) {
    if (colCount < 1 || rowCount < 1 || fixedRows < 0 || fixedRows >= rowCount) {
        throw std::invalid_argument("Invalid grid size");
    }
    blocks_.resize(static_cast<std::size_t>(colCount));
}

void TextGrid::SetRowCount(int count) {
    if (count == rowCount_) {
        return;
    }
    if (count < 1) {
        throw std::out_of_range("Grid index out of range");
    }
    // With 3 fixed rows, a count of 3 leaves 2 of them and a count of 1 leaves none.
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
    const auto r = static_cast<std::size_t>(row);
    const auto& blocks = blocks_[static_cast<std::size_t>(col)];
    // A row beyond the allocated blocks reads as empty, even past the row count, instead of
    // throwing.
    if (r / kBlockRows >= blocks.size()) {
        return {};
    }
    return views_.Unpack(blocks[r / kBlockRows][r % kBlockRows]);
}

TextGrid::Packed TextGrid::Pack(std::string_view text, const Packed& old) {
    return text.empty() ? 0 : views_.Pack(text, &old);
}

TextGrid::Packed& TextGrid::Cell(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0 || row > rowCount_) {
        throw std::out_of_range("Grid index out of range");
    }
    const auto r = static_cast<std::size_t>(row);
    auto& blocks = blocks_[static_cast<std::size_t>(col)];
    // Row 5000 is slot 904 of block 1, so blocks 0 and 1 must both exist; make_unique zeroes them,
    // which makes their cells empty.
    while (r / kBlockRows >= blocks.size()) {
        blocks.push_back(std::make_unique<Packed[]>(kBlockRows));
    }
    return blocks[r / kBlockRows][r % kBlockRows];
}

void TextGrid::SetCells(int col, int row, std::string_view text) {
    // Taken first, so that a bad index throws before own_ grows.
    Packed& cell = Cell(col, row);
    cell = Pack(own_.Append(text), cell);
}

void TextGrid::SetCellsShared(int col, int row, std::string_view text,
                              const std::shared_ptr<const void>& owner) {
    Packed& cell = Cell(col, row);
    // Empty text needs no owner, and a run of calls with the same owner skips the search.
    if (!text.empty() && (owners_.empty() || owners_.back() != owner)) {
        bool known = false;
        for (const auto& held : owners_) {
            known = known || held == owner;
        }
        if (!known) {
            owners_.push_back(owner);
        }
    }
    cell = Pack(text, cell);
}

}  // namespace kwgen
