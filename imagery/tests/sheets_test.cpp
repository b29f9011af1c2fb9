// The map-sheet fetch against an archive server started on 127.0.0.1: the cache
// modes, the warp against gdalwarp, the empty cache folder (no cache at all), the
// index grid, refused sheets and a stop.
#include "imagery/ntssheets.h"
#include "imagery/webtiles.h"

#include "merge_fixture.h"
#include "pixel_compare.h"
#include "platform/helpers.h"
#include "runtime/download.h"
#include "runtime/settings_vars.h"
#include "testing/plantedentry.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/sheets");
const QString kArchivePath = QStringLiteral("/pub/nrcan_rncan/raster/toporama/50k_geo_tif/031/g/toporama_031g05_geo.zip");
const GeoBox kInside{-75.9f, -75.6f, 45.45f, 45.3f};   // inside sheet 031g05

class Sheets : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        InternetSettings = InternetSettingsRecord{};
        InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
        CloseInternet();
        SheetIndexGrid = 0;
        served = scratchDir();
        QDir().mkpath(served + QFileInfo(kArchivePath).path());
        QFile::copy(kData + "/toporama_031g05_geo.zip", served + kArchivePath);
        log = scratchDir() + "/requests.log";
        cache = scratchDir();
    }
    void TearDown() override
    {
        InternetSettings = InternetSettingsRecord{};
        CloseInternet();
        SheetIndexGrid = 0;
        MergeTest::TearDown();
    }
    PicDoc* Target(GeoBox box = kInside, int w = 150, int h = 75)
    {
        return GeoPicture(Flat(w, h, qRgb(255, 255, 255)), 2, box);
    }
    QStringList Requests() const { return QString::fromUtf8(readBytes(log)).split('\n', Qt::SkipEmptyParts); }
    // What the runs left in the private temporary folder besides converted pictures.
    static QStringList TempLeftovers()
    {
        QStringList out;
        QDirIterator it(GetTempDir(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!p.endsWith(QLatin1String(".jpg")))
                out << QFileInfo(p).fileName();
        }
        return out;
    }
    QString served, log, cache;
};

// Mode 1: one request, the converted sheet kept in the cache and drawn where
// gdalwarp puts the GeoTIFF; no archive or unpack folder left; a second run asks
// for nothing.
TEST_F(Sheets, DownloadedSheetIsKeptDrawnAndReused)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    InternetSettings.ToporamaPath = cache;
    InternetSettings.ToporamaSave = 1;
    const QStringList before = TempLeftovers();
    PicDoc* d = Target();
    FetchNtsMaps(0, 1, d);
    EXPECT_EQ(Requests(), QStringList{kArchivePath});
    const QByteArray kept = readBytes(cache + "/images/b50k/03/031g05.jpg");
    EXPECT_TRUE(kept.startsWith("\xFF\xD8"));
    EXPECT_LT(Rmse(Screen(d), QImage(kData + "/ref.png")), 8.0);
    EXPECT_TRUE(labels.contains(QStringLiteral("Отримати з Інтернету... 031g05.jpg")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Об'єднання зображень... 031G05")));
    EXPECT_TRUE(Asked(QStringLiteral("Зберегти Toporama у зображенні?")));
    EXPECT_EQ(TempLeftovers(), before);

    PicDoc* again = Target();
    FetchNtsMaps(0, 1, again);
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_LT(Rmse(Screen(again), QImage(kData + "/ref.png")), 8.0);
}

// Another user's link at the cached sheet's name, leading to a file not yet
// there: the downloaded sheet is never kept through it nor in its place; the
// link stays and the sheet is drawn all the same.
TEST_F(Sheets, ASheetIsNeverKeptThroughAnotherUsersLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to plant another user's link";
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    InternetSettings.ToporamaPath = cache;
    InternetSettings.ToporamaSave = 1;
    const QString victim = scratchDir() + "/victim.jpg";
    QDir().mkpath(cache + "/images/b50k/03");
    const QString kept = cache + "/images/b50k/03/031g05.jpg";
    ASSERT_TRUE(testsupport::PlantEntry(kept, S_IFLNK, testsupport::kOtherUser, 0, victim));
    PicDoc* d = Target();
    FetchNtsMaps(0, 1, d);
    EXPECT_EQ(Requests(), QStringList{kArchivePath});
    EXPECT_FALSE(QFileInfo::exists(victim)) << "kept through the link";
    EXPECT_TRUE(QFileInfo(kept).isSymLink());
    EXPECT_LT(Rmse(Screen(d), QImage(kData + "/ref.png")), 8.0);
}

// Mode 2 takes a cached ".gif" for any product and downloads nothing; mode 0
// draws a downloaded sheet without keeping it; an empty cache folder setting means
// no cache at all: drawn, and no folder made anywhere.
TEST_F(Sheets, CacheModes)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    InternetSettings.ToporamaPath = cache;
    InternetSettings.ToporamaSave = 2;
    PicDoc* d = Target();
    FetchNtsMaps(0, 1, d);
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    QDir().mkpath(cache + "/orthoimages/o50k/03");
    // A cached sheet (PNG bytes under the ".gif" name; the loader goes by content).
    ASSERT_TRUE(Flat(40, 20, qRgb(255, 0, 0)).save(cache + "/orthoimages/o50k/03/031g05.gif", "PNG"));
    PicDoc* e = Target();
    FetchNtsMaps(0, 2, e);
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_EQ(At(Screen(e), 75, 37), 0xFF0000);

    InternetSettings.ToporamaSave = 0;
    FetchNtsMaps(0, 1, d = Target());
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(cache + "/images"));
    EXPECT_LT(Rmse(Screen(d), QImage(kData + "/ref.png")), 8.0);

    InternetSettings.ToporamaPath.clear();
    InternetSettings.ToporamaSave = 1;
    const bool rootHadImages = QFileInfo::exists("/images") || QFileInfo::exists("images");
    FetchNtsMaps(0, 1, d = Target());
    EXPECT_EQ(Requests().size(), 2);
    EXPECT_LT(Rmse(Screen(d), QImage(kData + "/ref.png")), 8.0);
    if (!rootHadImages)
        EXPECT_FALSE(QFileInfo::exists("/images") || QFileInfo::exists("images"));
}

