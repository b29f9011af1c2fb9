// The dialogs' state logic without windows: the threshold boxes of each unit from
// stored thresholds out of their ranges, the stored value of a box, the level
// values' guards, and the receiving end of the plotted direction.
#include "coverage/plots/polarsetup.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

TEST(PolarSetup, ThresholdPairsFromStoredValues)
{
    struct Case { int unit; float low, high; double lo, hi; const char* pattern; };
    const Case cases[] = {
        {0, 3, 7, 3, 7, "0"},            // S-units kept
        {0, 70, 80, 60, 60, "0"},        // held to 60, high not below low
        {0, 5, 2, 5, 5, "0"},            // a high below the low is raised to it
        {0, -107, -67, 1, 40, "0"},      // dBm values: the S-unit defaults
        {1, -250, 0, -200, -10, "0.0"},  // held to -200..-10
        {1, 20, 40, -107, -67, "0.0"},   // not dBm: the defaults
        {3, -20, 300, 50, 200, "0"},     // below -10: the defaults
        {3, -5, 300, -5, 200, "0"},
    };
    for (const Case& c : cases) {
        const ThresholdPair p = PolarThresholdPair(c.unit, c.low, c.high);
        EXPECT_DOUBLE_EQ(p.low, c.lo) << c.unit << " " << c.low;
        EXPECT_DOUBLE_EQ(p.high, c.hi) << c.unit << " " << c.low;
        EXPECT_EQ(p.pattern, c.pattern);
    }
    const ThresholdPair uv = PolarThresholdPair(2, -107, -87);
    EXPECT_DOUBLE_EQ(uv.low, 1);
    EXPECT_DOUBLE_EQ(uv.high, 10);
    EXPECT_EQ(uv.pattern, "0.0000");
}

TEST(PolarSetup, StoredThresholdsAndLevelGuards)
{
    EXPECT_FLOAT_EQ(StoredThreshold(2, 1), -107);
    EXPECT_FLOAT_EQ(StoredThreshold(2, 0), -200);       // 1E-20 uV, then held
    EXPECT_FLOAT_EQ(StoredThreshold(2, 1e30), -10);
    EXPECT_FLOAT_EQ(StoredThreshold(0, 0), 1);
    EXPECT_FLOAT_EQ(StoredThreshold(3, 500), 200);
    EXPECT_FLOAT_EQ(StoredThreshold(1, 0), -10);
    std::array<float, 11> v{};
    v.fill(7);
    EXPECT_FALSE(FillLevelValues(2, 0, 100, true, v));
    EXPECT_FALSE(FillLevelValues(2, 10, -1, true, v));
    EXPECT_FLOAT_EQ(v[5], 7);   // unchanged
    EXPECT_TRUE(FillLevelValues(1, -100, -99, false, v));
    EXPECT_FLOAT_EQ(v[1], -99.9f);
    EXPECT_TRUE(FillLevelValues(1, -100.25, -100.05, true, v));
    EXPECT_FLOAT_EQ(v[0], -100.2f);   // -100.25 to one decimal, half to even
    EXPECT_NEAR(MicrovoltsOfDbm(-87), 10, 1e-12);
}

TEST(PolarSetup, ReceivingEnd)
{
    EXPECT_FALSE(CentralReceivesFor(0, 100, 90));
    EXPECT_TRUE(CentralReceivesFor(1, 100, 120));
    EXPECT_TRUE(CentralReceivesFor(2, 100, 100));   // a tie: the central unit
    EXPECT_TRUE(CentralReceivesFor(2, 100, 90));
    EXPECT_FALSE(CentralReceivesFor(2, 90, 100));
}

// A box shows a single in the general form with the user's separator: seven
// significant digits of the float, an exponent for the very small and the very
// large (which a fixed form cut to "0,000002" or spread over 40 digits), and the
// text reads back to the value within its seven digits.
TEST(PolarSetup, SingleBoxTextIsTheGeneralForm)
{
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    const struct {
        double v;
        const char* text;
    } cases[] = {{0.1, "0,1"},          {-30.25, "-30,25"},        {1.00000001, "1"},   {123456.7, "123456,7"},
                 {1e-5, "1E-05"},       {1.5e-6, "1,5E-06"},       {12345678, "1,234568E+07"}, {3e38, "3E+38"},
                 {-0.0, "0"}};
    for (const auto& c : cases) {
        const QString text = SingleBoxText(c.v);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.v;
        bool ok = false;
        const double back = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_NEAR(back, c.v, std::abs(c.v) * 5e-7) << c.text;
    }
    QLocale::setDefault(QLocale::system());
}
