// GTOPO30 and DTED extraction: which files are found and what the engine is asked
// (recorded by stand-ins), the questions, and one run through the real engine.
#include "engine/tests/warp.h"
#include "engine/tiles.h"
#include "extract_support.h"
#include "runtime/engine.h"
#include "terrain/extract.h"
#include "terrain/settings_vars.h"
#include "tilefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

using extract_test::AskedTexts;
using extract_test::MakeMap;
using testsupport::scratchDir;

struct Topo30Call {
    QString path;
    double x, y, cs, rs;
    int sixty;
};
struct DtedCall {
    QString path;
    int variant;
    double x0, y0;
    float cs, rs;
};

bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    return testsupport::writeBytes(path, "x");
}

class EngineExtraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        RunLevel = 0;
        OperationHooks.ProcessEvents = [] {};
        ClearPrompts();
        IgnoreMissing = false;
        saved = ExtractEngine;
        ExtractEngine.GetTopo30 = [this](const QString& p, double x, double y, double cs, double rs, int sixty) {
            topo.push_back({p, x, y, cs, rs, sixty});
        };
        ExtractEngine.GetDted = [this](const QString& p, int v, double x0, double y0, float cs, float rs) {
            dted.push_back({p, v, x0, y0, cs, rs});
        };
    }
    void TearDown() override
    {
        ExtractEngine = saved;
        OperationHooks.ProcessEvents = nullptr;
        ClearPrompts();
        IgnoreMissing = false;
        RunLevel = 0;
    }
    QString dir;
    ExtractEngineCalls saved;
    std::vector<Topo30Call> topo;
    std::vector<DtedCall> dted;
};

TEST_F(EngineExtraction, Gtopo30TilesFoundAndAsked)
{
    // Centred at 45.5 N, 73.5 W: W100N90, found in whatever letter case it has.
    ASSERT_TRUE(Touch(dir + "/w100n90/W100N90.DEM"));
    MakeMap(45.3, 45.7, -73.8, -73.2, 41);
    ASSERT_TRUE(ExtractGTOPO30(dir));
    ASSERT_EQ(topo.size(), 1u);
    EXPECT_EQ(topo[0].path, dir + "/w100n90/W100N90.DEM");
    EXPECT_EQ(topo[0].sixty, 0);
    // The tile's west edge (100 W) lies west of the map: negative x; its north edge too.
    EXPECT_LT(topo[0].x, 0);
    EXPECT_LT(topo[0].y, 0);
    // Exact (fractional) edges: every cell is read at its own position.
    EXPECT_DOUBLE_EQ(topo[0].x, (-100 - double(MapCorners.lon1)) * (ElevationGrid.UpperX()) /
                                    (double(MapCorners.lon3) - MapCorners.lon1));
    EXPECT_DOUBLE_EQ(topo[0].y, (double(MapCorners.lat1) - 90) * (ElevationGrid.UpperY()) /
                                    (double(MapCorners.lat1) - MapCorners.lat3));
    EXPECT_NEAR(topo[0].cs, (double(MapCorners.lon3) - MapCorners.lon1) / ElevationGrid.UpperX() * 120, 1e-9);

    // 39 N to 41 N: W100N90 then W100N40, both asked for when missing.
    topo.clear();
    MakeMap(39, 41, -74, -73, 41);
    QueuePromptButton(5);
    QueuePromptButton(5);
    ASSERT_TRUE(ExtractGTOPO30(dir + "/none"));
    EXPECT_EQ(AskedTexts(), (QStringList{QStringLiteral("Файл GTOPO30 не знайдено.\r\n") + (dir + "/none/w100n90/w100n90.dem").toLower(),
                                         QStringLiteral("Файл GTOPO30 не знайдено.\r\n") + (dir + "/none/w100n40/w100n40.dem").toLower()}));
    EXPECT_TRUE(topo.empty());
    ClearPrompts();
    QueuePromptButton(3);
    EXPECT_FALSE(ExtractGTOPO30(dir + "/none"));
    EXPECT_EQ(AskedTexts().size(), 1);

    // 70 S, 10 E: W000S60 of the sixty-degree row.
    ASSERT_TRUE(Touch(dir + "/W000S60/W000S60.dem"));
    MakeMap(-70.2, -69.8, 9.5, 10.5, 21);
    ASSERT_TRUE(ExtractGTOPO30(dir));
    ASSERT_EQ(topo.size(), 1u);
    EXPECT_EQ(QFileInfo(topo[0].path).fileName(), "W000S60.dem");
    EXPECT_EQ(topo[0].sixty, 1);
}

