#include "platform/clock.h"
#include "terrain/tilefiles.h"
#include "terrain/extract.h"
#include "terrain/mapmodel.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"
#include "tilefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cmath>

namespace {

using fixtures::Position;
using testsupport::scratchDir;

// Big-endian 16-bit posts, rows from the north: an SRTM tile or a ".dem" tile.
QByteArray BigEndianGrid(int cols, int rows, const std::function<int16_t(int, int)>& value)
{
    QByteArray raw(qsizetype(cols) * rows * 2, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            qToBigEndian<int16_t>(value(x, y), raw.data() + 2 * (qsizetype(y) * cols + x));
    return raw;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    return testsupport::writeBytes(path, bytes);
}

// An empty (sparse) file of the given length.
bool SparseFile(const QString& path, qint64 length)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(length);
}

// Posts of a tile: column c from the west (0..maxColumn), row r from the north
// (1..maxRow: the north edge belongs to the next tile), at 1 / n spacing.
std::vector<Position> SamplePosts(double west, double north, int n, int count, int maxColumn, int maxRow)
{
    QRandomGenerator rng(7);
    std::vector<Position> at;
    for (int i = 0; i < count; ++i) {
        const int c = rng.bounded(maxColumn + 1), r = 1 + rng.bounded(maxRow);
        at.push_back({west + double(c) / n, north - double(r) / n});
    }
    return at;
}

class PointElevationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fixtures::HaveGdal())
            GTEST_SKIP() << "GDAL tools not installed";
        dir = scratchDir();
        for (int s = 0; s < 4; ++s)
            CloseTileFile(s);
        ElevationSources = {};
        MapNoData = 0;
    }
    void TearDown() override
    {
        for (int s = 0; s < 4; ++s)
            CloseTileFile(s);
        ElevationSources = {};
        MapNoData = 0;
    }
    QString dir;
};

void ExpectReaderAgrees(bool (*reader)(double, double, float&, const QString&), const QString& folder,
                        const QString& tile, const std::vector<Position>& at, const char* what,
                        const QStringList& how = {"-wgs84"})
{
    const std::vector<double> expected = fixtures::LocationInfo(tile, at, how);
    ASSERT_EQ(expected.size(), at.size()) << what;
    for (size_t i = 0; i < at.size(); ++i) {
        float e = 0;
        ASSERT_TRUE(reader(at[i].lat, at[i].lon, e, folder)) << what << " at " << at[i].lat << "," << at[i].lon;
        EXPECT_NEAR(e, expected[i], 1e-3) << what << " at " << at[i].lat << "," << at[i].lon;
    }
}

TEST_F(PointElevationTest, SrtmTilesAgreeWithGdal)
{
    // Three-second tile written by GDAL; one-second tile read by GDAL, in the
    // latitude-band subfolder.
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/src3", 1201, 1201, -74, 46));
    const QString tile3 = dir + "/srtm3/N45W074.hgt";
    QDir().mkpath(dir + "/srtm3");
    ASSERT_TRUE(fixtures::Translate(dir + "/src3.bil", tile3, "SRTMHGT"));
    EXPECT_EQ(QFileInfo(tile3).size(), 2884802);
    ExpectReaderAgrees(GetSrtmElevation, dir + "/srtm3", tile3, SamplePosts(-74, 46, 1200, 40, 1199, 1199), "3\"");
    // On the tile's south edge (45 N): the last row of posts, not a read past the file.
    for (int col : {0, 317, 1199}) {
        float edge = 0;
        ASSERT_TRUE(GetSrtmElevation(45.0, -74 + col / 1200.0, edge, dir + "/srtm3")) << col;
        // (within the float rounding of the position on a rough pattern)
        EXPECT_NEAR(edge, fixtures::Pattern(col, 1200), 0.1) << col;
    }

    const QString tile1 = dir + "/srtm1/N45/N45W074.hgt";
    ASSERT_TRUE(WriteFile(tile1, BigEndianGrid(3601, 3601, fixtures::Pattern)));
    EXPECT_EQ(QFileInfo(tile1).size(), 25934402);
    ExpectReaderAgrees(GetSrtmElevation, dir + "/srtm1/", tile1, SamplePosts(-74, 46, 3600, 40, 3599, 3599), "1\"");

    // One void among the four posts around a position: no answer, also on a post.
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/void", 1201, 1201, -74, 46, [](int x, int y) {
        return (x == 100 && y == 100) ? int16_t(-32768) : fixtures::Pattern(x, y);
    }));
    QDir().mkpath(dir + "/voids");
    ASSERT_TRUE(fixtures::Translate(dir + "/void.bil", dir + "/voids/N45W074.hgt", "SRTMHGT"));
    float e = 0;
    EXPECT_FALSE(GetSrtmElevation(46 - 99.5 / 1200, -74 + 100.5 / 1200, e, dir + "/voids"));
    EXPECT_EQ(e, -5000);
    EXPECT_FALSE(GetSrtmElevation(46 - 99.0 / 1200, -74 + 99.0 / 1200 + 1e-9, e, dir + "/voids"));
    EXPECT_TRUE(GetSrtmElevation(46 - 500.5 / 1200, -74 + 500.5 / 1200, e, dir + "/voids"));
}

