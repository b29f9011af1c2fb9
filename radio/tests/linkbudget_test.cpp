/*
 * Checks the gains, elevation angles and propagation inputs that LinkBudget leaves in the globals
 * LinkResults and PropParams for two units and a net. The fixture builds small net tables, places
 * the units and fills in the azimuths; a test then edits the tables or settings, calls LinkBudget
 * and reads the globals. Because both globals outlive a call, several tests plant marker values or
 * run another link first, so that a result left over from before cannot pass for a new one.
 */
#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/linkbudget.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "radio/settings_vars.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class LinkBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two nets, three units and two systems: the failure cases below rely on net 9, unit 8 and
        // system 7 lying outside these sizes.
        InitNetData(2, 3, 2);   // default systems: 10 W, -107 dBm, 0.5 dB, 2 dBi, 2 m
        Units(1).lat = 50;
        Units(1).lon = 30;
        Units(2).lat = 50.1f;
        Units(2).lon = 30.2f;
        // Raising unit B makes the angle from A to B positive, which the first test checks.
        Units(2).elevation = 300;
        UnitAzimuths(1, 2, LinkResults.AzimuthAB, LinkResults.AzimuthBA);
        LandCoverMode = false;
        ResetAntennaPatternCache();
    }
    // Land cover is a global switch, so it is turned on again for the tests that follow.
    void TearDown() override { LandCoverMode = true; }
};

TEST_F(LinkBudgetTest, DefaultSystemsWithIsotropicAntennas)
{
    // Marker values for the fields LinkBudget must not write; they are compared again at the end
    // of the test.
    PropParams.PropagationMode = 1;
    PropParams.EndPointIndex = 77;
    PropParams.UrbanLoss = 12;
    PropParams.ForestLoss = 13;
    LinkBudget(1, 2, 1);
    // 10 W is 40 dBm and the threshold of -107 dBm adds 107; two line losses of 0.5 dB take off 1
    // and two antennas of 2 dBi add 4, giving 150 dB.
    EXPECT_NEAR(LinkResults.SystemGainAB, 40 + 107 - 1 + 4, 1e-5);
    EXPECT_NEAR(LinkResults.SystemGainBA, 150, 1e-5);
    EXPECT_NEAR(LinkResults.NominalSystemGain[0], 150, 1e-5);
    EXPECT_NEAR(LinkResults.NominalSystemGain[1], 150, 1e-5);
    EXPECT_DOUBLE_EQ(LinkResults.PathGainA, 2);
    EXPECT_DOUBLE_EQ(LinkResults.PathGainB, 2);
    EXPECT_DOUBLE_EQ(LinkResults.ElevationAB, UnitElevationAngle(1, 1, 2));
    EXPECT_DOUBLE_EQ(LinkResults.ElevationBA, UnitElevationAngle(1, 2, 1));
    EXPECT_GT(LinkResults.ElevationAB, 0);

    // The block from the net's defaults.
    EXPECT_DOUBLE_EQ(PropParams.Frequency, 146);
    EXPECT_DOUBLE_EQ(PropParams.Refractivity, 301);
    EXPECT_DOUBLE_EQ(PropParams.Permittivity, 15);
    // The expected value goes through float first, because 0.005 as a double differs from the
    // widened float by more than this comparison allows.
    EXPECT_DOUBLE_EQ(PropParams.Conductivity, double(0.005f));
    EXPECT_EQ(PropParams.Polarization, 1);
    EXPECT_EQ(PropParams.Climate, 5);
    EXPECT_DOUBLE_EQ(PropParams.HeightA, 2);
    EXPECT_DOUBLE_EQ(PropParams.PctSituation, 70);
    // Left alone.
    EXPECT_EQ(PropParams.PropagationMode, 1);
    EXPECT_EQ(PropParams.EndPointIndex, 77);
    EXPECT_EQ(double(PropParams.UrbanLoss), 12);
    EXPECT_EQ(double(PropParams.ForestLoss), 13);
}

TEST_F(LinkBudgetTest, PowersLossesAndTheNetsValues)
{
    RadioSystems(2).TxPower = 0;        // counts as -90 dBm
    RadioSystems(2).RxThreshold = -120;
    RadioSystems(2).AntennaGain = 6;
    NetMemberSystem(1, 2) = 2;
    // 12 m is 10 m more than the system's own 2 m, and the cable loss per metre is charged on that
    // difference.
    NetMemberHeight(1, 2) = 12;
    SystemCableLoss(2) = 0.1f;          // line loss of B: 0.5 + 10 x 0.1
    Nets(1).FreqMin = 400;
    Nets(1).FreqMax = 470.5f;
    Nets(1).PctTime = 90;
    LinkBudget(1, 2, 1);
    const double lossB = 1.5;
    // Entry 0 pairs A's power with B's threshold and gives 166 dB; entry 1 pairs B's power with
    // A's threshold and gives 23 dB. Losses and antenna gains of both ends count in either
    // direction.
    EXPECT_NEAR(LinkResults.NominalSystemGain[0], 40 - 0.5 - lossB + 120 + 2 + 6, 1e-5);
    EXPECT_NEAR(LinkResults.NominalSystemGain[1], -90 - lossB - 0.5 + 107 + 2 + 6, 1e-5);
    // The middle of the net's range: (400 + 470.5) / 2.
    EXPECT_DOUBLE_EQ(PropParams.Frequency, 435.25);
    EXPECT_DOUBLE_EQ(PropParams.HeightB, 12);
    EXPECT_DOUBLE_EQ(PropParams.PctTime, 90);
}

