#include "radio/settings_vars.h"
#include "radio/sunits.h"

#include <gtest/gtest.h>

namespace {

class SUnitsTest : public ::testing::Test {
protected:
    void SetUp() override { SUnitParams = {0, 6, 0, 3}; }   // the start-up defaults
    void TearDown() override { SUnitParams = {0, 6, 0, 3}; }
};

TEST_F(SUnitsTest, ReadingsWithTheDefaults)
{
    struct Case { float margin, freq; int reading; } cases[] = {
        {0, 14, 1}, {48, 14, 9}, {52, 14, 9}, {53, 14, 10}, {73, 14, 20}, {75, 14, 30}, {200, 14, 60},
        {-10, 14, 0}, {-1000, 14, 0}, {45, 29.99f, 8},   // 8.5 rounds to 8
        {24, 30, 9}, {21, 144, 8}, {0, 430, 1}, {29, 144, 10},
        {45, 144, 20}, {39, 144, 20},   // x = 15: 1.5 rounds to 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(SUnits(-100, c.margin, c.freq), c.reading) << c.margin << " dB at " << c.freq << " MHz";
}

TEST_F(SUnitsTest, ReferenceVoltage)
{
    SUnitParams.SU1 = 50;   // S9 = 50 uV below 30 MHz: -73 dBm lies 0.02 dB over it
    EXPECT_EQ(SUnits(-73, 0, 7), 9);
    EXPECT_EQ(SUnits(-79.1f, 0, 7), 8);
    EXPECT_EQ(SUnits(-53, 0, 7), 20);
    EXPECT_EQ(SUnits(-73, 0, 50), 1);     // from 30 MHz the margin counts (SU3 = 0)
    SUnitParams.SU3 = -5;                  // no voltage: reads S0, never garbage
    EXPECT_EQ(SUnits(-73, 0, 50), 0);
}

TEST_F(SUnitsTest, AStepOfZeroIsReplacedAndKept)
{
    SUnitParams.SU2 = 0;
    SUnitParams.SU4 = 0;
    EXPECT_EQ(SUnits(-100, 48, 14), 9);
    EXPECT_EQ(SUnitParams.SU2, 6);
    EXPECT_EQ(SUnitParams.SU4, 0);         // the other pair is left alone
    EXPECT_EQ(SUnits(-100, 24, 144), 9);
    EXPECT_EQ(SUnitParams.SU4, 3);
}

}  // namespace
