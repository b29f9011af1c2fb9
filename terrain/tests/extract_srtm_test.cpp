// SRTM extraction: tile order and questions, file sizes, sub-tiles and voids,
// zipped tiles in the folder and downloads from a loopback server. Grids are
// checked against gdalwarp on tiles that GDAL wrote.
#include "engine/tests/warp.h"
#include "extract_support.h"
#include "platform/helpers.h"
#include "runtime/feedback.h"
#include "terrain/extract.h"
#include "terrain/settings_vars.h"
#include "tilefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using extract_test::AskedTexts;
using extract_test::MakeMap;
using testsupport::scratchDir;

constexpr int16_t kFill = -7;

bool HaveTools() { return fixtures::HaveGdal() && testsupport::haveTool("gdalwarp"); }

// An SRTM tile of n + 1 posts a side written by GDAL from the pattern.
bool GdalTile(const QString& dir, const QString& target, int lat, int lon, int posts,
              const std::function<int16_t(int, int)>& value = fixtures::Pattern)
{
    QDir().mkpath(QFileInfo(target).path());
    const QString src = dir + "/src" + QString::number(posts);
    return fixtures::WriteEhdrPosts(src, posts, posts, lon, lat + 1, value)
           && fixtures::Translate(src + ".bil", target, "SRTMHGT");
}

// Big-endian posts written by hand (sizes GDAL does not make, sub-tiles).
bool RawTile(const QString& path, int posts, const std::function<int16_t(int, int)>& value)
{
    QDir().mkpath(QFileInfo(path).path());
    QByteArray raw(qsizetype(posts) * posts * 2, Qt::Uninitialized);
    for (int y = 0; y < posts; ++y)
        for (int x = 0; x < posts; ++x)
            qToBigEndian<int16_t>(value(x, y), raw.data() + 2 * (qsizetype(y) * posts + x));
    return testsupport::writeBytes(path, raw);
}

// Where the extraction puts the tile with south-west corner (lat, lon): the grid
// column of its west edge, the row (from the north) of its north edge (both exact,
// fractional), and the degrees per grid column and row.
struct Placement {
    double x0, y0, dlon, dlat;
};
Placement PlacementOf(int lat, int lon)
{
    const MapCornersType& c = MapCorners;
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    const double latSpan = double(c.lat1) - c.lat3, lonSpan = double(c.lon3) - c.lon1;
    const float cs = float(lonSpan * 1200.0 / (nx - 1)), rs = float(latSpan * 1200.0 / (ny - 1));
    return {double(float((lon - double(c.lon1)) / lonSpan * (nx - 1))),
            double(float((double(c.lat1) - lat - 1) / latSpan * (ny - 1))), cs / 1200.0, rs / 1200.0};
}

// Every cell against gdalwarp of the tile at the extraction's placement; skip(x,
// y) leaves a cell out. Answers the number of cells compared.
int ExpectGridAgrees(const QString& tile, int lat, int lon, const QString& scratch, const QString& what,
                     const std::function<bool(int, int)>& skip = {})
{
    const Placement p = PlacementOf(lat, lon);
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    const auto oracle = warp::Bilinear(tile, lon - p.x0 * p.dlon, lat + 1 + p.y0 * p.dlat, p.dlon, p.dlat, nx, ny, scratch);
    EXPECT_FALSE(oracle.empty()) << what.toStdString();
    if (oracle.empty())
        return 0;
    int count = 0, faults = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const float want = oracle[size_t(ny - 1 - y) * nx + x];
            if (want == warp::kNoData || (skip && skip(x, y)))
                continue;
            ++count;
            if (std::abs(ElevationGrid(x, y) - want) > 1.0 && ++faults < 5)
                ADD_FAILURE() << what.toStdString() << ": cell " << x << "," << y << " is " << ElevationGrid(x, y)
                              << ", GDAL " << want;
        }
    return count;
}

class SrtmExtraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        RunLevel = 0;
        OperationHooks.ProcessEvents = [] {};
        ClearPrompts();
        IgnoreMissing = false;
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
        SrtmInternetPath.clear();
        SrtmLocalPath.clear();
        RunLevel = 0;
    }
    // A small map inside N45W074: grid steps below the post spacing of both sizes.
    void SmallMap() { MakeMap(45.40, 45.42, -73.62, -73.59, 121, kFill); }
    bool GridUntouched() const
    {
        for (int y = 0; y < ElevationGrid.ny(); ++y)
            for (int x = 0; x < ElevationGrid.nx(); ++x)
                if (ElevationGrid(x, y) != kFill)
                    return false;
        return true;
    }
    QString dir;
};

