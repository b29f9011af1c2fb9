// The web tile merge against tile servers started on 127.0.0.1: mosaicking, the
// cache and its save modes, the keep test, refused answers, a lost connection,
// a stop, the WMS and National Map requests and a local Virtual Earth folder.
#include "imagery/webtiles.h"

#include "imagery/tileaddress.h"
#include "merge_fixture.h"
#include "pixel_compare.h"
#include "picture/pngtojpeg.h"
#include "platform/tempdir.h"
#include "runtime/download.h"
#include "runtime/settings_vars.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cmath>

using namespace testsupport;

namespace {

const QString kTiles = QStringLiteral(OVX_TEST_DATA_DIR "/webtiles");
const QString kFetch = QStringLiteral("Отримати з Інтернету... ");
const QString kKeepOsm = QStringLiteral("Зберегти OpenStreetMap у зображенні?");
const QString kNoConnection = QStringLiteral("*** Не вдалося підключитися до Інтернету ***");
const GeoBox kBox{-75.5f, -75.0f, 45.5f, 45.2f};   // tiles 297-298 / 366-367 at zoom 10
const QStringList kServedTiles = {"10/297/366.png", "10/298/366.png", "10/297/367.png", "10/298/367.png"};

QByteArray Encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format, quality);
    return out;
}

class WebTiles : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        InternetSettings = InternetSettingsRecord{};
        InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
        CloseInternet();
        SlowMode = false;
        served = scratchDir();
        for (const QString& t : kServedTiles) {
            QDir().mkpath(QFileInfo(served + "/tiles/" + t).path());
            QFile::copy(kTiles + "/tiles/" + t, served + "/tiles/" + t);
        }
        cache = scratchDir();
        log = scratchDir() + "/requests.log";
        DownloadPngToJpeg = [](const QString& png, const QString& jpeg) { return PngToJpeg(png, jpeg); };
    }
    void TearDown() override
    {
        DownloadPngToJpeg = nullptr;
        InternetSettings = InternetSettingsRecord{};
        CloseInternet();
        SlowMode = false;
        MergeTest::TearDown();
    }
    PicDoc* Target(int16_t kind = 1, GeoBox box = kBox, int w = 200, int h = 120)
    {
        return GeoPicture(Flat(w, h, qRgb(255, 255, 255)), kind, box);
    }
    QStringList Requests() const
    {
        return QString::fromUtf8(readBytes(log)).split('\n', Qt::SkipEmptyParts);
    }
    bool LabelStartsWith(const QString& text) const
    {
        for (const QString& l : labels)
            if (l.startsWith(text))
                return true;
        return false;
    }
    // Files left in the private temporary folder by tile runs.
    static QStringList TempTiles()
    {
        QStringList out;
        QDirIterator it(PrivateTempDir(), {"ovxtmp*"}, QDir::Files);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    QString served, cache, log;
};

// The mosaic of served gdal2tiles tiles matches gdalwarp of their GeoTIFF; save
// mode 1 keeps the tiles byte for byte, and a second run asks for nothing.
TEST_F(WebTiles, OsmMosaicCachedThenReused)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    OsmTileHost = QStringLiteral("127.0.0.1:%1/tiles").arg(server.port());
    InternetSettings.OpenStreetMapPath = cache;
    InternetSettings.OpenStreetMapSave = 1;
    const QStringList before = TempTiles();

    PicDoc* d = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    QStringList expected;
    for (const QString& t : {"10/297/366.png", "10/298/366.png", "10/297/367.png", "10/298/367.png"})
        expected << "/tiles/" + t;
    EXPECT_EQ(Requests(), expected);
    for (const QString& t : kServedTiles)
        EXPECT_EQ(readBytes(cache + "/" + t), readBytes(served + "/tiles/" + t)) << t.toStdString();
    const QImage ref(kTiles + "/ref.png");
    ASSERT_FALSE(ref.isNull());
    // No Mercator correction inside a tile: within a few levels of the reference.
    EXPECT_LT(Rmse(Screen(d), ref), 6.0);
    EXPECT_TRUE(Asked(kKeepOsm));
    EXPECT_TRUE(LabelStartsWith(kFetch + "366.png"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Об'єднання зображень...10/297/366.png")));
    EXPECT_EQ(TempTiles(), before);   // the run's temporary file is gone

    // Second run: every tile from the cache.
    labels.clear();
    ClearPrompts();
    PicDoc* again = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, again, 10);
    EXPECT_EQ(Requests(), expected);
    EXPECT_FALSE(LabelStartsWith(kFetch));
    EXPECT_LT(Rmse(Screen(again), ref), 6.0);
    EXPECT_TRUE(Asked(kKeepOsm));
}

