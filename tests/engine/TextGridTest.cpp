/*
 * Checks the grid through its public calls: SetCells stores a copy of a text, SetColumnShared
 * stores views together with the owner that keeps them valid, and Cells reads both back by column
 * and then row. The row count is separate from what is stored, so text may lie in a row that is
 * not counted yet or no longer counted. The sharing cases compare data pointers as well as
 * lengths, which would show a view that had been copied.
 */
#include "engine/job/TextGrid.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Errors.h"

using kwgen::TextGrid;

namespace {

// One shared cell: a run of one.
void SetShared(TextGrid& grid, int col, int row, std::string_view text,
               const std::shared_ptr<const void>& owner) {
    grid.SetColumnShared(col, row, {&text, 1}, owner);
}

}  // namespace

TEST(TextGrid, CellOneRowPastTheEndIsKeptAndShowsWhenTheRowIsCounted) {
    TextGrid grid(2, 2, 1);
    // With two rows, 0 and 1, row 2 is the one past the end: it takes the text but does not raise
    // RowCount. Row 4 and column 2 are out of range.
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
    // Row 4 is no longer counted after this, but its text stays stored and shows again once five
    // rows are counted.
    grid.SetRowCount(1);
    grid.SetRowCount(5);
    EXPECT_EQ(grid.Cells(1, 4), "Holidays ,Spain");
}

TEST(TextGrid, RowCountNotAboveFixedRowsLowersFixedRows) {
    struct Case {
        int rows, fixed, newRows, wantFixed;
    };
    // A new count at or below the fixed rows sets them to one less than that count: 5 rows with 3
    // fixed, cut to 2, leave 1 fixed, and cut to 3 leave 2. A count above them changes nothing, as
    // when 5 rows with 1 fixed become 2.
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
        // One fixed row out of one is already too many. The refusal must leave both counts as they
        // were, which is checked after the catch.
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
        // Written before it is counted: in the first pass the grid has one row and row 1 lies just
        // past the end. Swapping the two calls would no longer test growth by that route.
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
    // A weak_ptr sees the owner without keeping it alive, so expired() tells whether the grid
    // still holds it.
    std::weak_ptr<std::string> watch;
    {
        auto owner = std::make_shared<std::string>("C:\\Fam\\media\\a.jpg");
        watch = owner;
        SetShared(grid, 0, 1, *owner, owner);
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
    // The sizes step over 65535 one by one, with an empty text and a much longer one at the ends.
    for (const std::size_t size : {0u, 1u, 65534u, 65535u, 65536u, 70000u}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'k');
        TextGrid grid(2, 2, 1);
        grid.SetCells(0, 1, text);
        SetShared(grid, 1, 1, std::string_view(*owner).substr(0, size), owner);
        EXPECT_EQ(grid.Cells(0, 1), text);
        EXPECT_EQ(grid.Cells(1, 1), std::string_view(*owner).substr(0, size));
        // A shared cell must point at the owner's own bytes, not at a copy. For the empty text the
        // comparison must come out false, so an empty cell does not give back the owner's address.
        EXPECT_EQ(grid.Cells(1, 1).data() == owner->data(), size > 0);
    }
}

