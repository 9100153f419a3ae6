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
    if (r / kBlockRows >= blocks.size()) {
        return {};
    }
    return Unpack(blocks[r / kBlockRows][r % kBlockRows]);
}

TextGrid::Packed TextGrid::Pack(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(text.data());
    if (text.size() < kLong && address >> 48 == 0) {
        return Packed{address} | Packed{text.size()} << 48;
    }
    long_.push_back(text);
    return kLong << 48 | (long_.size() - 1);
}

std::string_view TextGrid::Unpack(Packed cell) const {
    const Packed size = cell >> 48;
    const Packed low = cell & ((Packed{1} << 48) - 1);
    if (size == kLong) {
        return long_[static_cast<std::size_t>(low)];
    }
    return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(low)),
            static_cast<std::size_t>(size)};
}

TextGrid::Packed& TextGrid::Cell(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0 || row > rowCount_) {
        throw std::out_of_range("Grid index out of range");
    }
    const auto r = static_cast<std::size_t>(row);
    auto& blocks = blocks_[static_cast<std::size_t>(col)];
    while (r / kBlockRows >= blocks.size()) {
        blocks.push_back(std::make_unique<Packed[]>(kBlockRows));
    }
    return blocks[r / kBlockRows][r % kBlockRows];
}

void TextGrid::SetCells(int col, int row, std::string_view text) {
    Packed& cell = Cell(col, row);
    cell = Pack(own_.Append(text));
}

void TextGrid::SetCellsShared(int col, int row, std::string_view text,
                              const std::shared_ptr<const void>& owner) {
    Packed& cell = Cell(col, row);
    if (!text.empty() && (owners_.empty() || owners_.back() != owner)) {
        bool known = false;
        for (const auto& held : owners_) {
            known = known || held == owner;
        }
        if (!known) {
            owners_.push_back(owner);
        }
    }
    cell = Pack(text);
}

}  // namespace kwgen
