// The visual coverage on a flat map of 100 m per pixel: the radials of a sector,
// the shadow of a wall against the closed form of the line-of-sight geometry, the
// inner and outer radius, the target modes and the angle range, the outlines, the
// runs that do not start or stop, and what is kept.
#include "coverage/studies/tests/coveragefixture.h"

#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/visual.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "testing/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace {

constexpr int kCells = 64;
constexpr double kPixelM = 100;            // metres per pixel
constexpr int32_t kFill = 0x00FF00;        // green
constexpr int32_t kOutline = 0x0000FF;     // red
constexpr double kPi = 3.14159265358979323846;

struct StopLater : OperationFeedback {
    int calls = 0;
    // The user presses Stop during the first ten radials.
    bool Stopped() const override
    {
        if (++const_cast<StopLater*>(this)->calls >= 2)
            RunLevel = 0;
        return RunLevel == 0;
    }
};

struct VisualTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    CoverageRunHooksRecord savedHooks;
    int greys = 0;

    void SetUp() override
    {
        fx = std::make_unique<CoverageFixture>(kCells, 3);
        MapRecord.size = float((kCells - 1) * kPixelM / 1000.0);
        savedHooks = CoverageRunHooks;
        CoverageRunHooks.askRedrawGrey = [this](const CoverageTarget&) {
            ++greys;
            MapRecord.Mapmode = 7;
        };
        ClearPrompts();
        KeepWithoutAsking = false;
    }
    void TearDown() override
    {
        CoverageRunHooks = savedHooks;
        RunLevel = 0;
        fx.reset();
    }
    // An observer at pixel (10, 32), 20 m above the flat 100 m ground. The cells
    // of a radial are one pixel deep, with corners halved to even: along a radial
    // every other cell covers two pixels and the one between none.
    VisualRun Run()
    {
        fx->Place(1, 10, 32);
        VisualRun r;
        r.lon = Units(1).lon;
        r.lat = Units(1).lat;
        r.elevation = 100;
        r.sensorHeight = 20;
        r.targetHeight = 2;
        r.targetFollowsTerrain = true;
        r.aztMin = 0;
        r.aztMax = 360;
        r.aztInc = 1;
        r.dMin = 0.001f;
        r.dMax = 100;
        r.angleMin = -89;
        r.angleMax = 89;
        r.areaStyle = kAreaFill | kAreaSolid;
        r.fillColour = kFill;
        r.contour = 0;
        r.contourColour = kOutline;
        return r;
    }
    bool Plot(const VisualRun& r, OperationFeedback& fb = CurrentFeedback())
    {
        const CoverageTarget t = fx->Target();
        return VisualCoverage(r, t, fb);
    }
    // The visibility of every pixel (row by row from the top) that gdal_viewshed
    // gives for the current grid as a projected metric GeoTIFF of 100 m cells, the
    // observer at pixel (10, 32) 20 m up, targets 2 m over the ground, curvature
    // without refraction. Empty when the tools are missing or fail.
    std::vector<uint8_t> GdalViewshed() const
    {
        if (!testsupport::haveTool("gdal_viewshed") || !testsupport::haveTool("gdal_translate"))
            return {};
        const QString dir = testsupport::scratchDir() + "/viewshed";
        QDir().mkpath(dir);
        QByteArray asc = "ncols 64\nnrows 64\nxllcorner 0\nyllcorner 0\ncellsize 100\n";
        for (int y = 0; y < kCells; ++y) {
            for (int x = 0; x < kCells; ++x)
                asc += QByteArray::number(ElevationGrid(x, kCells - 1 - y)) + ' ';
            asc += '\n';
        }
        testsupport::writeBytes(dir + "/dem.asc", asc);
        int code = 0;
        testsupport::runProgram("gdal_translate", {"-q", "-a_srs", "EPSG:32636", dir + "/dem.asc", dir + "/dem.tif"},
                                &code);
        if (code != 0)
            return {};
        testsupport::runProgram("gdal_viewshed", {"-q", "-ox", "1050", "-oy", "3150", "-oz", "20", "-tz", "2", "-cc",
                                                  "1.0", dir + "/dem.tif", dir + "/seen.tif"},
                                &code);
        if (code != 0)
            return {};
        testsupport::runProgram("gdal_translate", {"-q", "-of", "AAIGrid", dir + "/seen.tif", dir + "/seen.asc"}, &code);
        if (code != 0)
            return {};
        std::vector<uint8_t> seen;
        for (const QByteArray& line : testsupport::readBytes(dir + "/seen.asc").split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() != kCells)
                continue;
            for (const QByteArray& v : f)
                seen.push_back(v.toInt() > 0 ? 1 : 0);
        }
        return seen.size() == size_t(kCells * kCells) ? seen : std::vector<uint8_t>{};
    }
    bool Filled(int x, int y) const { return fx->Pixel(x, y) == (RgbFromColorRef(kFill) & 0xFFFFFF); }
    void Save(const QString& name) const
    {
        QString dir = qEnvironmentVariable("OVX_SHOT_DIR");
        if (dir.isEmpty())
            dir = testsupport::scratchDir();
        QDir().mkpath(dir);
        fx->box->Image.save(dir + "/" + name);
        std::cout << "[ PICTURE  ] " << (dir + "/" + name).toStdString() << "\n";
    }
};