TEST_F(LinkBudgetTest, ExtraLossOnlyWithoutLandCover)
{
    Nets(1).VariabilityMode = 102;
    // The hundred in mode 102 survives only when there is an extra loss and land cover is off;
    // otherwise the mode drops to 2.
    struct Case { double extraLoss; bool landCover; int mode; } cases[] = {
        {30, false, 102}, {30, true, 2}, {0, false, 2}, {0, true, 2},
    };
    for (const Case& c : cases) {
        NetExtraLoss(1) = c.extraLoss;
        LandCoverMode = c.landCover;
        LinkBudget(1, 2, 1);
        EXPECT_EQ(PropParams.VariabilityMode, c.mode) << c.extraLoss << " " << c.landCover;
    }
}

TEST_F(LinkBudgetTest, DirectionalPatternsCountTowardThePath)
{
    const QString folder = testsupport::scratchDir();
    AntennaFolder = folder + QLatin1Char('/');
    QByteArray pattern;
    // The first 360 lines fall by 1 dB per 9 degrees to either side of 0, so 90 and 270 both give
    // -10. The other 360 start again at 0 and fall by 0.05 per line.
    for (int l = 0; l < 720; ++l)
        pattern += QByteArray::number(l < 360 ? -std::fabs(std::remainder(l, 360.0)) / 9 : -0.05 * l + 18) + "\r\n";
    ASSERT_TRUE(testsupport::writeBytes(folder + "/yagi.ant", pattern));
    SystemAntenna(1) = QStringLiteral("yagi.ant");
    RadioSystems(2).AntennaGain = 9;
    // Only yagi.ant was written, so this spelling must find the same file whatever the case of its
    // letters.
    SystemAntenna(2) = QStringLiteral("YAGI.ANT");
    NetMemberSystem(1, 2) = 2;
    NetMemberAzimuth(1, 1) = 300;   // A looks 30 degrees off north; B points at A
    NetMemberTilt(1, 1) = -20;
    NetMemberAzimuth(1, 2) = 10001;

    LinkBudget(1, 2, 1);
    const double gA = 2, gB = 9;
    const double patternA = NetAntennaGain(1, 1, float(LinkResults.AzimuthAB), float(LinkResults.ElevationAB));
    const double patternB = NetAntennaGain(1, 2, float(LinkResults.AzimuthBA), float(LinkResults.ElevationBA));
    EXPECT_LT(patternA, -1);                  // off the main lobe
    EXPECT_NEAR(patternB, 0, 1e-9);           // on it: H(0)
    EXPECT_NEAR(LinkResults.PathGainA, patternA + gA, 1e-9);
    EXPECT_NEAR(LinkResults.PathGainB, patternB + gB, 1e-9);
    // The nominal gain leaves the patterns out, so the difference is what both patterns add. It is
    // the same in both directions, since each antenna serves for sending and receiving.
    EXPECT_NEAR(LinkResults.SystemGainAB - LinkResults.NominalSystemGain[0],
                (LinkResults.PathGainA - gA) + (LinkResults.PathGainB - gB), 1e-9);
    EXPECT_NEAR(LinkResults.SystemGainBA - LinkResults.NominalSystemGain[1],
                (LinkResults.PathGainA - gA) + (LinkResults.PathGainB - gB), 1e-9);
}

TEST_F(LinkBudgetTest, FailedStepsNeverKeepThePreviousLink)
{
    LinkBudget(1, 2, 1);   // a good link first
    ASSERT_NEAR(LinkResults.SystemGainAB, 150, 1e-5);
    // Gives the block a frequency of 35 MHz and mode 1, both unlike the new-net defaults, so the
    // call for net 9 further down must replace them with 146 and 0.
    Nets(1).FreqMin = 30;
    Nets(1).FreqMax = 40;
    Nets(1).VariabilityMode = 1;
    NetExtraLoss(1) = 0;
    LinkBudget(1, 2, 1);

    // Unit B's system number names no system: its gains are 0 dB, the system gains
    // 0, so the link fails; the angles and the block are still defined.
    NetMemberSystem(1, 2) = 7;
    LinkBudget(1, 2, 1);
    EXPECT_EQ(LinkResults.PathGainB, 0);
    EXPECT_DOUBLE_EQ(LinkResults.PathGainA, 2);
    EXPECT_EQ(LinkResults.SystemGainAB, 0);
    EXPECT_EQ(LinkResults.SystemGainBA, 0);
    EXPECT_EQ(LinkResults.NominalSystemGain[0], 0);
    EXPECT_EQ(LinkResults.NominalSystemGain[1], 0);

    // A net outside the tables: the new-net defaults and no gains.
    LinkBudget(1, 2, 9);
    EXPECT_DOUBLE_EQ(PropParams.Frequency, 146);
    EXPECT_EQ(PropParams.VariabilityMode, 0);
    EXPECT_DOUBLE_EQ(PropParams.PctSituation, 70);
    EXPECT_EQ(double(PropParams.HeightA), 0);
    EXPECT_EQ(LinkResults.SystemGainAB, 0);
    EXPECT_EQ(LinkResults.PathGainA, 0);
    EXPECT_EQ(Nets.Upper(), 2);   // the tables keep their size

    // A unit outside the tables: angles 0.
    LinkResults.ElevationAB = LinkResults.ElevationBA = 33;
    LinkBudget(1, 3 + 5, 1);
    EXPECT_EQ(LinkResults.ElevationAB, 0);
    EXPECT_EQ(LinkResults.ElevationBA, 0);
    EXPECT_EQ(LinkResults.SystemGainAB, 0);
}

}  // namespace