// Save mode 2 fetches nothing; mode 0 uses the cache and keeps nothing new;
// refused answers (404, an HTML page) leave their tile out.
TEST_F(WebTiles, SaveModesAndRefusedAnswers)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    OsmTileHost = QStringLiteral("127.0.0.1:%1/tiles").arg(server.port());
    InternetSettings.OpenStreetMapPath = cache;

    InternetSettings.OpenStreetMapSave = 2;
    PicDoc* d = Target();
    const PixelArray white = Screen(d);
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    EXPECT_TRUE(Requests().isEmpty());
    for (const char* key : {"366.png", "367.png"})
        EXPECT_TRUE(labels.contains(kFetch + key)) << key;
    EXPECT_EQ(Screen(d).data, white.data);
    EXPECT_TRUE(Asked(kKeepOsm));

    // Mode 0: a red tile in the cache is used; fetched ones are not kept; the
    // missing one (404) and an HTML page stand for refused answers.
    InternetSettings.OpenStreetMapSave = 0;
    QDir().mkpath(cache + "/10/297");
    Flat(256, 256, qRgb(255, 0, 0)).save(cache + "/10/297/366.png");
    QFile::remove(served + "/tiles/10/298/367.png");
    writeBytes(served + "/tiles/10/297/367.png", "<html><body>no tile</body></html>");
    labels.clear();
    PicDoc* e = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, e, 10);
    EXPECT_EQ(Requests(), QStringList({"/tiles/10/298/366.png", "/tiles/10/297/367.png", "/tiles/10/298/367.png"}));
    EXPECT_FALSE(QFileInfo::exists(cache + "/10/298/366.png"));
    const PixelArray s = Screen(e);
    EXPECT_EQ(At(s, 5, 5), 0xFF0000);                         // the cached red tile (north-west)
    EXPECT_NE(At(s, 195, 5), 0xFFFFFF);                       // fetched (north-east)
    EXPECT_EQ(At(s, 5, 115), 0xFFFFFF);                       // the HTML page: left out
    EXPECT_EQ(At(s, 195, 115), 0xFFFFFF);                     // the 404: left out
}

// A tile of the older flat layout moves into the tree; when the tree cannot be
// made, the flat file is used and stays.
TEST_F(WebTiles, FlatLayoutMigration)
{
    InternetSettings.OpenStreetMapPath = cache;
    InternetSettings.OpenStreetMapSave = 2;
    const QByteArray red = Encoded(Flat(256, 256, qRgb(255, 0, 0)), "PNG");
    writeBytes(cache + "/366.png", red);
    PicDoc* d = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    EXPECT_FALSE(QFileInfo::exists(cache + "/366.png"));
    EXPECT_EQ(readBytes(cache + "/10/297/366.png"), red);   // the first tile of row 366 moved it
    EXPECT_EQ(At(Screen(d), 5, 5), 0xFF0000);

    const QString blocked = scratchDir();
    writeBytes(blocked + "/10", "a file where the zoom folder belongs");
    writeBytes(blocked + "/367.png", red);
    InternetSettings.OpenStreetMapPath = blocked;
    PicDoc* e = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, e, 10);
    EXPECT_EQ(readBytes(blocked + "/367.png"), red);
    EXPECT_EQ(At(Screen(e), 5, 115), 0xFF0000);
    EXPECT_EQ(At(Screen(e), 5, 5), 0xFFFFFF);
}

