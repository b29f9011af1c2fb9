#include "network/netmodel.h"
#include "terrain/gridcell.h"
#include "radio/gridprofile.h"
#include "radio/linkstate.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

namespace {

// A 5 x 4 grid whose quarter-cell positions land on exact halves of 0.1 m.
void SmallGrid()
{
    const int16_t h[4][5] = {{0, 1, -1, 20, 7}, {13, 3, 100, -40, 9}, {250, 251, 7, 8, 1000}, {5, 6, 30, 31, -3}};
    ElevationGrid.Redim(5, 4);
    LandCoverGrid.Redim(5, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            ElevationGrid(c, r) = h[r][c];
            LandCoverGrid(c, r) = uint8_t((c + 2 * r) % 16);
        }
    MapNoData = -32;
}

// The independent reference of the lookup (radio/tests/data/gridelev_ref.py) on the
// current grids: "on elevation class" per point.
QStringList ReferenceLookup(const std::vector<std::pair<float, float>>& points)
{
    QByteArray in = QByteArray::number(ElevationGrid.nx()) + ' ' + QByteArray::number(ElevationGrid.ny()) + ' '
                    + QByteArray::number(MapNoData) + ' ' + (LandCoverMode ? "1" : "0") + ' '
                    + QByteArray::number(LandCoverGrid.ny() == ElevationGrid.ny() ? LandCoverGrid.ny() : 0) + '\n';
    for (int r = 0; r < ElevationGrid.ny(); ++r) {
        for (int c = 0; c < ElevationGrid.nx(); ++c)
            in += QByteArray::number(ElevationGrid(c, r)) + ' ';
        in += '\n';
    }
    if (LandCoverGrid.ny() == ElevationGrid.ny())
        for (int r = 0; r < LandCoverGrid.ny(); ++r) {
            for (int c = 0; c < ElevationGrid.nx(); ++c)
                in += QByteArray::number(LandCoverGrid(c, r)) + ' ';
            in += '\n';
        }
    for (const auto& [x, y] : points)
        in += QByteArray::number(double(x), 'g', 9) + ' ' + QByteArray::number(double(y), 'g', 9) + '\n';
    int code = -1;
    const QByteArray out = testsupport::runProgram(QStringLiteral("python3"),
                                                   {QStringLiteral(OVX_TEST_DATA_DIR "/gridelev_ref.py")}, &code, in);
    EXPECT_EQ(code, 0);
    return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(GridElevationAt, AgreesWithTheReference)
{
    if (!testsupport::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is not installed";
    SmallGrid();
    std::vector<std::pair<float, float>> points = {
        {0.25f, 0}, {0.75f, 0}, {1.25f, 0}, {1.75f, 0}, {2.5f, 0.5f}, {1.5f, 1.5f},   // halves of 0.1 m
        {4, 0}, {4, 1.25f}, {4, 3}, {0.5f, 3}, {2.75f, 3},                            // last column and row
        {3.999f, 2.999f}, {0.1f, 0.2f}, {1.3f, 2.7f}, {3.33f, 1.17f}, {0, 0}, {2, 2},
        {-0.1f, 5}, {-0.1f, 1}, {1, -0.001f}, {4.01f, 1}, {1, 3.5f}, {2, 4}, {5, 0},  // off the grid
    };
    for (int i = 0; i < 40; ++i)   // a spread of positions, some just off the edges
        points.emplace_back(float(-0.3 + 4.6 * std::fmod(i * 0.618034, 1.0)), float(-0.2 + 3.4 * std::fmod(i * 0.414214, 1.0)));

    struct Setup { bool landCover; int coverRows; };
    for (const Setup s : {Setup{true, 4}, Setup{false, 4}, Setup{true, 3}}) {
        LandCoverMode = s.landCover;
        if (s.coverRows != 4)
            LandCoverGrid.Redim(5, s.coverRows);
        const QStringList expected = ReferenceLookup(points);
        ASSERT_EQ(expected.size(), qsizetype(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            float e = 1234;
            uint8_t cls = 99;
            const bool on = GridElevationAt(points[i].first, points[i].second, e, cls);
            const QStringList want = expected[qsizetype(i)].split(QLatin1Char(' '));
            const QString where = QStringLiteral("(%1, %2) cover %3/%4").arg(points[i].first).arg(points[i].second)
                                      .arg(s.landCover).arg(s.coverRows);
            EXPECT_EQ(on, want[0] == QLatin1String("1")) << where.toStdString();
            EXPECT_FLOAT_EQ(e, want[1].toFloat()) << where.toStdString();
            EXPECT_EQ(int(cls), want[2].toInt()) << where.toStdString();
        }
    }
    LandCoverMode = true;
}

// A map of (columns x rows) cells, 1 km per row, centred at (lon, lat).
void FlatMap(int columns, int rows, float lon, float lat, int16_t height)
{
    ElevationGrid.Redim(columns, rows);
    ElevationGrid.Fill(height);
    LandCoverGrid.Redim(columns, rows);
    MapRecord = {};
    MapRecord.lon = lon;
    MapRecord.lat = lat;
    MapRecord.size = float(rows - 1);
    ComputeMapCorners(MapRecord);
}

// Puts a unit at the grid position (x, y) of the current map.
void PlaceUnit(int unit, double x, double y)
{
    double lon = MapCorners.lon1 + x * (double(MapCorners.lon2) - MapCorners.lon1) / ElevationGrid.UpperX();
    if (lon > 180)
        lon -= 360;
    Units(unit).lon = float(lon);
    Units(unit).lat = float(MapCorners.lat3 + y * (double(MapCorners.lat2) - MapCorners.lat3) / ElevationGrid.UpperY());
}

class GridProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNetData(1, 2, 1);
        LandCoverMode = true;
        MaxPflPts = 2000;
        MapNoData = 0;
    }
    void TearDown() override { MaxPflPts = 2000; }
};

TEST_F(GridProfileTest, ShortPathsHaveNoProfileButKeepDistanceAndAzimuths)
{
    FlatMap(41, 31, 30, 50, 100);
    struct Case { double dx; int n; };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{1.49, 0}, Case{2, 2}}) {
        PlaceUnit(1, 5, 5);
        PlaceUnit(2, 5 + c.dx, 5);
        const int n = GridProfile(1, 2);
        EXPECT_EQ(n, c.n) << c.dx;
        EXPECT_EQ(PathProfile.Heights[1], c.n);
        EXPECT_NEAR(LinkResults.Distance, c.dx, 1e-3) << c.dx;   // 1 km per cell
        if (c.dx > 0) {
            EXPECT_NEAR(LinkResults.AzimuthAB, 90, 0.1);
            EXPECT_NEAR(LinkResults.AzimuthBA, 270, 0.1);
        } else {
            EXPECT_EQ(LinkResults.AzimuthAB, -1);
        }
    }
    // Exactly two cells: three points at entries 3, 4 and 5, 1000 m apart.
    EXPECT_NEAR(PathProfile.Heights[2], 1000, 0.1);
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(PathProfile.Heights[i], 100);
    EXPECT_EQ(PathProfile.Heights[6], 0);
}

