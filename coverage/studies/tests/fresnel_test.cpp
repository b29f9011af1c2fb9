// Fresnel-zone coverage on the flat 64 x 64 map (100 m ground, 1 km per pixel) with
// a knife edge: a full column of 220 m at picture x = 20, ten pixels east of the
// station at (10, 32) whose stored ground is 300 m (antenna 310 m), the mobile's
// antenna 10 m above the terrain, 100 MHz, N = 301. The band painted behind the
// edge against the clearance ratio worked out in double precision, the sectors,
// the distance band, the solid colour and the filter, a stop, and the runs that
// do not start or fail.
#include "coveragefixture.h"

#include "coverage/plots/polarcoverage.h"   // kCoverageErrorStatus
#include "coverage/studies/fresnel.h"
#include "coverage/studies/runservices.h"
#include "radio/settings_vars.h"   // FixElevThreshold
#include "platform/promptsink.h"
#include "render/keep.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "testing/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/resource.h>

#include "platform/memorylimit.h"
#include "testing/addressspace.h"

namespace {

constexpr int kEdgeX = 20, kX0 = 10, kY0 = 32;

struct FresnelTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    void SetUp() override
    {
        fx = std::make_unique<CoverageFixture>(64, 3);
        BindCoverageServices();
        SetProgramFolder(testsupport::scratchDir() + "/fresnel");
        QDir().mkpath(ProgramFolder());
        SaveIniSetting("NotAskGray", "1");
        for (int y = 0; y <= ElevationGrid.UpperY(); ++y)
            ElevationGrid(kEdgeX, y) = 220;
        Nets(1).Refractivity = 301;
        fx->Place(1, kX0, kY0);
        Units(1).elevation = 300;
        KeepWithoutAsking = true;
        ClearPrompts();
        SetStatus("");
        RunLevel = 0;
    }
    void TearDown() override
    {
        KeepWithoutAsking = false;
        RunLevel = 0;
        fx.reset();
    }
    static FresnelRun Run()
    {
        FresnelRun r;
        r.unitA = 1;
        r.unitB = 2;
        r.net = 1;
        r.dMin = 0.01f;
        r.dMax = 1000;
        r.aztMin = 0;
        r.aztMax = 360;
        r.fresnelMin = -0.5f;
        r.fresnelMax = 0;
        r.colour = 0x0000FF;   // red
        r.solid = true;
        return r;
    }
    bool Draw(const FresnelRun& r)
    {
        OperationFeedback fb;
        return FresnelCoverage(r, fx->Target(), fb);
    }
    // The smallest clearance over first-zone radius of the path from the station to
    // the pixel l km east of it on the station's row, in double precision.
    static double Ratio(int l)
    {
        const double k = 1 / (1 - 0.04665 * std::exp(301 / 179.3));
        const double b = (1 / 12.75) / k, f = 0.1, hT = 310, hr = 110;
        double r = 1e19;
        for (int j = 1; j < l; ++j) {
            const double los = hT + (hr - hT) * j / l;
            const double terrain = j == kEdgeX - kX0 ? 220 : 100;
            const double p = double(l - j) * j;
            r = std::min(r, (los - terrain - p * b) / (17.3 * std::sqrt(p / (f * l))));
        }
        return r;
    }
};

struct StopInEdge3 : OperationFeedback {
    void Progress(float p) override
    {
        OperationFeedback::Progress(p);
        if (p >= 2.5f)
            RunLevel = 0;
    }
};

TEST_F(FresnelTest, EarthFactorOfN301)
{
    const FresnelEarth e = FresnelEarthOf(301);
    EXPECT_NEAR(e.k, 1.333, 5e-4);
    EXPECT_NEAR(e.b, 0.0588, 5e-5);
    // python: k = 1/(1 - 0.04665*exp(301/179.3)) = 1.3333167589980794
    EXPECT_NEAR(e.k, 1.3333167589980794, 1e-5);
}

