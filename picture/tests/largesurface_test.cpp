// Pictures and grids of 2 MiB and more live on memory of their own (offered huge
// pages): they must behave exactly as the small ones do, from the toolkit's heap.
#include "picture/picturebox.h"
#include "picture/signalgrid.h"

#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct SurfaceCase {
    int width, height;
};

class SurfaceTest : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(SurfaceTest, ResizeFillsKeepsOldPixelsAndCopiesStayTheirOwn)
{
    const SurfaceCase c = GetParam();
    QImage copy;
    {
        PictureBox box;
        box.BackColor = 0x00FF00;   // green
        ASSERT_TRUE(box.Resize(c.width / 2, c.height / 2));
        box.PSet(1, 1, 0x0000FF);   // red
        // Growing keeps what was drawn, the new part in the background colour.
        ASSERT_TRUE(box.Resize(c.width, c.height));
        ASSERT_EQ(box.Image.width(), c.width);
        ASSERT_EQ(box.Image.format(), QImage::Format_RGB32);
        EXPECT_EQ(box.Image.bytesPerLine(), qsizetype(c.width) * 4);
        EXPECT_EQ(box.Image.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(box.Image.pixel(c.width - 1, c.height - 1) & 0xFFFFFF, 0x00FF00u);
        // A copy taken now keeps its pixels when the box draws on, is resized, and
        // is gone.
        copy = box.Image;
        box.PSet(2, 2, 0xFF0000);   // blue
        EXPECT_EQ(copy.pixel(2, 2) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(box.Image.pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
        ASSERT_TRUE(box.Resize(c.width + 1, c.height));
    }
    EXPECT_EQ(copy.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(copy.pixel(c.width - 1, c.height - 1) & 0xFFFFFF, 0x00FF00u);
    QPainter p(&copy);   // the copy, now the only owner, is drawn on in place
    p.fillRect(0, 0, 1, 1, Qt::white);
    p.end();
    EXPECT_EQ(copy.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, SurfaceTest,
                         ::testing::Values(SurfaceCase{40, 30}, SurfaceCase{1283, 1283}, SurfaceCase{1024, 512}));

TEST(LargeGridTest, LargeGridsAreZeroedCopiedAndComparedLikeSmallOnes)
{
    for (const int side : {10, 1283}) {
        SignalGrid g;
        ASSERT_TRUE(g.Resize(side, side));
        ASSERT_EQ(g.cells.size(), size_t(side + 1) * size_t(side + 1));
        EXPECT_EQ(std::count(g.cells.begin(), g.cells.end(), int16_t(0)), qsizetype(g.cells.size()));
        g.at(side, side) = -7;
        SignalGrid copy = g;
        EXPECT_EQ(copy, g);
        copy.at(0, 0) = 3;
        EXPECT_NE(copy, g);
        // Made again smaller and larger: all zero again.
        ASSERT_TRUE(g.Resize(side / 2, side / 2));
        ASSERT_TRUE(g.Resize(side, side));
        EXPECT_EQ(g.at(side, side), 0);
    }
}

}  // namespace
