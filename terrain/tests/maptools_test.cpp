// The cursor read-out, the grid view, the crosses, the map fit, the peak search,
// the map history and the city picker over a 101 x 101 map of known cells.
#include "geo/coordtext.h"
#include "geo/settings_vars.h"
#include "picture/picdoc.h"
#include "picture/picturehost.h"
#include "picture/signalgrid.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/picwindow.h"
#include "platform/clock.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "terrain/citylist.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/maptools.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"
#include "terrain/ui/citypicker.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/mapcommands_ui.h"
#include "testing/testsupport.h"
#include "tilefixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include <cmath>
#include <map>

using testsupport::scratchDir;

namespace {

// Cell (x, y) of the fixture map; (50, 20) is 123 m, the maximum 900 m is at
// (30, 70) and (30, 80) and (60, 10), the minimum -50 m at (70, 40) and (90, 40).
int16_t CellValue(int x, int y)
{
    if (x == 50 && y == 20)
        return 123;
    if ((x == 30 && (y == 70 || y == 80)) || (x == 60 && y == 10))
        return 900;
    if (y == 40 && (x == 70 || x == 90))
        return -50;
    return int16_t(200 + (x * 3 + y * 5) % 400);
}

class MapToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGridWindow();   // as the program does
        RunLevel = 0;
        MapRecord = {};
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 10;
        ElevationGrid.Redim(101, 101);
        for (int x = 0; x < 101; ++x)
            for (int y = 0; y < 101; ++y)
                ElevationGrid(x, y) = CellValue(x, y);
        LandCoverGrid.Redim(101, 101);
        LandCoverGrid.Fill(3);
        LandCoverGridRead = true;
        LandCoverMode = true;
        LandCoverClassTables.name[3] = QStringLiteral("Ліс");
        ComputeMapCorners(MapRecord);
        ElevationFromFiles = 0;
        ElevationSources = {};
        CoordinateGridName = QStringLiteral("QRA");
        CursorPosition = {};
        CursorInfoHost = {};
        MapHistory = {};
        OpenMapPropertiesHook = [this](const MapPropertiesFill& f) { opened.push_back(f); };
        MapHistoryPicturesHook = [this](int p, int n) { pictures = {p, n}; };
        PictureCursorPosition = {};
    }
    void TearDown() override
    {
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        if (GridView)
            delete GridView.data();
        OpenMapPropertiesHook = {};
        MapHistoryPicturesHook = {};
        CursorInfoHost = {};
        SetMonotonicSource({});
        ElevationSources = {};
        ElevationFromFiles = 0;
        for (int s = 0; s < 4; ++s)
            CloseTileFile(s);
    }
    // The position of cell (x, y) of the map.
    static float LonOf(double x) { return float(MapCorners.lon1 + x / 100 * (MapCorners.lon2 - MapCorners.lon1)); }
    static float LatOf(double y) { return float(MapCorners.lat3 + y / 100 * (MapCorners.lat2 - MapCorners.lat3)); }

    // A picture window (without a window: a PicDoc) of size w x h whose corners are
    // those of the map widened by margin cells on every side.
    PicDoc* MapPicture(int w, int h, int16_t kind = 1, double margin = 0, double shiftCells = 0)
    {
        PicDoc* d = NewPictureDoc();
        d->Pictype = kind;
        d->Picture1->Resize(w, h);
        const float west = LonOf(-margin + shiftCells), east = LonOf(100 + margin + shiftCells);
        const float south = LatOf(-margin), north = LatOf(100 + margin);
        d->lon1 = d->lon4 = west, d->lon2 = d->lon3 = east;
        d->lat1 = d->lat2 = north, d->lat3 = d->lat4 = south;
        return d;
    }

    std::vector<MapPropertiesFill> opened;
    std::pair<int, int> pictures{-1, -1};
};

// ---- read-out line