TEST_F(SrtmExtraction, TilesAreVisitedRowByRowAndMissingOnesAsked)
{
    MakeMap(45.2, 46.3, -74.6, -73.1, 60);
    const QString folder = dir + "/Data";
    QDir().mkpath(folder);
    const QString where = (folder + "/").toLower();
    const auto question = [&](const char* name) { return QStringLiteral("Файл SRTM не знайдено.\r\n") + where + name; };

    struct Case {
        const char* what;
        QList<int> answers;
        bool ignoreMissing;
        bool result;
        QStringList asked;
        int done;
        QStringList missing;   // what the run reports as missing
    } cases[] = {
        {"ignore each", {5, 5, 5, 5}, false, true,
         {question("n45w075"), question("n45w074"), question("n46w075"), question("n46w074")}, 4,
         {"N45W075", "N45W074", "N46W075", "N46W074"}},
        {"IGNMIS", {}, true, true, {}, 4, {"N45W075", "N45W074", "N46W075", "N46W074"}},
        {"retry repeats the tile", {4, 5, 5, 5, 5}, false, true,
         {question("n45w075"), question("n45w075"), question("n45w074"), question("n46w075"), question("n46w074")}, 4,
         {"N45W075", "N45W074", "N46W075", "N46W074"}},
        {"abort", {3}, false, false, {question("n45w075")}, 0, {}},
    };
    for (const Case& c : cases) {
        ClearPrompts();
        for (int a : c.answers)
            QueuePromptButton(a);
        IgnoreMissing = c.ignoreMissing;
        EXPECT_EQ(ExtractSRTM(folder, false), c.result) << c.what;
        EXPECT_EQ(OperationProgress.TileCount, 4) << c.what;
        EXPECT_EQ(OperationProgress.TilesDone, c.done) << c.what;
        EXPECT_EQ(AskedTexts(), c.asked) << c.what;
        for (const PromptRequest& r : AskedPrompts())
            EXPECT_EQ(r.style, 50) << c.what;
        EXPECT_EQ(StatusText, c.result ? QStringLiteral("Завершено.") : QStringLiteral("Зупинено користувачем."))
            << c.what;
        EXPECT_EQ(SrtmMissing.tiles, c.missing) << c.what;
        EXPECT_EQ(SrtmMissing.folder, folder + "/") << c.what;
    }
}

TEST_F(SrtmExtraction, TheSecondTileAcrossTheAntimeridianIsW180)
{
    IgnoreMissing = false;
    MakeMap(10.2, 10.8, 179.5, 180.5, 30);
    ASSERT_LT(MapCorners.lon1, 180);
    ASSERT_GT(MapCorners.lon3, 180);
    QueuePromptButton(5);
    QueuePromptButton(5);
    EXPECT_TRUE(ExtractSRTM(dir, false));
    const QStringList asked = AskedTexts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].endsWith("n10e179"));
    EXPECT_TRUE(asked[1].endsWith("n10w180"));
}

TEST_F(SrtmExtraction, TilesOfBothSizesAgreeWithGdalAndOtherSizesAreNotRead)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    IgnoreMissing = true;
    struct Case {
        const char* what;
        int posts;
        const char* relative;   // where the tile lies under the folder
        qint64 bytes;
    } cases[] = {
        {"1201 posts", 1201, "N45W074.hgt", 2884802},
        {"3601 posts, lower-case in its latitude folder", 3601, "n45/n45w074.hgt", 25934402},
    };
    for (const Case& c : cases) {
        const QString folder = dir + "/" + QString::number(c.posts);
        const QString tile = folder + "/" + c.relative;
        ASSERT_TRUE(GdalTile(dir, tile, 45, -74, c.posts)) << c.what;
        ASSERT_EQ(QFileInfo(tile).size(), c.bytes) << c.what;
        SmallMap();
        ASSERT_TRUE(ExtractSRTM(folder, false)) << c.what;
        EXPECT_EQ(ExpectGridAgrees(tile, 45, -74, folder, c.what), ElevationGrid.nx() * ElevationGrid.ny()) << c.what;
    }
    // 2,000,000 bytes is no height file; nor is a 1201-post file cut short.
    for (qint64 bytes : {qint64(2000000), qint64(2884801)}) {
        const QString folder = dir + "/short" + QString::number(bytes);
        QDir().mkpath(folder);
        QFile f(folder + "/N45W074.hgt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(bytes));
        f.close();
        SmallMap();
        ASSERT_TRUE(ExtractSRTM(folder, false));
        EXPECT_TRUE(GridUntouched()) << bytes;
    }
}