// No connection: the sheet stays undrawn and the end says why, naming it;
// never "Завершено." nor a picture with nothing to show.
TEST_F(Sheets, NoConnectionIsNamedAtTheEnd)
{
    int port = 0;
    {
        LoopbackFileServer gone(served, log);
        ASSERT_TRUE(gone.ok());
        port = gone.port();
    }
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(port);
    InternetSettings.ToporamaSave = 0;
    PicDoc* d = Target();
    FetchNtsMaps(0, 1, d);
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_TRUE(labels.contains(QStringLiteral("*** Не вдалося підключитися до Інтернету ***")));
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral(
        "Нічого не намальовано. Не отримано аркушів: 1 — 031G05 (не вдалося підключитися до Інтернету: ")))
        << StatusText.toStdString();
    EXPECT_EQ(labels.last(), StatusText);
    EXPECT_FALSE(labels.contains(QStringLiteral("Завершено."))) << "said before the words of what was not drawn";
}

// Refused sheets (a 404, an archive without a ".tif") stay undrawn and offer
// nothing for keeping; a picture south of 40 N has no sheet, gets the grid pass
// and, with nothing drawn, no question; product 0 with an empty cache draws only
// the grid, a yellow box at the sheet's corner.
TEST_F(Sheets, RefusedSheetsSouthOfTheGridAndTheIndexGrid)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    InternetSettings.ToporamaSave = 0;
    QFile::remove(served + kArchivePath);
    PicDoc* d = Target();
    FetchNtsMaps(0, 1, d);
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    EXPECT_FALSE(Asked(QStringLiteral("Зберегти Toporama у зображенні?"))) << "no sheet drawn, nothing offered";
    // The end names the sheet and why it is missing.
    EXPECT_EQ(StatusText,
              QStringLiteral("Нічого не намальовано. Не отримано аркушів: 1 — 031G05 (сервер відповів HTTP 404)."));
    int code = -1;
    const QString text = scratchDir() + "/x.txt";
    writeBytes(text, "no picture");
    runProgram("zip", {"-q", "-j", served + kArchivePath, text}, &code);
    ASSERT_EQ(code, 0);
    FetchNtsMaps(0, 1, d = Target());
    EXPECT_EQ(Requests().size(), 2);
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    // No picture in it, none unread: nothing drawn, and the end says so.
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Нічого не намальовано (Toporama)"))) << StatusText.toStdString();

    ClearPrompts();
    FetchNtsMaps(0, 1, Target(GeoBox{-75.9f, -75.6f, 39.9f, 39.5f}));
    EXPECT_EQ(Requests().size(), 2);
    EXPECT_FALSE(Asked(QStringLiteral("Зберегти Toporama у зображенні?"))) << "no sheet drawn, nothing offered";

    // The grid of product 0: the box of "031g" at the sheet's south-west corner,
    // pulled in to x = -1 and to the bottom edge.
    SheetIndexGrid = 1;
    PicDoc* g = Target(GeoBox{-75.5f, -74.5f, 46.5f, 45.5f}, 100, 100);
    FetchNtsMaps(0, 0, g);
    EXPECT_EQ(Requests().size(), 2);
    const PixelArray s = Screen(g);
    EXPECT_EQ(At(s, 0, 99), 0xFFFF00);    // yellow, RGB(255, 255, 0)
    EXPECT_EQ(At(s, 60, 50), 0xFFFFFF);
}