TEST_F(MapToolsTest, ReadOutLineByCursLabel)
{
    const float lon = LonOf(50), lat = LatOf(20);
    const QString dms = FormatLat(lat) + "  " + FormatLon(lon) + "  ";
    const QString offLon = FormatLon(LonOf(300));
    struct Case {
        int16_t format;
        float lon, lat;
        QString line;
    } cases[] = {
        {61, lon, lat, dms + " x=50 y=20 Карта= 123m Ліс"},
        {32, lon, lat, ""},
        {2 | 4, lon, lat, FormatLocator(lon, lat) + "   x=50 y=20"},
        {8, lon, lat, " Карта= 123m"},
        {61, LonOf(300), lat, FormatLat(lat) + "  " + offLon + "  <За межами карти>"},
        {16, LonOf(300), lat, "<За межами карти>"},   // no cell, so no class from the grid
    };
    for (const Case& c : cases) {
        CoordinateFormat = c.format;
        const CursorReadout r = ComputeCursorReadout(c.lon, c.lat);
        EXPECT_EQ(r.line, c.line) << c.format;
    }
    EXPECT_EQ(FormatLocator(lon, lat).size(), 6);
    // The class follows the map grid's cell with "SRTMuse" 0.
    LandCoverGrid(50, 20) = 5;
    LandCoverClassTables.name[5] = QStringLiteral("Вода");
    CoordinateFormat = 16;
    EXPECT_EQ(ComputeCursorReadout(lon, lat).line, " Вода");
}

TEST_F(MapToolsTest, FileElevationFromGdalTilesAndDecimalFields)
{
    if (!fixtures::HaveGdal())
        GTEST_SKIP() << "GDAL tools not installed";
    const QString dir = scratchDir();
    // SRTM tile N45W074 in row 0, a DTED level 0 cell in row 1 over its western half only.
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/src3", 1201, 1201, -74, 46));
    QDir().mkpath(dir + "/srtm");
    const QString hgt = dir + "/srtm/N45W074.hgt";
    ASSERT_TRUE(fixtures::Translate(dir + "/src3.bil", hgt, "SRTMHGT"));
    ElevationSources[0] = {SourceSrtm, dir + "/srtm"};
    ElevationFromFiles = 1;
    CoordinateFormat = 8;
    // On a post of the tile near the cursor cell.
    const double plon = -74 + 600.0 / 1200, plat = 46 - 600.0 / 1200;
    const double expected = fixtures::LocationInfo(hgt, {{plon, plat}}).at(0);
    const CursorReadout r = ComputeCursorReadout(float(plon), float(plat));
    EXPECT_TRUE(r.line.endsWith(" Напрямок =" + testsupport::localNumber(QString::number(expected, 'f', 2)) + "m SRTM")) << qPrintable(r.line);
    EXPECT_TRUE(r.line.startsWith(" Карта= ")) << qPrintable(r.line);
    // Off the map the file elevation is still appended.
    const CursorReadout off = ComputeCursorReadout(-73.01f, 45.01f);
    EXPECT_TRUE(off.line.startsWith("<За межами карти> Напрямок =")) << qPrintable(off.line);
    EXPECT_TRUE(off.line.endsWith("m SRTM"));

    QDir().mkpath(dir + "/dted/W074");
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/src0", 121, 121, -74, 46));
    ASSERT_TRUE(fixtures::Translate(dir + "/src0.bil", dir + "/dted/W074/N45.dt0", "DTED"));
    ElevationSources[4] = {SourceDted, dir + "/dted"};
    EXPECT_TRUE(ComputeCursorReadout(float(plon), float(plat)).line.endsWith("m DTED"));
    EXPECT_EQ(ElevationSourceKindText(SourceGtopo30), "GTOPO30");
    EXPECT_EQ(ElevationSourceKindText(SourceBil), "");

    // The decimal fields and the longitude wrap.
    EXPECT_EQ(DecimalDegreeText(45.5f), " 45.5");
    EXPECT_EQ(DecimalDegreeText(-73.5f), "-73.5");
    EXPECT_EQ(DecimalDegreeText(0.f), " 0");
    EXPECT_EQ(DecimalDegreeText(12.3456789f), " 12.34568");
    ElevationFromFiles = 0;
    ComputeCursorReadout(LonOf(50) + 360, LatOf(20));
    EXPECT_NEAR(CursorPosition.lon, LonOf(50), 1e-4);
    ComputeCursorReadout(190, 10);
    EXPECT_FLOAT_EQ(CursorPosition.lon, -170);
}