TEST_F(SrtmExtraction, DamagedTilesAreReadAsMissingAndNamed)
{
    // Each folder holds N45W074 in a damaged form: the tile is asked for as a
    // missing one, and the file (not a folder in its place) is named.
    struct Case {
        const char* what;
        const char* file;
        std::function<bool(const QString&)> make;
        bool named;
    } cases[] = {
        {"one byte short", "N45W074.hgt",
         [](const QString& p) { QFile f(p); return f.open(QIODevice::WriteOnly) && f.resize(2884801); }, true},
        {"empty", "N45W074.hgt", [](const QString& p) { return testsupport::writeBytes(p, {}); }, true},
        {"a folder in its place", "N45W074.hgt", [](const QString& p) { return QDir().mkpath(p); }, false},
        // (An archive that is no zip at all ends the run: see
        // AZipThatCannotBeUnpackedEndsTheRunUnread.)
        {"an archive with a short tile", "N45W074.hgt.zip",
         [](const QString& p) {
             int code = -1;
             testsupport::runProgram("python3", {"-c", "import sys, zipfile\n"
                                                       "with zipfile.ZipFile(sys.argv[1], 'w') as z: "
                                                       "z.writestr('N45W074.hgt', b'\\0' * 1000)", p}, &code);
             return code == 0;
         },
         true},
    };
    for (const Case& c : cases) {
        const QString folder = dir + "/damaged" + QString::number(&c - cases);
        QDir().mkpath(folder);
        ASSERT_TRUE(c.make(folder + "/" + c.file)) << c.what;
        SmallMap();
        SrtmDamagedTiles.clear();
        ClearPrompts();
        QueuePromptButton(5);   // ignore
        ASSERT_TRUE(ExtractSRTM(folder, false)) << c.what;
        EXPECT_TRUE(GridUntouched()) << c.what;
        EXPECT_EQ(AskedPrompts().size(), 1) << c.what;
        EXPECT_EQ(SrtmDamagedTiles, c.named ? QStringList{folder + "/" + c.file} : QStringList{}) << c.what;
    }
    SrtmDamagedTiles.clear();
}

TEST_F(SrtmExtraction, SubTilesOverwriteTheTileAndVoidsKeepTheFill)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    IgnoreMissing = true;
    // A void post in the whole tile, at column 790, row 790 (45.3417 N, 73.3417 W).
    const auto withVoid = [](int x, int y) { return x == 790 && y == 790 ? int16_t(-32768) : fixtures::Pattern(x, y); };
    const QString tile = dir + "/N45W074.hgt";
    ASSERT_TRUE(GdalTile(dir, tile, 45, -74, 1201, withVoid));
    // P13: the southern third, eastern third (45..45.333 N, 73.333..73 W); constant.
    ASSERT_TRUE(RawTile(dir + "/N45W074P13.hgt", 1201, [](int, int) { return int16_t(3210); }));

    // A map over the void post and the sub-tile's north-west corner.
    MakeMap(45.32, 45.35, -73.36, -73.31, 121, kFill);
    ASSERT_TRUE(ExtractSRTM(dir, false));
    const Placement p = PlacementOf(45, -74);
    const auto lonOf = [&](int x) { return -74 + (x - p.x0) * p.dlon; };
    const auto latOf = [&](int y) { return 46 - ((ElevationGrid.ny() - 1 - y) - p.y0) * p.dlat; };
    const auto inSub = [&](int x, int y) { return lonOf(x) >= -74 + 2.0 / 3 - 1e-9 && latOf(y) <= 45 + 1.0 / 3 + 1e-9; };
    const auto nearVoid = [&](int x, int y) { return std::abs(lonOf(x) - (-74 + 790.0 / 1200)) < 1.0 / 1200 && std::abs(latOf(y) - (46 - 790.0 / 1200)) < 1.0 / 1200; };
    int sub = 0, voids = 0;
    for (int y = 0; y < ElevationGrid.ny(); ++y)
        for (int x = 0; x < ElevationGrid.nx(); ++x) {
            if (inSub(x, y) && (lonOf(x) > -74 + 2.0 / 3 + 1e-6 && latOf(y) < 45 + 1.0 / 3 - 1e-6)) {
                EXPECT_EQ(ElevationGrid(x, y), 3210) << x << "," << y;
                ++sub;
            }
            if (nearVoid(x, y)) {
                EXPECT_EQ(ElevationGrid(x, y), kFill) << x << "," << y;
                ++voids;
            }
        }
    EXPECT_GT(sub, 50);
    EXPECT_GT(voids, 0);
    EXPECT_GT(ExpectGridAgrees(tile, 45, -74, dir, "outside the sub-tile",
                               [&](int x, int y) { return inSub(x, y) || nearVoid(x, y); }),
              1000);
}