// A sheet archive unpacks its first ".tif" alone: what else it holds (a member
// beyond the size cap, a link, a name out of the folder, a later ".tif", folders)
// is passed over unread, the sheet is drawn and nothing of the archive stays.
TEST_F(Sheets, OnlyTheSheetPictureOfAnArchiveIsUnpacked)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    InternetSettings.ToporamaSave = 0;
    const struct {
        const char* what;
        const char* script;   // Python adding members to the open ZipFile z; tif holds the sheet
    } cases[] = {
        {"a member beyond the cap", "z.writestr('pad.bin', b'\\0' * (257 << 20))\n"
                                    "z.writestr('toporama_031g05_geo.tif', tif)\n"},
        {"a link and names out of the folder",
         "i = zipfile.ZipInfo('link.txt')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
         "z.writestr(i, '/etc/hostname')\n"
         "z.writestr('../escaped.txt', b'out')\n"
         "z.writestr('../toporama_031g05_geo.tif', b'not the sheet')\n"
         "z.writestr('toporama_031g05_geo.tif', tif)\n"},
        {"a later picture, in a folder and capitals",
         "z.writestr('zz.tif', b'not the sheet')\n"
         "z.writestr('Sheet/TOPORAMA_031G05_GEO.TIF', tif)\n"
         "z.writestr('readme.txt', b'about the sheet')\n"},
    };
    const QStringList before = TempLeftovers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int code = -1;
        runProgram("python3",
                   {"-c", "import sys, zipfile\n"
                          "tif = zipfile.ZipFile(sys.argv[2]).read('toporama_031g05_geo.tif')\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: exec(sys.argv[3])\n",
                    served + kArchivePath, kData + "/toporama_031g05_geo.zip", c.script},
                   &code);
        ASSERT_EQ(code, 0);
        PicDoc* d = Target();
        FetchNtsMaps(0, 1, d);
        EXPECT_LT(Rmse(Screen(d), QImage(kData + "/ref.png")), 8.0);
        EXPECT_EQ(TempLeftovers(), before);
    }
}

// A sheet whose picture cannot be read is left undrawn and named at the run's
// end with why: a cached sheet that is damaged, an archive whose picture is no
// picture at all, a TIFF the decoder crashed on; a sheet drawn whole ends as
// ever.
TEST_F(Sheets, UnreadSheetsAreNamedAtTheEnd)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString damagedEnd =
        QStringLiteral("Нічого не намальовано. Не прочитано аркушів: 1 — 031G05 (пошкоджений файл).");

    // From the cache only: a ".gif" of bytes no picture has.
    InternetSettings.ToporamaPath = cache;
    InternetSettings.ToporamaSave = 2;
    QDir().mkpath(cache + "/images/b50k/03");
    ASSERT_TRUE(writeBytes(cache + "/images/b50k/03/031g05.gif", QByteArray("GIF89a") + QByteArray(40, '\x01')));
    PicDoc* d = Target();
    FetchNtsMaps(0, 1, d);
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    EXPECT_EQ(StatusText, damagedEnd);
    EXPECT_FALSE(Asked(QStringLiteral("Зберегти Toporama у зображенні?"))) << "no sheet drawn, nothing offered";

    // Downloaded: the archive's ".tif" is text.
    InternetSettings.ToporamaSave = 0;
    int code = -1;
    const QString text = scratchDir() + "/toporama_031g05_geo.tif";
    writeBytes(text, "no picture");
    QFile::remove(served + kArchivePath);
    runProgram("zip", {"-q", "-j", served + kArchivePath, text}, &code);
    ASSERT_EQ(code, 0);
    FetchNtsMaps(0, 1, d = Target());
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    EXPECT_EQ(StatusText,
              QStringLiteral("Нічого не намальовано. Не прочитано аркушів: 1 — 031G05 (не вдається прочитати зображення)."));

    // Downloaded whole, but the decoder crashed on its TIFF: told as the crash.
    QFile::remove(served + kArchivePath);
    QFile::copy(kData + "/toporama_031g05_geo.zip", served + kArchivePath);
    UseStandInDecoder("kill -SEGV $$");
    FetchNtsMaps(0, 1, d = Target());
    UseOwnDecoder();
    EXPECT_EQ(At(Screen(d), 75, 37), 0xFFFFFF);
    EXPECT_EQ(StatusText, QStringLiteral("Нічого не намальовано. Не прочитано аркушів: 1 — 031G05 (програма читання "
                                         "аварійно завершилася (SIGSEGV))."));

    // The sheet whole: the plain end.
    FetchNtsMaps(0, 1, d = Target());
    EXPECT_LT(Rmse(Screen(d), QImage(kData + "/ref.png")), 8.0);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

