// The interference zone on a flat 64 x 64 map with the free-space engine and omni
// antennas: the colour rules, the bisector and the circle of Apollonius between
// two equal transmitters, the delay path lengths against python, the selection
// edges and the last column, the runs that do not start or stop, what is kept,
// the outlines, the transmitter's own cell, and the same picture at every thread
// count.
#include "coverage/studies/tests/coveragefixture.h"

#include "coverage/plots/interference.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/workpool.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "testing/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace {

constexpr int32_t kReached = 0x00FF00;   // green (0x00BBGGRR)
constexpr int32_t kMissed = 0x0000FF;    // red
constexpr int32_t kDelay = 0xFF0000;     // blue

// Received dBm of the fixture's 10 W transmitter at d km in free space at 100 MHz.
double ReceivedDbm(double km) { return 40.0 - CoverageFixture::FreeSpace(100, km); }

// A feedback that stops the run once the merge reported row `row`.
struct StopAtRow : OperationFeedback {
    int row = 2;
    void Progress(float p) override
    {
        OperationFeedback::Progress(p);
        if (p >= float(row))
            RunLevel = 0;
    }
};

void SavePicture(const QImage& img, const QString& name)
{
    QString dir = qEnvironmentVariable("OVX_SHOT_DIR");
        if (dir.isEmpty())
            dir = testsupport::scratchDir();
    QDir().mkpath(dir);
    img.save(dir + "/" + name);
    std::cout << "[ PICTURE  ] " << (dir + "/" + name).toStdString() << "\n";
}

struct InterferenceTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    CoverageRunHooksRecord savedHooks;
    QList<int> outlines;
    int greys = 0, legends = 0;

    void SetUp() override { Make(64); }
    void Make(int cells)
    {
        fx.reset();
        fx = std::make_unique<CoverageFixture>(cells, 3);
        fx->Place(1, 16, 32);
        fx->Place(3, cells - 16, 32);
        fx->Place(2, 5, 5);
        SetCoverageThreads(1);
        savedHooks = CoverageRunHooks;
        CoverageRunHooks.drawAntennaPattern = [this](const CoverageTarget&, int16_t unit, const QString&, float,
                                                     bool disc, bool large) {
            outlines << unit * 100 + (disc ? 10 : 0) + (large ? 1 : 0);
        };
        CoverageRunHooks.askRedrawGrey = [this](const CoverageTarget&) {
            ++greys;
            MapRecord.Mapmode = 7;   // the grey redraw changes the map's mode
        };
        CoverageRunHooks.playSound = [this](int) { ++legends; };
        CoverageRunHooks.appendLog = [this](const QString&) { ++legends; };
        ClearPrompts();
        KeepWithoutAsking = false;
    }
    void TearDown() override
    {
        CoverageRunHooks = savedHooks;
        SetCoverageThreads(0);
        RunLevel = 0;
        fx.reset();
    }
    InterferenceRun Run(float covLowDbm, float ratio)
    {
        InterferenceRun r;
        r.wanted = 1;
        r.interferer = 3;
        r.mobile = 2;
        r.net = 1;
        r.thresholdMode = 1;
        r.low = covLowDbm;
        r.high = covLowDbm + 30;
        r.ratio = ratio;
        r.colourReached = kReached;
        r.colourMissed = kMissed;
        r.colourDelay = kDelay;
        r.cellSize = 1;
        r.flags = PlotFlag::Opaque;
        r.antennas[0].file = r.antennas[1].file = "omni.ant";
        r.threads = 1;
        return r;
    }
    CoverageTarget Target()
    {
        CoverageTarget t = fx->Target();
        t.drawLegend = [this] { ++legends; };
        return t;
    }
    bool Plot(const InterferenceRun& r)
    {
        const CoverageTarget t = Target();
        return InterferenceCoverage(r, t, CurrentFeedback());
    }
};