// The status line with the elevation from the data files (" Напрямок =", "0.00") and
// a coverage picture's signal level (" S="): one separator, the user's.
TEST_F(MapToolsTest, ReadoutLineHoldsOneSeparator)
{
    // An SRTM tile under the map written by hand: every post 250 m (big-endian).
    const QString dir = scratchDir();
    QDir().mkpath(dir + "/srtm");
    QByteArray posts;
    for (int i = 0; i < 1201 * 1201; ++i)
        posts.append(char(0)).append(char(250));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/srtm/N45W074.hgt", posts));
    ElevationSources[0] = {SourceSrtm, dir + "/srtm"};
    ElevationFromFiles = 1;
    CoordinateFormat = 61;
    PicDoc* a = MapPicture(101, 101);
    CursorInfoHost.activePicture = [&] { return a; };
    SignalGridInfo = {};
    SignalGridInfo.DisplayUnit = 1;
    SignalGridInfo.CellStep = 1;
    SignalGrid sg;
    ASSERT_TRUE(sg.Resize(100, 100));
    a->SetSig(sg);
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    const QString line = HostReadout();
    EXPECT_TRUE(line.contains(testsupport::localNumber(" Напрямок =250.00m SRTM"))) << qPrintable(line);
    EXPECT_TRUE(line.contains(" S=")) << qPrintable(line);
    EXPECT_TRUE(testsupport::oneUserSeparator({line})) << qPrintable(line);
    // A map elevation with decimals takes the same separator.
    CursorReadoutInput in;
    in.onMap = true;
    in.format = 8;
    in.mapElevation = 123.25f;
    in.srtmUse = 1;
    in.sourceType = 1;
    in.fileElevation = -0.5f;
    EXPECT_EQ(CursorReadoutLine(in), testsupport::localNumber(" Карта= 123.25m Напрямок =-0.50m SRTM"));
    ElevationFromFiles = 0;
    ElevationSources[0] = {};
}

// ---- ShowCursorInfo: fields, grid view, magnifier, crosses

