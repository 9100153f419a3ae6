#include "engine/TextGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Errors.h"

using kwgen::TextGrid;

TEST(TextGrid, CellOneRowPastTheEndIsKeptAndShowsWhenTheRowIsCounted) {
    TextGrid grid(2, 2, 1);
    grid.SetCells(0, 2, "key");
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(0, 2), "key");
    EXPECT_THROW(grid.SetCells(0, 4, "x"), std::out_of_range);
    EXPECT_THROW(grid.SetCells(2, 1, "x"), std::out_of_range);
    grid.SetRowCount(3);
    EXPECT_EQ(grid.Cells(0, 2), "key");
    EXPECT_EQ(grid.Cells(1, 2), "");
}

TEST(TextGrid, CellsKeepTheirTextWhateverTheRowCountDoes) {
    TextGrid grid(2, 5, 1);
    grid.SetCells(1, 4, "Holidays ,Spain");
    grid.SetRowCount(1);
    grid.SetRowCount(5);
    EXPECT_EQ(grid.Cells(1, 4), "Holidays ,Spain");
}

TEST(TextGrid, RowCountNotAboveFixedRowsLowersFixedRows) {
    struct Case {
        int rows, fixed, newRows, wantFixed;
    };
    for (const Case c : {Case{5, 1, 1, 0}, Case{5, 3, 2, 1}, Case{5, 3, 3, 2}, Case{5, 1, 2, 1},
                         Case{2, 1, 9, 1}}) {
        TextGrid grid(2, c.rows, c.fixed);
        grid.SetRowCount(c.newRows);
        EXPECT_EQ(grid.RowCount(), c.newRows);
        EXPECT_EQ(grid.FixedRows(), c.wantFixed) << c.rows << " " << c.fixed << " " << c.newRows;
    }
}

TEST(TextGrid, FixedRowsMustStayBelowRowCount) {
    TextGrid grid(2, 1, 0);
    try {
        grid.SetFixedRows(1);
        FAIL() << "no error";
    } catch (const kwgen::EInvalidGridOperation& e) {
        EXPECT_STREQ(e.what(), "Fixed row count must be less than row count");
    }
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.RowCount(), 1);

    grid.SetRowCount(3);
    grid.SetFixedRows(2);
    EXPECT_EQ(grid.FixedRows(), 2);
    grid.SetFixedRows(2);  // the value it already has: nothing happens
    EXPECT_EQ(grid.FixedRows(), 2);
}

TEST(TextGrid, LargeTableGrowsRowByRow) {
    TextGrid grid(3, 1, 0);
    for (int row = 1; row <= 10000; ++row) {
        grid.SetCells(0, row, std::to_string(row));
        grid.SetRowCount(row + 1);
    }
    EXPECT_EQ(grid.Cells(0, 4097), "4097");
    EXPECT_EQ(grid.Cells(0, 10000), "10000");
    EXPECT_EQ(grid.Cells(2, 10000), "");
    // Columns fill apart: one written far down only is empty above.
    grid.SetCells(1, 9000, "late");
    EXPECT_EQ(grid.Cells(1, 9000), "late");
    EXPECT_EQ(grid.Cells(1, 10), "");
    EXPECT_EQ(grid.Cells(0, 9000), "9000");
}

TEST(TextGrid, SharedCellKeepsItsOwnerAlive) {
    TextGrid grid(3, 1, 0);
    std::weak_ptr<std::string> watch;
    {
        auto owner = std::make_shared<std::string>("C:\\Fam\\media\\a.jpg");
        watch = owner;
        grid.SetCellsShared(0, 1, *owner, owner);
        grid.SetRowCount(2);
    }
    // The caller's owner is gone from here; the grid must still hold it.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(grid.Cells(0, 1), "C:\\Fam\\media\\a.jpg");
    grid.SetCells(0, 1, "own copy");
    EXPECT_EQ(grid.Cells(0, 1), "own copy");
}

// Cells are packed small; long texts take another road, and both must come
// back whole, copied or shared.
TEST(TextGrid, TextsOfEveryLengthComeBackWhole) {
    const auto owner = std::make_shared<std::string>(70000, 'x');
    for (const std::size_t size : {0u, 1u, 65534u, 65535u, 65536u, 70000u}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'k');
        TextGrid grid(2, 2, 1);
        grid.SetCells(0, 1, text);
        grid.SetCellsShared(1, 1, std::string_view(*owner).substr(0, size), owner);
        EXPECT_EQ(grid.Cells(0, 1), text);
        EXPECT_EQ(grid.Cells(1, 1), std::string_view(*owner).substr(0, size));
        EXPECT_EQ(grid.Cells(1, 1).data() == owner->data(), size > 0);
    }
}
