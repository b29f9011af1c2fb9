// Saving picture windows: the side files, byte for byte where the form matters,
// checked against the outside GeoTIFF, KML and image tools where they exist.
#include "picture/picturefile.h"
#include "picture/ui/picwindow.h"
#include "picture/savepicture.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "shell/startup_settings.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "saving/saving.h"
#include "testing/filesizelimit.h"
#include "testing/fulldisk.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

using namespace testsupport;

namespace {

const QByteArray kSourceCp1251 = StringToCp1251(QStringLiteral("Своє зображення"));

void closeAllPictureWindows()
{
    for (PicDoc* w : PictureWindows())
        delete w;
    SourcePicture = nullptr;
}

// The worked corners: north-up, 200 x 100 pixels.
void setCorners(PicValues& v)
{
    v.lon1 = v.lon4 = -73.61f;
    v.lon2 = v.lon3 = -73.2f;
    v.lat1 = v.lat2 = 45.62f;
    v.lat3 = v.lat4 = 45.41f;
}

QList<QByteArray> crlfLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "last line without its end";
    lines.removeLast();
    for (QByteArray& l : lines) {
        EXPECT_TRUE(l.endsWith('\r')) << l.constData();
        l.chop(1);
    }
    return lines;
}

// Whether the GeoTIFF copy a quiet save made is there: a quiet save waits for
// the tool, so the copy is whole when the save comes back.
bool copyMade(const QString& path)
{
    return QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
}

// What a tool prints on both channels.
QString toolOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("<not started>");
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

// The pixel gdallocationinfo finds at a WGS 84 position: "x,y".
QString pixelAt(const QString& file, double lon, double lat)
{
    const QString out = toolOutput(QStringLiteral("gdallocationinfo"),
                                   {QStringLiteral("-wgs84"), file, QString::number(lon, 'f', 6), QString::number(lat, 'f', 6)});
    const QRegularExpressionMatch m = QRegularExpression(R"(Location: \((\d+)P,(\d+)L\))").match(out);
    return m.hasMatch() ? m.captured(1) + "," + m.captured(2) : out.trimmed();
}

class SavePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeAllPictureWindows();
        ClearPrompts();
        GeoTiffToolLookup = nullptr;
        PicSaveOptions = {255, false, false};
        AppTitle = QStringLiteral("ОВХ");
    }
    void TearDown() override
    {
        closeAllPictureWindows();
        ClearPrompts();
        GeoTiffToolLookup = nullptr;
    }
    // A kind-1 window of 200 x 100 pixels with the worked corners and a signal layer.
    frmPic* mapWindow(int16_t kind = 1)
    {
        auto* w = new frmPic();
        w->resize(300, 200);
        w->dib = NewWhiteDib(200, 100);
        w->PicCls();
        LayoutPictureWindow(w);
        w->Picture1->Line(10, 10, 150, 80, 0x0000FF, true, true);
        w->Pictype = kind;
        setCorners(*w);
        w->Source = QStringLiteral("Своє зображення");
        w->Mapmode = 2;
        w->maxx = 1200.5f;
        w->minx = -3;
        w->c1 = 5;
        w->ObjDrive = QStringLiteral("/data/об'єкти");
        w->filename = QStringLiteral("Зображення1.bmp");
        w->PicIsNew = true;
        SetCaptionU(w, QStringLiteral("../Зображення1.bmp"));
        w->DimSig(9, 4, 20);
        return w;
    }
    static QStringList askedTexts()
    {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            out << (r.kind == PromptKind::Other ? r.defaultText : r.text);
        return out;
    }
};