TEST_F(MapToolsTest, ShowCursorInfoFillsTheGridViewAndTheCrosses)
{
    CoordinateFormat = 61;
    bool ticked = false;
    QString decLat, decLon;
    PicDoc* a = MapPicture(101, 101);            // one pixel per cell, pixel row 0 north
    PicDoc* b = MapPicture(202, 202, 2, 50.5);   // twice the map's extent
    PicDoc* stereo = MapPicture(101, 101);
    stereo->Source = QStringLiteral("STEREO pair");
    PicDoc* far = MapPicture(50, 50, 1, 0, 500);
    PicDoc* active = a;
    CursorInfoHost.gridTicked = [&] { return ticked; };
    CursorInfoHost.activePicture = [&] { return active; };
    CursorInfoHost.setDecimal = [&](const QString& la, const QString& lo) { decLat = la, decLon = lo; };

    // Signal layers on two pictures: only the active one adds " S=".
    SignalGridInfo = {};
    SignalGridInfo.DisplayUnit = 1;
    SignalGridInfo.CellStep = 1;
    SignalGrid sg;
    ASSERT_TRUE(sg.Resize(100, 100));
    a->SetSig(sg);
    b->SetSig(sg);
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_TRUE(HostReadout().endsWith(testsupport::localNumber(" x=50 y=20 Карта= 123m Ліс S=0.0dBm"))) << qPrintable(HostReadout());
    EXPECT_EQ(HostReadout().count(" S="), 1);
    active = stereo;
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_TRUE(HostReadout().endsWith("Ліс")) << qPrintable(HostReadout());
    active = a;
    EXPECT_EQ(decLat, DecimalDegreeText(LatOf(20)));
    EXPECT_EQ(decLon, DecimalDegreeText(LonOf(50)));
    EXPECT_EQ(CursorPosition.x, 50);
    EXPECT_EQ(CursorPosition.y, 20);
    EXPECT_EQ(CursorPosition.elevation, 123);
    EXPECT_TRUE(GridView.isNull());   // the grid item is not ticked

    // Crosses: over the whole drawing area at the position's pixel.
    EXPECT_TRUE(a->Line1.Visible && a->Line2.Visible);
    EXPECT_NEAR(a->Line1.X1, 50, 0.5);
    EXPECT_EQ(a->Line1.X1, a->Line1.X2);
    EXPECT_EQ(a->Line1.Y1, 0);
    EXPECT_EQ(a->Line1.Y2, 101);
    EXPECT_NEAR(a->Line2.Y1, 80, 0.5);
    EXPECT_EQ(a->Line2.X1, 0);
    EXPECT_EQ(a->Line2.X2, 101);
    EXPECT_TRUE(b->Line1.Visible);
    EXPECT_EQ(b->Line1.Y2, 202);
    EXPECT_FALSE(stereo->Line1.Visible || stereo->Line2.Visible);
    far->Line3.Visible = far->Line5.Visible = far->Shape2.Visible = true;
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_FALSE(far->Line1.Visible || far->Line2.Visible || far->Line3.Visible || far->Line5.Visible ||
                 far->Shape2.Visible);

    // While an operation runs nothing changes.
    RunLevel = 3;
    ShowCursorInfo(LonOf(10), LatOf(10), false);
    RunLevel = 0;
    EXPECT_EQ(CursorPosition.x, 50);

    // The grid view: label 5j + i + 12 shows cell (x + i, y - j).
    ticked = true;
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    ASSERT_FALSE(GridView.isNull());
    EXPECT_TRUE(GridView->isVisible());
    EXPECT_EQ(GridView->windowTitle(), "Сітка висот (м)");
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            EXPECT_EQ(GridView->Label1[5 * j + i + 12]->text(), QString::number(CellValue(50 + i, 20 - j)));
    EXPECT_EQ(GridView->Label1[0]->text(), QString::number(CellValue(48, 22)));   // north-west
    EXPECT_EQ(GridView->Label2->text(), FormatLat(LatOf(20)) + "  " + FormatLon(LonOf(50)));
    EXPECT_EQ(GridView->Label4->text(), FormatLocator(LonOf(50), LatOf(20)));
    // The border column: the neighbours outside read "-".
    ShowCursorInfo(LonOf(100), LatOf(20), false);
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(GridView->Label1[k]->text() == "-", k % 5 >= 3) << k;
    // Off the map every label reads "-".
    ShowCursorInfo(LonOf(300), LatOf(20), false);
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(GridView->Label1[k]->text(), "-");
}

TEST_F(MapToolsTest, MagnifierCopiesAroundTheCursorAtMostEveryQuarterSecond)
{
    qint64 now = 1000;
    SetMonotonicSource([&] { return now; });
    GridMagnifierDueMs = 0;
    CursorInfoHost.gridTicked = [] { return true; };
    PicDoc* a = MapPicture(101, 101);
    CursorInfoHost.activePicture = [&] { return a; };
    a->Picture1->Image.fill(Qt::white);
    a->Picture1->Image.setPixel(50, 80, qRgb(255, 0, 0));   // the cursor's pixel
    a->Picture1->Image.setPixel(51, 80, qRgb(0, 0, 255));

    ShowCursorInfo(LonOf(50), LatOf(20), false);   // magnifier off: no copy
    ASSERT_FALSE(GridView.isNull());
    EXPECT_EQ(GridView->Picture1->Image.pixel(75, 75), qRgb(255, 255, 255));
    GridMagnifierShown = true;
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    const QImage& m = GridView->Picture1->Image;
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(m.pixel(75 + d, 75), qRgb(255, 0, 0));
        EXPECT_EQ(m.pixel(78 + d, 76), qRgb(0, 0, 255));
    }
    EXPECT_EQ(m.pixel(74, 75), qRgb(255, 255, 255));
    // Within 0.25 s the magnifier is not redrawn; after it, it is.
    a->Picture1->Image.setPixel(50, 80, qRgb(0, 255, 0));
    now += 200;
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_EQ(GridView->Picture1->Image.pixel(76, 76), qRgb(255, 0, 0));
    now += 60;
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_EQ(GridView->Picture1->Image.pixel(76, 76), qRgb(0, 255, 0));
    // A position off the active picture leaves it cleared.
    now += 300;
    ShowCursorInfo(LonOf(400), LatOf(20), false);
    EXPECT_EQ(GridView->Picture1->Image.pixel(76, 76), qRgb(255, 255, 255));
    GridMagnifierShown = false;
    SetMonotonicSource({});
}

