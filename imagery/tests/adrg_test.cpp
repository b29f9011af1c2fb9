// ADRG charts written by gdal_translate: the header fields against gdalinfo, edited
// general information files, malformed and unsafe rectangles, the engine call
// through the loaded library, and the import against gdalwarp.
#include "imagery/adrg.h"

#include "merge_fixture.h"
#include "pixel_compare.h"
#include "runtime/engine.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace testsupport;

namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/adrg");
const GeoBox kInside{-75.9f, -75.5f, 45.45f, 45.2f};   // the box of a_warp.png
const GeoBox kWhole{-76.0f, -75.25f, 45.5f, 45.0f};   // chart a's extent

// Copies the folder tree from into to.
void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString dest = to + p.mid(from.size());
        QDir().mkpath(QFileInfo(dest).path());
        QFile::copy(p, dest);
    }
}

class Adrg : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
        EngineUnload();
        AdrgHeader = AdrgHeaderRecord{};
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        EngineUnload();
        EngineFolder.clear();
        AdrgFolder = QStringLiteral("C");
        MergeTest::TearDown();
    }
    // A copy of chart a whose general information file has text at offset (from
    // the "GIN01" record).
    QString EditedChart(const QList<QPair<int, QByteArray>>& edits, int cutAfter = -1)
    {
        const QString dir = scratchDir() + "/chart";
        CopyTree(kData + "/a", dir);
        const QString gen = dir + "/ABCDEF01/ABCDEF01.GEN";
        QByteArray g = readBytes(gen);
        const int at = int(g.indexOf("\x1eGIN01")) + 1;
        for (const auto& e : edits)
            g.replace(at + e.first, e.second.size(), e.second);
        if (cutAfter >= 0)
            g.truncate(at + cutAfter);
        EXPECT_TRUE(writeBytes(gen, g));
        return dir;
    }
};

// The fields of the GDAL-written chart equal what gdalinfo reports of it.
TEST_F(Adrg, HeaderMatchesGdalinfo)
{
    const QString info = QString::fromUtf8(readBytes(kData + "/a_gdalinfo.txt"));
    const auto number = [&](const char* pattern, int group) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(info).captured(group).toDouble();
    };
    const double width = number("Size is (\\d+), (\\d+)", 1), height = number("Size is (\\d+), (\\d+)", 2);
    const double originLon = number("Origin = \\(([-\\d.]+),([-\\d.]+)\\)", 1);
    const double originLat = number("Origin = \\(([-\\d.]+),([-\\d.]+)\\)", 2);
    const double sizeX = number("Pixel Size = \\(([-\\d.]+),([-\\d.]+)\\)", 1);
    const double sizeY = number("Pixel Size = \\(([-\\d.]+),([-\\d.]+)\\)", 2);
    ASSERT_GT(width, 0);

    const QString image = ReadAdrgHeader(kData + "/a");
    EXPECT_EQ(image, kData + "/a/ABCDEF01/ABCDEF01.IMG");   // upper-case names on disk
    EXPECT_DOUBLE_EQ(AdrgHeader.PixelsPerDegreeLon, 1 / sizeX);
    EXPECT_DOUBLE_EQ(AdrgHeader.PixelsPerDegreeLat, -1 / sizeY);
    EXPECT_FLOAT_EQ(AdrgHeader.OriginLon, float(originLon));
    EXPECT_FLOAT_EQ(AdrgHeader.OriginLat, float(originLat));
    EXPECT_EQ(AdrgHeader.TileColumns, int(width / 128));
    EXPECT_EQ(AdrgHeader.TileRows, int(height / 128));
    EXPECT_EQ(AdrgHeader.TileIndexMap, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));   // GDAL stores a map
    EXPECT_EQ(ReadAdrgHeader(kData + "/a/"), image);
}

