#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/lines/PackedViews.h"
#include "engine/lines/TextArena.h"

namespace kwgen {

// A grid of text cells addressed by column and row from 0, with a number of
// fixed rows at the top that always stays below the row count.
class TextGrid final {
public:
    TextGrid(int colCount, int rowCount, int fixedRows);

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    int FixedRows() const { return fixedRows_; }

    // A count not above FixedRows first lowers FixedRows to count - 1.
    void SetRowCount(int count);
    // Throws EInvalidGridOperation unless count is below RowCount.
    void SetFixedRows(int count);

    // Empty for a cell never written. Valid until the cell is written again.
    std::string_view Cells(int col, int row) const;
    // Rows up to RowCount (one past the last) may be written; a cell keeps its
    // text whatever the row count does. Throws std::out_of_range beyond that.
    void SetCells(int col, int row, std::string_view text);
    // As SetCells for a run of cells down column col from row on, one per
    // text, but keeping views into storage that owner keeps alive instead of
    // copies, so a large table costs no second copy of its text. Bounds and
    // owner are checked once per run, not once per cell.
    void SetColumnShared(int col, int row, std::span<const std::string_view> texts,
                         const std::shared_ptr<const void>& owner);

private:
    // The cells of kBlockRows rows of one column. A table's texts mostly lie
    // close together in file order (views into the file, or copies made one
    // after another), so a block keeps each cell in 4 bytes, as its distance
    // from the block's first text and its length. Once a text does not fit
    // that way, the whole block widens to 8-byte packed views.
    struct Block {
        std::uintptr_t base = 0;                  // the first text written
        std::unique_ptr<std::uint32_t[]> narrow;  // 0 is the empty text
        std::unique_ptr<PackedViews::Packed[]> wide;
    };
    static constexpr std::size_t kBlockRows = 4096;
    // A narrow cell: the distance from base in its high 22 bits, the length
    // in its low 10.
    static constexpr unsigned kLengthBits = 10;
    static constexpr std::uint32_t kLengthMask = (std::uint32_t{1} << kLengthBits) - 1;
    static constexpr std::uintptr_t kNarrowReach = std::uintptr_t{1} << (32 - kLengthBits);

    Block& BlockOf(int col, int row);
    // Keeps owner alive with the table, once.
    void Hold(const std::shared_ptr<const void>& owner);
    void Store(Block& block, std::size_t cell, std::string_view text);
    void Widen(Block& block);

    int colCount_;
    int rowCount_;
    int fixedRows_;
    // Per column, blocks of rows: growing a large table never copies it, and
    // a column never written takes no room.
    std::vector<std::vector<Block>> blocks_;
    PackedViews views_;
    TextArena own_;
    std::vector<std::shared_ptr<const void>> owners_;
};

}  // namespace kwgen