TEST_F(MapToolsTest, MagnifierDueTimeIgnoresMidnight)
{
    // The due time is on the monotonic clock: a time of day that starts again
    // at midnight neither stalls nor hurries the magnifier.
    qint64 now = 86'399'900;
    SetMonotonicSource([&] { return now; });
    SetSecondsSinceMidnightSource([&] { return now < 86'400'000 ? now / 1000.0 : (now - 86'400'000) / 1000.0; });
    GridMagnifierDueMs = 0;
    GridMagnifierShown = true;
    CursorInfoHost.gridTicked = [] { return true; };
    PicDoc* a = MapPicture(101, 101);
    CursorInfoHost.activePicture = [&] { return a; };
    a->Picture1->Image.fill(Qt::white);
    a->Picture1->Image.setPixel(50, 80, qRgb(255, 0, 0));
    ShowCursorInfo(LonOf(50), LatOf(20), false);   // 23:59:59.9
    ASSERT_FALSE(GridView.isNull());
    EXPECT_EQ(GridView->Picture1->Image.pixel(76, 76), qRgb(255, 0, 0));
    a->Picture1->Image.setPixel(50, 80, qRgb(0, 255, 0));
    now += 200;   // 00:00:00.1: not yet
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_EQ(GridView->Picture1->Image.pixel(76, 76), qRgb(255, 0, 0));
    now += 100;   // 0.3 s after the last copy
    ShowCursorInfo(LonOf(50), LatOf(20), false);
    EXPECT_EQ(GridView->Picture1->Image.pixel(76, 76), qRgb(0, 255, 0));
    GridMagnifierShown = false;
    SetMonotonicSource({});
    SetSecondsSinceMidnightSource({});
}

// ---- fitting a map

TEST_F(MapToolsTest, FitTakesTheSelectionOrTheWholePicture)
{
    PictureFrame f;
    f.Pictype = 1;
    f.lon1 = f.lon4 = -74, f.lon2 = f.lon3 = -73;
    f.lat1 = f.lat2 = 46, f.lat3 = f.lat4 = 45;
    f.ScaleWidth = 1001, f.ScaleHeight = 1001;
    PictureSelection s{true, 100, 200, 200, 100};
    ASSERT_TRUE(FitMapToSelection(f, s));
    ASSERT_EQ(opened.size(), 1u);
    const MapPropertiesFill& o = opened[0];
    EXPECT_TRUE(o.modal);
    EXPECT_EQ(o.Text3, "200");
    EXPECT_EQ(o.Text4, "100");
    // Corner pixels 100..299 and 200..299: centre 199.5, 249.5 of 1000 per degree.
    EXPECT_NEAR(QLocale().toDouble(o.Text1), -74 + 0.1995, 1e-5);
    EXPECT_NEAR(QLocale().toDouble(o.Text2), 46 - 0.2495, 1e-5);
    EXPECT_EQ(o.Text6, testsupport::localNumber(QString::number(0.099 * 0.017453292519943278 * 6367, 'f', 2)));
    // Without a selection: the whole picture and the mean of its corners.
    s.visible = false;
    const MapFitResult w = ComputeMapFit(f, s);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.width, 1001);
    EXPECT_FLOAT_EQ(w.centreLon, -73.5f);
    EXPECT_FLOAT_EQ(w.centreLat, 45.5f);
    EXPECT_EQ(w.fill.Text6, testsupport::localNumber("111.13"));   // 6367 x pi / 180 = 111.125
    // Kinds 0, 3, 4 and a span of 0: nothing.
    for (int16_t k : {0, 3, 4}) {
        PictureFrame g = f;
        g.Pictype = k;
        EXPECT_FALSE(FitMapToSelection(g, s));
    }
    EXPECT_FALSE(FitMapToSelection(f, PictureSelection{true, 10, 10, 50, 1}));
    EXPECT_EQ(opened.size(), 1u);
}