TEST_F(PointElevationTest, SrtmTileNamesAndSizes)
{
    const qint64 tile3Bytes = 2884802;
    auto constant = [](int16_t v) { return BigEndianGrid(1201, 1201, [v](int, int) { return v; }); };
    ASSERT_TRUE(WriteFile(dir + "/a/N45W074.hgt", constant(45)));
    ASSERT_TRUE(SparseFile(dir + "/a/N00W180.hgt", tile3Bytes));
    ASSERT_TRUE(SparseFile(dir + "/a/N90W074.hgt", tile3Bytes));
    ASSERT_TRUE(WriteFile(dir + "/a/N45W073T25.hgt", constant(250)));
    ASSERT_TRUE(WriteFile(dir + "/a/n45/n45w073t52.HGT", constant(520)));
    ASSERT_TRUE(WriteFile(dir + "/a/N45W073P11.hgt", constant(311)));
    ASSERT_TRUE(WriteFile(dir + "/a/N45W073.hgt", constant(1)));

    struct Case {
        const char* what;
        double lat, lon;
        bool answers;
        float elevation;
    } cases[] = {
        {"longitude 180 reads W180", 0.5, 180, true, 0},
        {"-180 as well", 0.5, -180, true, 0},
        {"latitude 90 searches no tile", 90, -73.5, false, -5000},
        {"45.0 reads N45", 45.0, -73.5, true, 45},
        {"no N44 tile", 44.9999, -73.5, false, -5000},
        {"ninth sub-tile (2, 5)", 45 + 1.5 / 9, -73 + 4.5 / 9, true, 250},
        {"ninth sub-tile (5, 2), found without case", 45 + 4.5 / 9, -73 + 1.5 / 9, true, 520},
        {"back to (2, 5)", 45 + 1.2 / 9, -73 + 4.2 / 9, true, 250},
        {"third sub-tile (1, 1)", 45.1, -72.9, true, 311},
        {"whole tile", 45.9, -72.1, true, 1},
        {"-180.5 is 179.5: no tile", 0.5, -180.5, false, -5000},
    };
    for (const Case& c : cases) {
        float e = 7;
        EXPECT_EQ(GetSrtmElevation(c.lat, c.lon, e, dir + "/a"), c.answers) << c.what;
        EXPECT_FLOAT_EQ(e, c.elevation) << c.what;
    }

    // A file of a length outside both classes is not opened; the next row answers.
    ASSERT_TRUE(SparseFile(dir + "/short/N45W074.hgt", 2000000));
    float e = 0;
    EXPECT_FALSE(GetSrtmElevation(45.5, -73.5, e, dir + "/short"));
    ElevationSources[0] = {SourceSrtm, dir + "/a"};
    ElevationSources[1] = {SourceSrtm, dir + "/short"};
    EXPECT_EQ(GetElevation(45.5, -73.5, e), 0);
    EXPECT_EQ(e, 45);

    // Rows of other kinds answer nothing.
    ElevationSources = {};
    ElevationSources[2] = {SourceTw, dir + "/a"};
    ElevationSources[4] = {SourceBil, dir + "/a"};
    MapNoData = -7;
    EXPECT_EQ(GetElevation(45.5, -73.5, e), -1);
    EXPECT_EQ(e, -7);
    EXPECT_EQ(GetElevation(NAN, -73.5, e), -1);
}

