// The best sites search on the flat 64 x 64 map (1 km per pixel) with the
// free-space engine: the net mode's cells against the planar distances to the
// three placed members, the route readers, the 1024-point capacity, the share to
// palette index rule, stops and failures, frames and the identity of the picture
// at any number of threads.
#include "coveragefixture.h"

#include "coverage/plots/polarcoverage.h"   // kCoverageErrorStatus
#include "coverage/plots/workpool.h"
#include "coverage/studies/bestsites.h"
#include "coverage/studies/runservices.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "render/legend.h"
#include "render/tests/legendswatch.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

constexpr int kAcc = 4;
// The radius of a -58 dBm threshold with 10 W at 100 MHz in free space:
// 40 + 58 = 98 dB = 72.45 + 20 log10 d.
const double kRadiusKm = std::pow(10.0, (98 - 72.45) / 20);

struct BestSitesTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    QString folder;
    int legends = 0;
    std::array<QRgb, 12> savedPalette{};
    std::array<float, 11> savedLevels{};
    int16_t savedKind = 0;
    void SetUp() override
    {
        savedPalette = LevelPalette;
        savedLevels = LevelValues;
        savedKind = LegendKind;
        fx = std::make_unique<CoverageFixture>(64, 4);
        BindCoverageServices();
        folder = testsupport::scratchDir() + "/bestsites";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SetProgramFolder(folder);
        RadioSystems(1).RxThreshold = -58;
        for (int u = 1; u <= 4; ++u)
            Units(u).flags = 1;
        fx->Place(1, 32, 32);
        fx->Place(2, 5, 5);
        fx->Place(3, 50, 40);
        fx->Place(4, 20, 50);
        for (int i = 0; i < 12; ++i)
            LevelPalette[size_t(i)] = QRgb(ToolkitRgb(10 * i, 200 - 10 * i, 5 * i));
        PlotUnits = {1, 2, 1};
        KeepWithoutAsking = true;
        ClearPrompts();
        SetStatus("");
        RunLevel = 0;
        SetCoverageThreads(1);
    }
    void TearDown() override
    {
        KeepWithoutAsking = false;
        RunLevel = 0;
        SetCoverageThreads(0);
        LevelPalette = savedPalette;
        LevelValues = savedLevels;
        LegendKind = savedKind;
        PlotUnits = {};
        fx.reset();
    }
    BestSitesRun Run(const QString& route = "NET")
    {
        BestSitesRun r;
        r.route = route;
        r.minPercent = 0;
        r.maxPercent = 100;
        r.unitA = 1;
        r.unitB = 2;
        r.net = 1;
        r.covDir = 2;
        r.cellSize = kAcc;
        r.frameColour = 0x0000FF;
        r.legendPosition = 1;
        r.framesRoot = folder + "/";
        r.threads = 1;
        return r;
    }
    bool Search(const BestSitesRun& r, OperationFeedback& fb)
    {
        CoverageTarget t = fx->Target();
        t.drawLegend = [this] { ++legends; };
        return FindBestSites(r, t, fb);
    }
    bool Search(const BestSitesRun& r)
    {
        OperationFeedback fb;
        return Search(r, fb);
    }
    // The colour of level i of the palette set up above.
    static QRgb Spelled(int i) { return qRgb(10 * i, 200 - 10 * i, 5 * i) & 0xFFFFFF; }
    // The cells of a net-mode search with the run's 0 .. 100 % scale, each with the
    // palette index of the members it reaches by planar distance; cells near a
    // border of reach are left out.
    static std::vector<std::pair<QPoint, int>> NetModeCells()
    {
        const QPointF m[3] = {PixelOf(2), PixelOf(3), PixelOf(4)};
        std::vector<std::pair<QPoint, int>> cells;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QPointF c(x * kAcc + kAcc / 2.0, y * kAcc + kAcc / 2.0);
                int reached = 0;
                bool nearBorder = false;
                for (const QPointF& p : m) {
                    const double d = std::hypot(c.x() - p.x(), c.y() - p.y());
                    // A profile of one interval or less (d below 1.5 cells) counts nothing.
                    nearBorder = nearBorder || std::fabs(d - kRadiusKm) < 0.3 || std::fabs(d - 1.5) < 0.3;
                    reached += d > 1.5 && d < kRadiusKm;
                }
                if (!nearBorder)
                    cells.push_back({QPoint(int(c.x()), int(c.y())), BestSitesIndex(reached * 100.0 / 3, 0, 100)});
            }
        return cells;
    }
    static QPointF PixelOf(int u)
    {
        const int nx = ElevationGrid.UpperX(), ny = ElevationGrid.UpperY();
        return {(Units(u).lon - MapCorners.lon1) / (MapCorners.lon2 - MapCorners.lon1) * nx,
                (MapCorners.lat1 - Units(u).lat) / (MapCorners.lat1 - MapCorners.lat4) * ny};
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        testsupport::writeBytes(folder + "/" + name, bytes);
        return folder + "/" + name;
    }
};

