// The web tile merge against tile servers started on 127.0.0.1: mosaicking, the
// cache and its save modes, the keep test, refused answers, a lost connection,
// a stop, the WMS and National Map requests and a local Virtual Earth folder.
#include "imagery/webtiles.h"

#include "imagery/tileaddress.h"
#include "merge_fixture.h"
#include "pixel_compare.h"
#include "picture/picturefile.h"
#include "pictureformats/tiledecode.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "runtime/download.h"
#include "runtime/settings_vars.h"
#include "testing/fulldisk.h"
#include "testing/plantedentry.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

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
    // Mercator rows inside each tile: within a few levels of the reference (the
    // tiles' own resampling stays).
    EXPECT_LT(Rmse(Screen(d), ref), 4.0);   // 4.5 with rows even in latitude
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
    EXPECT_LT(Rmse(Screen(again), ref), 4.0);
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
    EXPECT_FALSE(Asked(kKeepOsm)) << "no tile read: nothing offered for keeping";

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
    // The end names the tiles not fetched and why, never a plain "Завершено.".
    EXPECT_EQ(StatusText, QStringLiteral("Завершено з пропусками. Не отримано плиток: 2 — 10/297/367.png "
                                         "(відповідь не є файлом PNG), 10/298/367.png (сервер відповів HTTP 404)."));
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

// A tile of the older flat layout moved into the tree: another user's link at
// the tree's name, leading to a file not yet there, is never written through;
// it stays, the flat tile is drawn, and the cache failure is said in words
// naming the link's owner.
TEST_F(WebTiles, FlatTileMovedOverAnotherUsersLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to plant another user's link";
    const QByteArray red = Encoded(Flat(256, 256, qRgb(255, 0, 0)), "PNG");
    const QString folder = scratchDir();
    const QString victim = scratchDir() + "/victim.png";
    writeBytes(folder + "/366.png", red);
    QDir().mkpath(folder + "/10/297");
    const QString tree = folder + "/10/297/366.png";
    ASSERT_TRUE(testsupport::PlantEntry(tree, S_IFLNK, testsupport::kOtherUser, 0, victim));
    InternetSettings.OpenStreetMapPath = folder;
    InternetSettings.OpenStreetMapSave = 2;
    PicDoc* d = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    EXPECT_FALSE(QFileInfo::exists(victim)) << "written through the link";
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(tree).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(At(Screen(d), 5, 5), 0xFF0000);
    EXPECT_TRUE(labels.join('|').contains(QStringLiteral("uid 65522"))) << labels.join('|').toStdString();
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
    EXPECT_TRUE(Requests()[0].contains("&LAYERS=CANIMAGE:CANIMAGE/CANIMAGE&STYLES=&BBOX="));

    // Over the 180 degree meridian the National Map path carries the unwrapped column.
    QFile::remove(log);
    MergeWebTiles(0, MapType::NationalMapTopo, Target(2, GeoBox{170, 190, 20, 10}, 40, 20), 2);
    EXPECT_EQ(Requests(), QStringList({"/arcgis/rest/services/USGSTopo/MapServer/tile/2/1/3",
                                       "/arcgis/rest/services/USGSTopo/MapServer/tile/2/1/4"}));
}

