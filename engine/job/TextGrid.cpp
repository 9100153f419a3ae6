/*
 * Stores a grid's cells as packed views, not strings: a write finds or makes the block for its row
 * and packs the text's address and length there, and a read unpacks them. Text from SetCells is
 * first copied into the grid's own arena, while a shared run points into storage whose owner the
 * grid holds on to. The row count limits writes but not reads, and changing it touches no cell.
 */
#include "engine/job/TextGrid.h"

#include <climits>
#include <cstdint>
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
    // With 3 fixed rows, a count of 2 leaves 1 fixed; a count of 1 leaves none.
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
    // Blocks are made on writing, so a row past the last block was never written.
    if (r / kBlockRows >= blocks.size()) {
        return {};
    }
    const Block& block = blocks[r / kBlockRows];
    if (block.wide) {
        return views_.Unpack(block.wide[r % kBlockRows]);
    }
    const std::uint32_t cell = block.narrow[r % kBlockRows];
    // Only the empty text packs to 0: the block's first text lies at distance 0, but its length is
    // not 0.
    if (cell == 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(block.base + (cell >> kLengthBits)),
            static_cast<std::size_t>(cell & kLengthMask)};
}

TextGrid::Block& TextGrid::BlockOf(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0 || row > rowCount_) {
        throw std::out_of_range("Grid index out of range");
    }
    const auto r = static_cast<std::size_t>(row);
    auto& blocks = blocks_[static_cast<std::size_t>(col)];
    // Fills any gap as well: a first write to row 9000 makes blocks 0 to 2, their cells zeroed and
    // so empty.
    while (r / kBlockRows >= blocks.size()) {
        blocks.push_back({0, std::make_unique<std::uint32_t[]>(kBlockRows), nullptr});
    }
    return blocks[r / kBlockRows];
}

void TextGrid::Store(Block& block, std::size_t cell, std::string_view text) {
    if (!block.wide) {
        if (text.empty()) {
            block.narrow[cell] = 0;
            return;
        }
        const auto address = reinterpret_cast<std::uintptr_t>(text.data());
        if (block.base == 0) {
            block.base = address;
        }
        // Fits a text of up to 1023 bytes that starts less than 4 MiB after base. At distance 5
        // with length 3 the cell is 5 * 1024 + 3 = 5123. A text before base has no distance and
        // widens the block.
        if (address >= block.base && address - block.base < kNarrowReach &&
            text.size() <= kLengthMask) {
            block.narrow[cell] = static_cast<std::uint32_t>(address - block.base) << kLengthBits |
                                 static_cast<std::uint32_t>(text.size());
            return;
        }
        Widen(block);
    }
    PackedViews::Packed& packed = block.wide[cell];
    packed = text.empty() ? 0 : views_.Pack(text, &packed);
}

// Repacks the cells written so far, then drops the narrow array; from then on, wide being set
// marks the block's form.
void TextGrid::Widen(Block& block) {
    block.wide = std::make_unique<PackedViews::Packed[]>(kBlockRows);
    for (std::size_t cell = 0; cell < kBlockRows; ++cell) {
        const std::uint32_t narrow = block.narrow[cell];
        if (narrow != 0) {
            block.wide[cell] =
                views_.Pack({reinterpret_cast<const char*>(block.base + (narrow >> kLengthBits)),
                             static_cast<std::size_t>(narrow & kLengthMask)});
        }
    }
    block.narrow.reset();
}

void TextGrid::SetCells(int col, int row, std::string_view text) {
    // Comes before the copy, so a bad index throws without adding text to the arena.
    Block& block = BlockOf(col, row);
    Store(block, static_cast<std::size_t>(row) % kBlockRows, own_.Append(text));
}

void TextGrid::SetColumnShared(int col, int row, std::span<const std::string_view> texts,
                               const std::shared_ptr<const void>& owner) {
    if (texts.empty()) {
        return;
    }
    // Keeps the last row, row + size - 1, within int before it is worked out below.
    if (row < 0 || texts.size() - 1 > static_cast<std::size_t>(INT_MAX - row)) {
        throw std::out_of_range("Grid index out of range");
    }
    // Checks the last row and makes the blocks up to it.
    BlockOf(col, row + static_cast<int>(texts.size() - 1));
    // The views stored next rely on this owner, which stays held even after their cells are
    // overwritten.
    Hold(owner);
    auto& blocks = blocks_[static_cast<std::size_t>(col)];
    auto r = static_cast<std::size_t>(row);
    for (const std::string_view text : texts) {
        Store(blocks[r / kBlockRows], r % kBlockRows, text);
        ++r;
    }
}

void TextGrid::Hold(const std::shared_ptr<const void>& owner) {
    if (!owners_.empty() && owners_.back() == owner) {
        return;
    }
    for (const auto& held : owners_) {
        if (held == owner) {
            return;
        }
    }
    owners_.push_back(owner);
}

}  // namespace kwgen