// The keep test, with answers of the stub: small JPEGs are drawn but not kept, a
// small PNG of OpenStreetMap is kept, a PNG for a National Map ".jpg" is turned
// into a JPEG, drawn and kept.
TEST_F(WebTiles, KeepTestOfFetchedTiles)
{
    const QString root = scratchDir();
    PortProcess stub("python3", {OVX_TEST_DATA_DIR "/tile_stub.py", root, log});
    ASSERT_TRUE(stub.ok());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(stub.port());
    OsmTileHost = WmsHost = NationalMapHost = host;
    InternetSettings.ToporamaPath = InternetSettings.OpenStreetMapPath = InternetSettings.NationalMapPath = cache;
    InternetSettings.ToporamaSave = InternetSettings.OpenStreetMapSave = InternetSettings.NationalMapSave = 1;
    const GeoBox one{-75.3f, -75.25f, 45.45f, 45.4f};   // inside tile 297/366 at zoom 10

    const QByteArray smallJpeg = readBytes(kTiles + "/small.jpg");
    ASSERT_LT(smallJpeg.size(), 1100);
    writeBytes(root + "/answer.bin", smallJpeg);
    writeBytes(root + "/answer.type", "image/jpeg");
    PicDoc* d = Target(1, one, 20, 20);
    MergeWebTiles(0, MapType::ToporamaImage, d, 10);
    EXPECT_GT(qBlue(At(Screen(d), 10, 10)), 150);
    EXPECT_EQ(qRed(At(Screen(d), 10, 10)), 0);
    EXPECT_FALSE(QFileInfo::exists(cache + "/10/297/" + TileKey(9, 366, 297, 10)));

    const QByteArray smallPng = Encoded(Flat(256, 256, qRgb(0, 200, 0)), "PNG");
    ASSERT_LT(smallPng.size(), 1100);
    writeBytes(root + "/answer.bin", smallPng);
    writeBytes(root + "/answer.type", "image/png");
    MergeWebTiles(0, MapType::OpenStreetMap, Target(1, one, 20, 20), 10);
    EXPECT_EQ(readBytes(cache + "/10/297/366.png"), smallPng);

    MergeWebTiles(0, MapType::NationalMapTopo, d = Target(1, one, 20, 20), 10);
    const QByteArray kept = readBytes(cache + "/r/10/297/366.jpg");
    EXPECT_TRUE(kept.startsWith("\xFF\xD8")) << kept.left(4).toHex().toStdString();
    EXPECT_GT(qGreen(At(Screen(d), 10, 10)), 150);
}

// The WMS queries and the National Map path, as the stub receives them.
TEST_F(WebTiles, WmsAndNationalMapRequests)
{
    const QString root = scratchDir();
    PortProcess stub("python3", {OVX_TEST_DATA_DIR "/tile_stub.py", root, log});
    ASSERT_TRUE(stub.ok());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(stub.port());
    WmsHost = NationalMapHost = host;
    writeBytes(root + "/answer.bin", Encoded(Flat(256, 256, qRgb(9, 9, 9)), "GIF"));
    writeBytes(root + "/answer.type", "image/gif");
    const GeoBox one{-75.3f, -75.25f, 45.45f, 45.4f};
    TileHosts hosts;
    hosts.wms = hosts.nationalMap = host;
    for (int zoom : {10, 12, 14}) {
        QFile::remove(log);
        MergeWebTiles(0, MapType::ToporamaVector, Target(1, one, 20, 20), zoom);
        TileRange r;
        const float lat[4] = {one.north, one.north, one.south, one.south};
        const float lon[4] = {one.west, one.east, one.east, one.west};
        ASSERT_TRUE(TileRangeOf(ExtentOfCorners(lat, lon), zoom, r));
        const QString request = TileRequest({4, zoom, r.rowFirst, r.colFirst, TileKey(4, r.rowFirst, r.colFirst, zoom)}, hosts);
        ASSERT_FALSE(Requests().isEmpty());
        EXPECT_EQ("http://" + host + Requests().first(), request);
        EXPECT_EQ(Requests().first().contains("TOPONYME_0:BNDT_50K"), zoom == 14);
        EXPECT_EQ(Requests().first().contains("TOPONYME_0:BNDT_250K"), zoom == 12);
    }
    QFile::remove(log);
    writeBytes(root + "/answer.bin", Encoded(Flat(256, 256, qRgb(9, 9, 9)), "JPEG"));
    writeBytes(root + "/answer.type", "image/jpeg");
    MergeWebTiles(0, MapType::ToporamaImage, Target(1, one, 20, 20), 10);
    ASSERT_EQ(Requests().size(), 1);
    EXPECT_TRUE(Requests()[0].contains("&LAYERS=CANIMAGE:CANIMAGE/CANIMAGE&BBOX="));

    // Over the 180 degree meridian the National Map path carries the unwrapped column.
    QFile::remove(log);
    MergeWebTiles(0, MapType::NationalMapTopo, Target(2, GeoBox{170, 190, 20, 10}, 40, 20), 2);
    EXPECT_EQ(Requests(), QStringList({"/arcgis/rest/services/USGSTopo/MapServer/tile/2/1/3",
                                       "/arcgis/rest/services/USGSTopo/MapServer/tile/2/1/4"}));
}

