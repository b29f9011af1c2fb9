// Where the extractors put the terrain: maps whose corners fall between the tile
// posts, at resolutions from 30 m to 500 m, across one, two and four tiles, are
// compared cell by cell with gdalwarp of the same tiles (one mosaic) resampled
// bilinearly onto the same cell centres. Every format is read through its own
// extractor: SRTM 3" and 1", DTED level 1, BIL grids and a GTOPO30 tile.
#include "engine/tests/warp.h"
#include "extract_support.h"
#include "runtime/engine.h"
#include "terrain/extract.h"
#include "terrain/settings_vars.h"
#include "tilefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <functional>

namespace {

using testsupport::scratchDir;

constexpr int16_t kFill = -7;

// Heights of a whole region as a function of the global post indexes, so that the
// posts on an edge shared by two tiles agree: rough at the scale of one post (steps
// of up to a few hundred metres) and never void.
int16_t Terrain(long long gx, long long gy)
{
    const long long a = gx + 10000000, b = gy + 10000000;
    const double smooth = 600 + 400 * std::sin(gx * 0.013) * std::cos(gy * 0.011);
    return static_cast<int16_t>(smooth + double((a * 7 + b * 13 + (a * b) % 97) % 300));
}

// An EHdr grid of posts on the edges of the whole-degree tile with south-west corner
// (lat, lon), 'perDegree' posts to a degree, heights from Terrain.
bool WriteTilePosts(const QString& base, int lat, int lon, int perDegree)
{
    const int n = perDegree + 1;
    const long long gx0 = static_cast<long long>(lon) * perDegree;
    const long long gy0 = -static_cast<long long>(lat + 1) * perDegree;
    return fixtures::WriteEhdrPosts(base, n, n, lon, lat + 1,
                                    [&](int x, int y) { return Terrain(gx0 + x, gy0 + y); });
}

// A GTOPO30 tile of 4800 x 6000 big-endian posts at cell centres (the format's own
// layout), with a header beside it so that GDAL reads the same file.
bool WriteGtopo30(const QString& path, int west, int north)
{
    constexpr int cols = 4800, rows = 6000;
    QDir().mkpath(QFileInfo(path).path());
    QByteArray raw(qsizetype(cols) * rows * 2, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            qToBigEndian<int16_t>(Terrain(static_cast<long long>(west) * 120 + x, -static_cast<long long>(north) * 120 + y),
                                  raw.data() + 2 * (qsizetype(y) * cols + x));
    const QString hdr = QStringLiteral("BYTEORDER M\nLAYOUT BIL\nNROWS %1\nNCOLS %2\nNBANDS 1\nNBITS 16\n"
                                       "ULXMAP %3\nULYMAP %4\nXDIM %5\nYDIM %5\n")
                            .arg(rows)
                            .arg(cols)
                            .arg(west + 0.5 / 120, 0, 'g', 17)
                            .arg(north - 0.5 / 120, 0, 'g', 17)
                            .arg(1.0 / 120, 0, 'g', 17);
    const QString hdrPath = path.left(path.size() - 4) + QStringLiteral(".hdr");
    return testsupport::writeBytes(path, raw) && testsupport::writeBytes(hdrPath, hdr.toLatin1());
}

// A square map of sizeKm between its first and last rows, centred at (lat, lon),
// cells resM apart; every cell holds kFill.
void MakeSquareMap(double lat, double lon, double sizeKm, double resM)
{
    const int n = static_cast<int>(std::lround(sizeKm * 1000 / resM)) + 1;
    ElevationGrid.Redim(n, n);
    ElevationGrid.Fill(kFill);
    MapRecord = {};
    MapRecord.lat = float(lat);
    MapRecord.lon = float(lon);
    MapRecord.size = float(sizeKm);
    ComputeMapCorners(MapRecord);
}

// Every cell against gdalwarp of source at the true cell centres; answers the number
// of cells compared (cells where the oracle gives nothing are left out).
int ExpectMapEqualsWarp(const QString& source, const QString& scratch, const std::string& what)
{
    const MapCornersType& c = MapCorners;
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    const double dlon = (double(c.lon3) - c.lon1) / (nx - 1), dlat = (double(c.lat1) - c.lat3) / (ny - 1);
    // XSCALE/YSCALE = 1: a plain four-post bilinear even where the cells are coarser
    // than the posts (gdalwarp would otherwise widen its kernel).
    const auto oracle = warp::Bilinear(source, c.lon1, c.lat1, dlon, dlat, nx, ny, scratch,
                                       {"-wo", "XSCALE=1", "-wo", "YSCALE=1"});
    EXPECT_FALSE(oracle.empty()) << what;
    if (oracle.empty())
        return 0;
    int compared = 0, faults = 0;
    double worst = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const float want = oracle[size_t(ny - 1 - y) * nx + x];
            if (want == warp::kNoData)
                continue;
            ++compared;
            const double diff = std::abs(ElevationGrid(x, y) - want);
            worst = std::max(worst, diff);
            if (diff > 1.0 && ++faults <= 3)
                ADD_FAILURE() << what << ": cell " << x << "," << y << " is " << ElevationGrid(x, y) << ", GDAL "
                              << want;
        }
    EXPECT_EQ(faults, 0) << what << ": worst " << worst << " m";
    return compared;
}

class ExtractPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLevel = 0;
        OperationHooks.ProcessEvents = [] {};
        ClearPrompts();
        IgnoreMissing = true;
        SrtmInternet = 2;
        SrtmInternetPath.clear();
        SrtmLocalPath.clear();
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        ClearPrompts();
        IgnoreMissing = false;
        SrtmInternet = 1;
        RunLevel = 0;
    }
};