TEST_F(GridProfileTest, LongPathsAreLimitedBySettingAndArrays)
{
    FlatMap(41, 31, 30, 50, 0);
    for (int c = 0; c < 41; ++c)
        for (int r = 0; r < 31; ++r)
            ElevationGrid(c, r) = int16_t(c * 10 + r);
    PlaceUnit(1, 0, 0);
    PlaceUnit(2, 40, 30);   // 50 cells
    MaxPflPts = 10;
    ASSERT_EQ(GridProfile(1, 2), 10);
    EXPECT_NEAR(LinkResults.Distance, 50, 1e-3);
    EXPECT_NEAR(PathProfile.Heights[2], 5000, 0.1);
    for (int i = 0; i <= 10; ++i)   // every fifth cell along the diagonal
        EXPECT_NEAR(PathProfile.Heights[i + 3], i * 4 * 10 + i * 3, 0.11) << i;
    EXPECT_EQ(PathProfile.Heights[14], 0);

    // A setting beyond the arrays: the profile stops at 2002 intervals.
    FlatMap(2201, 11, 30, 50, 7);
    PlaceUnit(1, 0, 5);
    PlaceUnit(2, 2200, 5);
    for (const int setting : {5000, 2003, 2002}) {
        MaxPflPts = setting;
        EXPECT_EQ(GridProfile(1, 2), 2002) << setting;
        EXPECT_EQ(PathProfile.Heights[1], 2002);
        EXPECT_EQ(PathProfile.Heights[2005], 7);
    }
}

TEST_F(GridProfileTest, LowestIgnoresClutterHighestIncludesIt)
{
    FlatMap(21, 11, 30, 50, 100);
    // A forest-like class with a clutter height on the path, a dip elsewhere.
    int cls = 1;
    while (cls < 15 && GetClutterHeight(int16_t(cls)) <= 0)
        ++cls;
    const double clutter = GetClutterHeight(int16_t(cls));
    ASSERT_GT(clutter, 0);
    LandCoverGrid(10, 5) = uint8_t(cls);
    ElevationGrid(4, 5) = 40;
    PlaceUnit(1, 0, 5);
    PlaceUnit(2, 20, 5);
    ASSERT_EQ(GridProfile(1, 2), 20);
    EXPECT_EQ(PathProfile.PointClass[13], cls);
    EXPECT_FLOAT_EQ(LinkResults.MinHeight, 40);
    EXPECT_FLOAT_EQ(LinkResults.MaxHeight, float(100 + clutter));

    // Land cover off: no class, so no clutter.
    LandCoverMode = false;
    GridProfile(1, 2);
    EXPECT_EQ(PathProfile.PointClass[13], 0);
    EXPECT_FLOAT_EQ(LinkResults.MaxHeight, 100 + float(GetClutterHeight(0)));
}