TEST_F(PointElevationTest, DtedCellsAgreeWithGdal)
{
    struct Level {
        const char* what;
        int rows;
        const char* path;   // relative to the source folder
        const char* ext;
    } levels[] = {
        {"level 0", 121, "W074/N45.dt0", ".dt0"},
        {"level 1, other letter case", 1201, "dted/w074/n45.DT1", ".dt1"},
        {"level 2", 3601, "W074/N45.dt2", ".dt2"},
    };
    for (const Level& l : levels) {
        const QString folder = dir + "/dted-" + QString::number(l.rows);
        const QString tile = folder + "/" + l.path;
        QDir().mkpath(QFileInfo(tile).path());
        ASSERT_TRUE(fixtures::WriteEhdrPosts(folder + "/src", l.rows, l.rows, -74, 46));
        ASSERT_TRUE(fixtures::Translate(folder + "/src.bil", folder + "/out" + l.ext, "DTED")) << l.what;
        ASSERT_TRUE(QFile::rename(folder + "/out" + l.ext, tile));
        const int n = l.rows - 1;
        ExpectReaderAgrees(GetDtedElevation, folder, tile, SamplePosts(-74, 46, n, 25, n - 1, n - 1), l.what);
    }

    // The SRTM source in row 1 and the DTED source in row 3 cover the position:
    // the later row wins.
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/srtmsrc", 1201, 1201, -74, 46,
                                         [](int x, int y) { return int16_t(fixtures::Pattern(x, y) + 1000); }));
    QDir().mkpath(dir + "/srtm");
    ASSERT_TRUE(fixtures::Translate(dir + "/srtmsrc.bil", dir + "/srtm/N45W074.hgt", "SRTMHGT"));
    ElevationSources[1] = {SourceSrtm, dir + "/srtm"};
    ElevationSources[3] = {SourceDted, dir + "/dted-1201"};
    const Position p{-74 + 300.0 / 1200, 46 - 200.0 / 1200};
    float e = 0;
    EXPECT_EQ(GetElevation(p.lat, p.lon, e), 3);
    EXPECT_NEAR(e, fixtures::LocationInfo(dir + "/dted-1201/dted/w074/n45.DT1", {p})[0], 1e-3);
    ElevationSources[3] = {};
    EXPECT_EQ(GetElevation(p.lat, p.lon, e), 1);
    EXPECT_NEAR(e, fixtures::LocationInfo(dir + "/srtm/N45W074.hgt", {p})[0], 1e-3);
}

TEST_F(PointElevationTest, DtedLongitudeSpacingFromTheHeader)
{
    struct Cell {
        const char* name;   // latitude part and folder of the cell
        int lat0;
        int columns;
        qint64 bytes;
    } cells[] = {
        {"N55", 55, 601, 0},
        {"S56", -56, 601, 0},
        {"S50", -50, 1201, 2902642},   // equator side of the zone: as many lines as at the equator
        {"N80", 80, 201, 488642},      // below the level-1 length window
    };
    for (const Cell& c : cells) {
        const QString folder = dir + "/" + c.name;
        const QString tile = folder + "/W074/" + c.name + ".dt1";
        QDir().mkpath(QFileInfo(tile).path());
        ASSERT_TRUE(fixtures::WriteEhdrPosts(folder + "/src", c.columns, 1201, -74, c.lat0 + 1));
        ASSERT_TRUE(fixtures::Translate(folder + "/src.bil", tile, "DTED")) << c.name;
        if (c.bytes)
            EXPECT_EQ(QFileInfo(tile).size(), c.bytes) << c.name;
        std::vector<Position> at;
        QRandomGenerator rng(11);
        for (int i = 0; i < 25; ++i)
            at.push_back({-74 + double(rng.bounded(c.columns - 1)) / (c.columns - 1),
                          c.lat0 + 1 - double(rng.bounded(1200) + 1) / 1200});
        ExpectReaderAgrees(GetDtedElevation, folder, tile, at, c.name);
    }

    // An unreadable header falls back to the length windows and the zone of the
    // cell's equator-side edge: S50 still reads, the N80 cell is outside the windows.
    for (const char* name : {"S50", "N80"}) {
        const QString folder = dir + "/" + name;
        QFile f(folder + "/W074/" + name + ".dt1");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("XXX");
        f.close();
    }
    CloseTileFile(TileSlotDted);
    float e = 0;
    const Position s50{-74 + 600.0 / 1200, -50 + 300.0 / 1200};
    EXPECT_TRUE(GetDtedElevation(s50.lat, s50.lon, e, dir + "/S50"));
    EXPECT_NEAR(e, fixtures::Pattern(600, 1200 - 300), 1e-3);
    EXPECT_FALSE(GetDtedElevation(80.5, -73.5, e, dir + "/N80"));

    // A header whose line count does not fit the file's length rejects the cell.
    const QString cut = dir + "/cut/W074/N55.dt1";
    QDir().mkpath(QFileInfo(cut).path());
    ASSERT_TRUE(QFile::copy(dir + "/N55/W074/N55.dt1", cut));
    QFile(cut).resize(QFileInfo(cut).size() - 2414);
    EXPECT_FALSE(GetDtedElevation(55.5, -73.5, e, dir + "/cut"));
}