TEST(VisualRadials, CountOfASector)
{
    // Radials 0..n: n + 1 of them.
    EXPECT_EQ(PolarAzimuthCount(350, 10, 1) + 1, 21);
    EXPECT_EQ(PolarAzimuthCount(0, 360, 1) + 1, 361);
    EXPECT_EQ(PolarAzimuthCount(90, 90, 1) + 1, 1);
}

TEST_F(VisualTest, SectorThroughNorthAndOneRadial)
{
    VisualRun r = Run();
    fx->Place(1, 32, 32);
    r.lon = Units(1).lon, r.lat = Units(1).lat;
    r.aztMin = 350, r.aztMax = 10;
    ASSERT_TRUE(Plot(r));
    EXPECT_TRUE(Filled(32, 5));     // north
    EXPECT_TRUE(Filled(30, 5));     // 355 degrees
    EXPECT_FALSE(Filled(32, 58));   // south
    EXPECT_FALSE(Filled(58, 32));   // east
    fx->box->Cls();
    r.aztMin = r.aztMax = 90;
    r.aztInc = 20;   // a wedge of 20 degrees
    ASSERT_TRUE(Plot(r));
    EXPECT_TRUE(Filled(50, 32));
    EXPECT_FALSE(Filled(50, 28));
    EXPECT_FALSE(Filled(32, 10));
}

