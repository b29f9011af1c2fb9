// The coverage road on a real SRTM tile against an independent check: the map is
// extracted from the tile and every cell's link runs the model on a profile sampled
// from the map (as each coverage cell does); the check runs the same model on a
// profile interpolated bilinearly from the tile's own posts at the true positions,
// never touching the map. Also the station heights the map gives against the posts.
#include "engine/itm/itm.h"
#include "network/netmodel.h"
#include "terrain/gridcell.h"
#include "radio/gridprofile.h"
#include "radio/linkstate.h"
#include "terrain/extract.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kEarthKm = 6367.0;
constexpr double kRad = 0.017453292519943278;

// The posts of a 3" tile (1201 x 1201, rows from the north) read from its zip.
struct Tile {
    int lat = 0, lon = 0;
    std::vector<int16_t> posts;
    bool Load(const QString& zip, const QString& member)
    {
        int code = -1;
        const QByteArray raw = testsupport::runProgram(
            "python3", {"-c", "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
                        zip, member},
            &code);
        if (code != 0 || raw.size() != 1201 * 1201 * 2)
            return false;
        posts.resize(1201 * 1201);
        for (int k = 0; k < 1201 * 1201; ++k)
            posts[size_t(k)] = qFromBigEndian<int16_t>(raw.constData() + 2 * k);
        return true;
    }
    // Bilinear between the four posts around (lat, lon).
    double At(double la, double lo) const
    {
        const double x = (lo - lon) * 1200, y = (lat + 1 - la) * 1200;
        const int c = std::min(int(std::floor(x)), 1199), r = std::min(int(std::floor(y)), 1199);
        const double fx = x - c, fy = y - r;
        const auto p = [&](int cc, int rr) { return double(posts[size_t(rr) * 1201 + cc]); };
        return (p(c, r) * (1 - fx) + p(c + 1, r) * fx) * (1 - fy) + (p(c, r + 1) * (1 - fx) + p(c + 1, r + 1) * fx) * fy;
    }
};

itm::Inputs LinkInputs()
{
    itm::Inputs in;   // 301 N-units, ground 15 / 0.005 S/m, climate 5, 50 % throughout
    in.heightA = 30;
    in.heightB = 2;
    in.frequencyMHz = 450;
    return in;
}

class TerrainCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QStringLiteral(OVX_REFERENCE_DIR "/srtm");
        ASSERT_TRUE(QFile::exists(folder + "/N44W072.hgt.zip")) << "the repository's reference tile is missing";
        if (!testsupport::haveTool("python3"))
            GTEST_SKIP() << "python3 missing";
        ASSERT_TRUE(tile.Load(folder + "/N44W072.hgt.zip", "N44W072.hgt"));
        tile.lat = 44;
        tile.lon = -72;
        RunLevel = 0;
        OperationHooks.ProcessEvents = [] {};
        IgnoreMissing = true;
        SrtmInternet = 2;
        LandCoverMode = false;
        LandCoverGrid.Redim(1, 1);
        MaxPflPts = 2000;
        MapNoData = -1;
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        IgnoreMissing = false;
        SrtmInternet = 1;
        RunLevel = 0;
    }
    // A map of size km centred at (lat, lon) with cells cells a side, read from the tile.
    void Map(double lat, double lon, double sizeKm, int cells)
    {
        ElevationGrid.Redim(cells, cells);
        ElevationGrid.Fill(-1);
        MapRecord = {};
        MapRecord.lat = float(lat);
        MapRecord.lon = float(lon);
        MapRecord.size = float(sizeKm);
        ComputeMapCorners(MapRecord);
        ASSERT_TRUE(ExtractSRTM(folder, false));
    }
    // The grid position of (lat, lon) on the current map.
    static void GridXY(double lat, double lon, float& x, float& y)
    {
        x = float((lon - MapCorners.lon1) * ElevationGrid.UpperX() / (double(MapCorners.lon2) - MapCorners.lon1));
        y = float((lat - MapCorners.lat3) * ElevationGrid.UpperY() / (double(MapCorners.lat2) - MapCorners.lat3));
    }
    QString folder;
    Tile tile;
};

