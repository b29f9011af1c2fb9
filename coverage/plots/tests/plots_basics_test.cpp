// Coverage plot state defaults, threshold conversion and level colours, checked
// against the worked examples of the coverage documentation.
#include "coverage/plots/coveragelevels.h"
#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/settings_vars.h"
#include "radio/settings_vars.h"
#include "runtime/settings.h"
#include "shell/startup_settings.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

// Two units of net 1: unit 1 on system 1, unit 2 on system 2.
void TwoUnitNet(float rxThreshold = -107, float rxGain = 0, float rxLoss = 0)
{
    InitNetData(1, 2, 2);
    for (int u = 1; u <= 2; ++u) {
        NetMember(1, u) = 0x80;
        NetMemberSystem(1, u) = int16_t(u);
    }
    RadioSystems(1) = SystemRecord{10, -100, 1, 3, 10, {}};      // 40 dBm, 1 dB line, 3 dBi
    RadioSystems(2) = SystemRecord{0, rxThreshold, rxLoss, rxGain, 10, {}};
    SystemCableLoss(1) = 0;
    SystemCableLoss(2) = 0;
}

}  // namespace

TEST(CoverageState, NewProjectDefaultsFollowTheHomeMap)
{
    struct Case { float km; float dmax; };
    for (const Case c : {Case{4, 50}, Case{3333, 1000}, Case{125, 120}}) {
        HomePosition.size = c.km;
        NewProject(false);
        EXPECT_EQ(DMax, c.dmax) << c.km;
    }
    const float want[8] = {1, -107, 1, 50, 40, -67, 100, 200};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CombThresholds(i), want[i]) << i;
    EXPECT_EQ(AztMin, 0);
    EXPECT_EQ(AztMax, 360);
    EXPECT_EQ(AztInc, 1);
    EXPECT_EQ(ColorArea, 0x00FFFF);
}

TEST(CoverageState, RainbowLevelsAndPlotFlagsFromTheSettings)
{
    struct Case { const char* stored; int used; };
    for (const Case c : {Case{"20", 12}, Case{"1", 3}, Case{"7", 7}}) {
        SaveIniSetting("RainbowNbCol", c.stored);
        ReadAllStartupSettings();
        EXPECT_EQ(RainbowLevels(), c.used) << c.stored;
    }
    ReadAllStartupSettings();
    EXPECT_EQ(PlotFlags, 32);
}

TEST(CoverageLevels, SUnitThresholds)
{
    TwoUnitNet();
    SUnitParams = {0, 6, 0, 3};
    CoverageLevelsResult r;
    ASSERT_TRUE(CoverageLevels(r, 1, 2, 1, 0, 0xFFFF, 0, 3, 7, 10));
    EXPECT_FLOAT_EQ(r.LowMargin, 9);
    EXPECT_FLOAT_EQ(r.HighMargin, 39);
    ASSERT_TRUE(CoverageLevels(r, 1, 2, 1, 0, 0, 0, 3, 7, 10));
    EXPECT_FLOAT_EQ(r.HighMargin, 12);

    // S9 = 50 uV below 30 MHz, 6 dB per S-unit, threshold -107 dBm.
    SUnitParams = {50, 6, 0, 3};
    struct Case { float code; double low; };
    for (const Case c : {Case{1, -14.0 - 3}, Case{9, 31.0}, Case{20, 49.0}}) {
        ASSERT_TRUE(CoverageLevels(r, 1, 2, 1, 0, 1, 0, c.code, c.code, 10));
        EXPECT_NEAR(r.LowMargin, c.low, 0.03) << c.code;
    }
    SUnitParams = {0, 0, 0, 0};
}