// A wall of height h at column 30: the shadow behind it, from the closed form of
// the geometry (slopes over the eye, drop d^2 / 12 750 000) and from gdal_viewshed
// on the same DEM, away from the shadow's edges.
TEST_F(VisualTest, WallShadowMatchesTheClosedForm)
{
    const double wall = 10, eye = 120, ground = 100, target = 2;
    const int gridRowsTop = ElevationGrid.UpperY();
    for (int row = 0; row <= gridRowsTop; ++row)
        ElevationGrid(30, row) = int16_t(ground + wall);
    auto drop = [](double d) { return d * d / 12750000.0; };
    ASSERT_TRUE(Plot(Run()));
    Save("visual_wall.png");
    const std::vector<uint8_t> gdal = GdalViewshed();   // empty without the tools
    int checked = 0, hidden = 0, gdalChecked = 0;
    for (int y = 2; y < kCells - 2; ++y)
        for (int x = 32; x < kCells - 1; ++x) {
            const double dx = x - 10, dy = y - 32, D = std::hypot(dx, dy) * kPixelM;
            const double dw = D * (30 - 10) / dx;   // where the sight line crosses the wall
            const double wallSlope = (ground + wall - drop(dw) - eye) / dw;
            const double targetSlope = (ground + target - drop(D) - eye) / D;
            // Away from the shadow's end: the distance where the two slopes meet.
            const double lo = (ground + target - drop(D - 150) - eye) / (D - 150);
            const double hi = (ground + target - drop(D + 150) - eye) / (D + 150);
            if ((wallSlope - lo) * (wallSlope - hi) <= 0)
                continue;
            const bool shadow = wallSlope > targetSlope;
            EXPECT_EQ(Filled(x, y), !shadow) << x << "," << y;
            if (!gdal.empty()) {
                EXPECT_EQ(gdal[size_t(y * kCells + x)] != 0, !shadow) << "gdal_viewshed at " << x << "," << y;
                ++gdalChecked;
            }
            ++checked;
            hidden += shadow;
        }
    EXPECT_GT(checked, 800);
    EXPECT_GT(hidden, 100);
    if (gdal.empty())
        std::cout << "[ SKIPPED  ] gdal_viewshed / gdal_translate not found: no comparison\n";
    else
        EXPECT_EQ(gdalChecked, checked);
}

TEST_F(VisualTest, InnerAndOuterRadius)
{
    for (int row = 0; row <= ElevationGrid.UpperY(); ++row)
        ElevationGrid(20, row) = int16_t(200);   // a ridge 1 km out
    VisualRun r = Run();
    r.aztMin = r.aztMax = 90;
    r.aztInc = 20;   // a wedge of 20 degrees
    // A ridge inside the inner radius still hides what lies behind it.
    r.dMin = 2;
    ASSERT_TRUE(Plot(r));
    EXPECT_FALSE(Filled(15, 32));   // inside the inner radius
    EXPECT_FALSE(Filled(35, 32));   // beyond it, behind the ridge
    // Without the ridge the same cell is in sight.
    for (int row = 0; row <= ElevationGrid.UpperY(); ++row)
        ElevationGrid(20, row) = int16_t(100);
    fx->box->Cls();
    ASSERT_TRUE(Plot(r));
    EXPECT_TRUE(Filled(35, 32));
    // The inner radius beyond the range (3 km = 30 steps): at most the last step.
    fx->box->Cls();
    r.dMin = 500;
    r.dMax = 3;
    ASSERT_TRUE(Plot(r));
    int filled = 0;
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x)
            if (Filled(x, y)) {
                ++filled;
                EXPECT_NEAR(std::hypot(x + 0.5 - 10, y + 0.5 - 32), 30, 2) << x << "," << y;
            }
    EXPECT_GT(filled, 0);
    // An outer radius beyond the map: the radial runs to the grid's edge.
    fx->box->Cls();
    r.dMin = 0.001f;
    r.dMax = 1000;
    ASSERT_TRUE(Plot(r));
    EXPECT_TRUE(Filled(63, 32));
}

TEST_F(VisualTest, TargetModesAndAngleRange)
{
    struct Case {
        const char* what;
        bool follows;
        float height, angleMin;
        bool flat, hill;   // visible 500 m out on the flat ground, and 2.5 km out on the hill's slope
    };
    // A hill 1.8 km east of the eye, rising 14 m per cell to 282 m.
    for (int row = 0; row <= ElevationGrid.UpperY(); ++row)
        for (int col = 28; col <= 40; ++col)
            ElevationGrid(col, row) = int16_t(100 + (col - 27) * 14);
    const Case cases[] = {
        {"following the terrain: never hidden by its own ground", true, 2, -89, true, true},
        {"fixed altitude below the terrain", false, 50, -89, false, false},
        {"fixed altitude well above", false, 500, -89, true, true},
        {"below the eye's horizontal with the range from 0", true, 2, 0, false, true},
    };
    for (const Case& c : cases) {
        fx->box->Cls();
        VisualRun r = Run();
        r.aztMin = r.aztMax = 90;
        r.aztInc = 20;
        r.targetFollowsTerrain = c.follows;
        r.targetHeight = c.height;
        r.angleMin = c.angleMin;
        ASSERT_TRUE(Plot(r)) << c.what;
        EXPECT_EQ(Filled(15, 32), c.flat) << c.what;
        EXPECT_EQ(Filled(35, 32), c.hill) << c.what;
    }
}