TEST(InterferenceRules, ColourTable)
{
    using C = InterferenceCell;
    const double maxDelay = 1e-5 * kSpeedOfLight;   // IntfAD 10 microseconds
    auto at = [](float level, double path = 0) { return InterferenceLevel{true, level, path}; };
    struct Case {
        const char* what;
        bool delay;
        InterferenceLevel t1, t2;
        C expected;
    };
    const Case cases[] = {
        {"wanted below the threshold", false, at(-0.5f), at(-30), C::None},
        {"wanted leads by the ratio", false, at(20), at(10), C::RatioReached},
        {"wanted leads by less", false, at(19.5f), at(10), C::RatioMissed},
        {"interferer stronger", false, at(5), at(40), C::RatioMissed},
        {"delay: both below", true, at(-1, 0), at(-2, 9e9), C::None},
        {"delay: transmitter 2 stronger by the ratio", true, at(3), at(13), C::RatioReached},
        {"delay: equal levels, offset beyond the delay", true, at(5, 1000), at(5, 1000 + 2 * maxDelay),
         C::RatioMissed},
        {"delay: equal levels, equal offsets", true, at(5, 1000 + maxDelay), at(5, 1000 + maxDelay),
         C::DelayAccepted},
        {"delay: difference exactly the delay", true, at(5, 0), at(5, maxDelay), C::DelayAccepted},
        {"no interval for transmitter 1", false, InterferenceLevel{}, at(-90), C::None},
        {"no interval for transmitter 2", true, at(50), InterferenceLevel{}, C::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterferenceCellOf(c.delay, 0.0f, 10.0f, maxDelay, c.t1, c.t2), c.expected) << c.what;
}

TEST(InterferenceRules, DelayDistancesAgreeWithPython)
{
    // R(phi) = 1 / sqrt((cos phi / a)^2 + (sin phi / b)^2) and the law of cosines,
    // values printed by python (math module, doubles).
    const double a = 6378137.0, b = 6356752.314;
    EXPECT_NEAR(EllipseRadiusAt(0, a, b), 6378137.0, 1e-3);
    EXPECT_NEAR(EllipseRadiusAt(50, a, b), 6365561.843757987, 1e-3);
    EXPECT_NEAR(EllipseRadiusAt(89, a, b), 6356758.7947752485, 1e-3);
    const double R = EllipseRadiusAt(50, a, b);
    EXPECT_NEAR(AntennaChordLength(R + 130, R + 102, 20, 1000, R), 20000.37583435934, 1e-3);
    EXPECT_NEAR(AntennaChordLength(R + 1000, R + 5, 500, 250, R), 125011.81843042381, 1e-3);
    EXPECT_NEAR(AntennaChordLength(R + 10, R + 10, 1, 30, R), 30.0, 1e-3);
}

TEST_F(InterferenceTest, EqualTransmittersBisectorApolloniusAndThreshold)
{
    const double reach = 20;   // km at the threshold
    for (float ratio : {0.0f, 6.0f}) {
        fx->box->Cls();
        ASSERT_TRUE(Plot(Run(float(ReceivedDbm(reach)), ratio)));
        SavePicture(fx->box->Image, QString("interference_ratio%1.png").arg(ratio));
        const double k = std::pow(10.0, ratio / 20.0);   // distance ratio of the border
        int checked = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double d1 = std::hypot(x + 0.5 - 16, y + 0.5 - 32);
                const double d2 = std::hypot(x + 0.5 - 48, y + 0.5 - 32);
                // Away from the borders: the threshold circle and the border of the ratio.
                if (std::fabs(d1 - reach) < 1.5 || std::fabs(d2 - k * d1) < 1.5 + 0.1 * d1 || d1 < 2 || d2 < 2)
                    continue;
                QRgb want = 0xFFFFFF;
                if (d1 < reach)
                    want = d2 > k * d1 ? RgbFromColorRef(kReached) : RgbFromColorRef(kMissed);
                EXPECT_EQ(fx->Pixel(x, y), want & 0xFFFFFF) << "ratio " << ratio << " at " << x << "," << y;
                ++checked;
            }
        EXPECT_GT(checked, 2000);
    }
}