TEST(SaveSideFileForms, NumbersAndNames)
{
    const struct {
        float v;
        const char* written;
    } numbers[] = {
        {-73.61f, "-73.61"}, {45.62f, "45.62"}, {0.5f, "0.5"}, {-0.25f, "-0.25"}, {1.5e-5f, "0.000015"},
        {12345678.f, "12345680"}, {100.f, "100"}, {0.f, "0"}, {-0.f, "0"}, {1200.5f, "1200.5"},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(WrittenFloat(n.v), QString::fromLatin1(n.written)) << n.v;
        const QString sb = SignedBlankFloat(n.v);
        EXPECT_EQ(sb, (n.written[0] == '-' ? QString() : QStringLiteral(" ")) + QString::fromLatin1(n.written));
    }
    const struct {
        const char* path;
        const char* base;
        const char* copy;
    } names[] = {
        {"/d/map.png", "/d/map.", "/d/map_geo.tif"},
        {"/d/MAP.TIFF", "/d/MAP.", "/d/MAP_geo.tif"},
        {"/d/a.b.tif", "/d/a.b.", "/d/a.b_geo.tif"},
        {"/d/map.jpeg", "/d/map.", "/d/map_geo.tif"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(SideFileBase(QString::fromLatin1(n.path)), QString::fromLatin1(n.base));
        EXPECT_EQ(GeoTiffCopyPath(QString::fromLatin1(n.path)), QString::fromLatin1(n.copy));
    }
}

TEST(SaveSideFileForms, CompanionExampleAndCornerInformation)
{
    PicValues v;
    v.Pictype = 2;
    setCorners(v);
    v.Source = QStringLiteral("Своє зображення");
    EXPECT_EQ(CompanionDatBytes(v),
              QByteArray("2\r\n-73.61,45.62\r\n-73.2,45.62\r\n-73.2,45.41\r\n-73.61,45.41\r\n") + kSourceCp1251 +
                  "\r\n");

    // 45°30'36.0" N, 73°30'00" W and 45°30'59.9"; southern and eastern letters.
    EXPECT_EQ(CornerInfoLine(45.51f, -73.5f), QStringLiteral("45.30.60N, 073.30.00W"));
    EXPECT_EQ(CornerInfoLine(float(45 + 30 / 60.0 + 59.9 / 3600), 8.25f), QStringLiteral("45.30.99N, 008.15.00E"));
    EXPECT_EQ(CornerInfoLine(-5.5f, 120.0f), QStringLiteral("05.30.00S, 120.00.00E"));

    AppTitle = QStringLiteral("ОВХ");
    v.lat1 = 45.51f, v.lon1 = -73.5f;
    const QList<QByteArray> info = crlfLines(CornerInfoBytes(v, QStringLiteral("a_rather_long_picture_file_name_here.tif")));
    ASSERT_EQ(info.size(), 3);
    EXPECT_EQ(info[0], "45.30.60N, 073.30.00W");
    EXPECT_EQ(info[2], StringToCp1251(QStringLiteral("ОВХ - a_rather_long_picture_file_nam")));
    // A short name loses its extension; a name under 4 characters gives an empty title part.
    EXPECT_EQ(crlfLines(CornerInfoBytes(v, QStringLiteral("m.tif")))[2], StringToCp1251(QStringLiteral("ОВХ - m")));
    EXPECT_EQ(crlfLines(CornerInfoBytes(v, QStringLiteral("ab")))[2], StringToCp1251(QStringLiteral("ОВХ - ")));
}

TEST(SaveSideFileForms, NorthUpTolerance)
{
    PicValues v;
    setCorners(v);
    EXPECT_TRUE(IsNorthUp(v));
    for (float PicValues::*field : {&PicValues::lat2, &PicValues::lat4, &PicValues::lon4, &PicValues::lon3}) {
        PicValues r = v;
        r.*field += 0.00011f;
        EXPECT_FALSE(IsNorthUp(r));
        r.*field -= 0.00006f;
        EXPECT_TRUE(IsNorthUp(r));
    }
}

TEST_F(SavePictureTest, MapPictureAsTiffWithAllSideFilesAndGeoTiffCopy)
{
    if (!haveTool("geotifcp") || !haveTool("listgeo") || !haveTool("gdalinfo") || !haveTool("xmllint"))
        GTEST_SKIP() << "geotiff-bin, gdal-bin or libxml2-utils missing";
    const QString d = scratchDir() + "/out";
    QDir().mkpath(d);
    frmPic* w = mapWindow();
    SavePicture(w, d + "/map.tif", true);

    for (const char* ext : {"tif", "dat", "inf", "geo", "kml", "tag", "sig"})
        EXPECT_TRUE(QFile::exists(d + "/map." + ext)) << ext;
    EXPECT_EQ(StatusText, QStringLiteral("map.tif було збережено"));
    EXPECT_TRUE(AskedPrompts().isEmpty()) << askedTexts().join(" | ").toStdString();
    // Quiet: caption and filename stay; the picture counts as saved.
    EXPECT_EQ(w->filename, QStringLiteral("Зображення1.bmp"));
    EXPECT_EQ(w->Caption(), QStringLiteral("../Зображення1.bmp"));
    EXPECT_FALSE(w->PicIsNew);

    const QList<QByteArray> dat = crlfLines(readBytes(d + "/map.dat"));
    ASSERT_EQ(dat.size(), 19);
    EXPECT_EQ(dat[0], "1");
    EXPECT_EQ(dat[5], kSourceCp1251);
    EXPECT_EQ(dat[6], "2");
    EXPECT_EQ(dat[7], "1200.5");  // maxx before minx
    EXPECT_EQ(dat[8], "-3");
    EXPECT_EQ(dat[12], "5");
    EXPECT_EQ(dat[18], "\"" + StringToCp1251(QStringLiteral("/data/об'єкти")) + "\"");

    const QList<QByteArray> geo = crlfLines(readBytes(d + "/map.geo"));
    ASSERT_EQ(geo.size(), 4);
    EXPECT_EQ(geo[0], "#FILENAME\tmap.tif");
    EXPECT_EQ(geo[1], "URL\tmap.tif");
    EXPECT_EQ(geo[2], "TIEPOINT\t0\t0\t-73.61\t 45.62");
    EXPECT_EQ(geo[3], "TIEPOINT\t199\t99\t-73.2\t 45.41");

    const QList<QByteArray> inf = crlfLines(readBytes(d + "/map.inf"));
    ASSERT_EQ(inf.size(), 3);
    EXPECT_EQ(inf[0], "45.37.20N, 073.36.60W");
    EXPECT_EQ(inf[1], "45.24.60N, 073.12.00W");
    EXPECT_EQ(inf[2], StringToCp1251(AppTitle + QStringLiteral(" - map")));

    const QByteArray tag = readBytes(d + "/map.tag");
    EXPECT_EQ(tag, QByteArray("Geotiff_Information:\nVersion: 1\nKey_Revision: 1.0\nTagged_Information:\n"
                              "ModelTiepointTag (2,3):\n0    0     0\n-73.61103     45.62106     0\n"
                              "ModelPixelScaleTag (1,3):\n 0.00206032     0.002121203     0\nEnd_Of_Tags.\n"
                              "Keyed_Information:\nGTModelTypeGeoKey (Short,1): ModelTypeGeographic\n"
                              "GTRasterTypeGeoKey (Short,1): RasterPixelIsArea\n"
                              "GeographicTypeGeoKey (Short,1): GCS_WGS_84\n"
                              "GeogAngularUnitsGeoKey (Short,1): Angular_Degree\nEnd_Of_Keys.\nEnd_Of_Geotiff.\n"));

    const QByteArray kml = readBytes(d + "/map.kml");
    EXPECT_TRUE(kml.startsWith("\xEF\xBB\xBF"));
    int code = -1;
    runProgram("xmllint", {"--noout", d + "/map.kml"}, &code);
    EXPECT_EQ(code, 0);
    // The box is the picture's outer edges: the corner pixels' centres (the map's
    // corners) half a pixel further out on each side.
    EXPECT_EQ(runProgram("xmllint", {"--xpath", "//*[local-name()='north']", d + "/map.kml"}).trimmed(), "<north> 45.62106</north>");
    EXPECT_EQ(runProgram("xmllint", {"--xpath", "//*[local-name()='west']", d + "/map.kml"}).trimmed(), "<west>-73.61103</west>");
    EXPECT_EQ(runProgram("xmllint", {"--xpath", "namespace-uri(/*)", d + "/map.kml"}).trimmed(), "http://www.opengis.net/kml/2.2");
    EXPECT_TRUE(kml.contains("<color>88ffffff</color>") && kml.contains("<viewBoundScale>0.75</viewBoundScale>"));

    // The copy made by the outside tool, read by two other tools.
    ASSERT_TRUE(copyMade(d + "/map_geo.tif"));
    const QString listgeo = QString::fromUtf8(runProgram("listgeo", {d + "/map_geo.tif"}));
    EXPECT_TRUE(listgeo.contains("ModelTypeGeographic")) << listgeo.toStdString();
    EXPECT_TRUE(listgeo.contains("GCS_WGS_84")) << listgeo.toStdString();
    const QString info = QString::fromUtf8(runProgram("gdalinfo", {d + "/map_geo.tif"}));
    EXPECT_TRUE(info.contains("WGS 84") || info.contains("WGS_1984")) << info.toStdString();
    const QRegularExpression origin(R"(Origin = \(([-0-9.e]+),([-0-9.e]+)\))");
    const QRegularExpression pixel(R"(Pixel Size = \(([-0-9.e]+),([-0-9.e]+)\))");
    const auto o = origin.match(info), p = pixel.match(info);
    ASSERT_TRUE(o.hasMatch() && p.hasMatch()) << info.toStdString();
    // The corners are the corner pixels' centres: 199 and 99 steps between them,
    // the origin half a pixel further out.
    const double sx = (-73.2 - -73.61) / 199, sy = (45.62 - 45.41) / 99;
    EXPECT_NEAR(o.captured(1).toDouble(), -73.61 - sx / 2, 1e-5);
    EXPECT_NEAR(o.captured(2).toDouble(), 45.62 + sy / 2, 1e-5);
    EXPECT_NEAR(p.captured(1).toDouble(), sx, 1e-7);
    EXPECT_NEAR(p.captured(2).toDouble(), -sy, 1e-7);
    if (haveTool("gdallocationinfo")) {
        const QString copy = d + "/map_geo.tif";
        EXPECT_EQ(pixelAt(copy, w->lon1, w->lat1), "0,0");
        EXPECT_EQ(pixelAt(copy, w->lon2, w->lat2), "199,0");
        EXPECT_EQ(pixelAt(copy, w->lon3, w->lat3), "199,99");
        EXPECT_EQ(pixelAt(copy, w->lon4, w->lat4), "0,99");
    }
    // The KML overlay and the GeoTIFF copy put the picture on the same ground: GDAL
    // reads each (the overlay through its own KML reader) and the corner pixels'
    // centres agree within a tenth of a pixel.
    {
        const QString kmlInfo = QString::fromUtf8(runProgram("gdalinfo", {d + "/map.kml"}));
        const auto ko = origin.match(kmlInfo), kp = pixel.match(kmlInfo);
        ASSERT_TRUE(ko.hasMatch() && kp.hasMatch()) << kmlInfo.toStdString();
        const double kx0 = ko.captured(1).toDouble(), ky0 = ko.captured(2).toDouble();
        const double kdx = kp.captured(1).toDouble(), kdy = kp.captured(2).toDouble();
        const double gx0 = o.captured(1).toDouble(), gy0 = o.captured(2).toDouble();
        const double gdx = p.captured(1).toDouble(), gdy = p.captured(2).toDouble();
        for (const auto& [col, row] : {std::pair{0, 0}, std::pair{199, 0}, std::pair{199, 99}, std::pair{0, 99}}) {
            const double kLon = kx0 + (col + 0.5) * kdx, kLat = ky0 + (row + 0.5) * kdy;
            const double gLon = gx0 + (col + 0.5) * gdx, gLat = gy0 + (row + 0.5) * gdy;
            EXPECT_LT(std::fabs(kLon - gLon) / sx, 0.1) << col << "," << row;
            EXPECT_LT(std::fabs(kLat - gLat) / sy, 0.1) << col << "," << row;
        }
    }
    // Both TIFFs read without a warning.
    for (const QString& f : {d + "/map.tif", d + "/map_geo.tif"}) {
        const QString gi = toolOutput("gdalinfo", {f});
        EXPECT_FALSE(gi.contains("Warning") || gi.contains("ERROR")) << gi.toStdString();
        if (haveTool("tiffinfo")) {
            // tiffinfo knows nothing of the three GeoTIFF tags and says so for
            // every GeoTIFF: those lines are no fault of the file.
            QString ti = toolOutput("tiffinfo", {f});
            for (const char* geoTag : {"33550", "33922", "34735", "34736", "34737"})
                ti.remove(QRegularExpression(QStringLiteral("TIFFReadDirectory: Warning, Unknown field with tag ") +
                                             geoTag + "[^\n]*\n"));
            EXPECT_FALSE(ti.contains("Warning") || ti.contains("rror")) << ti.toStdString();
        }
    }
}

TEST_F(SavePictureTest, EveryTiffFormReadsWithoutAWarning)
{
    if (!haveTool("tiffinfo") || !haveTool("gdalinfo"))
        GTEST_SKIP() << "libtiff-tools or gdal-bin missing";
    GeoTiffToolLookup = [] { return QString(); };
    const QString d = scratchDir();
    frmPic* w = mapWindow(2);
    struct Case {
        const char* name;
        PicSaveOptionsRecord options;
    };
    const Case cases[] = {
        {"plain", {255, false, false}},
        {"transparent white", {255, true, false}},
        {"half transparent", {128, false, true}},
        {"optimised palette", {255, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicSaveOptions = c.options;
        const QString f = d + "/" + QString::fromUtf8(c.name).replace(' ', '_') + ".tif";
        SavePicture(w, f, true);
        ASSERT_TRUE(QFile::exists(f));
        const QString ti = toolOutput("tiffinfo", {f});
        EXPECT_FALSE(ti.contains("Warning") || ti.contains("rror")) << ti.toStdString();
        const QString gi = toolOutput("gdalinfo", {f});
        EXPECT_FALSE(gi.contains("Warning") || gi.contains("ERROR")) << gi.toStdString();
        // The picture itself is intact.
        EXPECT_EQ(runProgram("identify", {"-format", "%w %h", f}), "200 100");
    }
}

TEST_F(SavePictureTest, CompanionLineCountsByKind)
{
    GeoTiffToolLookup = [] { return QString(); };
    const QString d = scratchDir();
    for (int16_t kind : {0, 1, 2, 3, 4}) {
        frmPic* w = mapWindow(kind);
        const QString path = d + QStringLiteral("/k%1.bmp").arg(kind);
        SavePicture(w, path, true);
        const int expected = kind == 1 ? 19 : kind == 3 ? 18 : 6;
        EXPECT_EQ(crlfLines(readBytes(d + QStringLiteral("/k%1.dat").arg(kind))).size(), expected) << kind;
        EXPECT_EQ(QFile::exists(d + QStringLiteral("/k%1.inf").arg(kind)), kind == 1);
        EXPECT_EQ(QFile::exists(d + QStringLiteral("/k%1.geo").arg(kind)), kind == 1);
        EXPECT_TRUE(QFile::exists(d + QStringLiteral("/k%1.kml").arg(kind)));
        EXPECT_FALSE(QFile::exists(d + QStringLiteral("/k%1.tag").arg(kind))) << "not a TIFF";
        // Quiet again over the files: no overwrite question.
        SavePicture(w, path, true);
        EXPECT_TRUE(AskedPrompts().isEmpty());
        delete w;
    }
}

TEST_F(SavePictureTest, AFullDiskKeepsThePictureAndItsSideFilesAndSaysSo)
{
    GeoTiffToolLookup = [] { return QString(); };
    FullDisk disk;
    const QString d = disk.dir();
    frmPic* w = mapWindow();
    ASSERT_TRUE(SavePicture(w, d + "/map.bmp", true));
    QMap<QString, QByteArray> before;
    for (const char* ext : {"bmp", "dat", "inf", "geo", "kml", "sig"})
        before[ext] = readBytes(d + "/map." + ext);
    ASSERT_GT(before["sig"].size(), 30);
    disk.fill();
    ClearPrompts();
    w->Picture1->Line(0, 0, 150, 80, 0xFF);   // a changed picture, so new bytes

    // The picture itself, then a companions-only save: both fail, say why, keep all.
    EXPECT_FALSE(SavePicture(w, d + "/map.bmp", true));
    EXPECT_FALSE(SavePicture(w, d + "/map.dat", true));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(readBytes(d + "/map." + it.key()), it.value()) << it.key().toStdString();
    ASSERT_EQ(AskedPrompts().size(), 2) << askedTexts().join(" | ").toStdString();
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(d + "/map.bmp")) << askedTexts().join(" | ").toStdString();
    EXPECT_TRUE(AskedPrompts()[1].text.startsWith(d + "/map.sig")) << askedTexts().join(" | ").toStdString();
    for (const PromptRequest& r : AskedPrompts())
        EXPECT_TRUE(r.text.contains("No space left on device")) << r.text.toStdString();
    EXPECT_NE(StatusText, QStringLiteral("map.bmp було збережено"));
    delete w;
}

// Every picture format names a full disk, and a file-size limit met within the
// picture, by the system's words for them (never an unknown error, never a picture
// "not recognised"), keeps the old picture and leaves no piece of the new one. The
// picture is half noise (so that no format packs it into a few bytes) and half
// white (so that the palette TIFF with near-white transparency, the batch job's
// form, takes its own writer).
TEST_F(SavePictureTest, AFullDiskOrAFileSizeLimitIsNamedByEveryFormat)
{
    GeoTiffToolLookup = [] { return QString(); };
    const struct {
        const char* ext;
        bool palette;   // PngWhiteTrans and PngOptPallette, as the batch job saves
    } formats[] = {{"bmp", false}, {"tif", false}, {"tif", true}, {"png", false},
                   {"png", true},  {"jpg", false}, {"gif", false}};
    const auto fill = [](frmPic* w, quint32 seed) {
        QImage& image = w->Picture1->Image;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 2; ++x) {
                seed = seed * 1103515245u + 12345u;
                image.setPixel(x, y, 0xFF000000u | (seed >> 8));
            }
    };
    for (const int err : {ENOSPC, EFBIG}) {
        const QString qtWords = qt_error_string(err), systemWords = QString::fromLocal8Bit(std::strerror(err));
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(f.ext) + (f.palette ? " palette" : "") + (err == ENOSPC ? ", full disk" : ", size limit"));
            PicSaveOptions = {255, f.palette, f.palette};
            FullDisk disk;
            const QString d = err == ENOSPC ? disk.dir() : scratchDir() + "/limit";
            QDir().mkpath(d);
            const QString path = d + "/map." + f.ext;
            frmPic* w = mapWindow();
            fill(w, 1);
            ASSERT_TRUE(SavePicture(w, path, true));
            const QByteArray old = readBytes(path);
            ASSERT_GT(old.size(), 6000);
            const QStringList filesBefore = QDir(d).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            fill(w, 2);   // new bytes for the same name
            ClearPrompts();
            bool saved = true;
            if (err == ENOSPC) {
                disk.fill();
                saved = SavePicture(w, path, true);
            } else {
                FailWritesPastFileSizeLimit();   // as the programs set at their start
                FileSizeLimit limit(4096);
                ASSERT_TRUE(limit.ok());
                saved = SavePicture(w, path, true);
            }
            EXPECT_FALSE(saved);
            ASSERT_EQ(AskedPrompts().size(), 1) << askedTexts().join(" | ").toStdString();
            const QString said = AskedPrompts()[0].text;
            EXPECT_TRUE(said.startsWith(path + "\r\n")) << said.toStdString();
            EXPECT_TRUE(said.contains(qtWords) || said.contains(systemWords)) << said.toStdString();
            EXPECT_EQ(readBytes(path), old);
            QStringList filesAfter = QDir(d).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            filesAfter.removeAll(".filler");
            EXPECT_EQ(filesAfter, filesBefore);
            delete w;
            QDir(d).removeRecursively();
        }
    }
}

