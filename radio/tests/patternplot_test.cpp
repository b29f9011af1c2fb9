// The antenna pattern viewer's rules without its window, against the worked
// examples: the radius of a gain, the ring and spoke labels, the angle a click
// reads and the wrap of the arrow keys, the 3-D shades, and the S-unit presets
// and level table.
#include "radio/patternplot.h"

#include "runtime/uitext/uitext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PatternPlotRules : public ::testing::Test {
protected:
    void SetUp() override { InitLanguage(); }
};

TEST_F(PatternPlotRules, RadiusOfAGain)
{
    // omni with 2.15 dBi on 20 dB: top 3, r = 1 - 0.85 / 20.
    EXPECT_NEAR(PatternRadius(0, 2.15, 20), 0.9575, 1e-12);
    EXPECT_EQ(PatternTop(-2.5), -2);
    EXPECT_EQ(PatternTop(3), 3);
    EXPECT_EQ(PatternRadius(-40, 0, 20), 0) << "below the centre: at the centre";
    EXPECT_NEAR(PatternRadius(5, 0, 20), 1.25, 1e-12) << "above the outer ring: not capped";
}

TEST_F(PatternPlotRules, RingAndSpokeLabels)
{
    const std::vector<float> radii = PatternRingRadii();
    ASSERT_EQ(radii.size(), 11u);
    QStringList labels;
    for (float r : radii)
        labels << PatternRingLabel(r, 2.15, 20);
    EXPECT_EQ(labels, QStringList({" -17 ", " -15 ", " -13 ", " -11 ", " -9 ", " -7 ", " -5 ", " -3 ", " -1 ",
                                   " 1 ", " 3dBi "}));
    EXPECT_EQ(PatternRingLabel(radii[10], 0, 20), " 0dBi ");
    EXPECT_EQ(PatternRingLabel(radii[9], 0, 20), " -2 ");
    EXPECT_EQ(PatternRingLabel(radii[0], 0, 20), " -20 ");
    const std::pair<int, const char*> spokes[] = {{0, "000"}, {90, "090"}, {-90, "-090"}, {-180, "-180"}, {350, "350"}};
    for (const auto& [a, text] : spokes)
        EXPECT_EQ(PatternSpokeLabel(a), QString::fromLatin1(text) + DegreeSign) << a;
    // Where the vertical cut's labels stand: -180 left, 0 right, 90 up, -90 down.
    EXPECT_DOUBLE_EQ(PatternScreenAngle(-180, true), 270);
    EXPECT_DOUBLE_EQ(PatternScreenAngle(0, true), 90);
    EXPECT_DOUBLE_EQ(PatternScreenAngle(90, true), 0);
    EXPECT_DOUBLE_EQ(PatternScreenAngle(-90, true), 180);
}

TEST_F(PatternPlotRules, ScaleBoxAndClickAngles)
{
    const std::pair<double, double> scales[] = {{25, 20}, {35, 40}, {10, 10}, {100, 100}, {15, 20}};
    for (const auto& [box, scale] : scales)
        EXPECT_EQ(PatternScaleFrom(box), scale) << box;

    struct Case {
        double x, y;
        bool vertical;
        int angle;
    } cases[] = {
        {0.5, 0.5, false, 45}, {0, 0.9, false, 0}, {-0.9, 0, false, 270}, {0, -0.5, false, 180},
        {0.5, 0, true, 0},     {0, 0.5, true, 90}, {-0.5, 0, true, 180},  {0, -0.5, true, -90},
        {-0.01, 0, true, 180}, {-0.5, -0.01, true, -179},
    };
    for (const Case& c : cases) {
        int a = 999;
        EXPECT_TRUE(PatternClickAngle(c.x, c.y, c.vertical, a));
        EXPECT_EQ(a, c.angle) << c.x << "," << c.y << (c.vertical ? " vertical" : "");
    }
    int a = 7;
    EXPECT_FALSE(PatternClickAngle(0.8, 0.8, false, a)) << "1.28 is outside";
    EXPECT_EQ(a, 7);
}