TEST(CoverageLevels, FieldStrengthDbmAndRoles)
{
    TwoUnitNet(-107, 2, 0.5);
    CoverageLevelsResult r;
    ASSERT_TRUE(CoverageLevels(r, 1, 2, 1, 3, 1, 0, 20, 40, 145));
    EXPECT_NEAR(r.LowMargin, 8.06, 0.01);
    EXPECT_NEAR(r.HighMargin, 28.06, 0.01);
    EXPECT_NEAR(r.TxLevel, 40 - 1 + 3, 1e-4);
    EXPECT_FLOAT_EQ(r.RxThreshold, -107);

    ASSERT_TRUE(CoverageLevels(r, 1, 2, 1, 1, 1, 0, -107, -67, 145));
    EXPECT_FLOAT_EQ(r.LowMargin, 0);
    EXPECT_FLOAT_EQ(r.HighMargin, 40);

    // Reverse: unit 2 (0 W, counted as 1e-12 W) transmits, unit 1 receives.
    ASSERT_TRUE(CoverageLevels(r, 1, 2, 1, 1, 1, 1, -107, -67, 145));
    EXPECT_NEAR(r.TxLevel, -90 - 0.5 + 2, 1e-4);
    EXPECT_FLOAT_EQ(r.RxThreshold, -100);
    EXPECT_FLOAT_EQ(r.RxGain, 3);
    EXPECT_FLOAT_EQ(r.RxLoss, 1);
    EXPECT_FLOAT_EQ(r.LowMargin, -7);

    // A system outside the tables is a failure, not a made-up result.
    NetMemberSystem(1, 2) = 9;
    r.LowMargin = 123;
    EXPECT_FALSE(CoverageLevels(r, 1, 2, 1, 1, 1, 0, -107, -67, 145));
    EXPECT_FLOAT_EQ(r.LowMargin, 123);
}

TEST(LevelColor, PrintedExamples)
{
    // The palette as the colour files hold it: red in the low byte.
    QRgb pal[12];
    for (int i = 0; i < 12; ++i)
        pal[i] = QRgb(i | (10 * i) << 8 | (20 * i) << 16);
    pal[3] = 0x0000FF;   // red
    pal[4] = 0xFF0000;   // blue
    auto entry = [](int i) { return qRgb(i, 10 * i, 20 * i); };
    struct Case { float level; bool blur; QRgb want; };
    const Case cases[] = {
        {0.7f, false, entry(0)}, {0.7f, true, entry(0)}, {-3.2f, true, entry(0)},
        {3.5f, true, qRgb(128, 0, 128)}, {3.5f, false, qRgb(255, 0, 0)}, {4.5f, false, qRgb(0, 0, 255)},
        {20, false, entry(11)}, {20, true, entry(11)}, {11.0f, true, entry(11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelColorOf(c.level, pal, 12, c.blur) & 0xFFFFFF, c.want & 0xFFFFFF) << c.level << " " << c.blur;
    EXPECT_EQ(RgbFromColorRef(0x0000FF) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ColorRefFromRgb(qRgb(1, 2, 3)), 0x030201);
}

TEST(LevelColor, LevelsPastEitherEndTakeTheEndColour)
{
    // Equal thresholds, or thresholds a hair apart, scale the strongest cells to
    // levels far past the top, infinite ones too: they are the best covered and
    // take the top colour, never the colour for "below the first level".
    QRgb pal[12];
    for (int i = 0; i < 12; ++i)
        pal[i] = QRgb(i | (10 * i) << 8 | (20 * i) << 16);
    auto entry = [](int i) { return qRgb(i, 10 * i, 20 * i) & 0xFFFFFF; };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float level; int levels; int want; };
    const Case cases[] = {
        {32767, 12, 11}, {32768, 12, 11}, {40000, 12, 11}, {1e30f, 12, 11}, {inf, 12, 11},
        {32768, 5, 4}, {inf, 3, 2},
        {-32768, 12, 0}, {-40000, 12, 0}, {-inf, 12, 0}, {std::nanf(""), 12, 0},
    };
    for (const Case& c : cases)
        for (bool blur : {false, true})
            EXPECT_EQ(LevelColorOf(c.level, pal, c.levels, blur) & 0xFFFFFF, entry(c.want))
                << c.level << " of " << c.levels << (blur ? " blurred" : "");
}