// ---- highest and lowest cell

TEST_F(MapToolsTest, PeakSearchOverGridFixtures)
{
    struct Case {
        const char* what;
        bool lowest;
        PictureSelection sel;
        bool found;
        int x, y;
    } cases[] = {
        // Two equal maxima in column 30 and one in column 60: the lower column, then the southern row.
        {"highest", false, {}, true, 30, 70},
        {"lowest", true, {}, true, 70, 40},
        // A selection of pixels 55..100 x 80..100 (rows 20..0) holds (60, 10) only.
        {"selection", false, {true, 55, 80, 45, 20}, true, 60, 10},
        // A selection beyond the picture is clamped to it.
        {"clamped", false, {true, 55, 80, 500, 500}, true, 60, 10},
        {"clamped low", true, {true, -50, -50, 300, 300}, true, 70, 40},
    };
    PicDoc* d = MapPicture(101, 101);
    const PictureFrame f = FrameOfPicture(d);
    for (const Case& c : cases) {
        const PeakSearchResult r = FindPeakOnMap(f, c.sel, c.lowest);
        ASSERT_EQ(r.found, c.found) << c.what;
        EXPECT_EQ(r.x, c.x) << c.what;
        EXPECT_EQ(r.y, c.y) << c.what;
        EXPECT_FLOAT_EQ(r.lat, float(MapCorners.lat3 + double(r.y) / 100 * (double(MapCorners.lat2) - MapCorners.lat3)));
        EXPECT_FLOAT_EQ(r.lon, float(MapCorners.lon1 + double(r.x) / 100 * (double(MapCorners.lon2) - MapCorners.lon1)));
    }
    // Kinds 0, 3 and 4 find nothing.
    for (int16_t k : {0, 3, 4}) {
        PictureFrame g = f;
        g.Pictype = k;
        EXPECT_FALSE(FindPeakOnMap(g, {}, false).found);
    }
    // A one-column grid never divides by zero.
    ElevationGridType one(1, 3);
    one(0, 1) = 7;
    const float mid = (MapCorners.lat2 + MapCorners.lat3) / 2;
    const PeakSearchResult r = FindPeakCell(f, {}, false, one, MapCorners, [mid](double, double lat, int& x, int& y) {
        x = 0, y = lat > mid ? 2 : 0;
        return true;
    });
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.y, 1);
    EXPECT_FLOAT_EQ(r.lon, MapCorners.lon1);
}

TEST_F(MapToolsTest, PeakOverAPictureOffTheMapChangesNothing)
{
    // The picture lies wholly east of the map: no corner maps onto the grid, so
    // the box holds no cell, and neither the cursor nor the read-out moves.
    PicDoc* d = MapPicture(60, 60, 1, 0, 400);
    CursorInfoHost.activePicture = [&] { return d; };
    const PeakSearchResult r = FindPeakOnMap(FrameOfPicture(d), {}, false);
    EXPECT_FALSE(r.found);
    EXPECT_GT(r.lowX, r.highX);
    CursorPosition = {1.5f, 2.5f, 7, 8, 9};
    SetHostReadout("before");
    EXPECT_FALSE(PeakCommand(false, QString()));
    EXPECT_EQ(CursorPosition.x, 7);
    EXPECT_EQ(CursorPosition.lon, 1.5f);
    EXPECT_EQ(HostReadout(), "before");
}

// ---- map history

