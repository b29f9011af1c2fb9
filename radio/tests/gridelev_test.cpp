#include "geo/corners.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <gtest/gtest.h>

namespace {

TEST(GridElevationAt, BilinearOnTheGrid)
{
    ElevationGrid.Redim(3, 2);
    const int16_t heights[2][3] = {{0, 10, 20}, {100, 110, 121}};   // [row][column], row 0 south
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            ElevationGrid(c, r) = heights[r][c];
    LandCoverMode = true;
    LandCoverGrid.Redim(3, 2);
    LandCoverGrid(1, 0) = 7;
    MapNoData = -9;

    struct Case { float x, y; bool on; float elevation; uint8_t cover; } cases[] = {
        {0.5f, 0.5f, true, 55, 0},
        {1.25f, 0.0f, true, 12.5f, 7},
        {1.5f, 0.75f, true, 90.4f, 7},     // 90.375
        {0.125f, 0.0f, true, 1.2f, 0},     // 1.25: halves to even
        {2, 1, true, 121, 0},          // last column and row: the cell itself
        {2.0f, 0.5f, true, 70.5f, 0},  // last column: interpolates with the same column
        {1.75f, 0.95f, true, 113.2f, 7},   // 113.2125
        {-0.1f, 0.5f, false, -9, 0},   // floor gives -1
        {3.0f, 0.0f, false, -9, 0},
        {0.0f, 2.0f, false, -9, 0},
    };
    for (const Case& c : cases) {
        float e = 0;
        uint8_t cover = 99;
        EXPECT_EQ(GridElevationAt(c.x, c.y, e, cover), c.on) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(e, c.elevation) << c.x << "," << c.y;
        EXPECT_EQ(cover, c.cover) << c.x << "," << c.y;
    }

    // Land cover off or of another size: no class.
    LandCoverMode = false;
    float e = 0;
    uint8_t cover = 99;
    EXPECT_TRUE(GridElevationAt(1, 0, e, cover));
    EXPECT_EQ(cover, 0);
    LandCoverMode = true;
    LandCoverGrid.Redim(1, 1);
    EXPECT_TRUE(GridElevationAt(1, 0, e, cover));
    EXPECT_EQ(cover, 0);
    MapNoData = 0;
}

TEST(GridElevationAt, ReachedThroughTheCornerModel)
{
    ElevationGrid.Redim(11, 11);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c)
            ElevationGrid(c, r) = static_cast<int16_t>(10 * c + r);
    MapCorners = {};
    MapCorners.lon1 = MapCorners.lon4 = 10;
    MapCorners.lon2 = MapCorners.lon3 = 11;
    MapCorners.lat1 = MapCorners.lat2 = 46;
    MapCorners.lat3 = MapCorners.lat4 = 45;
    float x, y, e;
    uint8_t cover;
    ASSERT_TRUE(LatLonToGridCell(10.55, 45.25, x, y, e, 0, cover));
    EXPECT_NEAR(e, 10 * 5.5 + 2.5, 0.05);
    EXPECT_FALSE(LatLonToGridCell(9.5, 45.25, x, y, e, 0, cover));
}

}  // namespace