// Tile and sub-tile names are found in any letter case, in the folder or in its
// latitude folder, and only as files.
TEST_F(SrtmExtraction, TileNamesAreFoundInAnyCaseAndInTheLatitudeFolder)
{
    IgnoreMissing = true;
    const auto flat = [](int16_t v) { return [v](int, int) { return v; }; };
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int16_t>> files;   // relative path, height
        const char* directory;                               // a folder with a tile's name
        int16_t west, east;                                  // outside and inside P13
    } cases[] = {
        {"lower-case name, upper-case ending", {{"n45w074.HGT", 1111}}, nullptr, 1111, 1111},
        {"a folder of the tile's name is passed over", {{"n45/N45W074.hgt", 2222}}, "N45W074.hgt", 2222, 2222},
        {"sub-tile in the latitude folder", {{"N45W074.hgt", 1111}, {"N45/n45w074p13.hgt", 3333}}, nullptr, 1111, 3333},
        {"nothing of that name", {{"N45W075.hgt", 4444}}, nullptr, kFill, kFill},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString folder = dir + QStringLiteral("/case%1").arg(++k);
        QDir().mkpath(folder);
        for (const auto& [path, value] : c.files) {
            QDir().mkpath(QFileInfo(folder + "/" + path).path());
            ASSERT_TRUE(RawTile(folder + "/" + path, 1201, flat(value))) << c.name;
        }
        if (c.directory)
            QDir().mkpath(folder + "/" + c.directory);
        // West of the sub-tile, then inside it (45..45.333 N, 73.333..73 W).
        for (const auto& [lon, expected] : {std::pair{-73.8, c.west}, std::pair{-73.2, c.east}}) {
            MakeMap(45.10, 45.12, lon, lon + 0.02, 121, kFill);
            ASSERT_TRUE(ExtractSRTM(folder, false)) << c.name;
            EXPECT_EQ(ElevationGrid(ElevationGrid.nx() / 2, ElevationGrid.ny() / 2), expected) << c.name << " at " << lon;
        }
    }
}

// A zip archive holding member (under name) made by python's zipfile.
bool ZipFile(const QString& zip, const QString& member, const QString& name)
{
    QDir().mkpath(QFileInfo(zip).path());
    int code = -1;
    testsupport::runProgram("python3",
                            {"-c", "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: "
                                   "z.write(sys.argv[2], sys.argv[3])",
                             zip, member, name},
                            &code);
    return code == 0;
}

// Height files left in the private temporary folder, and zips there.
QStringList TempLeftovers()
{
    return QDir(GetTempDir()).entryList({"*.hgt", "*.HGT", "*.zip"}, QDir::Files);
}

TEST_F(SrtmExtraction, ZippedTilesInTheFolderAreUnpackedReadAndRemoved)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    const QString made = dir + "/made/N45W074.hgt";
    ASSERT_TRUE(GdalTile(dir, made, 45, -74, 1201));
    const QString folder = dir + "/row";
    ASSERT_TRUE(ZipFile(folder + "/SRTM/N45/N45W074.hgt.zip", made, "N45W074.hgt"));

    SmallMap();
    IgnoreMissing = false;
    ASSERT_TRUE(ExtractSRTM(folder, false));
    EXPECT_TRUE(AskedTexts().isEmpty());
    EXPECT_EQ(ExpectGridAgrees(made, 45, -74, dir, "from the zip"), ElevationGrid.nx() * ElevationGrid.ny());
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(",").toStdString();

    // A corrupt archive cannot be unpacked: its message, no missing-tile question,
    // and the tile left out of a run that goes to its end (no stop), with or
    // without IGNMIS.
    ASSERT_TRUE(testsupport::writeBytes(folder + "/SRTM/N45/N45W074.hgt.zip", "PK\x03\x04 not a zip"));
    for (const bool ignore : {false, true}) {
        SmallMap();
        ClearPrompts();
        IgnoreMissing = ignore;
        EXPECT_TRUE(ExtractSRTM(folder, false)) << ignore;
        EXPECT_EQ(AskedTexts(), QStringList{"Архів " + folder + "/SRTM/N45/N45W074.hgt.zip пошкоджений."}) << ignore;
        EXPECT_TRUE(GridUntouched()) << ignore;
        EXPECT_EQ(SrtmMissing.tiles, QStringList{"N45W074"}) << ignore;
        EXPECT_EQ(OperationProgress.TilesDone, 1) << ignore;
        EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(",").toStdString();
    }
}