TEST_F(EngineExtraction, DtedCellsVisitedColumnByColumnWithTheirRates)
{
    MakeMap(44.5, 46.2, -74.2, -73.7, 40);
    ASSERT_LT(MapCorners.lon1, -74);
    ASSERT_GT(MapCorners.lon3, -74);
    QList<int> ignores(6, 5);
    for (int a : ignores)
        QueuePromptButton(a);
    ASSERT_TRUE(ExtractDTED(dir + "/data"));
    EXPECT_EQ(OperationProgress.TileCount, 6);
    EXPECT_EQ(OperationProgress.TilesDone, 6);
    const QString base = (dir + "/data/dted/").toLower();
    QStringList want;
    for (const char* cell : {"w075/n44", "w075/n45", "w075/n46", "w074/n44", "w074/n45", "w074/n46"})
        want << QStringLiteral("Файл DTED не знайдено.\r\n") + base + cell + ".dt0/1/2";
    EXPECT_EQ(AskedTexts(), want);

    // IGNMIS: nothing asked, every cell still counted.
    ClearPrompts();
    IgnoreMissing = true;
    ASSERT_TRUE(ExtractDTED(dir + "/data"));
    EXPECT_TRUE(AskedTexts().isEmpty());
    EXPECT_EQ(OperationProgress.TilesDone, 6);

    // Levels are tried 2, 1, eight-character 1, 0; the folder may end in "dted".
    ASSERT_TRUE(Touch(dir + "/data/DTED/W074/N45.DT2"));
    ASSERT_TRUE(Touch(dir + "/data/DTED/W074/N45.DT0"));
    ASSERT_TRUE(Touch(dir + "/data/DTED/w0750000/n440000.dt1"));
    for (const QString& f : {dir + "/data", dir + "/data/", dir + "/data/dted"}) {
        dted.clear();
        ASSERT_TRUE(ExtractDTED(f));
        ASSERT_EQ(dted.size(), 2u) << f.toStdString();
        EXPECT_EQ(dted[0].path, dir + "/data/DTED/w0750000/n440000.dt1");
        EXPECT_EQ(dted[0].variant, -1);
        EXPECT_EQ(dted[1].path, dir + "/data/DTED/W074/N45.DT2") << "found through DTED/ in its own case";
        EXPECT_EQ(dted[1].variant, 0);
    }
    // Placement: the exact grid positions of the cell's west and south edges; columns
    // step at the rate.
    const double lonSpan = double(MapCorners.lon3) - MapCorners.lon1, latSpan = double(MapCorners.lat1) - MapCorners.lat3;
    EXPECT_DOUBLE_EQ(dted[1].x0, (-74 - double(MapCorners.lon1)) / lonSpan * ElevationGrid.UpperX());
    EXPECT_DOUBLE_EQ(dted[1].y0, (45 - double(MapCorners.lat3)) / latSpan * ElevationGrid.UpperY());
    EXPECT_FLOAT_EQ(dted[1].cs, float(lonSpan * 1200 / ElevationGrid.UpperX()));
    EXPECT_FLOAT_EQ(dted[1].rs, float(latSpan * 1200 / ElevationGrid.UpperY()));

    // The longitude rate by latitude zone.
    const struct {
        int lat, rate;
    } rates[] = {{-50, 600}, {49, 1200}, {80, 200}, {-69, 600}, {70, 400}, {79, 300}, {0, 1200}};
    for (const auto& r : rates)
        EXPECT_EQ(DtedLevel1Rate(r.lat), r.rate) << r.lat;
}

TEST_F(EngineExtraction, DtedCellThroughTheEngineAgreesWithGdal)
{
    if (!fixtures::HaveGdal() || !testsupport::haveTool("gdalwarp"))
        GTEST_SKIP() << "GDAL tools not installed";
    if (!QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/libovxeng32.so")))
        GTEST_SKIP() << "engine library not built";
    ExtractEngine = saved;   // the real engine library
    EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
    EngineUnload();
    ASSERT_NE(EngineExport(kEngineExportGetDtedAt), nullptr);
    const QString tile = dir + "/dted/W074/N45.dt1";
    QDir().mkpath(QFileInfo(tile).path());
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/src", 1201, 1201, -74, 46));
    ASSERT_TRUE(fixtures::Translate(dir + "/src.bil", tile, "DTED"));
    // Steps below the post spacing, the cell's south-west corner inside the map.
    MakeMap(44.995, 45.02, -74.01, -73.985, 101, -7);
    IgnoreMissing = true;
    ASSERT_TRUE(ExtractDTED(dir));
    const MapCornersType& c = MapCorners;
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    const double lonSpan = double(c.lon3) - c.lon1, latSpan = double(c.lat1) - c.lat3;
    // The cells west and south of the cell's edges keep the fill; the others hold
    // the tile at their own positions.
    const double x0 = (-74 - double(c.lon1)) / lonSpan * (nx - 1);
    const double y0 = (45 - double(c.lat3)) / latSpan * (ny - 1);
    const double dlon = lonSpan / (nx - 1), dlat = latSpan / (ny - 1);
    const auto oracle = warp::Bilinear(tile, c.lon1, c.lat1, dlon, dlat, nx, ny, dir);
    ASSERT_FALSE(oracle.empty());
    int compared = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            if (x < x0 || y < y0) {
                EXPECT_EQ(ElevationGrid(x, y), -7) << x << "," << y;
                continue;
            }
            const float want = oracle[size_t(ny - 1 - y) * nx + x];
            ++compared;
            ASSERT_NEAR(ElevationGrid(x, y), want, 1.0) << x << "," << y;
        }
    EXPECT_GT(compared, 3000);
    EngineUnload();
    EngineFolder.clear();
}

}  // namespace