// Where tile pixels land: a table of points, their EPSG:3857 coordinates from
// gdaltransform (-s_srs EPSG:4326 -t_srs EPSG:3857), and zooms 1 to 18. Each
// case puts one coded tile in the cache of a map type (the tile servers' types
// and the two WMS types in turn), merges it into a small target whose middle
// pixel lies on the point (a latitude-longitude rectangle, and a sheared
// quadrilateral), and reads back which tile position that pixel took. The tile
// servers' tiles are Web Mercator: rows even in Mercator y, 256 pixel centres
// across; a WMS answer is the box its request writes, rows even in latitude.
// The code resolves 1/16 pixel: R and G are the position inside a block of 32
// pixels times 8, B names the block (cases within a pixel of a block's edge are
// not read: the blocks' codes mix there).
TEST_F(WebTiles, TilePixelsLandWhereEpsg3857PutsThem)
{
    struct Point {
        double lat, lon, x, y;   // degrees; EPSG:3857 metres
    };
    const Point points[] = {
        {50.4501953125, 30.51953125, 3397418.6779994, 6524609.88450657},
        {49.83984375, 24.0302734375, 2675037.80268563, 6418585.65971197},
        {46.48046875, 30.73046875, 3420900.13308861, 5857681.83767167},
        {45.419921875, -75.7001953125, -8426907.19513885, 5687873.63242835},
        {0.2998046875, 0.7001953125, 77945.3856433371, 33374.2574474894},
        {0.0009765625, -0.0009765625, -108.710440227806, 108.71044023307},
        {-33.8603515625, 151.2099609375, 16832615.8544333, -4010066.03109078},
        {-54.7998046875, -68.2998046875, -7603099.47909254, -7323108.82629672},
        {84.900390625, 10.0, 1113194.90793274, 19845890.5214015},
        {-84.900390625, -170.0, -18924313.4348565, -19845890.5214015},
        {64.1298828125, -21.900390625, -2437940.33254878, 9382823.38814097},
        {35.6796875, 139.6904296875, 15550267.5015061, 4256635.90558066},
        {-22.900390625, -43.2001953125, -4809023.74435746, -2619977.005146},
        {70.0, 179.900390625, 20026419.877886, 11068715.6593795},
        {-45.0, -179.900390625, -20026419.877886, -5621521.48619207},
        {60.0, 0.0, 0, 8399737.88981836},
        {12.5, -12.5, -1391493.63491592, 1402665.18996793},
        {78.2197265625, 15.650390625, 1742193.51509082, 14487404.174954},
        {-77.849609375, 166.669921875, 18553610.8336797, -14288655.5842842},
        {1.2900390625, 103.849609375, 11560485.6347054, 143618.626500236},
    };
    const int types[] = {MapType::OpenStreetMap, MapType::VirtualEarthRoad, MapType::VirtualEarthHybrid,
                         MapType::VirtualEarthAerial, MapType::GoogleAerial, MapType::GoogleRoad,
                         MapType::NationalMapTopo, MapType::NationalMapImagery, MapType::ToporamaVector,
                         MapType::ToporamaImage};
    InternetSettings.OpenStreetMapPath = InternetSettings.VirtualEarthPath = InternetSettings.GoogleMapPath =
        InternetSettings.NationalMapPath = InternetSettings.ToporamaPath = cache;
    InternetSettings.OpenStreetMapSave = InternetSettings.VirtualEarthSave = InternetSettings.GoogleMapSave =
        InternetSettings.NationalMapSave = InternetSettings.ToporamaSave = 2;   // the cache only

    QImage coded(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            coded.setPixel(x, y, qRgb((x % 32) * 8, (y % 32) * 8, (x / 32) * 16 + (y / 32) * 2));
    const QByteArray tileBytes = Encoded(coded, "PNG");   // read by content, whatever the name
    const double half = 20037508.342789244;               // half the EPSG:3857 world, metres
    const double d = std::ldexp(1.0, -14);                 // target pixel, degrees (exact in float)
    TileHosts hosts;
    hosts.wms = QStringLiteral("wms.test");
    // The runs' temporary names come without their random pause.
    SetSleepHook([](int) {});
    struct SleepBack {
        ~SleepBack() { SetSleepHook(nullptr); }
    } sleepBack;

    int cases = 0, read = 0;
    for (int kind : {1, 2}) {
        for (int zoom = 1; zoom <= 18; ++zoom) {
            for (size_t i = 0; i < std::size(points); ++i) {
                const Point& p = points[i];
                const int type = types[(i + size_t(zoom)) % std::size(types)];
                // The oracle: global pixel of the grid, its tile and the position in it.
                const double n = std::ldexp(256.0, zoom);
                const double gx = (p.x + half) / (2 * half) * n, gy = (half - p.y) / (2 * half) * n;
                const qint32 col = qint32(std::floor(gx / 256)), row = qint32(std::floor(gy / 256));
                double ex = gx - 256.0 * col - 0.5, ey = gy - 256.0 * row - 0.5;
                if (type == MapType::ToporamaVector || type == MapType::ToporamaImage) {
                    // The box the request asks for: west,south,east,north.
                    const QString request = TileRequest({type, zoom, row, col, TileKey(type, row, col, zoom)}, hosts);
                    const QStringList box = request.section("&BBOX=", 1).section('&', 0, 0).split(',');
                    ASSERT_EQ(box.size(), 4) << request.toStdString();
                    const double w = box[0].toDouble(), s = box[1].toDouble(), e = box[2].toDouble(),
                                 nn = box[3].toDouble();
                    ex = (p.lon - w) / (e - w) * 256 - 0.5;
                    ey = (nn - p.lat) / (nn - s) * 256 - 0.5;
                }
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " zoom " << zoom << " type " << type
                                                  << " point " << p.lat << "," << p.lon << " expected " << ex
                                                  << "," << ey);
                const QString key = TileKey(type, row, col, zoom);
                const QString file = TileCacheName(cache, type, zoom, col, key);
                QDir().mkpath(QFileInfo(file).path());
                ASSERT_TRUE(writeBytes(file, tileBytes));

                // Middle pixel (2, 2) on the point: a rectangle, or a sheared frame
                // whose latitude changes along its rows too.
                PicDoc* t = Target(kind, GeoBox{float(p.lon - 2 * d), float(p.lon + 2 * d), float(p.lat + 2 * d),
                                                float(p.lat - 2 * d)},
                                   5, 5);
                if (kind == 2) {
                    t->lon1 = float(p.lon - 3 * d), t->lat1 = float(p.lat + d);
                    t->lon2 = float(p.lon + d), t->lat2 = float(p.lat + 3 * d);
                    t->lon3 = float(p.lon + 3 * d), t->lat3 = float(p.lat - d);
                    t->lon4 = float(p.lon - d), t->lat4 = float(p.lat - 3 * d);
                }
                MergeWebTiles(0, type, t, zoom);
                QFile::remove(file);
                const int32_t v = At(Screen(t), 2, 2);
                t->CloseWindow(1);
                ++cases;

                const auto inBlock = [](double v) {
                    const double m = v - 32 * std::floor(v / 32);
                    return m > 0.75 && m < 30.25;
                };
                if (!inBlock(ex) || !inBlock(ey))
                    continue;
                ++read;
                const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
                ASSERT_LT(b, 128) << "the tile was not drawn there";
                const double gotX = 32 * (b / 16) + r / 8.0, gotY = 32 * ((b % 16) / 2) + g / 8.0;
                EXPECT_NEAR(gotX, ex, 0.2);
                EXPECT_NEAR(gotY, ey, 0.2);
            }
        }
    }
    EXPECT_EQ(cases, 2 * 18 * int(std::size(points)));
    EXPECT_GT(read, cases * 3 / 4);
}