struct StopAfterRow : OperationFeedback {
    int rows = 0;
    bool Stopped() const override
    {
        if (++const_cast<StopAfterRow*>(this)->rows >= 3)
            RunLevel = 0;
        return RunLevel == 0;
    }
};

TEST(BestSitesIndex, SharesToPaletteIndexes)
{
    for (auto [share, index] : std::vector<std::pair<double, int>>{
             {100, 11}, {95, 6}, {90, 1}, {90.5, 2}, {89.5, 0}, {85, 0}, {120, 11}, {89.6, 1}})
        EXPECT_EQ(BestSitesIndex(share, 90, 100), index) << share;
    // Equal ends: a step at the minimum.
    EXPECT_EQ(BestSitesIndex(95, 95, 95), 11);
    EXPECT_EQ(BestSitesIndex(100, 95, 95), 11);
    EXPECT_EQ(BestSitesIndex(94.9, 95, 95), 0);
    for (const char* route : {"NET", "Net", "c:/x/mynet", "a.net"})
        EXPECT_TRUE(IsNetRoute(route)) << route;
    EXPECT_FALSE(IsNetRoute("a.plt"));
}

TEST_F(BestSitesTest, NetModeCellsCountTheMembersWithinReach)
{
    ASSERT_TRUE(Search(Run()));
    const auto cells = NetModeCells();
    for (const auto& [c, index] : cells)
        EXPECT_EQ(fx->Pixel(c.x(), c.y()), Spelled(index)) << c.x() << "," << c.y() << " index " << index;
    EXPECT_GT(cells.size(), 200u);
    EXPECT_EQ(legends, 1);
    EXPECT_EQ(LegendKind, 2);
    EXPECT_FLOAT_EQ(LevelValues[3], 30.f);
    EXPECT_EQ(fx->commits, 1);
    EXPECT_EQ(PlotUnits.unitB, 2);   // put back after the net mode
    EXPECT_EQ(StatusText, "Завершено.");
}