// A map over N45W075 (zipped) and N45W074 (a plain whole tile, all 100 m).
struct TwoTileFolder {
    QString folder, zip;
};
TwoTileFolder MakeTwoTileFolder(const QString& dir, bool damagedZip)
{
    TwoTileFolder f{dir + "/two", dir + "/two/N45W075.hgt.zip"};
    EXPECT_TRUE(RawTile(f.folder + "/N45W074.hgt", 1201, [](int, int) { return int16_t(100); }));
    if (damagedZip) {
        EXPECT_TRUE(testsupport::writeBytes(f.zip, "PK\x03\x04 not a zip"));
    } else {
        EXPECT_TRUE(RawTile(dir + "/made/N45W075.hgt", 1201, [](int, int) { return int16_t(200); }));
        EXPECT_TRUE(ZipFile(f.zip, dir + "/made/N45W075.hgt", "N45W075.hgt"));
    }
    MakeMap(45.40, 45.42, -74.02, -73.98, 21, kFill);
    return f;
}

// What a run over the two tiles must show when the zipped one cannot be
// unpacked: the message once ("DLL UNZIP32 відсутня" for the missing library
// alone, the damaged archive named otherwise) and no stop (the answer true, the
// run ends as completed, not as stopped by the user); the zipped tile's cells
// unread, the tile named missing and the archive named with its reason. A damaged
// archive leaves its tile out and the run goes on to read the tile after it; the
// missing library ends the run there, that tile unread. Empty when it does.
QString UnpackFailureFaults(const TwoTileFolder& f, bool libraryMissing)
{
    ClearPrompts();
    IgnoreMissing = true;
    QStringList faults;
    if (!ExtractSRTM(f.folder, false))
        faults << "the run answered false";
    if (StatusText != QStringLiteral("Завершено."))
        faults << "status: " + StatusText;
    const QString message = libraryMissing ? QStringLiteral("DLL UNZIP32 відсутня") : "Архів " + f.zip + " пошкоджений.";
    if (AskedTexts() != QStringList{message})
        faults << "asked: " + AskedTexts().join(" | ");
    if (SrtmMissing.unpackFault != (libraryMissing ? UnzipFault::NoLibrary : UnzipFault::Damaged))
        faults << "fault: " + QString::number(int(SrtmMissing.unpackFault));
    if (ElevationGrid(0, 0) != kFill)
        faults << "the zipped tile was read";
    const int east = ElevationGrid(ElevationGrid.nx() - 1, 0);
    if (east != (libraryMissing ? kFill : 100))
        faults << "the tile after it holds " + QString::number(east);
    if (SrtmMissing.notUnpacked != f.zip || SrtmMissing.archivesNotUnpacked != QStringList{f.zip})
        faults << "named " + SrtmMissing.archivesNotUnpacked.join(", ");
    if (SrtmMissing.tiles != QStringList{"N45W075"})
        faults << "missing: " + SrtmMissing.tiles.join(", ");
    if (SrtmMissing.zipLibraryMissing != libraryMissing || SrtmMissing.endedEarly != libraryMissing)
        faults << "library missing: " + QString::number(SrtmMissing.zipLibraryMissing) +
                      ", ended early: " + QString::number(SrtmMissing.endedEarly);
    if (OperationProgress.TilesDone != (libraryMissing ? 0 : 2))
        faults << "tiles done: " + QString::number(OperationProgress.TilesDone);
    return faults.join("; ");
}

TEST_F(SrtmExtraction, ADamagedZipLeavesItsTileOutAndTheRunGoesOn)
{
    const TwoTileFolder f = MakeTwoTileFolder(dir, true);
    EXPECT_EQ(UnpackFailureFaults(f, false).toStdString(), "");
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(",").toStdString();
    // The same folder with a good archive reads both tiles without a question.
    const TwoTileFolder good = MakeTwoTileFolder(dir, false);
    ClearPrompts();
    EXPECT_TRUE(ExtractSRTM(good.folder, false));
    EXPECT_TRUE(AskedTexts().isEmpty());
    EXPECT_EQ(ElevationGrid(0, 0), 200);
    EXPECT_EQ(ElevationGrid(ElevationGrid.nx() - 1, 0), 100);
    EXPECT_TRUE(SrtmMissing.notUnpacked.isEmpty());
}