// A WMS server that checks its requests as WMS 1.1.1 does (the stub answers a
// ServiceException document otherwise): both WMS types get their tile drawn.
TEST_F(WebTiles, WmsRequestsAreValidGetMaps)
{
    const QString root = scratchDir();
    PortProcess stub("python3", {OVX_TEST_DATA_DIR "/tile_stub.py", root, log});
    ASSERT_TRUE(stub.ok());
    WmsHost = QStringLiteral("127.0.0.1:%1").arg(stub.port());
    const GeoBox one{-75.3f, -75.25f, 45.45f, 45.4f};   // inside one tile at zooms 10 and 14
    const QByteArray gif = readBytes(kTiles + "/black.gif"), jpeg = Encoded(Flat(256, 256, qRgb(0, 0, 0)), "JPEG");
    ASSERT_TRUE(gif.startsWith("GIF"));
    const struct {
        int type, zoom;
        QByteArray answer;
        const char* mime;
    } cases[] = {
        {MapType::ToporamaVector, 10, gif, "image/gif"},
        {MapType::ToporamaVector, 14, gif, "image/gif"},
        {MapType::ToporamaImage, 12, jpeg, "image/jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        QFile::remove(log);
        writeBytes(root + "/answer.bin", c.answer);
        writeBytes(root + "/answer.type", c.mime);
        PicDoc* d = Target(1, one, 20, 20);
        MergeWebTiles(0, c.type, d, c.zoom);
        ASSERT_FALSE(Requests().isEmpty());
        for (const QString& r : Requests()) {
            EXPECT_FALSE(r.contains(" !! ")) << r.toStdString();
            EXPECT_TRUE(r.contains("VERSION=1.1.1&") && r.contains("&STYLES=&")) << r.toStdString();
        }
        EXPECT_LT(qRed(At(Screen(d), 10, 10)), 40);   // drawn
    }
}

// A PNG whose header claims a size but whose pixels are cut off after it: enough
// for the header to be read.
QByteArray PngHeaderOnly(quint32 w, quint32 h)
{
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto be = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be(quint32(data.size())) + body + be(crc(body));
    };
    const QByteArray ihdr = be(w) + be(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(QByteArray(64, 0)).mid(4));
}