TEST_F(VisualTest, OutlinesAndNothingToDraw)
{
    for (int row = 0; row <= ElevationGrid.UpperY(); ++row)
        ElevationGrid(30, row) = int16_t(150);
    VisualRun r = Run();
    r.areaStyle = 0;
    // Nothing to draw: the run and the question still happen.
    const QImage blank = fx->box->Image.copy();
    ASSERT_TRUE(Plot(r));
    EXPECT_TRUE(fx->box->Image == blank);
    EXPECT_EQ(fx->commits, 1);
    // Outline widths: 1, 2, and 3 drawn as 2.
    int counts[4] = {};
    for (int w = 1; w <= 3; ++w) {
        fx->box->Cls();
        r.contour = int16_t(w);
        ASSERT_TRUE(Plot(r));
        counts[w] = fx->CountPixels(RgbFromColorRef(kOutline));
        if (w == 2)
            Save("visual_outline2.png");
    }
    EXPECT_GT(counts[1], 50);
    EXPECT_GT(counts[2], counts[1] * 3 / 2);
    EXPECT_EQ(counts[3], counts[2]);
}

TEST_F(VisualTest, ObserverOffThePictureStopAndKeeping)
{
    VisualRun r = Run();
    // Off the picture: nothing is drawn or asked, and the status line says why,
    // naming the observer and where it stands.
    SetStatus("before");
    r.lon = MapCorners.lon1 - 1;
    r.observer = QStringLiteral("Станція 1");
    EXPECT_FALSE(Plot(r));
    EXPECT_EQ(greys, 0);
    EXPECT_EQ(StatusText, PlotCentreOffPictureText(QStringLiteral("Візуальне покриття"), QStringLiteral("Станція 1"),
                                                   r.lat, r.lon));
    EXPECT_TRUE(StatusText.contains(QStringLiteral("Станція 1")));
    EXPECT_EQ(fx->commits, 0);
    // A stop is noticed at the next tenth radial; no question.
    r = Run();
    r.aztMin = 0, r.aztMax = 90;
    StopLater stop;
    EXPECT_FALSE(Plot(r, stop));
    EXPECT_EQ(stop.calls, 2);
    EXPECT_EQ(fx->commits, 0);
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Зупинено користувачем. Покриття намальоване лише частково")))
        << "the radials drawn are told as part of the coverage: " << StatusText.toStdString();
    EXPECT_TRUE(Filled(13, 12));    // about 9 degrees
    EXPECT_FALSE(Filled(30, 12));   // about 45 degrees
    // Kept: no signal layer; not kept: the mode before the grey redraw.
    KeepWithoutAsking = true;
    EXPECT_TRUE(Plot(Run()));
    EXPECT_EQ(fx->dimCalls, 1);
    EXPECT_EQ(MapRecord.Mapmode, 7);
    MapRecord.Mapmode = 1;
    EXPECT_TRUE(Plot(Run()));
    EXPECT_EQ(fx->dimCalls, 1);
    EXPECT_EQ(MapRecord.Mapmode, 1);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(VisualTest, GridWithoutTwoColumnsEndsQuietly)
{
    const VisualRun r = Run();
    ElevationGrid.Redim(1, kCells);
    EXPECT_FALSE(Plot(r));
    EXPECT_EQ(fx->commits, 0);
    EXPECT_EQ(RunLevel, 0);
}

}  // namespace
