#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/PackedViews.h"
#include "engine/TextArena.h"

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
    // As SetCells, but keeps a view into storage that owner keeps alive
    // instead of a copy, so a large table costs no second copy of its text.
    void SetCellsShared(int col, int row, std::string_view text,
                        const std::shared_ptr<const void>& owner);

private:
    // A cell in 8 bytes, as a table of a million rows is common; 0 is the
    // empty text.
    using Packed = PackedViews::Packed;

    Packed& Cell(int col, int row);
    // The packed form of text for a cell that held old.
    Packed Pack(std::string_view text, const Packed& old);

    static constexpr std::size_t kBlockRows = 4096;
    int colCount_;
    int rowCount_;
    int fixedRows_;
    // Per column, blocks of rows: growing a large table never copies it, and
    // a column never written takes no room.
    std::vector<std::vector<std::unique_ptr<Packed[]>>> blocks_;
    PackedViews views_;
    TextArena own_;
    std::vector<std::shared_ptr<const void>> owners_;
};

}  // namespace kwgen