// Shared cells of one block, written in the orders a table sees: each must
// come back as the very view it was given, however far apart, long or out of
// order the texts lie, and however often a cell is written again.
TEST(TextGrid, SharedViewsComeBackAsGivenWhereverTheyLie) {
    // One shared write. A length of 0 empties the cell.
    struct Write {
        int row;
        std::size_t offset;  // into the owner's text
        std::size_t length;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;
    };
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // The cases come in pairs around a limit: 1023 bytes fit a narrow cell and 1024 do not, and a
    // text at 4 MiB - 10 ends just below 4 MiB while the next starts at 5 MiB. The later ones mix
    // near and far texts in one block or write a cell twice, so cells already stored must survive
    // a change of form.
    const Case cases[] = {
        {"close together, in order", {{1, 0, 40}, {2, 100, 9}, {3, 250, 1}, {4095, 4000, 40}}},
        {"an earlier address after the first", {{1, 5000, 40}, {2, 100, 40}, {3, 6000, 40}}},
        {"beyond the narrow reach", {{1, 0, 8}, {2, 4 * kMiB - 10, 8}, {3, 5 * kMiB, 8}}},
        {"longer than a narrow cell holds", {{1, 0, 10}, {2, 64, 1024}, {3, 128, 10}}},
        {"the longest a narrow cell holds", {{1, 0, 1023}, {2, 2000, 1023}}},
        {"rows of two blocks",
         {{4095, 0, 20}, {4096, 50, 20}, {4097, 3, 20}, {8200, 6 * kMiB, 20}}},
        {"a cell written again, near and then far",
         {{1, 10, 30}, {1, 20, 30}, {2, 30, 30}, {1, 7 * kMiB, 30}}},
        {"emptied and written again", {{1, 10, 5}, {2, 60, 5}, {2, 0, 0}, {1, 0, 0}, {1, 90, 7}}},
        {"emptied after widening", {{1, 10, 5}, {2, 6 * kMiB, 5}, {1, 0, 0}}},
    };
    // One owner serves all cases. Its 8 MiB cover the farthest text, 30 bytes at 7 MiB.
    const auto owner = std::make_shared<std::string>(8 * kMiB, 'x');
    for (std::size_t k = 0; k < owner->size(); k += 97) {
        (*owner)[k] = static_cast<char>('a' + k % 26);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextGrid grid(2, 9000, 0);
        // Keeps the last write of each row, so a cell written twice is held against its final text
        // only.
        std::map<int, std::string_view> expected;
        for (const Write& w : c.writes) {
            const std::string_view text = std::string_view(*owner).substr(w.offset, w.length);
            SetShared(grid, 1, w.row, text, owner);
            expected[w.row] = text;
        }
        for (const auto& [row, text] : expected) {
            const std::string_view cell = grid.Cells(1, row);
            EXPECT_EQ(cell.size(), text.size()) << "row " << row;
            // For an empty text only the length is checked, as its address carries no meaning
            // here.
            if (!text.empty()) {
                EXPECT_EQ(cell.data(), text.data()) << "row " << row;
            }
        }
        // No case writes row 5 or column 0, so text there would have strayed from another cell.
        EXPECT_EQ(grid.Cells(1, 5), "");
        EXPECT_EQ(grid.Cells(0, 1), "");
    }
}

TEST(TextGrid, ColumnRunsGiveBackTheirViewsAndCheckTheirLastRow) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    std::weak_ptr<std::string> watch;
    TextGrid grid(2, 9000, 0);
    std::vector<std::string_view> texts;
    {
        const auto owner = std::make_shared<std::string>(8 * kMiB, 'x');
        watch = owner;
        const std::string_view all(*owner);
        // Across a block's end, with an empty text and one out of narrow reach.
        texts = {all.substr(10, 5), all.substr(20, 7),       {},
                 all.substr(40, 3), all.substr(6 * kMiB, 9), all.substr(60, 2),
                 all.substr(70, 11)};
        // The seven texts fill rows 4093 to 4099 and so cross row 4096. The empty one falls on row
        // 4095 and the far one, at 6 MiB, on row 4097.
        grid.SetColumnShared(1, 4093, texts, owner);
        // A run whose last row lies past the one after the end writes nothing.
        EXPECT_THROW(grid.SetColumnShared(0, 8995, texts, owner), std::out_of_range);
        EXPECT_THROW(grid.SetColumnShared(0, -1, texts, owner), std::out_of_range);
    }
    ASSERT_FALSE(watch.expired()) << "the run's owner is the grid's to keep";
    // The empty text is a default view with a null pointer, and its cell must give null back as
    // well.
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string_view cell = grid.Cells(1, 4093 + static_cast<int>(k));
        EXPECT_EQ(cell.data(), texts[k].data()) << "cell " << k;
        EXPECT_EQ(cell.size(), texts[k].size()) << "cell " << k;
    }
    // The rows just before and just after the run must be untouched.
    EXPECT_EQ(grid.Cells(1, 4092), "");
    EXPECT_EQ(grid.Cells(1, 4100), "");
    // The refused run would have ended at 8995 + 6 = 9001, one past the allowed row 9000. Its
    // earlier rows were in range, yet none of them may have been written.
    EXPECT_EQ(grid.Cells(0, 8995), "");
    EXPECT_EQ(grid.Cells(0, 9000), "");
}