TEST_F(InterferenceTest, DelayModeColoursByArrivalTimes)
{
    // Equal levels on the bisector; the offsets alone decide there.
    InterferenceRun r = Run(-200, 3);
    r.maxDelay = 1e-5f;
    for (const auto& [offset2, want] : {std::pair{2e-5f, kMissed}, std::pair{0.0f, kDelay}}) {
        fx->box->Cls();
        r.offsets = {0, offset2};
        ASSERT_TRUE(Plot(r));
        EXPECT_EQ(fx->Pixel(32, 10), RgbFromColorRef(want) & 0xFFFFFF);
        EXPECT_EQ(fx->Pixel(32, 50), RgbFromColorRef(want) & 0xFFFFFF);
        // Close to either transmitter one level leads by far more than 3 dB.
        EXPECT_EQ(fx->Pixel(14, 32), RgbFromColorRef(kReached) & 0xFFFFFF);
        EXPECT_EQ(fx->Pixel(50, 32), RgbFromColorRef(kReached) & 0xFFFFFF);
    }
}

TEST_F(InterferenceTest, SelectionEdgesAndLastColumn)
{
    // Every computed cell reaches the ratio: the painted area shows the cells.
    InterferenceRun r = Run(-200, -500);
    r.cellSize = 10;
    r.useSelection = true;
    CoverageTarget t = Target();
    // Cell centres lie at 5, 15, 25, ...: left 15 and top 25 take the cells whose
    // centre is on them; right 45 and bottom 55 leave theirs out.
    t.selection = [](double& l, double& tp, double& w, double& h) {
        l = 15, tp = 25, w = 30, h = 30;
        return true;
    };
    ASSERT_TRUE(InterferenceCoverage(r, t, CurrentFeedback()));
    const QRgb green = RgbFromColorRef(kReached) & 0xFFFFFF;
    EXPECT_EQ(fx->Pixel(10, 20), green);      // column 1, row 2
    EXPECT_EQ(fx->Pixel(39, 49), green);      // column 3, row 4
    EXPECT_EQ(fx->Pixel(9, 30), 0xFFFFFFu);   // column 0: centre 5 < 15
    EXPECT_EQ(fx->Pixel(40, 30), 0xFFFFFFu);  // column 4: centre 45 on the right edge
    EXPECT_EQ(fx->Pixel(20, 19), 0xFFFFFFu);  // row 1: centre 15 < 25
    EXPECT_EQ(fx->Pixel(20, 50), 0xFFFFFFu);  // row 5: centre 55 on the bottom edge

    // Without a selection on the picture the whole picture is used.
    fx->box->Cls();
    t.selection = nullptr;
    ASSERT_TRUE(InterferenceCoverage(r, t, CurrentFeedback()));
    EXPECT_EQ(fx->Pixel(0, 0), green);

    // The last column: R(W / size) - 1, halves to even: 105 leaves a 5-pixel strip;
    // 115 has a column 11 whose centre lies off the picture.
    for (const auto& [width, lastPainted] : {std::pair{105, 99}, std::pair{115, 109}}) {
        Make(width);
        r.useSelection = false;
        ASSERT_TRUE(Plot(r));
        EXPECT_EQ(fx->Pixel(lastPainted, 50), green) << width;
        EXPECT_EQ(fx->Pixel(lastPainted + 1, 50), 0xFFFFFFu) << width;
    }
}

TEST_F(InterferenceTest, TransmitterOffTheGridChangesNothing)
{
    fx->Place(3, -30, 10);
    const float lon = Units(2).lon, lat = Units(2).lat;
    SetStatus("before");
    const QImage before = fx->box->Image.copy();
    EXPECT_FALSE(Plot(Run(-200, 0)));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(greys, 0);
    EXPECT_EQ(fx->commits, 0);
    EXPECT_EQ(StatusText, "before");
    EXPECT_TRUE(fx->box->Image == before);
    EXPECT_EQ(Units(2).lon, lon);
    EXPECT_EQ(Units(2).lat, lat);
}