TEST_F(PatternPlotRules, ArrowWrapAndVerticalAzimuth)
{
    EXPECT_EQ(PatternStepAngle(0, -1, false), 359);
    EXPECT_EQ(PatternStepAngle(359, 1, false), 0);
    EXPECT_EQ(PatternStepAngle(-179, -1, true), 180);
    EXPECT_EQ(PatternStepAngle(180, 1, true), -179);
    EXPECT_EQ(PatternVerticalAzimuth(120, 120), 0);
    EXPECT_EQ(PatternVerticalAzimuth(10, 300), 70);
    EXPECT_EQ(PatternVerticalAzimuth(300, 10), -70);
    EXPECT_EQ(PatternVerticalAzimuth(-2, 30), 30);
}

TEST_F(PatternPlotRules, ShadesOfTheSurface)
{
    // omni with gain 3 on 20 dB: r = 1; the zenith lies 0.91 of the half width
    // toward the viewer.
    const double w = 497;
    const int centre = PatternShade(w / 2 * 0.91, w);
    EXPECT_EQ(centre, 237);
    EXPECT_EQ(PatternShadeColour(0xDCDC64, centre), QRgb(0xCCCC5D)) << "(204, 204, 93)";
    EXPECT_EQ(PatternShadeColour(0xDCDC64, PatternShade(0, w)), QRgb(0x6E6E32)) << "half at the rim: (110, 110, 50)";
    EXPECT_EQ(PatternShade(1e9, w), 255);
    EXPECT_EQ(PatternShade(-1e9, w), 0);

    // A pattern far below the scale: every corner at the centre.
    int quads = 0, off = 0, middles = 0;
    PatternSurface(w, 0, 20, 0xDCDC64, [](int, int) { return -200.0; },
                   [&](const PatternQuad& q) {
                       ++quads;
                       for (const QPoint& p : q.corners)
                           off += p != QPoint(248, 248) && p != QPoint(249, 249) && p != QPoint(248, 249)
                                  && p != QPoint(249, 248);
                   },
                   [&] { ++middles; });
    EXPECT_EQ(quads, 64800);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(middles, 1);
}

TEST_F(PatternPlotRules, SUnitPresetsAndTable)
{
    EXPECT_EQ(SUnitPreset({{0, 6, 0, 3}}), 0);
    EXPECT_EQ(SUnitPreset({{50.06f, 6, 5.01f, 6}}), 1);
    EXPECT_EQ(SUnitPreset({{50.06f, 6, 5.01f, 3}}), 2);
    EXPECT_EQ(SUnitPreset({{0, 0, 0, 0}}), 2);
    // The IARU region 1 levels: S9 = 50.06 uV (-73.01 dBm) and 5.01 uV (-93.00 dBm).
    EXPECT_NEAR(20 * std::log10(50.06) - 107, -73.01, 0.005);
    EXPECT_NEAR(20 * std::log10(5.01) - 107, -93.00, 0.005);
    const std::array<QString, 13> hf = SUnitTable(50.06f, 6, QLocale::c());
    EXPECT_EQ(hf[9], "50.1");
    EXPECT_EQ(hf[8], "25.09");
    EXPECT_EQ(hf[12], "1583");
    EXPECT_EQ(hf[10], "158.3");
    EXPECT_EQ(hf[1], "0.2");   // 50.06 / 10^(48 / 20) = 0.199
    EXPECT_EQ(SUnitTable(5.01f, 6, QLocale::c())[9], "5");
    // The users' decimal comma.
    const std::array<QString, 13> uk = SUnitTable(50.06f, 6, QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    EXPECT_EQ(uk[9], "50,1");
    EXPECT_EQ(uk[8], "25,09");
    EXPECT_EQ(uk[12], "1583");
}

}  // namespace