TEST_F(PointElevationTest, DemTilesAgreeWithGdal)
{
    struct Tile {
        const char* folder;
        const char* name;
        int west, north, cols, rows;
        qint64 bytes;
    } tiles[] = {
        {"W100N40", "W100N40", -100, 40, 4800, 6000, 57600000},
        {"W000S60", "W000S60", 0, -60, 7200, 3600, 51840000},
        {"E000S60", "E000S60", 0, -60, 7200, 3600, 51840000},
    };
    for (const Tile& t : tiles) {
        const QString folder = dir + "/" + t.folder;
        const QString base = folder + "/" + t.name + "/" + t.name;
        ASSERT_TRUE(SparseFile(base + ".dem", t.bytes));
        // A band of rows with values, a sea cell (-9999) in it; the rest stays 0.
        const int r0 = t.rows / 2 - 10;
        QFile f(base + ".dem");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(qint64(r0) * t.cols * 2);
        f.write(BigEndianGrid(t.cols, 20, [&](int x, int y) {
            return (x == 1000 && y == 5) ? int16_t(-9999) : fixtures::Pattern(x, y + r0);
        }));
        f.close();
        const QString hdr = QStringLiteral(
                                "NROWS %1\nNCOLS %2\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\nBYTEORDER M\n"
                                "LAYOUT BIL\nULXMAP %3\nULYMAP %4\nXDIM %5\nYDIM %5\n")
                                .arg(t.rows)
                                .arg(t.cols)
                                .arg(t.west + 0.5 / 120, 0, 'g', 17)
                                .arg(t.north - 0.5 / 120, 0, 'g', 17)
                                .arg(1.0 / 120, 0, 'g', 17);
        ASSERT_TRUE(testsupport::writeBytes(base + ".hdr", hdr.toLatin1()));
        std::vector<Position> at;
        QRandomGenerator rng(5);
        for (int i = 0; i < 30; ++i) {
            const int c = rng.bounded(t.cols - 2), r = r0 + 6 + rng.bounded(12);
            at.push_back({t.west + (c + 0.5) / 120, t.north - (r + 0.5) / 120});
        }
        // The hand-written header has no reference system: positions as they stand.
        ExpectReaderAgrees(GetDemElevation, folder, base + ".dem", at, t.name, {"-geoloc"});
        float e = 0;
        EXPECT_FALSE(GetDemElevation(t.north - (r0 + 5.5) / 120, t.west + 1000.5 / 120, e, folder)) << t.name;
        EXPECT_EQ(e, -5000);
    }
}

}  // namespace

namespace {

TEST(TileFiles, IdleFilesAreClosedAndReopened)
{
    const QString dir = scratchDir();
    ASSERT_TRUE(SparseFile(dir + "/N45W074.hgt", 2884802));
    ASSERT_TRUE(SparseFile(dir + "/W100N40/W100N40.dem", 57600000));
    double now = 0;
    SetSecondsSinceMidnightSource([&now] { return now; });
    float e = 0;

    now = 1000.05;
    ASSERT_TRUE(GetSrtmElevation(45.5, -73.5, e, dir));
    now = 1000.25;
    ASSERT_TRUE(GetDemElevation(20, -90, e, dir));
    ASSERT_NE(TileFile(TileSlotSrtm), nullptr);
    ASSERT_NE(TileFile(TileSlotDem), nullptr);

    // 5.2 s after its last use the SRTM file is closed; 5.0 s after, the ".dem" file stays.
    now = 1005.25;
    CloseIdleTileFiles(now, 5.0);   // the timer's idle rule
    EXPECT_EQ(TileFile(TileSlotSrtm), nullptr);
    EXPECT_NE(TileFile(TileSlotDem), nullptr);

    // The next lookup in the same tile opens the file again.
    EXPECT_TRUE(GetSrtmElevation(45.6, -73.4, e, dir));
    EXPECT_NE(TileFile(TileSlotSrtm), nullptr);

    CloseAllTileFiles();
    EXPECT_EQ(TileFile(TileSlotSrtm), nullptr);
    EXPECT_EQ(TileFile(TileSlotDem), nullptr);
    SetSecondsSinceMidnightSource(nullptr);
}

}  // namespace