TEST_F(InterferenceTest, StopAfterARowKeepsTheRowsAndAsksNothing)
{
    UnitSelected(1) = 2;
    const float lon = Units(2).lon, lat = Units(2).lat;
    StopAtRow stop;
    const CoverageTarget t = Target();
    EXPECT_FALSE(InterferenceCoverage(Run(-200, -500), t, stop));
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Зупинено користувачем. Покриття намальоване лише частково")))
        << "the rows drawn are told as part of the coverage: " << StatusText.toStdString();
    EXPECT_EQ(Units(2).lon, lon);
    EXPECT_EQ(Units(2).lat, lat);
    const QRgb green = RgbFromColorRef(kReached) & 0xFFFFFF;
    EXPECT_EQ(fx->Pixel(40, 2), green);
    EXPECT_EQ(fx->Pixel(40, 3), 0xFFFFFFu);
    EXPECT_TRUE(outlines.isEmpty());
    EXPECT_EQ(fx->commits, 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// A stop after rows that painted no cell (no level reaches a coverage of
// +200 dBm): the stop's words alone, nothing said to be drawn in part.
TEST_F(InterferenceTest, AStopWithNothingPaintedSaysNothingWasDrawn)
{
    StopAtRow stop;
    const QImage before = fx->box->Image.copy();
    EXPECT_FALSE(InterferenceCoverage(Run(200, -500), Target(), stop));
    EXPECT_TRUE(fx->box->Image == before);
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_EQ(fx->commits, 0);
}

TEST_F(InterferenceTest, KeptOrNotOutlinesAndNothingElse)
{
    InterferenceRun r = Run(-60, 0);
    // Kept: no signal layer; the grey mode stays.
    KeepWithoutAsking = true;
    EXPECT_TRUE(Plot(r));
    EXPECT_EQ(fx->dimCalls, 1);
    EXPECT_EQ(MapRecord.Mapmode, 7);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    // Not kept: the map's mode before the grey redraw comes back.
    MapRecord.Mapmode = 1;
    EXPECT_TRUE(Plot(r));
    EXPECT_EQ(fx->dimCalls, 1);
    EXPECT_EQ(MapRecord.Mapmode, 1);
    EXPECT_EQ(greys, 2);
    // Outlines of the transmitters with bit 2, with the background and size flags.
    struct Case { int flags; bool out1, out2; QList<int> expected; };
    const Case cases[] = {
        {0, true, false, {111}},
        {PlotFlag::NoBackground, false, true, {301}},
        {PlotFlag::NoBackground | PlotFlag::Small, true, true, {100, 300}},
    };
    for (const Case& c : cases) {
        outlines.clear();
        r.flags = c.flags;
        r.antennas[0].outline = c.out1;
        r.antennas[1].outline = c.out2;
        EXPECT_TRUE(Plot(r));
        EXPECT_EQ(outlines, c.expected);
    }
    // No legend, log, sound or file.
    EXPECT_EQ(legends, 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(InterferenceTest, TransmitterOwnCellStaysUnpainted)
{
    // Every other cell is painted; the transmitters' own grid cells have no level
    // of their own and stay as they were, whatever cell came before.
    ASSERT_TRUE(Plot(Run(-200, -500)));
    EXPECT_EQ(fx->Pixel(16, 32), 0xFFFFFFu);
    EXPECT_EQ(fx->Pixel(48, 32), 0xFFFFFFu);
    EXPECT_EQ(fx->Pixel(20, 32), RgbFromColorRef(kReached) & 0xFFFFFF);
    SavePicture(fx->box->Image, "interference_owncell.png");
}

TEST_F(InterferenceTest, SamePictureAtEveryThreadCount)
{
    InterferenceRun r = Run(float(ReceivedDbm(25)), 3);
    r.cellSize = 3;
    r.flags = 0;   // the AND pen over a picture with a pattern
    auto picture = [&](int threads, OperationFeedback& fb) {
        fx->box->Cls();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                fx->box->Image.setPixel(x, y, qRgb(255, 200 + (x % 5) * 10, 160 + (y % 7) * 10));
        r.threads = threads;
        const CoverageTarget t = Target();
        InterferenceCoverage(r, t, fb);
        return fx->box->Image.copy();
    };
    const QImage one = picture(1, CurrentFeedback());
    for (int threads : {2, 4, 8})
        EXPECT_TRUE(picture(threads, CurrentFeedback()) == one) << threads;
    StopAtRow stop1, stop8;
    const QImage stopped1 = picture(1, stop1);
    EXPECT_TRUE(picture(8, stop8) == stopped1);
    EXPECT_FALSE(stopped1 == one);
    EXPECT_EQ(LastOrderedRunStats().workersRunning, 0);
}

}  // namespace