TEST_F(GridProfileTest, ArraysAreClearedAndOffMapGivesNoProfile)
{
    FlatMap(21, 11, 30, 50, 100);
    PathProfile.Heights.fill(55);
    PathProfile.PointClass.fill(5);
    PathProfile.CurvedProfile.fill(66);
    PlaceUnit(1, 2, 2);
    PlaceUnit(2, 4, 2);
    ASSERT_EQ(GridProfile(1, 2), 2);
    for (size_t i = 6; i < PathProfile.Heights.size(); ++i) {
        ASSERT_EQ(PathProfile.Heights[i], 0) << i;
        ASSERT_EQ(PathProfile.PointClass[i], 0) << i;
    }
    for (double v : PathProfile.CurvedProfile)
        ASSERT_EQ(v, 0);

    // Off the map, or a map of size 0: no profile, azimuths still set.
    PlaceUnit(2, 21, 2);
    EXPECT_EQ(GridProfile(1, 2), 0);
    EXPECT_EQ(PathProfile.Heights[3], 0);
    EXPECT_NEAR(LinkResults.AzimuthAB, 90, 0.2);
    PlaceUnit(2, 4, 2);
    MapRecord.size = 0;
    EXPECT_EQ(GridProfile(1, 2), 0);
    EXPECT_EQ(LinkResults.Distance, 0);
    EXPECT_EQ(GridProfile(1, 7), 0);   // a unit outside the tables
}

TEST_F(GridProfileTest, MapAcrossTheDateLineMatchesTheSameMapElsewhere)
{
    // The same map and units, once straddling 180 degrees, once at 10 degrees east.
    struct Result { int n; double distance, spacing, h[4]; };
    auto run = [](float centreLon) {
        FlatMap(31, 21, centreLon, -40, 0);
        for (int c = 0; c < 31; ++c)
            for (int r = 0; r < 21; ++r)
                ElevationGrid(c, r) = int16_t(c * c + 3 * r);
        PlaceUnit(1, 3, 4);
        PlaceUnit(2, 29, 15);
        Result res{GridProfile(1, 2), LinkResults.Distance, PathProfile.Heights[2],
                   {PathProfile.Heights[3], PathProfile.Heights[10], PathProfile.Heights[20], PathProfile.Heights[31]}};
        return res;
    };
    const Result across = run(179.95f);
    EXPECT_GT(MapCorners.lon2, 180.0f);        // the corner rule leaves the east corner above 180
    EXPECT_LT(Units(2).lon, -179.0f);          // unit B lies west of the date line's other side
    const Result elsewhere = run(10.0f);
    EXPECT_EQ(across.n, 28);
    EXPECT_EQ(across.n, elsewhere.n);
    EXPECT_NEAR(across.distance, elsewhere.distance, 1e-3);
    EXPECT_NEAR(across.spacing, elsewhere.spacing, 0.1);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(across.h[i], elsewhere.h[i], 1.0) << i;
}

TEST_F(GridProfileTest, TheProfileEndsOnBothUnitsAlsoOnTheMapEdges)
{
    // A flat 100 m map: a last point that stepped off the grid would hold the no-data
    // height (0 here) instead of the ground under unit B.
    FlatMap(101, 101, 30.0f, 50.0f, 100);
    PlaceUnit(1, 50.3, 47.1);
    int checked = 0;
    for (int k = 0; k <= 100; k += 3) {
        for (const auto& [x, y] : {std::pair<double, double>{0, k}, {k, 0}, {100, k}, {k, 100}}) {
            PlaceUnit(2, x, y);
            const int n = GridProfile(1, 2);
            ASSERT_GT(n, 1);
            EXPECT_EQ(PathProfile.Heights[3], 100) << x << "," << y;
            EXPECT_EQ(PathProfile.Heights[size_t(n) + 3], 100) << x << "," << y;
            // The spacing spreads the distance evenly over the n intervals.
            EXPECT_NEAR(PathProfile.Heights[2] * n, LinkResults.Distance * 1000, 1e-6) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4 * 34);
}

}  // namespace