// A stop while a sheet is fetched ends the run after it: no grid, no question.
TEST_F(Sheets, StopEndsAfterTheSheet)
{
    LoopbackFileServer server(served, log);
    ASSERT_TRUE(server.ok());
    ToporamaHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    SheetIndexGrid = 1;
    onLabel = [](const QString& text) {
        if (text.startsWith(QStringLiteral("Отримати")))
            RunLevel = 0;
    };
    FetchNtsMaps(0, 1, Target());
    onLabel = nullptr;
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("Зупинено користувачем."));
}

// Orthoimage sheets in the ".jpg" form are placed by their transverse Mercator
// corners in the zone of the sheet's middle longitude: the target's corners land
// where GeoConvert's zone-18 coordinates put them in the sheet's bounding rectangle.
TEST_F(Sheets, OrthoimageCornersAgreeWithGeoConvert)
{
    if (!haveTool("GeoConvert"))
        GTEST_SKIP() << "GeoConvert (geographiclib-tools) is not installed";
    PicDoc* d = Target();
    const int w = 400, h = 300;
    float x[4], y[4];
    ASSERT_TRUE(NtsSheetCorners(*d, true, 45.25f, -76.0f, 0.25f, 0.5f, w, h, x, y));
    // Sheet corners NW, NE, SE, SW, then the target's corners 1..4.
    const double lats[8] = {45.5, 45.5, 45.25, 45.25, d->lat1, d->lat2, d->lat3, d->lat4};
    const double lons[8] = {-76.0, -75.5, -75.5, -76.0, d->lon1, d->lon2, d->lon3, d->lon4};
    QByteArray input;
    for (int i = 0; i < 8; ++i)
        input += QByteArray::number(lats[i], 'g', 10) + ' ' + QByteArray::number(lons[i], 'g', 10) + '\n';
    int code = -1;
    const QStringList lines =
        QString::fromLatin1(runProgram("GeoConvert", {"-u", "-z", "18", "-p", "0"}, &code, input)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(lines.size(), 8);
    double e[8], n[8];
    for (int i = 0; i < 8; ++i) {
        const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(f.size(), 3);
        ASSERT_EQ(f[0], "18n");
        e[i] = f[1].toDouble();
        n[i] = f[2].toDouble();
    }
    const double eMin = *std::min_element(e, e + 4), eMax = *std::max_element(e, e + 4);
    const double nMin = *std::min_element(n, n + 4), nMax = *std::max_element(n, n + 4);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_NEAR(x[c], (e[4 + c] - eMin) / (eMax - eMin) * (w - 1), 0.05);
        EXPECT_NEAR(y[c], (nMax - n[4 + c]) / (nMax - nMin) * (h - 1), 0.05);
    }
    // The geographic form: straight proportions of the sheet's degrees.
    ASSERT_TRUE(NtsSheetCorners(*d, false, 45.25f, -76.0f, 0.25f, 0.5f, w, h, x, y));
    EXPECT_NEAR(x[0], (-75.9 + 76.0) / 0.5 * (w - 1), 0.01);
    EXPECT_NEAR(y[0], (45.5 - 45.45) / 0.25 * (h - 1), 0.01);
    // A sheet of no width is refused.
    EXPECT_FALSE(NtsSheetCorners(*d, false, 45.25f, -76.0f, 0.25f, 0.0f, w, h, x, y));
}

// A picture across 68 N visits half-degree sheets in its southern row and
// one-degree sheets from the 68 N row on, south to north and west to east (each
// visit shows its fetch text; nothing is fetched in cache-only mode).
TEST_F(Sheets, SheetsAcross68North)
{
    InternetSettings.ToporamaPath = cache;
    InternetSettings.ToporamaSave = 2;
    onLabel = nullptr;
    FetchNtsMaps(0, 1, Target(GeoBox{-100.9f, -99.1f, 68.1f, 67.8f}));
    QStringList visited;
    for (const QString& l : labels)
        if (l.startsWith(GetFromInternetCaption()))
            visited << l.mid(GetFromInternetCaption().size());
    const double corners[][2] = {{67.75, -101.0}, {67.75, -100.5}, {67.75, -100.0}, {67.75, -99.5},
                                 {68.0, -101.0},  {68.0, -100.0}};
    QStringList want;
    for (const auto& c : corners) {
        QString image, scale, band;
        want << NtsSheetName(c[0], c[1], 1, image, scale, band).replace(".gif", ".jpg");
    }
    EXPECT_EQ(visited, want);
}

}  // namespace