TEST_F(BestSitesTest, RouteReaders)
{
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<RoutePoint> points;
        bool elevation;   // useElevation after reading
    };
    const QByteArray plt = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nx\r\nx\r\n0\r\n"
                           "50.5,30.25,0,1000,0,x,y\r\n"
                           "50.6,30.35\r\n"                       // 2 fields: skipped
                           "50.7,30.45,0,10,1,2,3,4,5,6,7\r\n"    // 11 fields: skipped
                           "50.8abc,x30,0,-20\r\n";               // leading numbers
    const QByteArray pltMetres = QByteArray(plt).replace("Feet", "Metres");
    const QByteArray dat = "header\r\nA,50.5,30.25,999\r\nB,\"50.6\",30.35\r\nshort,1\r\n";
    const QByteArray txt = "h\r\na\tb\t50.5\t30.25\t123.5\tx\ty\tz\r\nshort\t1\t2\r\n";
    const Case cases[] = {
        {"a.plt", plt, {{50.5f, 30.25f, 304.8f}, {50.8f, 0, -6.096f}}, true},
        {"b.PLT", pltMetres, {{50.5f, 30.25f, 1000}, {50.8f, 0, -20}}, true},
        {"c.dat", dat, {{50.5f, 30.25f, 0}, {50.6f, 30.35f, 0}}, false},
        {"d.txt", txt, {{50.5f, 30.25f, 123.5f}}, true},
    };
    for (const Case& c : cases) {
        std::vector<RoutePoint> points;
        bool elevation = true;
        ASSERT_EQ(ReadRoutePoints(Write(c.name, c.text), points, elevation), RouteReadStatus::Ok) << c.name;
        EXPECT_EQ(elevation, c.elevation) << c.name;
        ASSERT_EQ(points.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_FLOAT_EQ(points[i].lat, c.points[i].lat) << c.name << i;
            EXPECT_FLOAT_EQ(points[i].lon, c.points[i].lon) << c.name << i;
            EXPECT_NEAR(points[i].elevation, c.points[i].elevation, 1e-3) << c.name << i;
        }
    }
    std::vector<RoutePoint> points;
    bool elevation = true;
    EXPECT_EQ(ReadRoutePoints(Write("e.txt", "h\r\na\tb\tfifty\t30\t1\tx\ty\tz\r\n"), points, elevation),
              RouteReadStatus::BadNumber);
    EXPECT_EQ(ReadRoutePoints(Write("f.xyz", "1,2,3"), points, elevation), RouteReadStatus::UnknownType);
    EXPECT_EQ(ReadRoutePoints(folder + "/missing.plt", points, elevation), RouteReadStatus::Ok);
    EXPECT_TRUE(points.empty());
    // A station text file carries the regional format of the run that wrote it: a
    // decimal comma or point reads under either locale.
    for (const QLocale& locale : {QLocale(QLocale::Ukrainian, QLocale::Ukraine), QLocale(QLocale::C)}) {
        QLocale::setDefault(locale);
        for (const QByteArray& row : {QByteArray("a\tb\t50,5\t30,25\t-1,5\tx\ty\tz"),
                                      QByteArray("a\tb\t50.5\t30.25\t-1.5\tx\ty\tz")}) {
            EXPECT_EQ(ReadRoutePoints(Write("g.txt", "h\r\n" + row + "\r\n"), points, elevation), RouteReadStatus::Ok)
                << row.toStdString();
            ASSERT_EQ(points.size(), 1u);
            EXPECT_FLOAT_EQ(points[0].lat, 50.5f);
            EXPECT_FLOAT_EQ(points[0].lon, 30.25f);
            EXPECT_FLOAT_EQ(points[0].elevation, -1.5f);
        }
        EXPECT_EQ(ReadRoutePoints(Write("h.txt", "h\r\na\tb\t1.234,5\t30\t1\tx\ty\tz\r\n"), points, elevation),
                  RouteReadStatus::BadNumber);
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(BestSitesTest, RouteCapacityAndFailures)
{
    auto route = [&](int n) {
        QByteArray t = "h\r\n";
        for (int i = 0; i < n; ++i)
            t += "p,50.0,30.0\r\n";
        return Write(QString("r%1.dat").arg(n), t);
    };
    std::vector<RoutePoint> points;
    bool elevation = true;
    EXPECT_EQ(ReadRoutePoints(route(1024), points, elevation), RouteReadStatus::Ok);
    EXPECT_EQ(points.size(), 1024u);
    EXPECT_EQ(ReadRoutePoints(route(1025), points, elevation), RouteReadStatus::TooMany);
    EXPECT_EQ(points.size(), 1024u);

    BestSitesRun r = Run(route(1025));
    fx->calls = 0;
    EXPECT_FALSE(Search(r));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Забагато точок (макс.=1024)");
    EXPECT_EQ(AskedPrompts()[0].style, 0);
    EXPECT_EQ(fx->calls, 0);
    EXPECT_EQ(StatusText, QString::fromUtf8(kCoverageErrorStatus));
    // An unknown ending and a bad ".txt" number are failures too: no question.
    for (const QString& bad : {Write("x.xyz", "1"), Write("y.txt", "h\r\na\tb\tx\t1\t1\t1\t1\t1\r\n")}) {
        SetStatus("");
        EXPECT_FALSE(Search(Run(bad)));
        EXPECT_EQ(StatusText, QString::fromUtf8(kCoverageErrorStatus));
    }
    EXPECT_EQ(fx->commits, 0);
    // Runs that do not start: no operation, nothing said.
    SetStatus("");
    BestSitesRun same = Run(route(3));
    same.unitB = 1;
    EXPECT_FALSE(Search(same));
    EXPECT_FALSE(Search(Run(folder + "/none.plt")));
    EXPECT_EQ(StatusText, "");
}

// A failed engine run is said once per link, on the calling thread, whatever the
// number of threads; the search goes on with the 1000 dB loss and ends normally.
TEST_F(BestSitesTest, EngineFailuresAreSaidOncePerLink)
{
    const QString engineText = QString::fromUtf8("Помилка DLL") + QChar(13) + QString::fromUtf8("Не вдається обчислити.");
    const QString onePoint = Write("one.dat", "h\r\np," + QByteArray::number(Units(3).lat, 'f', 6) + ","
                                                  + QByteArray::number(Units(3).lon, 'f', 6) + "\r\n");
    struct Case {
        const char* what;
        bool missing;    // the engine's export missing, else an engine that fails every run
        QString route;
        int cellSize, threads;
    };
    const Case cases[] = {
        {"export missing, one cell, one point", true, onePoint, 50, 1},
        {"failing engine, one point", false, onePoint, kAcc, 3},
        {"failing engine, net mode", false, "NET", 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.missing)
            LinkMarginEngine = [] { return LRnewCall(); };
        else
            fx->UseFreeSpace(0, true);
        fx->box->Cls();
        ClearPrompts();
        BestSitesRun r = Run(c.route);
        r.cellSize = int16_t(c.cellSize);
        r.threads = c.threads;
        EXPECT_TRUE(Search(r));
        int said = 0;
        for (const PromptRequest& q : AskedPrompts()) {
            said += q.text == engineText;
            if (q.text == engineText)
                EXPECT_EQ(q.style, 48);
        }
        EXPECT_EQ(said, c.missing ? 1 : fx->calls.load());
        EXPECT_GT(said, 0);
        EXPECT_EQ(StatusText, "Завершено.");
        // Nothing is reached: every cell takes the lowest colour.
        EXPECT_EQ(fx->Pixel(2, 2), Spelled(1));
    }
}

TEST_F(BestSitesTest, RouteModeStopAndUnitsBack)
{
    const float lonA = Units(1).lon, lonB = Units(2).lon;
    QByteArray t = "h\r\n";
    for (int i = 0; i < 3; ++i)
        t += "p," + QByteArray::number(Units(3).lat) + "," + QByteArray::number(Units(3).lon) + "\r\n";
    const QString path = Write("three.dat", t);
    StopAfterRow stop;
    EXPECT_FALSE(Search(Run(path), stop));
    EXPECT_EQ(fx->commits, 0);
    EXPECT_EQ(legends, 0);
    EXPECT_EQ(Units(1).lon, lonA);
    EXPECT_EQ(Units(2).lon, lonB);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");

    // No qualifying unit in net mode: nothing painted, the legend and the question follow.
    for (int u = 2; u <= 4; ++u)
        Units(u).flags = 0;
    const QImage before = fx->box->Image;
    ASSERT_TRUE(Search(Run()));
    EXPECT_EQ(fx->box->Image, before);
    EXPECT_EQ(legends, 1);
    EXPECT_EQ(fx->commits, 1);
}

// A point off the elevation grid is skipped and not counted: the shares are over the
// points on the grid.
TEST_F(BestSitesTest, PointsOffTheGridDoNotCount)
{
    const QPointF m = PixelOf(3);
    const QByteArray on = QByteArray::number(Units(3).lat, 'f', 6) + "," + QByteArray::number(Units(3).lon, 'f', 6);
    const QByteArray off = QByteArray::number(Units(3).lat, 'f', 6) + ","
                           + QByteArray::number(MapCorners.lon2 + 1, 'f', 6);
    const QString path = Write("half.dat", "h\r\np," + on + "\r\np," + off + "\r\n");
    ASSERT_TRUE(Search(Run(path)));
    // The cell 6 km west of the point reaches it: 100 % of the one point counted.
    const int x = int(m.x() - 6) / kAcc * kAcc + 2, y = int(m.y()) / kAcc * kAcc + 2;
    EXPECT_EQ(fx->Pixel(x, y), Spelled(11));
}

// The cells show the colours of their own legend (the coverage percentages), with
// the default palette and with a colour file of all "0000FF" levels, painted red.
TEST_F(BestSitesTest, CellsShowTheColoursOfTheirLegend)
{
    const LevelPaletteKeeper keeper;
    for (int palette = 0; palette < kLegendCheckPalettes; ++palette) {
        SCOPED_TRACE(palette);
        UseLegendCheckPalette(palette);
        fx->box->Cls();
        KeepWithoutAsking = true;
        ASSERT_TRUE(Search(Run()));
        const LegendSwatches legend(2);
        ASSERT_EQ(legend.Count(), 11);
        int levels[12] = {};
        for (const auto& [c, index] : NetModeCells()) {
            if (index == 0)
                continue;   // below the scale: no swatch in the legend
            ++levels[index];
            EXPECT_TRUE(legend.Shows(index, fx->Pixel(c.x(), c.y()))) << c.x() << "," << c.y();
            if (palette == 1)
                EXPECT_EQ(fx->Pixel(c.x(), c.y()), 0xFF0000u);
        }
        EXPECT_GT(levels[4], 0) << "a third of the members";
        EXPECT_GT(levels[8], 0) << "two thirds";
    }
}

TEST_F(BestSitesTest, FramesAndTheOverwriteQuestion)
{
    BestSitesRun r = Run();
    r.saveFrames = true;
    r.pictureExtension = "png";
    ASSERT_TRUE(Search(r));
    for (const char* f : {"cov0001.png", "cov0002.png", "cov0003.png", "Combined.png"})
        EXPECT_TRUE(QFile::exists(folder + "/frames001/" + f)) << f;
    EXPECT_FALSE(QFile::exists(folder + "/frames001/cov0004.png"));
    // The next run takes frames002; with frames001..999 all there, frames999 is reused
    // and its cov files bring the question.
    for (int n = 2; n <= 999; ++n)
        QDir().mkpath(folder + QString("/frames%1").arg(n, 3, 10, QChar('0')));
    testsupport::writeBytes(folder + "/frames999/cov0001.bmp", "old");
    QueuePromptButton(7);   // No
    fx->calls = 0;
    EXPECT_FALSE(Search(r));
    EXPECT_EQ(AskedPrompts().last().text, "Перезаписати cov Файли BMP?");
    EXPECT_EQ(AskedPrompts().last().style, 36);
    EXPECT_EQ(fx->calls, 0);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_TRUE(QFile::exists(folder + "/frames999/cov0001.bmp"));
    QueuePromptButton(6);   // Yes deletes them
    ASSERT_TRUE(Search(r));
    EXPECT_TRUE(QFile::exists(folder + "/frames999/cov0003.png"));
    EXPECT_FALSE(QFile::exists(folder + "/frames999/cov0001.bmp"));
}

TEST_F(BestSitesTest, SelectionAndThreadIdentity)
{
    BestSitesRun r = Run();
    r.useSelection = true;
    CoverageTarget t = fx->Target();
    t.selection = [](double& l, double& tp, double& w, double& h) {
        l = 10, tp = 20, w = 20, h = 16;
        return true;
    };
    OperationFeedback fb;
    ASSERT_TRUE(FindBestSites(r, t, fb));
    // Cells whose centre lies outside 10 <= cx < 30, 20 <= cy < 36 stay white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int cx = x * kAcc + 2, cy = y * kAcc + 2;
            const bool inside = cx >= 10 && cx < 30 && cy >= 20 && cy < 36;
            EXPECT_EQ(fx->Pixel(cx, cy) == 0xFFFFFF, !inside) << cx << "," << cy;
        }

    QImage one;
    for (int threads : {1, 2, 4, 8}) {
        fx->box->Cls();
        BestSitesRun all = Run();
        all.threads = threads;
        ASSERT_TRUE(Search(all));
        if (threads == 1)
            one = fx->box->Image;
        else
            EXPECT_EQ(fx->box->Image, one) << threads;
    }
}

}  // namespace