TEST_F(MapToolsTest, HistoryOfOpenedAndExtractedMaps)
{
    auto newMap = [](const char* file, float lon, float lat, float size, int nx, int ny) {
        MapFileName = QString::fromLatin1(file);
        MapRecord.lon = lon, MapRecord.lat = lat, MapRecord.size = size;
        ElevationGrid.Redim(nx, ny);
        UpdateMapHistoryMenus(0);
    };
    // The main menu's items as the history sets them.
    std::map<QString, bool> items;
    const auto savedSurface = CommandSurface.setEnabled;
    CommandSurface.setEnabled = [&items](const QString& n, bool on) { items[n] = on; };
    UpdateMapHistoryMenus(1);   // no map yet: nothing to open, the items stay as they are
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(MapHistory.itemsEnabled);
    newMap("/maps/one.map", -73.5f, 45.5f, 10, 101, 101);
    EXPECT_TRUE(MapHistory.itemsEnabled);
    EXPECT_EQ(items, (std::map<QString, bool>{{"mnuFileMapNext", true}, {"mnuFileMapPrev", true}}));
    EXPECT_EQ(pictures, std::make_pair(2, 3));
    newMap("/maps/two.map", 30.5f, 50.25f, 20, 400, 300);
    EXPECT_EQ(pictures, std::make_pair(0, 3));
    UpdateMapHistoryMenus(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened[0].modal);
    EXPECT_EQ(opened[0].caption, "Карта №1 ../one.map властивості");
    EXPECT_EQ(opened[0].Text1, testsupport::localNumber("-73.5"));
    EXPECT_EQ(opened[0].Text2, testsupport::localNumber("45.5"));
    EXPECT_EQ(opened[0].Text3, "101");
    EXPECT_EQ(opened[0].Text4, "101");
    EXPECT_EQ(opened[0].Text6, "10");
    EXPECT_EQ(pictures, std::make_pair(2, 1));
    newMap("C:\\maps\\three.map", 1, 2, 3, 50, 60);
    ASSERT_EQ(MapHistory.entries.size(), 3u);
    EXPECT_EQ(MapHistory.position, 3);
    EXPECT_EQ(MapHistory.entries[0].fileName, "one.map");
    EXPECT_EQ(MapHistory.entries[1].fileName, "two.map");
    EXPECT_EQ(MapHistory.entries[2].fileName, "three.map");
    UpdateMapHistoryMenus(2);   // at the last entry: stays, still reopens
    EXPECT_EQ(MapHistory.position, 3);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].caption, "Карта №3 ../three.map властивості");
    EXPECT_EQ(pictures, std::make_pair(0, 3));
    // No map was rebuilt.
    EXPECT_EQ(ElevationGrid.nx(), 50);
    EXPECT_EQ(MapFileName, "C:\\maps\\three.map");
    // Nothing in the history disables the items again.
    for (const auto& [name, on] : items)
        EXPECT_TRUE(on) << qPrintable(name);
    CommandSurface.setEnabled = savedSurface;
}

// ---- the city picker

TEST(CityList, SignRuleAndFieldSplit)
{
    const QString dir = scratchDir();
    auto write = [&](const char* name, const QByteArray& text) {
        const QString p = dir + "/" + name;
        testsupport::writeBytes(p, text);
        return p;
    };
    struct Case {
        const char* what;
        QByteArray text;
        QStringList names;
        std::vector<double> lons;
    } cases[] = {
        {"header", "orvanta labels\n0,45.5,-73.57,Montreal\n", {"Montreal"}, {-73.57}},
        {"no header", "0,45.5,73.57,Montreal\n", {"Montreal"}, {-73.57}},
        {"late header", "0,45.5,73.57,A\nOrvanta Labels\n0,1,2,B\n", {"A", "B"}, {-73.57, -2}},
        {"short lines and quotes",
         "0,45.5,73.57\n\n\"x,y\",\"45,5\",\"10\",\"Name, with comma\",extra\n", {"Name, with comma"}, {-10}},
    };
    for (const Case& c : cases) {
        const QStringList l = ReadCityList(write("c.dat", c.text));
        ASSERT_EQ(l.size(), c.names.size()) << c.what;
        for (int i = 0; i < l.size(); ++i) {
            QString name;
            float lon = 0, lat = 0;
            ASSERT_TRUE(ParseCityListEntry(l[i], name, lon, lat)) << c.what;
            EXPECT_EQ(name, c.names[i]) << c.what;
            EXPECT_FLOAT_EQ(lon, float(c.lons[size_t(i)])) << c.what;
            EXPECT_TRUE(l[i].startsWith(c.names[i] + QString(100, ' ') + "\t")) << c.what;
        }
    }
    // The quoted field "45,5" reads as its leading number, 45.
    const QStringList q = ReadCityList(write("q.dat", "\"x,y\",\"45,5\",\"10\",\"N\"\n"));
    QString name;
    float lon = 0, lat = 0;
    ASSERT_TRUE(ParseCityListEntry(q.value(0), name, lon, lat));
    EXPECT_EQ(lat, 45);
    EXPECT_FALSE(ParseCityListEntry("no tabs", name, lon, lat));
    EXPECT_TRUE(ReadCityList(dir + "/missing.dat").isEmpty());
}