TEST_F(Adrg, EditedGeneralInformationFiles)
{
    // Offsets from the "GIN01" record: LSO 152, PSO 163, NFL 262, NFC 265, TIF 297.
    ASSERT_FALSE(ReadAdrgHeader(EditedChart({{152, "-0753000.00"}, {163, "+451500.00"}})).isEmpty());
    EXPECT_FLOAT_EQ(AdrgHeader.OriginLon, -75.5f);
    EXPECT_FLOAT_EQ(AdrgHeader.OriginLat, 45.25f);

    ASSERT_FALSE(ReadAdrgHeader(EditedChart({{297, "N"}})).isEmpty());
    EXPECT_EQ(AdrgHeader.TileRows, 2);
    EXPECT_EQ(AdrgHeader.TileColumns, 3);
    EXPECT_EQ(AdrgHeader.Tile(2, 1), 6);

    ASSERT_FALSE(ReadAdrgHeader(EditedChart({{262, "000"}, {297, "N"}})).isEmpty());
    EXPECT_EQ(AdrgHeader.TileRows, 1);

    // The stored map comes from the second field after BAD's (GDAL writes the band
    // field between): reversed entries read back reversed.
    const QString dir = scratchDir() + "/reversed";
    CopyTree(kData + "/a", dir);
    const QString gen = dir + "/ABCDEF01/ABCDEF01.GEN";
    QByteArray g = readBytes(gen);
    ASSERT_TRUE(g.contains("000010000200003000040000500006\x1e"));
    g.replace("000010000200003000040000500006\x1e", "000060000500004000030000200001\x1e");
    ASSERT_TRUE(writeBytes(gen, g));
    ASSERT_FALSE(ReadAdrgHeader(dir).isEmpty());
    EXPECT_EQ(AdrgHeader.TileIndexMap, (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
}

// Folders that hold no usable rectangle answer an empty path.
TEST_F(Adrg, MalformedOrUnsafeRectanglesAreNone)
{
    const auto withThf = [&](const QByteArray& from, const QByteArray& to) {
        const QString dir = scratchDir() + "/thf";
        CopyTree(kData + "/a", dir);
        QByteArray t = readBytes(dir + "/TRANSH01.THF");
        EXPECT_TRUE(t.contains(from));
        t.replace(from, to);
        EXPECT_TRUE(writeBytes(dir + "/TRANSH01.THF", t));
        return dir;
    };
    const QString noGen = scratchDir() + "/nogen";
    CopyTree(kData + "/a", noGen);
    QFile::remove(noGen + "/ABCDEF01/ABCDEF01.GEN");
    const QString outside = scratchDir() + "/outside";
    CopyTree(kData + "/a", outside);
    // A rectangle named ".." would read the general information file of the parent.
    QFile::copy(kData + "/a/ABCDEF01/ABCDEF01.GEN", outside + "/...gen");
    struct Case {
        const char* what;
        QString folder;
    } cases[] = {
        {"no VTH01 record", withThf("\x1eVTH01", "\x1eXTH01")},
        {"no general information file", noGen},
        {"no GIN01 record", EditedChart({{0, "XIN01"}})},
        {"ARV not a number", EditedChart({{136, "00x84320"}})},
        {"LSO not an angle", EditedChart({{152, "-07a0000.00"}})},
        {"BAD with a slash", EditedChart({{285, "../../etc/pw"}})},
        {"NAM leaving the folder", withThf("ABCDEF01", "..      ")},
        {"NAM with a colon", withThf("ABCDEF01", "C:ABCDEF")},
        {"tile map past the end", EditedChart({}, 330)},
        {"empty folder", scratchDir()},
        {"missing folder", scratchDir() + "/none"},
        {"drive letter", "C"},
        {"drive letter and colon", "d:"},
        {"empty setting", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ReadAdrgHeader(k.folder), QString());
    }
}

// The import's engine call resolves getadrg in the built library and draws the
// same pixels as gdal_translate.
TEST_F(Adrg, EngineCallThroughTheLoadedLibrary)
{
    const QImage ref(kData + "/a.png");
    PixelArray p;
    ASSERT_TRUE(AllocPixels(p, 128, 128));
    ASSERT_EQ(EngineGetAdrg(kData + "/a/ABCDEF01/ABCDEF01.IMG", p, 4, 0, 0, 1, 1), 128 * 128);
    int faults = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            faults += At(p, x, y) != int32_t(ref.pixel(128 + x, 128 + y) & 0xFFFFFF);
    EXPECT_EQ(faults, 0);
}

// Into a map picture the chart lands where gdalwarp puts it; a stored map and
// tiles numbered in order (TIF "N") give the same picture; the question is asked
// and the tile map shrinks to one element.
TEST_F(Adrg, ImportMatchesGdalwarp)
{
    const QImage ref(kData + "/a_warp.png");
    for (const QString& chart : {kData + "/a", EditedChart({{297, "N"}})}) {
        SCOPED_TRACE(chart.toStdString());
        AdrgFolder = chart;
        ClearPrompts();
        PicDoc* d = GeoPicture(Flat(150, 100, qRgb(0, 0, 0)), 1, kInside);
        ImportAdrgMap(0, d);
        EXPECT_LT(Rmse(Bitmap(d), ref), 3.0);
        EXPECT_LT(Rmse(Screen(d), ref), 3.0);
        EXPECT_TRUE(Asked(QStringLiteral("Зберегти ADRG у зображенні?")));
        EXPECT_EQ(AdrgHeader.TileIndexMap.size(), 1u);
        d->CloseWindow(1);
    }
}

// Rectangles in subfolders: sorted without regard to case, "." folders and folders
// without a header left out; a later rectangle lies over an earlier one; a map
// entry of 0 leaves its tile white.
TEST_F(Adrg, RectangleFoldersInOrder)
{
    const QString dir = scratchDir();
    CopyTree(kData + "/a", dir + "/a1");
    CopyTree(kData + "/b", dir + "/B2");
    CopyTree(kData + "/c", dir + "/c3");
    CopyTree(kData + "/b", dir + "/.x");
    QDir().mkpath(dir + "/d4");
    ASSERT_TRUE(writeBytes(dir + "/d4/readme.txt", "no chart"));
    ASSERT_EQ(AdrgRectangleFolders(dir), (QStringList{dir + "/a1", dir + "/B2", dir + "/c3"}));
    // Tile (0, 0) of chart a has no entry.
    QByteArray g = readBytes(dir + "/a1/ABCDEF01/ABCDEF01.GEN");
    g.replace("000010000200003000040000500006\x1e", "000000000200003000040000500006\x1e");
    ASSERT_TRUE(writeBytes(dir + "/a1/ABCDEF01/ABCDEF01.GEN", g));

    AdrgFolder = dir;
    PicDoc* d = GeoPicture(Flat(150, 100, qRgb(0, 0, 0)), 1, kWhole);
    ImportAdrgMap(0, d);
    const PixelArray p = Bitmap(d);
    const auto pixelOf = [&](float lon, float lat) {
        return At(p, int(std::lround((lon + 76.0) / 0.75 * 149)), int(std::lround((45.5 - lat) / 0.5 * 99)));
    };
    EXPECT_EQ(pixelOf(-75.6f, 45.4f), 0xC81E1E);   // b over a
    EXPECT_EQ(pixelOf(-75.3f, 45.1f), 0x1E1EC8);   // c
    EXPECT_EQ(pixelOf(-75.95f, 45.45f), 0xFFFFFF);   // a's tile (0, 0): no entry
    EXPECT_NE(pixelOf(-75.95f, 45.1f), 0xFFFFFF);    // a's tile (0, 1)
}

TEST_F(Adrg, NothingToDraw)
{
    // A box outside every rectangle: nothing drawn, no question.
    AdrgFolder = kData + "/a";
    PicDoc* d = GeoPicture(Flat(60, 40, qRgb(0, 0, 0)), 2, GeoBox{10.0f, 11.0f, 50.0f, 49.5f});
    ImportAdrgMap(0, d);
    EXPECT_EQ(At(Bitmap(d), 30, 20), 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("Завершено."));

    // No rectangle at all, also for a drive letter: the message and the folder.
    for (const QString& folder : {scratchDir(), QStringLiteral("C")}) {
        ClearPrompts();
        AdrgFolder = folder;
        ImportAdrgMap(0, d);
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Не знайдено файл ADRG\r\n") + folder);
        EXPECT_EQ(AskedPrompts()[0].style, 48);
    }

    // Not a map picture: nothing begins.
    ClearPrompts();
    labels.clear();
    d->Pictype = 3;
    ImportAdrgMap(0, d);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_TRUE(labels.isEmpty());
}

// A stop while tiles are placed leaves the picture as it was and asks nothing.
TEST_F(Adrg, StopWhileTilesArePlaced)
{
    AdrgFolder = kData + "/a";
    PicDoc* d = GeoPicture(Flat(150, 100, qRgb(0, 0, 0)), 1, kInside);
    // The stop comes after the first tile (counting from the operation's start).
    int events = 0;
    OperationHooks.ProcessEvents = [&] {
        if (RunLevel == 10 && ++events == 2)
            RunLevel = 0;
    };
    ImportAdrgMap(0, d);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_EQ(Rmse(Bitmap(d), Flat(150, 100, qRgb(0, 0, 0))), 0.0);
    EXPECT_EQ(Rmse(Screen(d), Flat(150, 100, qRgb(0, 0, 0))), 0.0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(AdrgHeader.TileIndexMap.size(), 1u);
}

}  // namespace
