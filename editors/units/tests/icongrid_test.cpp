// The icon chooser's arithmetic.
#include "editors/units/icongrid.h"

#include <gtest/gtest.h>

using namespace icongrid;

TEST(IconGrid, ColumnsFollowTheScreen)
{
    struct Case {
        int w, h, n, cols, rows;
    };
    const Case cases[] = {
        {1280, 1024, 89, 12, 9},
        {1024, 768, 89, 12, 9},
        {1920, 1080, 89, 15, 7},
        {1280, 1024, 10, 5, 4},
        {1280, 1024, 1022, 37, 29},
        {400, 300, 89, 0, 0},       // too few rows fit: maximised
        {150, 1000, 10, 0, 0},      // narrower than five columns
        {0, 0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        int rows = 0;
        EXPECT_EQ(ColumnsForScreen(c.w, c.h, c.n, &rows), c.cols) << c.w << "x" << c.h << " n=" << c.n;
        if (c.cols)
            EXPECT_EQ(rows, c.rows);
    }
}

TEST(IconGrid, LayoutCellsAndScrollBar)
{
    // The 1280 x 1024 window of 89 icons: 12 columns, no scroll bar.
    const int sw = 17;
    Layout g = LayOut(12 * 33 + 4 + sw, 9 * 33 + 4, sw, 89);
    EXPECT_EQ(g.cols, 12);
    EXPECT_EQ(g.height, 8 * 33 + 2);
    EXPECT_FALSE(g.scroll);

    // 10 icons in 5 columns: three rows, icon 10 first in row 3.
    g = LayOut(5 * 33 + 4 + sw, 400, sw, 10);
    EXPECT_EQ(g.cols, 5);
    EXPECT_EQ(g.height, 3 * 33 + 2);
    EXPECT_EQ(g.X[10], 1);
    EXPECT_EQ(g.Y[10], 1 + 2 * 33);
    EXPECT_EQ(g.X[7], 1 + 2 * 33);
    EXPECT_EQ(g.Y[7], 34);

    // Narrowed: fewer columns and a scroll bar.
    g = LayOut(3 * 33 + sw, 100, sw, 10);
    EXPECT_EQ(g.cols, 3);
    EXPECT_EQ(g.height, 4 * 33 + 2);
    EXPECT_TRUE(g.scroll);
    EXPECT_EQ(g.scrollMax, 2);   // (134 - 100) / 33 + 1 = 2.03

    // Narrower than one cell: still one column.
    EXPECT_EQ(LayOut(10, 100, sw, 10).cols, 1);
}

TEST(IconGrid, PressesAndKeys)
{
    const Layout g = LayOut(5 * 33 + 4 + 17, 400, 17, 10);   // 5 columns, cells 0..10
    EXPECT_EQ(Hit(g, 2, 2, 10), 0);
    EXPECT_EQ(Hit(g, 0, 0, 10), 0);
    EXPECT_EQ(Hit(g, 34, 40, 10), 6);
    EXPECT_EQ(Hit(g, 5 * 33 + 3, 40, 10), 9) << "the gap right of the last column";
    EXPECT_EQ(Hit(g, 1 + 33, 1 + 66, 10), -1) << "an empty cell after the last icon";
    EXPECT_EQ(Hit(g, 2, 1 + 66, 10), 10);

    EXPECT_EQ(Move(0, Left, 5, 10), 0);
    EXPECT_EQ(Move(10, Right, 5, 10), 10);
    EXPECT_EQ(Move(3, UpKey, 5, 10), -1);
    EXPECT_EQ(Move(7, UpKey, 5, 10), 2);
    EXPECT_EQ(Move(7, DownKey, 5, 10), -1);
    EXPECT_EQ(Move(5, DownKey, 5, 10), 10);
    EXPECT_EQ(Move(4, Right, 5, 10), 5);

    EXPECT_EQ(PaintOffset(16), 8);
    EXPECT_EQ(PaintOffset(18), 8);
    EXPECT_EQ(PaintOffset(32), 0);
}