TEST_F(FresnelTest, BandBehindTheEdgeMatchesTheRatio)
{
    ASSERT_TRUE(Draw(Run()));
    fx->box->Image.save(testsupport::scratchDir() + "/fresnel_band.png");
    int painted = 0, checked = 0;
    for (int x = kEdgeX + 1; x <= 61; ++x) {
        const double r = Ratio(x - kX0);
        if (std::fabs(r - -0.5) < 1e-3 || std::fabs(r) < 1e-3)
            continue;   // too near a border for single precision
        const bool in = r >= -0.5 && r <= 0;
        EXPECT_EQ(fx->Pixel(x, kY0), in ? 0xFF0000u : 0xFFFFFFu) << x << " ratio " << r;
        painted += in;
        ++checked;
    }
    EXPECT_GT(painted, 5);
    EXPECT_GT(checked - painted, 5);
    EXPECT_EQ(fx->Pixel(kX0, kY0), 0xFFFFFFu);   // the station's own pixel
    EXPECT_EQ(fx->commits, 1);
    EXPECT_EQ(StatusText, "Завершено.");
}

TEST_F(FresnelTest, AntennasGivenAsAltitudesPaintTheSameBand)
{
    // Both antennas as masts (A 10 m on its 300 m ground, the mobile 10 m over the
    // 100 m plain), then as the altitudes of their tops (310 m and 110 m, at or
    // above a threshold of 105 m). Away from the edge's column and its neighbour
    // (whose rays may sample the ridge last), where the mobile's fixed altitude
    // would lie under the ridge, the pictures are the same.
    NetMemberHeight(1, 1) = 10;
    NetMemberHeight(1, 2) = 10;
    ASSERT_TRUE(Draw(Run()));
    const QImage masts = fx->box->Image.copy();
    FixElevThreshold = 105;
    NetMemberHeight(1, 1) = 310;
    NetMemberHeight(1, 2) = 110;
    fx->box->Cls();
    const bool drawn = Draw(Run());
    FixElevThreshold = 0;
    ASSERT_TRUE(drawn);
    int differing = 0, painted = 0;
    for (int y = 0; y < masts.height(); ++y)
        for (int x = 0; x < masts.width(); ++x)
            if (std::abs(x - kEdgeX) > 1) {
                differing += fx->box->Image.pixel(x, y) != masts.pixel(x, y);
                painted += (masts.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
            }
    EXPECT_GT(painted, 5);
    EXPECT_EQ(differing, 0);
}

TEST_F(FresnelTest, SectorsAndDistanceBand)
{
    struct Case {
        float lo, hi, az;
        bool taken;
    };
    for (const Case& c : {Case{300, 60, 300, true}, Case{300, 60, 359.9f, true}, Case{300, 60, 0, true},
                          Case{300, 60, 59.99f, true}, Case{300, 60, 60, false}, Case{300, 60, 299.9f, false},
                          Case{60, 300, 60, true}, Case{60, 300, 300, true}, Case{60, 300, 30, false},
                          Case{60, 300, 330, false}, Case{90, 90, 90, false}})
        EXPECT_EQ(FresnelSectorTakes(c.lo, c.hi, c.az), c.taken) << c.lo << " " << c.hi << " " << c.az;

    // Everything in the band, 5..20 km, the eastern half only.
    FresnelRun r = Run();
    r.fresnelMin = -1000;
    r.fresnelMax = 1000;
    r.dMin = 5;
    r.dMax = 20;
    r.aztMin = 0;
    r.aztMax = 180;
    ASSERT_TRUE(Draw(r));
    for (int x = 0; x < 64; ++x) {
        const int d = x - kX0;
        EXPECT_EQ(fx->Pixel(x, kY0), d >= 5 && d <= 20 ? 0xFF0000u : 0xFFFFFFu) << x;
    }
    EXPECT_EQ(fx->Pixel(kX0 - 10, kY0), 0xFFFFFFu);   // west: outside the sector
    EXPECT_EQ(fx->Pixel(kX0, kY0 - 10), 0xFF0000u);   // north, 10 km: bearing 0 is in

    // Equal azimuths: the edges are walked, nothing is painted, the question is asked.
    fx->box->Cls();
    const int commits = fx->commits;
    r.aztMin = r.aztMax = 90;
    ASSERT_TRUE(Draw(r));
    EXPECT_EQ(fx->CountPixels(0xFF0000), 0);
    EXPECT_EQ(fx->commits, commits + 1);
}

TEST_F(FresnelTest, SolidAndFilterColours)
{
    FresnelRun r = Run();
    r.fresnelMin = -1000;
    r.fresnelMax = 1000;
    r.dMax = 5;
    r.colour = 0x0000FF;   // pure red
    fx->box->BackColor = 0x808080;
    fx->box->Cls();
    r.solid = false;       // the filter: red over grey keeps only the red
    ASSERT_TRUE(Draw(r));
    EXPECT_EQ(fx->Pixel(kX0 + 3, kY0), 0x800000u);
    EXPECT_EQ(fx->Pixel(kX0 + 10, kY0), 0x808080u);
    r.colour = 0x00FFFF;   // yellow, solid
    r.solid = true;
    fx->box->Cls();
    ASSERT_TRUE(Draw(r));
    EXPECT_EQ(fx->Pixel(kX0 + 3, kY0), 0xFFFF00u);
}

TEST_F(FresnelTest, StopDuringEdgeThreeKeepsEdgesOneAndTwo)
{
    FresnelRun r = Run();
    r.fresnelMin = -1000;
    r.fresnelMax = 1000;
    StopInEdge3 fb;
    EXPECT_FALSE(FresnelCoverage(r, fx->Target(), fb));
    EXPECT_EQ(fx->commits, 0);   // no question
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Зупинено користувачем. Покриття намальоване лише частково")))
        << "the edges drawn are told as part of the coverage: " << StatusText.toStdString();
    EXPECT_EQ(fx->Pixel(kX0 + 20, kY0), 0xFF0000u);          // east: edge 2
    EXPECT_EQ(fx->Pixel(kX0, kY0 - 20), 0xFF0000u);          // north: edge 1
    EXPECT_EQ(fx->Pixel(kX0 + 20, kY0 + 25), 0xFFFFFFu);     // south-east: edge 3, not moved over
}

// Стій inside one long ray: on a 2049-pixel map the station on the west edge
// sends rays east across the whole map; the first one's evaluations take about
// two million profile steps (every pixel's path walked, none cut short). The
// events (where Стій comes in) are served within the ray, not only after it,
// at least every 2^18 steps (a millisecond's work or so, far under half a
// second however busy the machine): at least six times in that ray's cell
// (looked at only after each ray, that cell saw three). A stop
// served there ends the run at once: no further cell, the edge not moved onto
// the picture, no question.
TEST_F(FresnelTest, StopIsLookedAtWithinALongRay)
{
    constexpr int kCells = 2049;
    fx = std::make_unique<CoverageFixture>(kCells, 3);
    Nets(1).Refractivity = 301;
    fx->Place(1, 4, kCells / 2);
    Units(1).elevation = 300;
    FresnelRun r = Run();
    r.fresnelMin = -1000;   // every pixel painted, no path cut short
    r.fresnelMax = 1000;
    r.dMax = 5000;          // the rays run to the map's edge
    r.aztMin = 89.95f;      // the rays to a few cells of the east edge only
    r.aztMax = 90.05f;

    // Counts the events served in each cell of the edges (its ray and the look
    // after it); stopAt > 0 asks Стій at that service within a cell.
    struct Watch : OperationFeedback {
        int cells = 0, served = 0, mostInOneCell = 0, stopAt = 0, cellsAtStop = -1;
        void Progress(float p) override
        {
            OperationFeedback::Progress(p);
            ++cells;
            served = 0;
        }
        void Served()
        {
            if (cells == 0 || RunLevel == 0)
                return;   // the frame's own start, or stopped already
            mostInOneCell = std::max(mostInOneCell, ++served);
            if (served == stopAt) {
                cellsAtStop = cells;
                RequestStop();
            }
        }
    };
    struct Unhook {
        ~Unhook() { OperationHooks.ProcessEvents = {}; }
    } unhook;

    Watch whole;
    OperationHooks.ProcessEvents = [&whole] { whole.Served(); };
    ASSERT_TRUE(FresnelCoverage(r, fx->Target(), whole));
    EXPECT_GE(whole.mostInOneCell, 6) << "events served only " << whole.mostInOneCell
                                      << " times in the longest ray's cell";
    const int commits = fx->commits;

    fx->box->Cls();
    Watch stopped;
    stopped.stopAt = 2;   // within the ray: the look after it would be the first
    OperationHooks.ProcessEvents = [&stopped] { stopped.Served(); };
    EXPECT_FALSE(FresnelCoverage(r, fx->Target(), stopped));
    ASSERT_GT(stopped.cellsAtStop, 0) << "no second service within a ray";
    EXPECT_EQ(stopped.cells, stopped.cellsAtStop);   // not one cell more
    EXPECT_EQ(fx->commits, commits);                 // no question
    EXPECT_EQ(fx->CountPixels(0xFF0000u), 0);        // the edge was not moved over
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Зупинено користувачем."))) << StatusText.toStdString();
}

TEST_F(FresnelTest, RunsThatDoNotStartOrFail)
{
    const QImage before = fx->box->Image;
    for (auto [a, b, net] : {std::tuple{1, 1, 1}, std::tuple{0, 2, 1}, std::tuple{1, 0, 1}, std::tuple{1, 2, 0}}) {
        FresnelRun r = Run();
        r.unitA = int16_t(a);
        r.unitB = int16_t(b);
        r.net = int16_t(net);
        EXPECT_FALSE(Draw(r));
    }
    EXPECT_EQ(StatusText, "");   // no operation ran
    fx->Place(1, -5, kY0);   // off the picture: nothing drawn, and said why
    EXPECT_FALSE(Draw(Run()));
    EXPECT_EQ(fx->box->Image, before);
    EXPECT_EQ(fx->commits, 0);
    EXPECT_EQ(StatusText, PlotCentreOffPictureText(QStringLiteral("Зону Френеля"), Units(1).name, Units(1).lat,
                                                   Units(1).lon));

    // No picture to copy: the run reports its failure, asks nothing.
    fx->Place(1, kX0, kY0);
    ASSERT_TRUE(fx->box->Resize(0, 0));
    ASSERT_FALSE(fx->box->HasSurface());
    EXPECT_FALSE(Draw(Run()));
    EXPECT_EQ(StatusText, QString::fromUtf8(kCoverageErrorStatus));
    EXPECT_EQ(fx->commits, 0);

    // A grid larger than the picture: the rays paint only what the picture holds.
    fx->box->Resize(40, 64);
    fx->box->Cls();
    FresnelRun r = Run();
    r.fresnelMin = -1000;
    r.fresnelMax = 1000;
    EXPECT_TRUE(Draw(r));
    EXPECT_EQ(fx->Pixel(kX0 + 20, kY0), 0xFF0000u);
}

TEST(FresnelMemory, APictureCopyTheMemoryLeftCannotHoldIsSaidSoAndThePictureStays)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        // A 3000 x 3000 map and picture; the sweep's copy of the picture (36 MB)
        // is more than the 20 MB left above the reserve.
        CoverageFixture fx(3000, 3);
        BindCoverageServices();
        SetProgramFolder(testsupport::scratchDir() + "/fresnel");
        QDir().mkpath(ProgramFolder());
        SaveIniSetting("NotAskGray", "1");
        fx.Place(1, kX0, kY0);
        KeepWithoutAsking = true;
        ClearPrompts();
        const QRgb before[] = {fx.box->Image.pixel(kX0 + 5, kY0), fx.box->Image.pixel(2999, 2999)};
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(20) << 20)))
            std::_Exit(2);
        FresnelRun r = FresnelTest::Run();
        r.fresnelMin = -1000;
        r.fresnelMax = 1000;
        OperationFeedback fb;
        int faults = 0;
        const bool drawn = FresnelCoverage(r, fx.Target(), fb);
        if (drawn || fx.commits != 0)
            faults |= 1;
        if (AskedPrompts().size() != 1 ||
            AskedPrompts()[0].text != QStringLiteral("Недостатньо пам'яті для зображення 3000 x 3000 пікселів."))
            faults |= 2;
        if (fx.box->Image.pixel(kX0 + 5, kY0) != before[0] || fx.box->Image.pixel(2999, 2999) != before[1])
            faults |= 4;
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
