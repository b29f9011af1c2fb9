#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <gtest/gtest.h>

TEST(GridCell, CellOfAPositionThroughTheMapCorners)
{
    ElevationGrid.Redim(11, 21);
    MapCorners = {};
    MapCorners.lon1 = MapCorners.lon4 = 10;
    MapCorners.lon2 = MapCorners.lon3 = 11;
    MapCorners.lat1 = MapCorners.lat2 = 46;
    MapCorners.lat3 = MapCorners.lat4 = 45;
    // Elevation 10 x + y, land-cover class 3 everywhere: bilinear on a plane is exact.
    for (int c = 0; c <= ElevationGrid.UpperX(); ++c)
        for (int r = 0; r <= ElevationGrid.UpperY(); ++r)
            ElevationGrid(c, r) = int16_t(10 * c + r);
    LandCoverGrid.Redim(11, 21);
    for (int c = 0; c <= LandCoverGrid.UpperX(); ++c)
        for (int r = 0; r <= LandCoverGrid.UpperY(); ++r)
            LandCoverGrid(c, r) = 3;
    LandCoverMode = true;

    float x = -1, y = -1, e = 0;
    uint8_t cover = 0;
    EXPECT_TRUE(LatLonToGridCell(10, 45, x, y, e, 0, cover));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(LatLonToGridCell(11, 46, x, y, e, 0, cover));
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);
    EXPECT_FLOAT_EQ(e, 120);
    EXPECT_EQ(cover, 3);
    // whole: 0.25 of the way -> 2.5 columns -> 2 (halves to even), 5 rows.
    EXPECT_TRUE(LatLonToGridCell(10.25, 45.25, x, y, e, 1, cover));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(LatLonToGridCell(12, 45.5, x, y, e, 0, cover));

    // A map whose west corners lie below -180: 179.5 east is taken as -180.5.
    MapCorners.lon1 = MapCorners.lon4 = -181;
    MapCorners.lon2 = MapCorners.lon3 = -180;
    EXPECT_TRUE(LatLonToGridCell(179.5, 45, x, y, e, 0, cover));
    EXPECT_FLOAT_EQ(x, 5);

    // A map of zero extent keeps the caller's values.
    MapCorners.lat1 = MapCorners.lat3;
    x = 3, y = 4;
    LatLonToGridCell(-180.5, 45, x, y, e, 0, cover);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_EQ(y, 4);
}