// No connection before the first tile: the run ends with the message, no
// question, the bitmap as it was and no temporary file.
TEST_F(WebTiles, NoConnectionEndsTheRun)
{
    int port = 0;
    {
        LoopbackFileServer gone(served, log);
        ASSERT_TRUE(gone.ok());
        port = gone.port();
    }
    OsmTileHost = QStringLiteral("127.0.0.1:%1/tiles").arg(port);
    const QStringList before = TempTiles();
    PicDoc* d = Target();
    const PixelArray bitmap = Bitmap(d);
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    EXPECT_TRUE(labels.contains(kNoConnection));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Bitmap(d).data, bitmap.data);
    EXPECT_EQ(Screen(d).data, bitmap.data);   // the row was not shown
    EXPECT_EQ(TempTiles(), before);
}

// A stop in the middle of a row ends the run: no question, the stopped text.
TEST_F(WebTiles, StopMidRow)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    OsmTileHost = QStringLiteral("127.0.0.1:%1/tiles").arg(server.port());
    onLabel = [](const QString& text) {
        if (text.endsWith(QLatin1String("10/298/366.png")))
            RunLevel = 0;
    };
    PicDoc* d = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    onLabel = nullptr;
    EXPECT_EQ(labels.last(), QStringLiteral("Зупинено користувачем."));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Requests().size(), 2);
}

// A Virtual Earth template naming a folder: no request; the flat file, else the
// tree. Slow mode marks the fetch text. A 3-D picture: nothing at all.
TEST_F(WebTiles, LocalVirtualEarthFolderSlowModeAndOtherKinds)
{
    const QString local = scratchDir();
    VirtualEarthTileHost = local;
    const QString key = TileKey(MapType::VirtualEarthRoad, 366, 297, 10);
    writeBytes(local + "/" + key, Encoded(Flat(256, 256, qRgb(255, 0, 0)), "PNG"));
    QDir().mkpath(local + "/10/297");
    writeBytes(local + "/10/297/" + TileKey(1, 367, 297, 10), Encoded(Flat(256, 256, qRgb(0, 0, 255)), "PNG"));
    // The user turns slow mode on once the run has begun.
    onLabel = [](const QString& text) {
        if (text.startsWith(QStringLiteral("Отримати")))
            SlowMode = true;
    };
    PicDoc* d = Target();
    MergeWebTiles(0, MapType::VirtualEarthRoad, d, 10);
    onLabel = nullptr;
    SlowMode = false;
    EXPECT_EQ(At(Screen(d), 5, 5), 0xFF0000);
    EXPECT_EQ(At(Screen(d), 5, 115), 0x0000FF);
    // From the tile after the switch on, the fetch text ends in "[S]".
    EXPECT_TRUE(labels.contains(kFetch + TileKey(1, 366, 298, 10) + "[S]")) << labels.join(" | ").toStdString();
    VirtualEarthTileHost.clear();

    labels.clear();
    ClearPrompts();
    PicDoc* view = Target(3);
    MergeWebTiles(0, MapType::OpenStreetMap, view, 10);
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

}  // namespace