// Answers larger than the 256 x 256 pixels asked for are refused before they are
// decoded: left out, said once per run on the status line, never a message box.
// Smaller answers are drawn over their part of the tile.
TEST_F(WebTiles, AnswersLargerThanAskedForAreRefused)
{
    const QString root = scratchDir();
    PortProcess stub("python3", {OVX_TEST_DATA_DIR "/tile_stub.py", root, log});
    ASSERT_TRUE(stub.ok());
    OsmTileHost = QStringLiteral("127.0.0.1:%1").arg(stub.port());
    const struct {
        QByteArray answer;
        bool drawn;
        QString shown;
    } cases[] = {
        {Encoded(Flat(256, 256, qRgb(0, 0, 0)), "PNG"), true, {}},
        {Encoded(Flat(200, 180, qRgb(0, 0, 0)), "PNG"), true, {}},
        {Encoded(Flat(257, 256, qRgb(0, 0, 0)), "PNG"), false, "257 x 256"},
        {Encoded(Flat(512, 512, qRgb(0, 0, 0)), "PNG"), false, "512 x 512"},
        {PngHeaderOnly(11900, 11900), false, "11900 x 11900"},
        {PngHeaderOnly(12001, 12001), false, "12001 x 12001"},
        {PngHeaderOnly(256, 300000), false, "256 x 300000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.size());
        writeBytes(root + "/answer.bin", c.answer);
        QFile::remove(log);
        labels.clear();
        ClearPrompts();
        PicDoc* d = Target();   // four tiles
        MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
        EXPECT_EQ(Requests().size(), 4);
        const PixelArray s = Screen(d);
        EXPECT_EQ(At(s, 5, 5) == 0, c.drawn);
        EXPECT_EQ(At(s, 195, 115) == 0, c.drawn);
        const QStringList shown = labels.filter(QStringLiteral("відхилено"));
        if (c.drawn) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1) << labels.join(" | ").toStdString();   // once for the run
            EXPECT_EQ(shown[0], "*** Плитку 366.png відхилено: зображення " + c.shown +
                                    " пікселів, запитано 256 x 256 ***");
        }
        // The one question is the keep question, asked only when a tile was drawn.
        ASSERT_EQ(AskedPrompts().size(), c.drawn ? 1 : 0);
        if (c.drawn)
            EXPECT_EQ(AskedPrompts()[0].text, kKeepOsm);
    }
}

