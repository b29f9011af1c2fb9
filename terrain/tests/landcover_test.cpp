#include "runtime/helpers.h"
#include "runtime/operation.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"
#include "tilefixtures.h"

#include "platform/promptsink.h"
#include "testing/killedsave.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cmath>
#include <map>

namespace {

using fixtures::Position;
using testsupport::readBytes;
using testsupport::scratchDir;
using testsupport::writeBytes;

constexpr qint64 kImgBytes = 933120000;   // 21600 rows of 43200 cells

// A tile of (n + 1)^2 classes with the header that lets GDAL read it by position
// (-geoloc): cell centres half a cell in from the south-west corner's edges.
void WriteTile(const QString& path, int lat, int lon, int n, uint32_t seed)
{
    QByteArray cells((n + 1) * (n + 1), Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (auto& c : cells)
        c = char(rng.bounded(15));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(writeBytes(path, cells));
    const QString hdr = QStringLiteral("NROWS %1\nNCOLS %1\nNBANDS 1\nNBITS 8\nLAYOUT BIL\nULXMAP %2\nULYMAP %3\n"
                                       "XDIM %4\nYDIM %4\n")
                            .arg(n + 1)
                            .arg(lon + 0.5 / n, 0, 'g', 17)
                            .arg(lat + 1 - 0.5 / n, 0, 'g', 17)
                            .arg(1.0 / n, 0, 'g', 17);
    ASSERT_TRUE(writeBytes(QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() + ".hdr", hdr.toLatin1()));
}

// The global grid as a sparse file, with classes written in the rows and columns of
// 44..46 N, 75..73 W; its header for GDAL beside it.
QString WriteSparseImg(const QString& dir)
{
    const QString path = dir + "/Global_1km.IMG";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kImgBytes));
    for (int r = 5280; r < 5520; ++r) {
        QByteArray row(240, Qt::Uninitialized);
        for (int c = 0; c < 240; ++c)
            row[c] = char((r * 7 + c * 3) % 15);
        f.seek(qint64(r) * 43200 + 12600);
        f.write(row);
    }
    f.seek(qint64(5399) * 43200 + 12720);
    f.write("\x0B", 1);
    f.close();
    writeBytes(dir + "/Global_1km.hdr", QByteArray("NROWS 21600\nNCOLS 43200\nNBANDS 1\nNBITS 8\nLAYOUT BIL\n"
                                                   "ULXMAP -179.99583333333334\nULYMAP 89.995833333333337\n"
                                                   "XDIM 0.0083333333333333332\nYDIM 0.0083333333333333332\n"));
    return path;
}

class LandCoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        CloseTileFile(TileSlotLandCover);
        LandCoverMode = true;
        LcvInternet = 2;
        LcvInternetPath.clear();
        LcvLocalPath = dir + "/local";
        QDir().mkpath(LcvLocalPath);
        RunLevel = 0;
        OperationHooks.ProcessEvents = [] {};
    }
    void TearDown() override
    {
        CloseTileFile(TileSlotLandCover);
        LandCoverFile.clear();
        LandHeightFile.clear();
        LcvInternet = 1;
        LcvLocalPath.clear();
        LcvInternetPath.clear();
        OperationHooks.ProcessEvents = nullptr;
        GetClutterHeight(-1);
    }
    QString dir;
};

// The clutter table saved whole: a save killed as it puts its file in place keeps
// the old table, and the next save clears what it left.
TEST(ClutterTableFile, AKilledSaveLeavesNothingTheNextSaveKeeps)
{
    const QString folder = scratchDir() + "/table";
    QDir().mkpath(folder);
    const QString path = folder + "/clutter.txt";
    ASSERT_TRUE(writeBytes(path, "old\r\n"));
    const std::vector<ClutterTableLine> lines = {{10, 50}, {2.5, 0}};
    ClutterModelType model;
    model.M = 1;
    model.K = 0.5;
    ASSERT_TRUE(testsupport::SaveKilledInside([&] { WriteClutterTableFile(path, lines, model); }));
    EXPECT_EQ(readBytes(path), QByteArray("old\r\n"));
    EXPECT_EQ(testsupport::NamesIn(folder).size(), 2);
    QString why;
    ASSERT_TRUE(WriteClutterTableFile(path, lines, model, &why)) << why.toStdString();
    EXPECT_EQ(testsupport::NamesIn(folder), QStringList{"clutter.txt"});
    EXPECT_TRUE(readBytes(path).startsWith("10,50\r\n2.5,0\r\n1,0.5,"));
}

