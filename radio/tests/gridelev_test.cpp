#include "geo/corners.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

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

void LineEqualsPointByPoint();

// The line sampler of the coverage loops gives, bit for bit, what GridElevationAt
// gives point by point: lines across the grid, along and onto its edges, from and
// to points off it, with land cover on, off and of other rows; in every build of its
// loop this processor runs.
TEST(GridSampler, LineEqualsGridElevationAtPointByPoint)
{
    const LineVectorBuild widest = LineVectorBuildInUse();
    ASSERT_TRUE(LineVectorBuildAvailable(widest));
    for (const LineVectorBuild build : {LineVectorBuild::Scalar, LineVectorBuild::Sse2, LineVectorBuild::Avx2}) {
        if (!UseLineVectorBuild(build)) {
            EXPECT_GT(int(build), int(widest));
            continue;
        }
        SCOPED_TRACE("build " + std::to_string(int(build)));
        LineEqualsPointByPoint();
        if (HasFatalFailure())
            break;
    }
    UseLineVectorBuild(widest);
}

void LineEqualsPointByPoint()
{
    ElevationGrid.Redim(37, 23);
    LandCoverGrid.Redim(37, 23);
    for (int r = 0; r < 23; ++r)
        for (int c = 0; c < 37; ++c) {
            ElevationGrid(c, r) = int16_t((c * 7919 + r * 104729) % 2001 - 600 + (c == 5 ? -32768 + 700 : 0));
            LandCoverGrid(c, r) = uint8_t((c * 3 + r * 5) % 16);
        }
    MapNoData = -77;
    std::vector<std::pair<float, float>> ends = {
        {0, 0}, {36, 22}, {36, 0}, {0, 22}, {18.37f, 11.81f}, {35.999f, 21.999f}, {0.001f, 13.5f}, {36, 7.25f},
        {-0.5f, 4}, {3, -0.01f}, {37.2f, 10}, {20, 23.5f}, {-3, -2}, {12.5f, 0}, {1.0f / 3, 22}, {29.75f, 4.125f},
    };
    // And ends anywhere on the grid and around it, with arbitrary fractions.
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> alongX(-1.5f, 38.0f), alongY(-1.5f, 24.0f);
    for (int k = 0; k < 8; ++k) {
        const float x = alongX(random);
        ends.emplace_back(x, alongY(random));
    }
    struct Setup { bool landCover; int coverRows; };
    for (const Setup s : {Setup{true, 23}, Setup{false, 23}, Setup{true, 22}}) {
        LandCoverMode = s.landCover;
        LandCoverGrid.Redim(37, s.coverRows);
        for (int r = 0; r < s.coverRows; ++r)
            for (int c = 0; c < 37; ++c)
                LandCoverGrid(c, r) = uint8_t((c * 3 + r * 5) % 16);
        const GridSampler g = GridSampler::Current();
        for (const auto& [xA, yA] : ends)
            for (const auto& [xB, yB] : ends)
                for (const int n : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 23, 40, 41, 43, 64}) {
                    std::vector<double> heights(size_t(n) + 4, -1);
                    std::vector<uint8_t> classes(size_t(n) + 4, 99);
                    g.Line(xA, yA, xB, yB, n, heights.data(), classes.data());
                    const float sx = (xB - xA) / float(n), sy = (yB - yA) / float(n);
                    for (int i = 0; i <= n; ++i) {
                        const float x = i == n ? xB : xA + sx * float(i), y = i == n ? yB : yA + sy * float(i);
                        float e = 0;
                        uint8_t cls = 0;
                        GridElevationAt(x, y, e, cls);
                        const double want = e;
                        ASSERT_EQ(std::memcmp(&heights[size_t(i) + 3], &want, sizeof want), 0)
                            << "(" << xA << "," << yA << ")-(" << xB << "," << yB << ") n " << n << " point " << i << ": "
                            << heights[size_t(i) + 3] << " against " << want << ", cover " << s.landCover << "/"
                            << s.coverRows;
                        ASSERT_EQ(classes[size_t(i) + 3], cls) << xA << "," << yA << " n " << n << " point " << i;
                    }
                    EXPECT_EQ(heights[0], -1);   // nothing written before entry 3
                    EXPECT_EQ(classes[2], 99);
                }
    }
    LandCoverMode = true;
    MapNoData = 0;
}

// The product that stands for the division by 10 gives the same float for every
// whole number of tenths an int16_t grid can give.
TEST(GridSampler, TenthsAsFloatEqualTheQuotient)
{
    int differ = 0;
    for (int k = -327680; k <= 327680; ++k)
        if (ElevationFromTenths(double(k)) != static_cast<float>(double(k) / 10.0))
            ++differ;
    EXPECT_EQ(differ, 0);
}

}  // namespace