namespace {

// A real tile of the Alps (with voids): every answer is the bilinear mean of the four
// posts GDAL reads around the position, or none when one of them is a void.
TEST(RealSrtmTile, AgreesWithGdalAroundVoids)
{
    const QString zip = QStringLiteral(OVX_REFERENCE_DIR "/srtm/N45E006.hgt.zip");
    ASSERT_TRUE(QFile::exists(zip)) << "the repository's reference tile is missing";
    if (!fixtures::HaveGdal())
        GTEST_SKIP() << "GDAL not available";
    const QString dir = scratchDir();
    int code = -1;
    testsupport::runProgram("python3", {"-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])",
                                        zip, dir}, &code);
    ASSERT_EQ(code, 0);
    const QString tile = dir + "/N45E006.hgt";
    ASSERT_EQ(QFileInfo(tile).size(), 2884802);

    // Positions between posts, some of them around the void of the Mont Blanc summit.
    std::vector<Position> at;
    QRandomGenerator rng(17);
    for (int i = 0; i < 150; ++i)
        at.push_back({6 + rng.generateDouble() * 0.999, 45 + 0.001 + rng.generateDouble() * 0.998});
    for (int i = 0; i < 50; ++i)
        at.push_back({6.8650 + rng.generateDouble() * 0.01, 45.8300 + rng.generateDouble() * 0.01});
    std::vector<Position> posts;
    for (const Position& p : at) {
        const double x = (p.lon - 6) * 1200, y = (46 - p.lat) * 1200;
        const double c = std::floor(x), r = std::floor(y);
        for (const auto& [dc, dr] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
            posts.push_back({6 + (c + dc) / 1200, 46 - (r + dr) / 1200});
    }
    const std::vector<double> h = fixtures::LocationInfo(tile, posts);
    ASSERT_EQ(h.size(), posts.size());
    int voids = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const double x = (at[i].lon - 6) * 1200, y = (46 - at[i].lat) * 1200;
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const double* q = &h[4 * i];   // (r, c), (r, c + 1), (r + 1, c), (r + 1, c + 1)
        const bool hasVoid = q[0] <= -5000 || q[1] <= -5000 || q[2] <= -5000 || q[3] <= -5000;
        float e = 0;
        const bool answered = GetSrtmElevation(at[i].lat, at[i].lon, e, dir);
        EXPECT_EQ(answered, !hasVoid) << i;
        if (hasVoid) {
            ++voids;
            continue;
        }
        const double expected = ((1 - fx) * q[0] + fx * q[1]) * (1 - fy) + fy * ((1 - fx) * q[2] + fx * q[3]);
        EXPECT_NEAR(e, expected, 1e-3) << i;
    }
    EXPECT_GT(voids, 0);
    CloseTileFile(TileSlotSrtm);
}

}  // namespace

namespace {

// The map extraction and the point reader find the same tile whose west edge is 0.
TEST(DemTileNames, ExtractionAndPointReaderShareTheTile)
{
    const QString dir = scratchDir();
    ASSERT_TRUE(SparseFile(dir + "/W000S60/W000S60.dem", 51840000));
    QStringList extracted;
    const ExtractEngineCalls saved = ExtractEngine;
    ExtractEngine.GetTopo30 = [&](const QString& path, double, double, double, double, int) { extracted << path; };
    const bool ignore = IgnoreMissing;
    IgnoreMissing = true;
    ElevationGrid.Redim(50, 50);
    MapRecord = {};
    MapRecord.lat = -65;
    MapRecord.lon = 10;
    MapRecord.size = 50;
    ExtractGTOPO30(dir);
    ExtractEngine = saved;
    IgnoreMissing = ignore;
    ASSERT_EQ(extracted.size(), 1);

    float e = 0;
    ASSERT_TRUE(GetDemElevation(-65, 10, e, dir));
    ASSERT_NE(TileFile(TileSlotDem), nullptr);
    EXPECT_EQ(QFileInfo(TileFileSlots[TileSlotDem].path).canonicalFilePath(),
              QFileInfo(extracted[0]).canonicalFilePath());
    CloseTileFile(TileSlotDem);
}

}  // namespace