// 10 km around the 1908 m summit of Mt Washington, 90 m cells, a 30 m station on the
// summit, receivers 2 m above ground, 450 MHz, the bare model.
TEST_F(TerrainCheck, CoverageCellsAgreeWithTheModelOnProfilesFromThePosts)
{
    const double lat = 44.2705, lon = -71.3033;
    const int cells = 223;   // 20 km between the first and last rows: 90.09 m cells
    Map(lat, lon, 20.0, cells);
    InitNetData(1, 2, 1);
    Units(1).lat = float(lat);
    Units(1).lon = float(lon);
    const double slat = Units(1).lat, slon = Units(1).lon;
    const double dlat = (double(MapCorners.lat1) - MapCorners.lat3) / (cells - 1);
    const double dlon = (double(MapCorners.lon3) - MapCorners.lon1) / (cells - 1);

    std::vector<double> diffs;
    std::vector<double> clean;
    for (int cy = 3; cy < cells; cy += 10)
        for (int cx = 3; cx < cells; cx += 10) {
            const double rlat = MapCorners.lat3 + cy * dlat, rlon = MapCorners.lon1 + cx * dlon;
            const double north = (rlat - slat) * kRad * kEarthKm;
            const double east = (rlon - slon) * kRad * kEarthKm * std::cos(slat * kRad);
            const double km = std::hypot(north, east);
            if (km > 10.0 || km < 0.5)
                continue;
            // The coverage cell: the profile from the map.
            Units(2).lat = float(rlat);
            Units(2).lon = float(rlon);
            const int n = GridProfile(1, 2);
            ASSERT_GT(n, 1);
            itm::Result fromMap;
            ASSERT_TRUE(itm::PointToPoint(itm::Profile{&PathProfile.Heights[3], n, PathProfile.Heights[2]},
                                          LinkInputs(), fromMap));
            // The check: the posts at the true positions, about one point per 90 m.
            const int m = std::max(2, int(std::lround(km * 1000 / 90)));
            clean.assign(size_t(m) + 1, 0);
            for (int i = 0; i <= m; ++i)
                clean[size_t(i)] = tile.At(slat + (rlat - slat) * i / m, slon + (rlon - slon) * i / m);
            itm::Result fromPosts;
            ASSERT_TRUE(itm::PointToPoint(itm::Profile{clean.data(), m, km * 1000 / m}, LinkInputs(), fromPosts));
            diffs.push_back(std::fabs(fromMap.loss - fromPosts.loss));
        }
    ASSERT_GT(diffs.size(), 200u);
    std::sort(diffs.begin(), diffs.end());
    const double median = diffs[diffs.size() / 2];
    std::printf("coverage check: %zu cells, median |difference| %.3f dB, 90th percentile %.3f dB\n", diffs.size(),
                median, diffs[diffs.size() * 9 / 10]);
    EXPECT_LE(median, 0.5);
}

// Station heights: what the map gives at a station (the first point of its profiles)
// against the bilinear height of the tile's posts there. At a cell centre they agree
// to the grid's whole metres; between cells the map's second interpolation lowers a
// summit. The table is printed for the record.
TEST_F(TerrainCheck, StationHeightsFromTheMapAgainstThePosts)
{
    Map(44.2705, -71.3033, 20.0, 223);
    const struct {
        const char* where;
        double lat, lon;
        bool cellCentre;
    } stations[] = {
        {"map centre (Mt Washington summit area)", 44.2705, -71.3033, true},
        {"summit post (1908 m)", 44.2708333, -71.3033333, false},
        {"east slope", 44.2712, -71.2871, false},
        {"Great Gulf headwall", 44.2786, -71.3090, false},
        {"Mt Clay", 44.2840, -71.3170, false},
        {"Lakes of the Clouds", 44.2590, -71.3190, false},
        {"Mt Monroe", 44.2553, -71.3212, false},
        {"Pinkham Notch", 44.2570, -71.2540, false},
    };
    // Cell centres: a station moved onto the nearest cell centre.
    std::printf("%-40s %10s %10s %10s %8s\n", "station", "lat", "lon", "map m", "posts m");
    for (const auto& s : stations) {
        for (bool snap : {false, true}) {
            if (snap && s.cellCentre)
                continue;
            double la = s.lat, lo = s.lon;
            float x = 0, y = 0;
            GridXY(la, lo, x, y);
            if (snap || s.cellCentre) {
                x = std::round(x);
                y = std::round(y);
                la = MapCorners.lat3 + y * (double(MapCorners.lat2) - MapCorners.lat3) / ElevationGrid.UpperY();
                lo = MapCorners.lon1 + x * (double(MapCorners.lon2) - MapCorners.lon1) / ElevationGrid.UpperX();
            }
            float e = 0;
            uint8_t cls = 0;
            ASSERT_TRUE(GridElevationAt(x, y, e, cls));
            const double posts = tile.At(la, lo);
            std::printf("%-40s %10.5f %10.5f %10.1f %8.1f%s\n", s.where, la, lo, e, posts,
                        snap || s.cellCentre ? "  (cell centre)" : "");
            if (snap || s.cellCentre)
                EXPECT_NEAR(e, posts, 0.5 + 1e-3) << s.where;
        }
    }
}

}  // namespace