TEST_F(ExtractPlacement, MapsWithCornersBetweenThePostsEqualGdalwarpOfTheTiles)
{
    if (!fixtures::HaveGdal() || !testsupport::haveTool("gdalwarp") || !testsupport::haveTool("gdalbuildvrt"))
        GTEST_SKIP() << "GDAL tools not installed";
    const bool engine = QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/libovxeng32.so"));
    if (engine) {
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
        EngineUnload();
    }
    const QString dir = scratchDir();

    // Four tiles N45..N46, W074..W073 of each post format, and one GTOPO30 tile.
    struct TileSet {
        const char* format;
        QString folder;   // what the extractor is given
        QStringList files;  // the tiles, for the oracle's mosaic
    };
    std::vector<TileSet> sets;
    const struct {
        int lat, lon;
    } tiles[] = {{45, -74}, {45, -73}, {46, -74}, {46, -73}};
    {
        TileSet srtm3{"srtm3", dir + "/srtm3", {}}, srtm1{"srtm1", dir + "/srtm1", {}};
        TileSet dted{"dted", dir + "/dtedbase", {}}, bil{"bil", dir + "/bil", {}};
        for (const QString& f : {srtm3.folder, srtm1.folder, dted.folder + "/dted/W074", dted.folder + "/dted/W073", bil.folder})
            QDir().mkpath(f);
        for (const auto& t : tiles) {
            const QString name = SrtmTileName(t.lat, t.lon);
            const QString src = dir + "/posts_" + name;
            ASSERT_TRUE(WriteTilePosts(src, t.lat, t.lon, 1200));
            srtm3.files << srtm3.folder + "/" + name + ".hgt";
            ASSERT_TRUE(fixtures::Translate(src + ".bil", srtm3.files.last(), "SRTMHGT"));
            const QString cell = dted.folder + QStringLiteral("/dted/W%1/N%2.dt1").arg(-t.lon, 3, 10, QLatin1Char('0')).arg(t.lat);
            dted.files << cell;
            ASSERT_TRUE(fixtures::Translate(src + ".bil", cell, "DTED"));
            bil.files << bil.folder + "/" + name + ".bil";
            ASSERT_TRUE(WriteTilePosts(bil.folder + "/" + name, t.lat, t.lon, 1200));
            if (t.lat == 45) {   // the 1" set: two tiles
                const QString src1 = dir + "/posts1_" + name;
                ASSERT_TRUE(WriteTilePosts(src1, t.lat, t.lon, 3600));
                srtm1.files << srtm1.folder + "/" + name + ".hgt";
                ASSERT_TRUE(fixtures::Translate(src1 + ".bil", srtm1.files.last(), "SRTMHGT"));
                QFile::remove(src1 + ".bil");
            }
        }
        sets = {srtm3, srtm1, dted, bil};
        TileSet gtopo{"gtopo30", dir + "/gtopo", {dir + "/gtopo/W100N40/W100N40.dem"}};
        ASSERT_TRUE(WriteGtopo30(gtopo.files[0], -100, 40));
        sets.push_back(gtopo);
    }
    for (TileSet& s : sets) {
        if (s.files.size() > 1) {
            const QString vrt = dir + "/" + s.format + ".vrt";
            int code = -1;
            testsupport::runProgram("gdalbuildvrt", QStringList{"-q", vrt} + s.files, &code);
            ASSERT_EQ(code, 0) << s.format;
            s.files = QStringList{vrt};
        }
    }

    // Centres and sizes picked at random once (corners fall between the posts), one
    // aligned map (corners on posts, one post per cell), maps across two and four
    // tiles, resolutions 30 m to 500 m.
    const struct Case {
        const char* format;
        double lat, lon, sizeKm, resM;
        const char* what;
    } cases[] = {
        {"srtm3", 45.5, -73.5, 0.1 * kEarthRadiusKm * kDegToRad, 0.1 * kEarthRadiusKm * kDegToRad * 1000 / 120, "aligned, one post per cell"},
        {"srtm3", 45.3172, -73.6148, 4.37, 30, "one tile, 30 m"},
        {"srtm3", 45.6831, -73.2719, 7.91, 90, "one tile, 90 m"},
        {"srtm3", 45.9712, -73.5233, 9.83, 150, "two tiles north-south"},
        {"srtm3", 46.0137, -72.9821, 21.7, 500, "four tiles, 500 m"},
        {"srtm3", 45.9903, -73.0116, 5.13, 45, "four tiles, 45 m"},
        {"srtm1", 45.4411, -73.0412, 6.23, 30, "1\", two tiles east-west"},
        {"srtm1", 45.7364, -73.8817, 4.66, 110, "1\", one tile"},
        {"dted", 45.2291, -73.7006, 6.91, 60, "DTED one tile"},
        {"dted", 46.0219, -73.0138, 17.3, 250, "DTED four tiles"},
        {"dted", 45.9877, -73.6603, 8.29, 90, "DTED two tiles"},
        {"bil", 45.5519, -73.0082, 12.1, 200, "BIL two tiles"},
        {"bil", 46.0041, -72.9977, 7.37, 35, "BIL four tiles"},
        {"gtopo30", 35.4177, -79.3861, 31.4, 500, "GTOPO30, 500 m"},
        {"gtopo30", 12.7315, -61.6283, 23.9, 300, "GTOPO30 inside the tile"},
        {"gtopo30", 12.7315, -60.1115, 23.9, 300, "GTOPO30 up to half a post from its east edge"},
    };
    for (const Case& c : cases) {
        const TileSet* set = nullptr;
        for (const TileSet& s : sets)
            if (QString::fromLatin1(s.format) == QLatin1String(c.format))
                set = &s;
        ASSERT_NE(set, nullptr);
        const bool viaEngine = std::string(c.format) == "dted" || std::string(c.format) == "gtopo30";
        if (viaEngine && !engine)
            continue;
        MakeSquareMap(c.lat, c.lon, c.sizeKm, c.resM);
        const std::string what = std::string(c.format) + " " + c.what;
        const std::string format = c.format;
        if (format == "srtm3" || format == "srtm1")
            ASSERT_TRUE(ExtractSRTM(set->folder, false)) << what;
        else if (format == "dted")
            ASSERT_TRUE(ExtractDTED(set->folder)) << what;
        else if (format == "bil")
            ASSERT_TRUE(ExtractTW(set->folder, false)) << what;
        else
            ASSERT_TRUE(ExtractGTOPO30(set->folder)) << what;
        const int cells = ElevationGrid.nx() * ElevationGrid.ny();
        EXPECT_EQ(ExpectMapEqualsWarp(set->files[0], dir, what), cells) << what;
    }
}

}  // namespace