TEST(CityPicker, ListSelectOkAndCancel)
{
    const QString dir = scratchDir();
    testsupport::writeBytes(dir + "/cities.dat",
                            "Orvanta Labels\n0,45.5,-73.57,Montreal\n0,50.4501,30.5234,Kyiv\n0,1\n0,-33.9,18.4,Cape Town\n");
    float gotLon = 99, gotLat = 99;
    QString gotName;
    CityPickedHook = [&](float lon, float lat) { gotLon = lon, gotLat = lat; };
    CityNameHook = [&](const QString& n) { gotName = n; };
    {
        frmCity w(nullptr, dir + "/cities.dat");
        EXPECT_EQ(w.windowTitle(), "Міста");
        EXPECT_EQ(w.Label1->text(), "3 шт.");
        EXPECT_EQ(RunLevel, 0);
        w.List1->setCurrentRow(1);
        EXPECT_EQ(w.Label1->text(), "Kyiv\r\n" + FormatLat(50.4501f) + " " + FormatLon(30.5234f) + "\r\n" +
                                        FormatLocator(30.5234f, 50.4501f));
        w.Command4->click();   // cancel: nothing changes
        EXPECT_EQ(gotLon, 99);
        w.Command3->click();
        EXPECT_FLOAT_EQ(gotLon, 30.5234f);
        EXPECT_FLOAT_EQ(gotLat, 50.4501f);
        EXPECT_EQ(gotName, "Kyiv");
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    {
        frmCity w(nullptr, dir + "/none.dat");
        EXPECT_EQ(w.Label1->text(), "0 шт.");
    }
    // Shown modally through the picker's entry, answered by the hook.
    CityPickerOpenedHook = [](frmCity* w) {
        w->List1->setCurrentRow(0);
        w->Command3->click();
    };
    gotName.clear();
    const QString folder = ProgramFolder();
    SetProgramFolder(OVX_PROGRAM_DIR);
    EXPECT_TRUE(ShowCityPicker(nullptr));   // the program's own cities.dat, copied by the build
    SetProgramFolder(folder);
    EXPECT_FALSE(gotName.isEmpty());
    CityPickerOpenedHook = {};
    CityPickedHook = {};
    CityNameHook = {};
}

TEST(CityPicker, OpensWithNoCityChosen)
{
    const QString dir = scratchDir();
    testsupport::writeBytes(dir + "/cities.dat", "Orvanta Labels\n0,45.5,-73.57,Montreal\n0,50.4501,30.5234,Kyiv\n");
    QString gotName = QStringLiteral("none");
    float gotLon = 99;
    CityPickedHook = [&](float lon, float) { gotLon = lon; };
    CityNameHook = [&](const QString& n) { gotName = n; };
    // The window opens and its list takes the focus; OK at once chooses no city.
    CityPickerOpenedHook = [](frmCity* w) {
        w->show();
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w->List1, &in);
        EXPECT_TRUE(w->List1->selectedItems().isEmpty());
        EXPECT_EQ(w->Label1->text(), "2 шт.");
        w->Command3->click();
    };
    const QString folder = ProgramFolder();
    SetProgramFolder(dir);
    EXPECT_TRUE(ShowCityPicker(nullptr));
    SetProgramFolder(folder);
    EXPECT_NE(gotName, "Montreal");
    EXPECT_NE(gotLon, -73.57f);
    CityPickerOpenedHook = {};
    CityPickedHook = {};
    CityNameHook = {};
}

}  // namespace