TEST_F(SavePictureTest, RotatedPictureOrNoToolGetsNoOverlayOrCopy)
{
    QStringList looked;
    const QString d = scratchDir();
    frmPic* w = mapWindow(2);
    w->lon4 = -73.6098f;  // corners 1 and 4 differ by 0.0002 degree
    SavePicture(w, d + "/rot.tif", true);
    EXPECT_TRUE(QFile::exists(d + "/rot.dat"));
    for (const char* ext : {"/rot.kml", "/rot.tag", "/rot_geo.tif"})
        EXPECT_FALSE(QFile::exists(d + ext)) << ext;

    // North-up but no tool: the KML only, no copy and no message.
    GeoTiffToolLookup = [&] { looked << "asked"; return QString(); };
    setCorners(*w);
    SavePicture(w, d + "/up.tif", true);
    EXPECT_FALSE(looked.isEmpty());
    EXPECT_TRUE(QFile::exists(d + "/up.kml"));
    EXPECT_FALSE(QFile::exists(d + "/up.tag"));
    // A quiet save waits for any copy it starts: none was made.
    EXPECT_FALSE(QFile::exists(d + "/up_geo.tif"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(SavePictureTest, KmlNameIsEscapedAndShellCharactersStayInTheFileName)
{
    if (!haveTool("geotifcp"))
        GTEST_SKIP() << "geotiff-bin missing";
    const QString d = scratchDir();
    frmPic* w = mapWindow(2);
    SavePicture(w, d + "/a&b.tif", true);
    const QByteArray kml = readBytes(d + "/a&b.kml");
    EXPECT_TRUE(kml.contains("<name>a&amp;b.tif</name>"));
    EXPECT_TRUE(kml.contains("<href>a&amp;b.tif</href>"));

    const QString odd = QStringLiteral("a \"b\" $(touch x);");
    const QStringList folders{d, QDir::currentPath(), ProgramFolder()};
    QStringList watched;  // folders with no "x" of their own before the save
    for (const QString& folder : folders)
        if (!QFile::exists(folder + "/x"))
            watched << folder;
    SavePicture(w, d + "/" + odd + ".tif", true);
    EXPECT_TRUE(copyMade(d + "/" + odd + "_geo.tif"));
    EXPECT_TRUE(copyMade(d + "/a&b_geo.tif"));
    for (const QString& folder : watched)
        EXPECT_FALSE(QFile::exists(folder + "/x")) << folder.toStdString();
}

TEST_F(SavePictureTest, UpperCaseTiffAsksOptionsAndWritesLowerCaseSideFiles)
{
    GeoTiffToolLookup = [] { return QString(); };
    const QString d = scratchDir();
    frmPic* w = mapWindow(2);
    SavePicture(w, d + "/MAP.TIFF", false);
    EXPECT_EQ(askedTexts(), QStringList{"frmPng"});
    for (const char* name : {"/MAP.TIFF", "/MAP.dat", "/MAP.kml", "/MAP.sig"})
        EXPECT_TRUE(QFile::exists(d + name)) << name;
    EXPECT_EQ(runProgram("identify", {"-format", "%m", d + "/MAP.TIFF"}), "TIFF");
    EXPECT_EQ(w->filename, d + "/MAP.TIFF");
    EXPECT_EQ(w->Caption(), QStringLiteral("../MAP.TIFF"));
    EXPECT_FALSE(w->PicIsNew);

    // Saving again over the old files: the companion question comes before anything
    // is written, and No keeps the picture, its signal layer and every georeference
    // file as they were (a JPEG and a TIFF over their older selves).
    QueuePromptButton(MsgAnswer::Yes);
    SavePicture(w, d + "/MAP.jpg", false);
    ASSERT_TRUE(QFile::exists(d + "/MAP.jpg"));
    QFile::remove(d + "/MAP.sig");
    const QStringList names = QDir(d).entryList(QDir::Files);
    for (const char* target : {"/MAP.jpg", "/MAP.TIFF"}) {
        SCOPED_TRACE(target);
        for (const char* old : {target, "/MAP.dat", "/MAP.kml"})
            writeBytes(d + old, "old");
        ClearPrompts();
        StatusText.clear();
        if (QString::fromLatin1(target).endsWith("TIFF"))
            QueuePromptAnswer({});   // frmPng
        QueuePromptButton(MsgAnswer::No);
        EXPECT_FALSE(SavePicture(w, d + target, false)) << "nothing is saved";
        ASSERT_FALSE(askedTexts().isEmpty());
        EXPECT_EQ(askedTexts().last(), "Перезаписати " + d + "/MAP.dat?");
        EXPECT_EQ(StatusText, QString()) << "no file was said to be saved";
        for (const char* file : {target, "/MAP.dat", "/MAP.kml"})
            EXPECT_EQ(readBytes(d + file), "old") << file;
        EXPECT_FALSE(QFile::exists(d + "/MAP.sig")) << "no signal layer is written";
        EXPECT_EQ(QDir(d).entryList(QDir::Files), names);
        EXPECT_EQ(w->filename, d + "/MAP.jpg");
        EXPECT_FALSE(w->PicIsNew);
    }
    // Yes replaces the companion too.
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_TRUE(SavePicture(w, d + "/MAP.jpg", false));
    EXPECT_EQ(crlfLines(readBytes(d + "/MAP.dat")).size(), 6);
    EXPECT_TRUE(readBytes(d + "/MAP.kml").contains("<href>MAP.jpg</href>"));
}

// Through the save dialog: the dialog asks before an existing picture is replaced,
// and the writer asks about an existing companion before it writes anything. A
// companion-only save is asked about once, by the writer.
TEST_F(SavePictureTest, ASaveThroughTheDialogAsksAboutThePictureAndTheCompanion)
{
    GeoTiffToolLookup = [] { return QString(); };
    const auto questions = [] {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind == PromptKind::Message)
                out << r.text;
        return out;
    };
    const QString d = scratchDir();
    frmPic* w = mapWindow(2);
    SavePicture(w, d + "/one.png", true);
    ASSERT_TRUE(QFile::exists(d + "/one.dat"));
    const QString replace = d + "/one.png\nЦей файл уже існує. Замінити його?";
    ClearPrompts();
    QueuePromptText(d + "/one.png");
    QueuePromptButton(MsgAnswer::Yes);
    const QString chosen = ShowSaveDialog(nullptr, d + "/one.png", "Pictures", "*.png", QString(), "png",
                                          SaveDialogAsksForPicture);
    ASSERT_EQ(chosen, d + "/one.png");
    QueuePromptButton(MsgAnswer::Yes);
    SavePicture(w, chosen, false);
    EXPECT_EQ(questions(), (QStringList{replace, "Перезаписати " + d + "/one.dat?"}));
    // A picture without its companion: the dialog asks, the writer does not.
    QFile::remove(d + "/one.dat");
    ClearPrompts();
    QueuePromptText(d + "/one.png");
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_EQ(ShowSaveDialog(nullptr, d + "/one.png", "Pictures", "*.png", QString(), "png", SaveDialogAsksForPicture),
              d + "/one.png");
    SavePicture(w, d + "/one.png", false);
    EXPECT_EQ(questions(), QStringList{replace});
    // The companion alone: the dialog leaves the question to the writer.
    ClearPrompts();
    QueuePromptText(d + "/one.dat");
    EXPECT_EQ(ShowSaveDialog(nullptr, d + "/one.dat", "Calibration", "*.dat", QString(), "dat", SaveDialogAsksForPicture),
              d + "/one.dat");
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(SavePictureTest, UnknownExtensionAsksAndKeepsTheWindowUnsaved)
{
    const QString d = scratchDir();
    frmPic* w = mapWindow(2);
    // x.abc: SavePictureFile itself answers false without a message.
    EXPECT_FALSE(SavePictureFile(*w->Picture1, d + "/x.abc", true));
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // With questions: whether the side files are still wanted; No writes nothing.
    QueuePromptButton(MsgAnswer::No);
    SavePicture(w, d + "/x.abc", false);
    EXPECT_EQ(askedTexts(), QStringList{d + "/x.abc зображення не розпізнається\r\nВсе одно зберегти файл .dat?"});
    EXPECT_TRUE(QDir(d).entryList(QDir::Files).isEmpty());

    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    SavePicture(w, d + "/x.abc", false);
    EXPECT_TRUE(QFile::exists(d + "/x.dat"));
    EXPECT_FALSE(QFile::exists(d + "/x.abc"));
    EXPECT_EQ(w->filename, QStringLiteral("Зображення1.bmp"));
    EXPECT_EQ(w->Caption(), QStringLiteral("../Зображення1.bmp"));
    EXPECT_TRUE(w->PicIsNew);
    EXPECT_EQ(StatusText, QStringLiteral("x.dat було збережено"));
}

// The picture comes first. A quiet save (a batch job, a coverage frame) that
// cannot write it writes nothing beside it, no signal layer and no side file, and
// says why; a name without an extension, whose side files would take a part of
// the name ("noext" would give "ndat"), is refused in every save before anything
// is written.
TEST_F(SavePictureTest, NoSideFileWithoutItsPicture)
{
    GeoTiffToolLookup = [] { return QStringLiteral("/bin/true"); };
    const struct {
        const char* name;
        bool quiet;
        QString (*said)(const QString&);
    } cases[] = {
        {"x.xyz", true, PictureNotRecognisedText},
        {"x.xyzw", true, PictureNotRecognisedText},
        {"noext", true, NoExtensionText},
        {"noext", false, NoExtensionText},
        {"sub.d/abcd", false, NoExtensionText},   // the point lies in the folder's name
        {"sub.d/ab", true, NoExtensionText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.quiet ? " quiet" : " with questions"));
        const QString d = scratchDir();
        QDir().mkpath(d + "/sub.d");
        frmPic* w = mapWindow(1);
        ClearPrompts();
        QueuePromptButton(MsgAnswer::Yes);   // a question, were one asked, would say yes
        QString failure;
        const QString path = d + "/" + c.name;
        EXPECT_FALSE(SavePicture(w, path, c.quiet, &failure));
        EXPECT_EQ(askedTexts(), QStringList{c.said(path)});
        EXPECT_EQ(failure, c.said(path));
        QDirIterator files(d, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
        EXPECT_TRUE(w->PicIsNew);
        EXPECT_EQ(w->filename, QStringLiteral("Зображення1.bmp"));
        w->close();
    }
    // The names that will do.
    for (const char* ok : {"a.png", "a.TIFF", "a.jpeg", "dir.x/a.bmp"})
        EXPECT_EQ(PictureNameFault(QString("/data/") + ok), QString()) << ok;
    EXPECT_EQ(PictureNameFault("/data/a.dat"), PictureNotRecognisedText("/data/a.dat"));
    EXPECT_TRUE(PathHasExtension("/data/a.dat"));
}

TEST_F(SavePictureTest, CompanionOnlySaveNamesTheWindowsPicture)
{
    GeoTiffToolLookup = [] { return QString(); };
    const QString d = scratchDir();
    frmPic* w = mapWindow(1);
    w->filename = d + "/shown.png";
    writeBytes(d + "/shown.dat", "old");
    SavePicture(w, d + "/shown.dat", false);
    EXPECT_EQ(askedTexts(), QStringList{"Перезаписати " + d + "/shown.dat?"});
    EXPECT_EQ(crlfLines(readBytes(d + "/shown.dat")).size(), 19);
    EXPECT_TRUE(QFile::exists(d + "/shown.sig"));
    EXPECT_FALSE(QFile::exists(d + "/shown.png"));
    EXPECT_TRUE(readBytes(d + "/shown.kml").contains("<href>shown.png</href>"));
    EXPECT_TRUE(readBytes(d + "/shown.geo").startsWith("#FILENAME\tshown.png\r\n"));
    EXPECT_EQ(w->filename, d + "/shown.png");
    EXPECT_EQ(w->Caption(), QStringLiteral("../Зображення1.bmp"));
    EXPECT_TRUE(w->PicIsNew);
    EXPECT_EQ(StatusText, QStringLiteral("shown.dat було збережено"));
}

TEST_F(SavePictureTest, ReadOnlyFolderIsReportedAndKeepsOlderFiles)
{
    const QString d = scratchDir();
    writeBytes(d + "/map.png", "old picture");
    writeBytes(d + "/map.dat", "old companion");
    QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner);
    const bool writable = writeBytes(d + "/probe", "x");
    if (writable) {
        QFile::remove(d + "/probe");
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "folder permissions are not enforced for this user";
    }
    frmPic* w = mapWindow(2);
    QueuePromptAnswer({});                   // frmPng
    QueuePromptButton(MsgAnswer::Yes);       // save the companion anyway
    QueuePromptButton(MsgAnswer::Yes);       // overwrite it
    QueuePromptButton(MsgAnswer::Ok);        // the error
    SetStatus(QStringLiteral("-"));
    SavePicture(w, d + "/map.png", false);
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_TRUE(asked[1].text.endsWith("Все одно зберегти файл .dat?"));
    EXPECT_EQ(asked[3].style & 0xF0, MsgStyle::Critical);
    EXPECT_TRUE(asked[3].text.startsWith(d + "/map.dat")) << asked[3].text.toStdString();
    EXPECT_EQ(readBytes(d + "/map.png"), "old picture");
    EXPECT_EQ(readBytes(d + "/map.dat"), "old companion");
    EXPECT_EQ(w->filename, QStringLiteral("Зображення1.bmp"));
    EXPECT_TRUE(w->PicIsNew);
    EXPECT_NE(StatusText, QStringLiteral("map.png було збережено"));
}

// A stand-in GeoTIFF tool: a shell script with body, called as the program calls
// the real one (-g tag picture copy).
QString FakeTool(const QString& name, const QByteArray& body)
{
    const QString path = scratchDir() + "/" + name;
    writeBytes(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A quiet save (a job's) returns only when the copy is complete, every time; a
// tool that fails or leaves no file fails the save with its message and leaves no
// copy. A save with questions goes on and says a failed copy on the status line.
TEST_F(SavePictureTest, QuietSaveWaitsForTheGeoTiffToolAndFailsWithIt)
{
    const QString d = scratchDir() + "/wait";
    QDir().mkpath(d);
    // The copy appears only after a while, written in two steps.
    const QString slow = FakeTool("slowtool", "sleep 0.3\nhead -c 100 \"$3\" > \"$4\"\nsleep 0.2\ncat \"$3\" > \"$4\"\n");
    GeoTiffToolLookup = [slow] { return slow; };
    frmPic* w = mapWindow(2);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QString failure;
        ASSERT_TRUE(SavePicture(w, d + "/map.tif", true, &failure)) << failure.toStdString();
        EXPECT_EQ(readBytes(d + "/map_geo.tif"), readBytes(d + "/map.tif"));
        EXPECT_EQ(StatusText, QStringLiteral("map.tif було збережено"));
    }
    if (haveTool("geotifcp") && haveTool("listgeo")) {
        GeoTiffToolLookup = nullptr;
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(SavePicture(w, d + "/real.tif", true));
            EXPECT_TRUE(runProgram("listgeo", {d + "/real_geo.tif"}).contains("GCS_WGS_84"));
        }
    }

    struct Case {
        const char* name;
        QByteArray body;
        const char* said;
    } cases[] = {
        {"fails", "echo 'tag file unreadable' >&2\nexit 2\n", "програма GeoTIFF завершилася з кодом 2: tag file unreadable"},
        {"leaves nothing", "exit 0\n", "програма GeoTIFF не створила файл"},
        {"leaves a torn file and dies", "echo part > \"$4\"\nkill -9 $$\n", "програма GeoTIFF завершилася аварійно"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tool = FakeTool("badtool", c.body);
        GeoTiffToolLookup = [tool] { return tool; };
        ClearPrompts();
        QString failure;
        EXPECT_FALSE(SavePicture(w, d + "/bad.tif", true, &failure));
        EXPECT_TRUE(failure.startsWith(GeoTiffCopyFailedText(d + "/bad_geo.tif", QString()))) << failure.toStdString();
        // Said in the message's own language, whole.
        EXPECT_EQ(failure, GeoTiffCopyFailedText(d + "/bad_geo.tif", QString::fromUtf8(c.said)));
        EXPECT_FALSE(QFile::exists(d + "/bad_geo.tif"));
        EXPECT_TRUE(QFile::exists(d + "/bad.tif"));   // the picture itself stands
    }

    // A tool that cannot start is said so, with the system's reason after it.
    const QString broken = scratchDir() + "/brokentool";
    writeBytes(broken, "#!/nonexistent/interpreter\n");
    QFile::setPermissions(broken, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    GeoTiffToolLookup = [broken] { return broken; };
    QString notStarted;
    EXPECT_FALSE(SavePicture(w, d + "/bad.tif", true, &notStarted));
    const QString notStartedText =
        GeoTiffCopyFailedText(d + "/bad_geo.tif", QStringLiteral("не вдалося запустити програму GeoTIFF: "));
    EXPECT_TRUE(notStarted.startsWith(notStartedText) && notStarted.size() > notStartedText.size())
        << notStarted.toStdString();

    // With questions: the save goes on at once; the failure reaches the status line.
    const QString tool = FakeTool("badtool2", "sleep 0.2\necho 'no such tag' >&2\nexit 1\n");
    GeoTiffToolLookup = [tool] { return tool; };
    ClearPrompts();
    EXPECT_TRUE(SavePicture(w, d + "/shown.tif", false));
    EXPECT_EQ(StatusText, QStringLiteral("shown.tif було збережено"));
    ASSERT_TRUE(QTest::qWaitFor([] { return StatusText.contains("GeoTIFF"); }, 60000)) << StatusText.toStdString();
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Не вдалося створити копію GeoTIFF ") + d + "/shown_geo.tif"))
        << StatusText.toStdString();
    EXPECT_TRUE(StatusText.endsWith(QStringLiteral(": програма GeoTIFF завершилася з кодом 1: no such tag")))
        << StatusText.toStdString();
}

}  // namespace