// Tiles that cannot be read leave their holes, and the run's end names them:
// how many, the first names as the status line showed them, and why; never a
// plain "Завершено." over a hole.
TEST_F(WebTiles, UnreadTilesAreNamedAtTheEnd)
{
    const QString root = scratchDir();
    PortProcess stub("python3", {OVX_TEST_DATA_DIR "/tile_stub.py", root, log});
    ASSERT_TRUE(stub.ok());
    OsmTileHost = QStringLiteral("127.0.0.1:%1").arg(stub.port());
    QByteArray damaged = Encoded(Flat(256, 256, qRgb(0, 0, 0)), "PNG");
    damaged.truncate(damaged.size() - 30);   // the header whole, the rows cut
    const QString tiles = QStringLiteral("10/297/366.png (%1), 10/298/366.png (%1), 10/297/367.png (%1), "
                                         "10/298/367.png (%1).");
    const struct {
        const char* what;
        QByteArray answer;
        QByteArray decoder;   // how a stand-in decoder ends (empty: the program's own decoder)
        QString end;
    } cases[] = {
        {"whole tiles", Encoded(Flat(256, 256, qRgb(0, 0, 0)), "PNG"), {}, QStringLiteral("Завершено.")},
        {"damaged tiles", damaged, {},
         QStringLiteral("Нічого не намальовано. Не прочитано плиток: 4 — ") + tiles.arg("пошкоджений файл")},
        {"tiles larger than asked for", Encoded(Flat(257, 256, qRgb(0, 0, 0)), "PNG"), {},
         QStringLiteral("Нічого не намальовано. Не прочитано плиток: 4 — ") +
             tiles.arg("257 x 256 пікселів, запитано 256 x 256")},
        // A tile longer than the program decodes itself goes to the decoder
        // process, which crashes on it.
        {"tiles the decoder crashes on",
         Encoded(Flat(256, 256, qRgb(0, 0, 0)), "PNG") + QByteArray(int(kSmallPictureBytes), 'x'), "kill -SEGV $$",
         QStringLiteral("Нічого не намальовано. Не прочитано плиток: 4 — ") +
             tiles.arg("програма читання аварійно завершилася (SIGSEGV)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(root + "/answer.bin", c.answer);
        labels.clear();
        ClearPrompts();
        if (!c.decoder.isEmpty())
            UseStandInDecoder(c.decoder);
        PicDoc* d = Target();
        MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
        UseOwnDecoder();
        EXPECT_EQ(StatusText, c.end);
        EXPECT_EQ(labels.last(), c.end);
        // The keep question comes when a tile was drawn, and no other.
        const bool drawn = c.end == QStringLiteral("Завершено.");
        ASSERT_EQ(AskedPrompts().size(), drawn ? 1 : 0);
        if (drawn)
            EXPECT_EQ(AskedPrompts()[0].text, kKeepOsm);
    }
    // More than five: the first five, and how many more.
    PicDoc* wide = Target(1, GeoBox{-75.5f, -74.0f, 45.5f, 45.2f}, 300, 120);
    writeBytes(root + "/answer.bin", damaged);
    MergeWebTiles(0, MapType::OpenStreetMap, wide, 10);
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Нічого не намальовано. Не прочитано плиток: 10 — 10/297/366.png")))
        << StatusText.toStdString();
    EXPECT_TRUE(StatusText.endsWith(QStringLiteral("(пошкоджений файл) та ще 5."))) << StatusText.toStdString();
}

// A full disk: a cache that cannot be written keeps nothing, says so once and
// the tiles are still drawn; a temporary file that cannot be written ends the
// run with the write failure shown, not a silent stop.
TEST_F(WebTiles, FullDiskIsSaid)
{
    FullDisk disk;
    if (!disk.real())
        GTEST_SKIP() << "no private mount here";
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    OsmTileHost = QStringLiteral("127.0.0.1:%1/tiles").arg(server.port());
    const QString full = disk.dir() + "/cache";
    QDir().mkpath(full + "/10/297");
    InternetSettings.OpenStreetMapPath = full;
    InternetSettings.OpenStreetMapSave = 1;
    disk.fill();

    PicDoc* d = Target();
    MergeWebTiles(0, MapType::OpenStreetMap, d, 10);
    EXPECT_EQ(Requests().size(), 4);
    EXPECT_NE(At(Screen(d), 5, 5), 0xFFFFFF);   // drawn all the same
    EXPECT_NE(At(Screen(d), 195, 115), 0xFFFFFF);
    const QStringList said = labels.filter(QStringLiteral("Плитку не збережено в кеші. Не вдалося записати файл: ") +
                                           full + "/10/297/366.png");
    EXPECT_EQ(said.size(), 1) << labels.join(" | ").toStdString();
    EXPECT_EQ(labels.filter(QStringLiteral("не збережено")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(full + "/10/297/366.png"));
    EXPECT_TRUE(Asked(kKeepOsm));

    // The run's temporary file on the full disk: the first fetch ends the run.
    RemovePrivateTempDir();
    SetPrivateTempBase(disk.dir());
    labels.clear();
    ClearPrompts();
    InternetSettings.OpenStreetMapPath.clear();
    PicDoc* e = Target();
    const PixelArray bitmap = Bitmap(e);
    MergeWebTiles(0, MapType::OpenStreetMap, e, 10);
    RemovePrivateTempDir();
    SetPrivateTempBase({});
    const QStringList failed = labels.filter(QStringLiteral("*** Не вдалося записати файл: "));
    ASSERT_EQ(failed.size(), 1) << labels.join(" | ").toStdString();
    EXPECT_TRUE(failed[0].contains(disk.dir())) << failed[0].toStdString();
    EXPECT_FALSE(labels.contains(kNoConnection));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Bitmap(e).data, bitmap.data);
    // The end says the run broke off on the write, not "Завершено.".
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral(
        "Об'єднання OpenStreetMap перервано на плитці 10/297/366.png: не вдалося записати файл: ") + disk.dir()))
        << StatusText.toStdString();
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
    // The end says the run broke off and why, at which tile: never "Завершено.",
    // nor a picture with nothing to show.
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral(
        "Об'єднання OpenStreetMap перервано на плитці 10/297/366.png: не вдалося підключитися до Інтернету")))
        << StatusText.toStdString();
    EXPECT_EQ(labels.last(), StatusText);
    EXPECT_FALSE(labels.contains(QStringLiteral("Завершено.")));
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
