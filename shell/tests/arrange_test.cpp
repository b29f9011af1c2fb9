// The rules of the Window menu's arrangements: a cascade keeps each window's own size
// inside the area, never a bare title bar; tiles cover the area without overlap and
// turn into columns or rows before a window gets too small; minimised windows line
// up along the bottom.
#include "shell/arrange.h"

#include <gtest/gtest.h>

namespace {

// Every rectangle lies in the area; none overlaps another; together they cover it.
void ExpectCover(const QList<QRect>& rects, const QSize& area)
{
    long long covered = 0;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(rects[i])) << i;
        covered += (long long)rects[i].width() * rects[i].height();
        for (qsizetype j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " " << j;
    }
    EXPECT_EQ(covered, (long long)area.width() * area.height());
}

TEST(ArrangeRules, CascadeKeepsSizesInsideTheArea)
{
    const QSize area(900, 600), step(24, 24);
    const QSize usable = arrange::UsableSize(area);
    const struct {
        QSize own;
        QSize expected;   // at the first corner
    } cases[] = {
        {{400, 300}, {400, 300}},    // its own size
        {{120, 20}, usable},         // a collapsed frame grows to a usable size
        {{2000, 1500}, {900, 600}},  // larger than the area: bounded by it
        {{500, 100}, {500, usable.height()}},
    };
    for (const auto& c : cases) {
        const QList<QRect> r = arrange::Cascade({c.own}, area, step);
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0], QRect(QPoint(0, 0), c.expected)) << c.own.width() << "x" << c.own.height();
    }
    // Many windows: each one step on, all inside the area and at least usable; the
    // steps start again at the corner before a window would get too small.
    QList<QSize> sizes(40, QSize(700, 500));
    const QList<QRect> r = arrange::Cascade(sizes, area, step);
    ASSERT_EQ(r.size(), 40);
    EXPECT_EQ(r[1].topLeft(), QPoint(24, 24));
    EXPECT_EQ(r[1].size(), QSize(700, 500));
    int restarts = 0;
    for (qsizetype i = 0; i < r.size(); ++i) {
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(r[i])) << i;
        EXPECT_GE(r[i].width(), usable.width()) << i;
        EXPECT_GE(r[i].height(), usable.height()) << i;
        if (i > 0 && r[i].topLeft() == QPoint(0, 0))
            ++restarts;
    }
    EXPECT_GT(restarts, 0);
    EXPECT_TRUE(arrange::Cascade({}, area, step).isEmpty());
}

TEST(ArrangeRules, TilesCoverTheAreaInUsableSlices)
{
    const QSize area(900, 600);
    const QSize usable = arrange::UsableSize(area);
    // A few windows: full-width bands, or full-height strips.
    QList<QRect> bands = arrange::Tile(3, area, true);
    ASSERT_EQ(bands.size(), 3);
    for (const QRect& b : bands)
        EXPECT_EQ(b.width(), 900);
    EXPECT_EQ(bands[1], QRect(0, 200, 900, 200));
    QList<QRect> strips = arrange::Tile(3, area, false);
    ASSERT_EQ(strips.size(), 3);
    EXPECT_EQ(strips[2], QRect(600, 0, 300, 600));
    ExpectCover(bands, area);
    ExpectCover(strips, area);
    // Many windows: columns of bands, rows of strips, none below a usable size.
    for (int n : {1, 4, 7, 13, 30}) {
        for (bool stacked : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << (stacked ? " stacked" : " side by side"));
            const QList<QRect> r = arrange::Tile(n, area, stacked);
            ASSERT_EQ(r.size(), n);
            ExpectCover(r, area);
            for (const QRect& t : r) {
                if (stacked)
                    EXPECT_GE(t.height(), usable.height());
                else
                    EXPECT_GE(t.width(), usable.width());
            }
        }
    }
    EXPECT_TRUE(arrange::Tile(0, area, true).isEmpty());
}

TEST(ArrangeRules, IconsLineUpAlongTheBottom)
{
    const QSize area(400, 300), icon(160, 26);
    const QList<QPoint> p = arrange::Icons({icon, icon, icon}, area);
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0], QPoint(0, 274));
    EXPECT_EQ(p[1], QPoint(160, 274));
    EXPECT_EQ(p[2], QPoint(0, 248));   // the row is full: one row up
}

}  // namespace