TEST_F(SrtmExtraction, WithoutTheZipLibraryAZippedTileEndsTheRunUnread)
{
    // The library is opened once per process: the run goes in a process of its
    // own that names a library file that is not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray before = qgetenv("OVX_ZIP_LIBRARY");
    qputenv("OVX_ZIP_LIBRARY", "libovx-no-such-zip.so.0");
    EXPECT_EXIT(
        {
            const QString faults = UnpackFailureFaults(MakeTwoTileFolder(dir, false), true);
            std::fprintf(stderr, "%s\n", faults.toUtf8().constData());
            std::_Exit(faults.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (before.isEmpty())
        qunsetenv("OVX_ZIP_LIBRARY");
    else
        qputenv("OVX_ZIP_LIBRARY", before);
}

TEST_F(SrtmExtraction, MissingTilesAreDownloadedFromTheServer)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    const QString made = dir + "/made/N45W074.hgt";
    ASSERT_TRUE(GdalTile(dir, made, 45, -74, 1201));
    const QString served = dir + "/served";
    ASSERT_TRUE(ZipFile(served + "/N45W074.hgt.zip", made, "N45W074.hgt"));
    ASSERT_TRUE(testsupport::writeBytes(served + "/N45W075.hgt.zip", "<html><body>Not here</body></html>"));
    const QString log = dir + "/requests.log";
    extract_test::FileServer server(served, log);
    ASSERT_GT(server.port(), 0);
    SrtmInternetPath = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    const auto requests = [&] { return testsupport::readBytes(log).trimmed().split('\n').size(); };

    // Mode 1: into the local folder's latitude subfolder; the row names that folder.
    SrtmInternet = 1;
    SrtmLocalPath = dir + "/local";
    QDir().mkpath(SrtmLocalPath + "/N45");
    IgnoreMissing = false;
    SmallMap();
    ASSERT_TRUE(ExtractSRTM(SrtmLocalPath, true));
    EXPECT_TRUE(AskedTexts().isEmpty());
    EXPECT_EQ(testsupport::readBytes(SrtmLocalPath + "/N45/N45W074.hgt"), testsupport::readBytes(made));
    EXPECT_EQ(ExpectGridAgrees(made, 45, -74, dir, "mode 1"), ElevationGrid.nx() * ElevationGrid.ny());
    EXPECT_EQ(requests(), 1);
    SmallMap();
    ASSERT_TRUE(ExtractSRTM(SrtmLocalPath, true));
    EXPECT_EQ(requests(), 1) << "the kept tile is read without a request";
    EXPECT_FALSE(GridUntouched());

    // Mode 0, no local folder: unpacked into the temporary folder, read and deleted.
    SrtmInternet = 0;
    SrtmLocalPath.clear();
    SmallMap();
    ASSERT_TRUE(ExtractSRTM(dir + "/empty", true));
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(ExpectGridAgrees(made, 45, -74, dir, "mode 0"), ElevationGrid.nx() * ElevationGrid.ny());
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(",").toStdString();

    // An HTML page named like a zip, and a 404: both missing, no zip left behind.
    for (int mode : {0, 1}) {
        SrtmInternet = int16_t(mode);
        SrtmLocalPath = mode == 1 ? dir + "/local" : QString();
        MakeMap(45.40, 45.42, -74.62, -74.59, 21, kFill);   // N45W075: the page
        ClearPrompts();
        QueuePromptButton(5);
        EXPECT_TRUE(ExtractSRTM(mode == 1 ? SrtmLocalPath : dir + "/empty", true)) << mode;
        EXPECT_EQ(AskedTexts().size(), 1) << mode;
        EXPECT_TRUE(GridUntouched()) << mode;
        MakeMap(44.40, 44.42, -74.62, -74.59, 21, kFill);   // N44W075: not served
        ClearPrompts();
        QueuePromptButton(5);
        EXPECT_TRUE(ExtractSRTM(mode == 1 ? SrtmLocalPath : dir + "/empty", true)) << mode;
        EXPECT_EQ(AskedTexts().size(), 1) << mode;
        EXPECT_TRUE(TempLeftovers().isEmpty()) << mode << TempLeftovers().join(",").toStdString();
        EXPECT_TRUE(QDir(dir + "/local").entryList({"*W075*"}, QDir::Files).isEmpty());
    }
}

// Samples the private temporary folder whenever the extraction asks whether it is
// to stop (before each tile file it probes and reads): the most bytes and files
// it held beyond what it held at the start.
class TempFootprint : public OperationFeedback {
public:
    TempFootprint() { Measure(baseBytes_, baseFiles_); }
    bool Stopped() const override
    {
        qint64 bytes = 0;
        int files = 0;
        Measure(bytes, files);
        maxBytes = std::max(maxBytes, bytes - baseBytes_);
        maxFiles = std::max(maxFiles, files - baseFiles_);
        return OperationFeedback::Stopped();
    }
    mutable qint64 maxBytes = 0;
    mutable int maxFiles = 0;

private:
    static void Measure(qint64& bytes, int& files)
    {
        QDirIterator it(GetTempDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            bytes += it.fileInfo().size();
            ++files;
        }
    }
    qint64 baseBytes_ = 0;
    int baseFiles_ = 0;
};

// Everything in the private temporary folder (files and folders, at any depth).
QStringList TempContent()
{
    QStringList out;
    QDirIterator it(GetTempDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// A zipped tile beside what does not belong to it takes no more room in the
// temporary folder than the tile itself, on every path a zip takes (in the row's
// folder, downloaded and read, downloaded and kept), and the tile is still read.
TEST_F(SrtmExtraction, AZippedTileIsUnpackedAloneWhateverItsArchiveHolds)
{
    const QString tile = dir + "/made/N45W074.hgt";
    ASSERT_TRUE(RawTile(tile, 1201, [](int, int) { return int16_t(1234); }));
    const qint64 tileBytes = QFileInfo(tile).size();
    const struct {
        const char* what;
        const char* extra;   // Python adding members to the open ZipFile z
    } archives[] = {
        // 40 MB of zeros eight times before the tile, and once more under a tile
        // file's name: larger than any tile, so not a tile file.
        {"padded", "pad = b'\\0' * (40 << 20)\n"
                   "for i in range(8): z.writestr('pad/p%d.bin' % i, pad)\n"
                   "z.write(sys.argv[2], 'N45W074.hgt')\n"
                   "z.writestr('N45W074T11.hgt', pad)\n"},
        {"20000 members", "z.write(sys.argv[2], 'N45W074.hgt')\n"
                          "for i in range(20000): z.writestr('m/%05d.txt' % i, b'x')\n"},
    };
    IgnoreMissing = false;
    for (const auto& a : archives) {
        SCOPED_TRACE(a.what);
        const QString served = dir + "/served-" + QString::number(&a - archives);
        const QString zip = served + "/N45W074.hgt.zip";
        QDir().mkpath(served);
        int code = -1;
        testsupport::runProgram("python3",
                                {"-c", "import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: exec(sys.argv[3])\n",
                                 zip, tile, a.extra},
                                &code);
        ASSERT_EQ(code, 0);
        const QString log = dir + "/requests-" + QString::number(&a - archives) + ".log";
        extract_test::FileServer server(served, log);
        ASSERT_GT(server.port(), 0);
        SrtmInternetPath = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        const qint64 zipBytes = QFileInfo(zip).size();

        const struct {
            const char* how;
            int mode;          // SRTMinternet
            bool downloaded;   // else the zip lies in the row's folder
        } paths[] = {{"in the folder", 2, false}, {"downloaded, not kept", 0, true}, {"downloaded, kept", 1, true}};
        for (const auto& p : paths) {
            SCOPED_TRACE(p.how);
            SrtmInternet = int16_t(p.mode);
            SrtmLocalPath = p.mode == 1 ? dir + "/local-" + QString::number(&a - archives) : QString();
            if (p.mode == 1)
                QDir().mkpath(SrtmLocalPath);
            SmallMap();
            ClearPrompts();
            TempFootprint footprint;
            {
                FeedbackScope scope(footprint);
                ASSERT_TRUE(p.downloaded ? ExtractSRTM(p.mode == 1 ? SrtmLocalPath : dir + "/empty", true)
                                         : ExtractSRTM(served, false));
            }
            EXPECT_TRUE(AskedTexts().isEmpty()) << AskedTexts().join(" | ").toStdString();
            EXPECT_EQ(ElevationGrid(ElevationGrid.nx() / 2, ElevationGrid.ny() / 2), 1234);
            // At most the tile and, for a download, the archive it came in.
            EXPECT_LE(footprint.maxBytes, tileBytes + (p.downloaded ? zipBytes : 0));
            EXPECT_LE(footprint.maxFiles, p.downloaded ? 2 : 1);
            EXPECT_TRUE(TempContent().isEmpty()) << TempContent().join(", ").toStdString();
            if (p.mode == 1)
                EXPECT_EQ(QDir(SrtmLocalPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                          QStringList{"N45W074.hgt"});
        }
    }
}

// A damaged archive is named as such, whatever the damage; the zip library's
// message is not shown for it, and nothing of it stays.
TEST_F(SrtmExtraction, ADamagedArchiveIsNamedAsDamaged)
{
    const QString tile = dir + "/made/N45W074.hgt";
    ASSERT_TRUE(RawTile(tile, 1201, [](int, int) { return int16_t(1234); }));
    for (const char* kind : {"cut", "crc", "page"}) {
        SCOPED_TRACE(kind);
        const QString folder = dir + "/" + kind;
        const QString zip = folder + "/N45W074.hgt.zip";
        QDir().mkpath(folder);
        int code = -1;
        // cut: its second half gone; crc: one byte of the stored tile changed;
        // page: a web page under the archive's name.
        testsupport::runProgram("python3",
                                {"-c", "import sys, zipfile\n"
                                       "out, src, kind = sys.argv[1:4]\n"
                                       "data = open(src, 'rb').read()\n"
                                       "with zipfile.ZipFile(out, 'w') as z: z.writestr('N45W074.hgt', data)\n"
                                       "b = bytearray(open(out, 'rb').read())\n"
                                       "if kind == 'cut': b = b[:len(b) // 2]\n"
                                       "if kind == 'crc': b[30 + len('N45W074.hgt') + len(data) // 2] ^= 0xff\n"
                                       "if kind == 'page': b = bytearray(b'<html><body>Not here</body></html>')\n"
                                       "open(out, 'wb').write(b)\n",
                                 zip, tile, kind},
                                &code);
        ASSERT_EQ(code, 0);
        for (const bool ignore : {false, true}) {
            SmallMap();
            ClearPrompts();
            IgnoreMissing = ignore;
            EXPECT_TRUE(ExtractSRTM(folder, false));
            EXPECT_EQ(AskedTexts(), QStringList{"Архів " + zip + " пошкоджений."});
            EXPECT_EQ(int(SrtmMissing.unpackFault), int(UnzipFault::Damaged));
            EXPECT_FALSE(SrtmMissing.zipLibraryMissing);
            EXPECT_EQ(SrtmMissing.notUnpacked, zip);
            EXPECT_TRUE(GridUntouched());
            EXPECT_TRUE(TempContent().isEmpty()) << TempContent().join(", ").toStdString();
        }
    }
}

TEST_F(SrtmExtraction, StopDuringTheRunAnswersFalse)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    ASSERT_TRUE(GdalTile(dir, dir + "/N45W074.hgt", 45, -74, 1201));
    SmallMap();
    int calls = 0;
    OperationHooks.ProcessEvents = [&] {
        if (++calls == 3)
            RunLevel = 0;   // the Stop command
    };
    EXPECT_FALSE(ExtractSRTM(dir, false));
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
}

TEST_F(SrtmExtraction, RealTileReadFromItsZipInPlace)
{
    const QString folder = QStringLiteral(OVX_REFERENCE_DIR "/srtm");
    ASSERT_TRUE(QFile::exists(folder + "/N44W072.hgt.zip")) << "the repository's reference tile is missing";
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    // Around Mt Washington; grid steps below the post spacing.
    MakeMap(44.25, 44.29, -71.33, -71.27, 81, kFill);
    ASSERT_TRUE(ExtractSRTM(folder, false));
    EXPECT_TRUE(AskedTexts().isEmpty());
    EXPECT_EQ(ExpectGridAgrees("/vsizip/" + folder + "/N44W072.hgt.zip/N44W072.hgt", 44, -72, dir, "N44W072"),
              ElevationGrid.nx() * ElevationGrid.ny());
    int16_t highest = -1000;
    for (int y = 0; y < ElevationGrid.ny(); ++y)
        for (int x = 0; x < ElevationGrid.nx(); ++x)
            highest = std::max(highest, ElevationGrid(x, y));
    EXPECT_GT(highest, 1800);
    EXPECT_LE(highest, 1908);
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

}  // namespace