TEST_F(LandCoverTest, LookupsInTheGlobalGridAndInTiles)
{
    LandCoverFile = WriteSparseImg(dir);
    EXPECT_EQ(GetLandCover(45.0041f, -73.9959f), 11);   // row 5399, column 12720
    EXPECT_EQ(GetLandCover(45.0041f, -73.9959f + 1.0f / 120), (5399 * 7 + 121 * 3) % 15);
    LandCoverFile = dir + "/absent.img";
    EXPECT_FALSE(OpenLandCoverGrid());
    EXPECT_EQ(GetLandCover(45.0041f, -73.9959f), kLandCoverNoData);

    // Tiles of 121 and 1201 cells a side; GDAL reads the same cell.
    struct { const char* name; int lat, lon, n; qint64 bytes; } tiles[] = {
        {"N45W074.lcv", 45, -74, 120, 14641},
        {"s13e017.LCV", -13, 17, 1200, 1442401},
    };
    for (const auto& t : tiles) {
        const QString path = dir + "/tiles/" + t.name;
        WriteTile(path, t.lat, t.lon, t.n, t.bytes);
        ASSERT_EQ(QFileInfo(path).size(), t.bytes);
        LandCoverFile = path;
        ASSERT_TRUE(OpenLandCoverGrid());
        EXPECT_EQ(LandCoverGeometry.rows, t.n + 1);
        EXPECT_EQ(LandCoverGeometry.columns, t.n + 1);
        EXPECT_EQ(LandCoverGeometry.north, t.lat + 1);
        EXPECT_EQ(LandCoverGeometry.west, t.lon);
        if (!fixtures::HaveGdal())
            continue;
        std::vector<Position> at;
        QRandomGenerator rng(3);
        for (int i = 0; i < 40; ++i)
            at.push_back({t.lon + (rng.bounded(t.n) + 0.3) / t.n, t.lat + (rng.bounded(t.n) + 0.6) / t.n});
        const std::vector<double> expected = fixtures::LocationInfo(path, at, {"-geoloc"});
        ASSERT_EQ(expected.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_EQ(GetLandCover(float(at[i].lat), float(at[i].lon)), expected[i]) << t.name << " " << i;
    }

    // Tiles in latitude-band folders: the lookup leaves N45 for N44.
    WriteTile(dir + "/D/N45/N45W074.lcv", 45, -74, 120, 1);
    WriteTile(dir + "/D/N44/N44W074.lcv", 44, -74, 120, 2);
    LandCoverFile = dir + "/D/N45/N45W074.lcv";
    const QByteArray n44 = readBytes(dir + "/D/N44/N44W074.lcv");
    EXPECT_EQ(GetLandCover(44.5f, -73.5f), uint8_t(n44[60 * 121 + 60]));
    EXPECT_EQ(LandCoverFile, dir + "/D/N44/N44W074.lcv");
}

TEST_F(LandCoverTest, ClassesAndClutterTable)
{
    EXPECT_EQ(LandCoverColor(15), 0xFFFFFFu);
    EXPECT_EQ(LandCoverColor(14), 0x0000FFu);   // red in the low byte
    EXPECT_EQ(LandCoverColor(0), 0x461E00u);
    EXPECT_EQ(LandCoverClassTables.name[14], QString::fromUtf8("Забудована міська зона HI"));
    EXPECT_EQ(LandCoverClassTables.name[13], QString::fromUtf8("Забудована міська зона LO"));
    EXPECT_TRUE(LandCoverClassTables.name[15].isEmpty());

    struct Case {
        const char* what;
        QByteArray file;
        double height0, density1, height14;
        int m;
        double k, x, y;
    } cases[] = {
        {"one line", "5\r\n", 5, 1.0, 30, 0, 0, 0, 0},
        {"heights and densities", "2,50\n,20\n", 2, 0.2, 30, 0, 0, 0, 0},
        {"last line 0", QByteArray("1\n").repeated(15) + "0\n", 1, 1.0, 1, 0, 0, 0, 0},
        {"clutter model", QByteArray("3,10\n").repeated(15) + "2,9,1.5,-3\n", 3, 0.1, 3, 2, 5, 1.5, 0},
        {"M rounds halves to even", QByteArray("4\n").repeated(15) + "2.5\n", 4, 1.0, 4, 2, 0, 0, 0},
        {"text reads 0", "abc,xyz\n", 0, 1.0, 30, 0, 0, 0, 0},
        // Read as written, beyond the limits the editor writes (100 m, 500 %).
        {"tall clutter", "120,600\r\n120,600\r\n", 120, 6.0, 30, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LandHeightFile = dir + "/LandHeight.DAT";
        ASSERT_TRUE(writeBytes(LandHeightFile, c.file));
        GetClutterHeight(-2);
        EXPECT_EQ(GetClutterHeight(0), c.height0) << c.what;
        EXPECT_EQ(LandCoverClassTables.clutterDensity[1], c.density1) << c.what;
        EXPECT_EQ(GetClutterHeight(14), c.height14) << c.what;
        EXPECT_EQ(ClutterModel.M, c.m) << c.what;
        EXPECT_EQ(ClutterModel.K, c.k) << c.what;
        EXPECT_EQ(ClutterModel.X, c.x) << c.what;
        EXPECT_EQ(ClutterModel.Y, c.y) << c.what;
    }
    // -1: built-in values only; 20 is held to class 15.
    EXPECT_EQ(GetClutterHeight(-1), 0);
    EXPECT_EQ(GetClutterHeight(0), 0);
    EXPECT_EQ(GetClutterHeight(2), 25);
    EXPECT_EQ(GetClutterHeight(20), 0);
    // A name not ending in "dat" is not read.
    LandHeightFile = dir + "/landheight.txt";
    ASSERT_TRUE(writeBytes(LandHeightFile, "9\n"));
    EXPECT_EQ(GetClutterHeight(-2), 0);
}

TEST_F(LandCoverTest, BlocksForTheLandCoverPicture)
{
    LandCoverFile = WriteSparseImg(dir);
    Grid2D<int32_t> colours;
    ASSERT_TRUE(ReadLandCoverBlock(colours, 45, -74));
    EXPECT_EQ(colours.nx(), 121);
    EXPECT_EQ(colours.ny(), 121);
    // Row 0 of the block is the grid row of 46 N; the cell of row 5399, column
    // 12720 lies 119 rows down and 0 columns across.
    const uint32_t c = LandCoverColor(11);
    EXPECT_EQ(uint32_t(colours(0, 119)), ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16));
    EXPECT_FALSE(ReadLandCoverBlock(colours, 45, 179));
    EXPECT_FALSE(ReadLandCoverBlock(colours, -90, 10));
    EXPECT_EQ(LandCoverFile, dir + "/Global_1km.IMG");
}

// A map from 44.6 N to 45.3 N and 74.2 W to 73.4 W (about), 58 by 71 cells.
void MakeMap()
{
    ElevationGrid.Redim(58, 71);
    MapRecord = {};
    MapRecord.lat = 44.95f;
    MapRecord.lon = -73.8f;
    MapRecord.size = float(0.7 * kEarthRadiusKm * kDegToRad);
    ComputeMapCorners(MapRecord);
}

// Every pixel against what GDAL reads in the tile that holds the pixel's position.
void ExpectPixelsFromTiles(const std::map<std::pair<int, int>, QString>& tiles, uint8_t missing = 0)
{
    const MapCornersType& mc = MapCorners;
    const double dx = (double(mc.lon3) - mc.lon1) / ElevationGrid.UpperX();
    const double dy = (double(mc.lat1) - mc.lat3) / ElevationGrid.UpperY();
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> byTile;
    std::map<std::pair<int, int>, std::vector<Position>> positions;
    for (int y = 0; y < ElevationGrid.ny(); ++y) {
        for (int x = 0; x < ElevationGrid.nx(); ++x) {
            const double lon = x * dx + mc.lon1, lat = y * dy + mc.lat3;
            const std::pair<int, int> key{int(std::floor(lat)), int(std::floor(lon))};
            byTile[key].push_back({x, y});
            positions[key].push_back({lon, lat});
        }
    }
    for (const auto& [key, pixels] : byTile) {
        const auto t = tiles.find(key);
        if (t == tiles.end()) {
            for (const auto& [x, y] : pixels)
                ASSERT_EQ(LandCoverGrid(x, y), missing) << key.first << " " << key.second;
            continue;
        }
        const std::vector<double> expected = fixtures::LocationInfo(t->second, positions[key], {"-geoloc"});
        ASSERT_EQ(expected.size(), pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(LandCoverGrid(pixels[i].first, pixels[i].second), expected[i])
                << "pixel " << pixels[i].first << "," << pixels[i].second;
    }
}

TEST_F(LandCoverTest, LoadingFromTilesInBandFolders)
{
    if (!fixtures::HaveGdal())
        GTEST_SKIP() << "GDAL tools not installed";
    MakeMap();
    std::map<std::pair<int, int>, QString> tiles;
    uint32_t seed = 10;
    for (int lat : {45, 44})
        for (int lon : {-75, -74}) {
            const QString path = QStringLiteral("%1/D/N%2/N%2W0%3.lcv").arg(dir).arg(lat).arg(-lon);
            WriteTile(path, lat, lon, 120, seed++);
            tiles[{lat, lon}] = path;
        }
    LandCoverFile = dir + "/D/N45/N45W074.lcv";
    ASSERT_TRUE(LoadLandCover());
    EXPECT_EQ(OperationProgress.ProgressTotal, 4);
    EXPECT_EQ(OperationProgress.TilesDone, 4);
    EXPECT_EQ(LandCoverFile, dir + "/D/N45/N45W074.lcv");
    ASSERT_EQ(LandCoverGrid.nx(), 58);
    ASSERT_EQ(LandCoverGrid.ny(), 71);
    ExpectPixelsFromTiles(tiles);

    // Local tiles only: the missing ones stay 0.
    QFile::remove(tiles[{44, -75}]);
    tiles.erase({44, -75});
    ASSERT_TRUE(LoadLandCover());
    ExpectPixelsFromTiles(tiles);

    // Stop: false, the user's stop reported, the file name restored.
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    EXPECT_FALSE(LoadLandCover());
    EXPECT_EQ(StatusText, QString::fromUtf8("Зупинено користувачем."));
    EXPECT_EQ(LandCoverFile, dir + "/D/N45/N45W074.lcv");
}

TEST_F(LandCoverTest, LoadingFromTheGlobalGrid)
{
    if (!fixtures::HaveGdal())
        GTEST_SKIP() << "GDAL tools not installed";
    MakeMap();
    const QString img = WriteSparseImg(dir);
    // Tiles beside it are not looked for.
    WriteTile(dir + "/N45W074.lcv", 45, -74, 120, 99);
    LandCoverFile = img;
    ASSERT_TRUE(LoadLandCover());
    EXPECT_EQ(LandCoverFile, img);
    ExpectPixelsFromTiles({{{45, -75}, img}, {{45, -74}, img}, {{44, -75}, img}, {{44, -74}, img}});

    // A missing global grid: no data (15) in place of 0.
    LandCoverFile = dir + "/gone.img";
    ASSERT_TRUE(LoadLandCover());
    ExpectPixelsFromTiles({}, kLandCoverNoData);
}

TEST_F(LandCoverTest, RefreshReloadsOnlyWhenNeeded)
{
    MakeMap();
    LandCoverFile = WriteSparseImg(dir);
    ASSERT_TRUE(LoadLandCover());
    LandCoverGrid(3, 3) = 14;
    int cleared = 0;
    OperationHooks.ClearPictureOverlays = [&] { ++cleared; };
    RefreshLandCover(false);
    EXPECT_EQ(LandCoverGrid(3, 3), 14);
    EXPECT_EQ(cleared, 0);
    ElevationGrid.Redim(40, 50);
    RefreshLandCover(false);
    EXPECT_EQ(LandCoverGrid.nx(), 40);
    EXPECT_EQ(LandCoverGrid.ny(), 50);
    EXPECT_GT(cleared, 0);
    LandCoverGrid(3, 3) = 14;
    RefreshLandCover(true);
    EXPECT_NE(LandCoverGrid(3, 3), 14);

    LandCoverMode = false;
    RefreshLandCover(false);
    EXPECT_EQ(LandCoverGrid.nx(), 1);
    EXPECT_EQ(LandCoverGrid.ny(), 1);
    ElevationGrid.Redim(40, 50);
    EXPECT_FALSE(LoadLandCover());
    EXPECT_EQ(LandCoverGrid.size(), 1u);
    OperationHooks.ClearPictureOverlays = nullptr;
}

using FileServer = testsupport::LoopbackFileServer;

TEST_F(LandCoverTest, MissingTilesAreDownloadedIntoTheLocalFolder)
{
    if (!fixtures::HaveGdal())
        GTEST_SKIP() << "GDAL tools not installed";
    // The server's folder holds the archive of one tile.
    const QString served = dir + "/served";
    WriteTile(dir + "/made/N45W074.lcv", 45, -74, 120, 42);
    QDir().mkpath(served);
    int code = -1;
    testsupport::runProgram("python3",
                            {"-c", "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: "
                                   "z.write(sys.argv[2], 'N45W074.lcv')",
                             served + "/N45W074.lcv.zip", dir + "/made/N45W074.lcv"},
                            &code);
    ASSERT_EQ(code, 0);
    const QString log = dir + "/requests.log";
    FileServer server(served, log);
    ASSERT_GT(server.port(), 0);
    LcvInternetPath = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    MakeMap();
    LandCoverFile = dir + "/empty/*.lcv";
    QDir().mkpath(dir + "/empty");

    // Local files only: nothing is asked of the server and the pixels stay 0.
    LcvInternet = 2;
    ASSERT_TRUE(LoadLandCover());
    EXPECT_FALSE(QFile::exists(log));
    ExpectPixelsFromTiles({});

    LcvInternet = 1;
    ASSERT_TRUE(LoadLandCover());
    EXPECT_EQ(LandCoverFile, dir + "/empty/*.lcv");
    const QString kept = LcvLocalPath + "/N45W074.lcv";
    ASSERT_TRUE(QFile::exists(kept));
    EXPECT_EQ(readBytes(kept), readBytes(dir + "/made/N45W074.lcv"));
    const QList<QByteArray> asked = readBytes(log).trimmed().split('\n');
    EXPECT_EQ(asked.size(), 4);
    EXPECT_TRUE(asked.contains("/N45W074.lcv.zip"));
    QFile::copy(dir + "/made/N45W074.hdr", LcvLocalPath + "/N45W074.hdr");
    ExpectPixelsFromTiles({{{45, -74}, kept}});
    // No archive is left in the temporary folder.
    EXPECT_TRUE(QDir(GetTempDir()).entryList({"*.zip"}).isEmpty());
}

TEST_F(LandCoverTest, WithoutAMirrorNoTileIsAskedForAndThatIsSaidOnce)
{
    MakeMap();
    LandCoverFile = dir + "/empty/*.lcv";
    QDir().mkpath(dir + "/empty");
    LcvInternet = 1;
    LcvInternetPath.clear();
    LandCoverNoSourceSaid = false;
    ClearPrompts();
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(LoadLandCover());
    EXPECT_LT(timer.elapsed(), 1000) << "placeholder hosts were tried";
    EXPECT_EQ(AskedPrompts().size(), 1);
    if (!AskedPrompts().isEmpty())
        EXPECT_EQ(AskedPrompts()[0].text, LandCoverNoSourceText());
    // Said in the user's words, pointing at the options page, not at a settings key.
    EXPECT_FALSE(LandCoverNoSourceText().contains(QStringLiteral("LCV")));
    EXPECT_TRUE(LandCoverNoSourceText().contains(QStringLiteral("Параметри - Інтернет - Рослинність")));
    EXPECT_TRUE(QDir(GetTempDir()).entryList({"*.zip"}).isEmpty());
}

// An archive made by Python's zipfile at path; script adds the members to the open
// ZipFile z, with sys.argv[2] the tile file to add.
void MakeZip(const QString& path, const QString& tile, const char* script)
{
    QDir().mkpath(QFileInfo(path).path());
    int code = -1;
    testsupport::runProgram("python3",
                            {"-c", "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: exec(sys.argv[3])\n",
                             path, tile, script},
                            &code);
    ASSERT_EQ(code, 0) << script;
}

// The pixels of the map whose position lies in the block with the given south-west
// corner, and whether every pixel outside holds 0 or cls (blocks share their edge
// pixels).
struct BlockPixels {
    int inside = 0, insideWithClass = 0;
    bool othersZeroOrClass = true;
};
BlockPixels PixelsOfBlock(int lat, int lon, uint8_t cls)
{
    const MapCornersType& mc = MapCorners;
    const double dx = (double(mc.lon3) - mc.lon1) / ElevationGrid.UpperX();
    const double dy = (double(mc.lat1) - mc.lat3) / ElevationGrid.UpperY();
    BlockPixels b;
    for (int y = 0; y < ElevationGrid.ny(); ++y)
        for (int x = 0; x < ElevationGrid.nx(); ++x) {
            if (int(std::floor(y * dy + mc.lat3)) == lat && int(std::floor(x * dx + mc.lon1)) == lon) {
                ++b.inside;
                b.insideWithClass += LandCoverGrid(x, y) == cls;
            } else if (LandCoverGrid(x, y) != 0 && LandCoverGrid(x, y) != cls) {
                b.othersZeroOrClass = false;
            }
        }
    return b;
}

// A downloaded tile archive writes the tile's own file alone into the local folder,
// whatever else it holds beside it, and the tile is read.
TEST_F(LandCoverTest, ADownloadedArchiveWritesItsTileAlone)
{
    const QString tile = dir + "/made/N45W074.lcv";
    QDir().mkpath(dir + "/made");
    ASSERT_TRUE(writeBytes(tile, QByteArray(121 * 121, char(7))));
    const struct {
        const char* what;
        const char* script;
        const char* kept;   // the name the tile is kept under
    } archives[] = {
        // 40 MB of zeros eight times, once of them under the tile's name in a folder:
        // larger than any tile, so not the tile.
        {"padded",
         "pad = b'\\0' * (40 << 20)\n"
         "for i in range(8): z.writestr('pad/p%d.bin' % i, pad)\n"
         "z.writestr('pad/N45W074.lcv', pad)\n"
         "z.write(sys.argv[2], 'N45W074.lcv')\n",
         "N45W074.lcv"},
        {"20000 members",
         "z.write(sys.argv[2], 'N45W074.lcv')\n"
         "for i in range(20000): z.writestr('m/%05d.lcv' % i, b'x')\n",
         "N45W074.lcv"},
        // A link and a name reaching out of the folder, both under the tile's name,
        // ahead of the tile in a folder and in lower case.
        {"hostile names first",
         "i = zipfile.ZipInfo('N45W074.lcv')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
         "z.writestr(i, '/etc/hostname')\n"
         "z.writestr('../N45W074.lcv', b'\\1' * 100)\n"
         "z.writestr('../escaped.txt', b'out')\n"
         "z.write(sys.argv[2], 'Landcover/n45w074.lcv')\n",
         "n45w074.lcv"},
    };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.what);
        const QString served = dir + "/served-" + QString::number(&a - archives);
        MakeZip(served + "/N45W074.lcv.zip", tile, a.script);
        FileServer server(served, dir + "/requests.log");
        ASSERT_GT(server.port(), 0);
        LcvInternetPath = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        LcvInternet = 1;
        LcvLocalPath = dir + "/local-" + QString::number(&a - archives);
        QDir().mkpath(LcvLocalPath);
        MakeMap();
        LandCoverFile = dir + "/empty/*.lcv";
        QDir().mkpath(dir + "/empty");
        ClearPrompts();

        ASSERT_TRUE(LoadLandCover());
        EXPECT_TRUE(AskedPrompts().isEmpty()) << AskedPrompts().value(0).text.toStdString();
        EXPECT_EQ(QDir(LcvLocalPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{a.kept});
        EXPECT_TRUE(readBytes(LcvLocalPath + "/" + a.kept) == readBytes(tile)) << "the tile as it was made";
        EXPECT_FALSE(QFile::exists(dir + "/escaped.txt"));
        EXPECT_TRUE(QDir(GetTempDir()).entryList({"*.zip"}).isEmpty());
        const BlockPixels b = PixelsOfBlock(45, -74, 7);
        EXPECT_GT(b.inside, 0);
        EXPECT_EQ(b.insideWithClass, b.inside);
        EXPECT_TRUE(b.othersZeroOrClass);
    }
}

// A damaged tile archive is named as damaged, with its address, in one message at
// the end of the loading; its tile stays missing and nothing of it is kept. A page
// in place of an archive is the download's own refusal: no message.
TEST_F(LandCoverTest, ADamagedArchiveIsNamedAsDamaged)
{
    const QString tile = dir + "/made/N45W074.lcv";
    QDir().mkpath(dir + "/made");
    ASSERT_TRUE(writeBytes(tile, QByteArray(121 * 121, char(7))));
    const struct {
        const char* kind;
        bool named;
    } cases[] = {{"cut", true}, {"crc", true}, {"page", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString served = dir + "/served-" + c.kind;
        // cut: its second half gone; crc: one byte of the stored tile changed;
        // page: a web page under the archive's name. Two tiles of the map are served so.
        for (const char* name : {"N45W074.lcv", "N44W075.lcv"}) {
            const QString zip = served + "/" + name + ".zip";
            if (QByteArray(c.kind) == "page") {
                QDir().mkpath(served);
                ASSERT_TRUE(writeBytes(zip, "<html><body>Not here</body></html>"));
                continue;
            }
            MakeZip(zip, tile, QByteArray("z.write(sys.argv[2], '") + name + "', zipfile.ZIP_STORED)\n");
            QByteArray bytes = readBytes(zip);
            if (QByteArray(c.kind) == "cut") {
                bytes.truncate(bytes.size() / 2);
            } else {
                const qsizetype at = bytes.indexOf(QByteArray(64, char(7)));
                ASSERT_GE(at, 0);
                bytes[at + 5000] = char(8);
            }
            ASSERT_TRUE(writeBytes(zip, bytes));
        }
        FileServer server(served, dir + "/requests.log");
        ASSERT_GT(server.port(), 0);
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        LcvInternetPath = address;
        LcvInternet = 1;
        LcvLocalPath = dir + "/local-" + c.kind;
        QDir().mkpath(LcvLocalPath);
        MakeMap();
        LandCoverFile = dir + "/empty/*.lcv";
        QDir().mkpath(dir + "/empty");
        ClearPrompts();

        ASSERT_TRUE(LoadLandCover());
        QStringList asked;
        for (const PromptRequest& r : AskedPrompts())
            asked << r.text;
        if (c.named)
            EXPECT_EQ(asked, QStringList{"Архів " + address + "/N45W074.lcv.zip пошкоджений.\r\n"
                                         "Архів " + address + "/N44W075.lcv.zip пошкоджений."});
        else
            EXPECT_EQ(asked, QStringList{});
        EXPECT_TRUE(QDir(LcvLocalPath).isEmpty());
        EXPECT_TRUE(QDir(GetTempDir()).entryList({"*.zip"}).isEmpty());
        EXPECT_EQ(PixelsOfBlock(45, -74, 7).insideWithClass, 0);
        EXPECT_EQ(LandCoverFile, dir + "/empty/*.lcv");
    }
}

}  // namespace
