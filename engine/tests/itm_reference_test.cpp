// The terrain model against the published reference tables of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/itm/itm.h"
#include "engine/tests/itm_test_support.h"

using itmtest::ReadRows;
using itmtest::ReferencePath;
using ItmReference = itmtest::ReferenceDataTest;
using ItmModel = itmtest::ReferenceDataTest;

namespace {

// The column order is the contract with p2p.csv: entries 0 to 11 are the inputs in the order read
// here, and entry 12 is the printed loss, which callers compare themselves. Polarization, climate
// and mdvar arrive as doubles because ReadRows parses each field alike, so they are cast back to
// int.
itm::Inputs InputsFromCase(const std::vector<double>& c) {
    itm::Inputs in;
    in.heightA = c[0];
    in.heightB = c[1];
    in.permittivity = c[2];
    in.conductivity = c[3];
    in.refractivityN0 = c[4];
    in.frequencyMHz = c[5];
    in.polarization = static_cast<int>(c[6]);
    in.climate = static_cast<int>(c[7]);
    in.pctTime = c[8];
    in.pctLocation = c[9];
    in.pctSituation = c[10];
    in.mdvar = static_cast<int>(c[11]);
    return in;
}

// Row k of cases belongs with row k of profiles, so the two tables must stay in the same order.
// Only p2p.csv has a header line to skip. A profile row holds the interval count, the spacing,
// then the heights.
struct ReferenceCases {
    std::vector<std::vector<double>> cases = ReadRows(ReferencePath("p2p.csv"), true);
    std::vector<std::vector<double>> profiles = ReadRows(ReferencePath("pfls.csv"), false);
};

// Reads the single line of the worked example: interval count, spacing, then heights from entry 2.
// Callers keep the vector in a named variable because they build the Profile from a pointer into
// it.
std::vector<double> WorkedProfile() {
    std::ifstream in(ReferencePath("pfl.txt"));
    std::string line;
    std::getline(in, line);
    return itmtest::SplitNumbers(line);
}

// WorkedExampleThroughLRnew writes the same inputs by hand into a PropParams block, so a change
// here has to be made there too, or the two tests stop describing one path.
itm::Inputs WorkedInputs() {
    itm::Inputs in;
    in.heightA = 15;
    in.heightB = 3;
    in.climate = 5;
    in.refractivityN0 = 301;
    in.frequencyMHz = 3500;
    in.polarization = 1;
    in.permittivity = 15;
    in.conductivity = 0.005;
    in.mdvar = 1;
    in.pctTime = in.pctLocation = in.pctSituation = 50;
    return in;
}

}  // namespace

// Each table is met to the rounding of its printed digits: 0.01 dB printed, so within
// 0.005 dB (plus a hair for the binary value of the printed decimal).
TEST_F(ItmReference, PointToPointCasesAgreeToTheirPrintedHundredths) {
    ReferenceCases ref;
    // Both sizes are asserted before the loop because it indexes profiles with the row number of
    // cases.
    ASSERT_EQ(ref.cases.size(), 5u);
    ASSERT_EQ(ref.profiles.size(), 5u);
    for (size_t k = 0; k < ref.cases.size(); ++k) {
        const auto& row = ref.profiles[k];
        // Entries 0 and 1 are the interval count and spacing, so the heights start two doubles
        // into the row; a row for n intervals carries n + 1 heights.
        const itm::Profile profile{row.data() + 2, static_cast<int>(row[0]), row[1]};
        itm::Result r;
        ASSERT_TRUE(itm::PointToPoint(profile, InputsFromCase(ref.cases[k]), r));
        EXPECT_NEAR(r.loss, ref.cases[k][12], 0.005 + 1e-9) << "case " << k + 1;
    }
    // The first case is 3679 intervals long (367.8 km) and lies in the scatter range.
    const auto& first = ref.profiles[0];
    // The loop's result is gone by now, so the first case is run again to look at its distance and
    // range.
    itm::Result r;
    ASSERT_TRUE(itm::PointToPoint(itm::Profile{first.data() + 2, static_cast<int>(first[0]), first[1]},
                                  InputsFromCase(ref.cases[0]), r));
    EXPECT_EQ(static_cast<int>(first[0]), 3679);
    EXPECT_NEAR(r.distance, 367.8e3, 0.1e3);
    EXPECT_EQ(r.range, itm::Range::Troposcatter);
}

TEST_F(ItmReference, CrystalPalaceToMursleyQuantilesAgree) {
    const auto profileRows = ReadRows(ReferencePath("qkpfl_crystal_palace_mursley_pfl.txt"), false);
    // The whole profile must be one line of the file; a wrapped file would give several rows, and
    // the first would be cut short.
    ASSERT_EQ(profileRows.size(), 1u);
    const auto& row = profileRows[0];
    const itm::Profile profile{row.data() + 2, static_cast<int>(row[0]), row[1]};
    // The reduction height of N_0 that the table's N_0 equivalent assumes.
    EXPECT_NEAR(itm::MeanSystemElevation(profile), 92.62, 0.005);
    const auto expected = ReadRows(ReferencePath("qkpfl_expected.csv"), true);
    ASSERT_EQ(expected.size(), 30u);
    for (const auto& c : expected) {
        // Column 0 of the expected table is not read. Column 8 is an expected result, the surface
        // refractivity, while column 9 is the N_0 fed in; swapping them would reduce the
        // refractivity for elevation twice.
        itm::Inputs in;
        in.heightA = c[1];
        in.heightB = c[2];
        in.frequencyMHz = c[3];
        in.polarization = static_cast<int>(c[4]);
        in.permittivity = c[5];
        in.conductivity = c[6];
        in.climate = static_cast<int>(c[7]);
        in.refractivityN0 = c[9];
        in.mdvar = static_cast<int>(c[10]);
        in.pctTime = c[11];
        in.pctSituation = c[12];
        // The table varies time and situation only, so location stays at the median for all 30
        // rows.
        in.pctLocation = 50;
        itm::Result r;
        ASSERT_TRUE(itm::PointToPoint(profile, in, r));
        EXPECT_NEAR(r.surfaceRefractivity, c[8], 0.01);
        // Printed to 0.1 dB: within 0.05 dB.
        EXPECT_NEAR(r.loss, c[13], 0.05 + 1e-9) << c[3] << " MHz, time " << c[11] << " %, situation " << c[12] << " %";
        EXPECT_FALSE(r.profileLineOfSight);  // a double-horizon path
    }
}

TEST_F(ItmReference, WorkedExampleIntermediateValues) {
    const auto row = WorkedProfile();
    // The calls below pass 142 as a literal, so the file's own count is checked first; a different
    // profile would otherwise be read with the wrong length.
    ASSERT_EQ(static_cast<int>(row[0]), 142);
    itm::Result r;
    ASSERT_TRUE(itm::PointToPoint(itm::Profile{row.data() + 2, 142, row[1]}, WorkedInputs(), r));
    // Every value within the rounding of its printed digits.
    EXPECT_NEAR(r.loss, 114.5, 0.05);
    EXPECT_NEAR(r.freeSpaceLoss, 114.5, 0.05);
    EXPECT_NEAR(r.distance / 1000, 3.635, 0.0005);
    EXPECT_NEAR(r.horizonAngle[0] * 1e3, -1.949, 0.0005);
    EXPECT_NEAR(r.horizonAngle[1] * 1e3, -0.856, 0.0005);
    // Both horizon distances exceed the 3635 m path, in keeping with the line-of-sight range and
    // flag expected below.
    EXPECT_NEAR(r.horizonDistance[0], 14868, 0.5);
    EXPECT_NEAR(r.horizonDistance[1], 6494, 0.5);
    EXPECT_NEAR(r.effectiveHeight[0], 15.0, 0.05);
    EXPECT_NEAR(r.effectiveHeight[1], 3.0, 0.05);
    EXPECT_NEAR(r.surfaceRefractivity, 251.5, 0.05);
    EXPECT_NEAR(r.terrainIrregularity, 3.2, 0.05);
    EXPECT_NEAR(r.referenceAttenuation, 0.0, 0.05);
    EXPECT_EQ(r.range, itm::Range::LineOfSight);
    EXPECT_TRUE(r.profileLineOfSight);
    EXPECT_EQ(r.warning, itm::kWarnNone);
}

TEST_F(ItmReference, WorkedExampleThroughLRnew) {
    itmtest::Arrays a;
    // SetProfile moves each row entry up by one, because LRnew's layout leaves entry 0 unused: the
    // count lands in entry 1, the spacing in 2 and the heights from 3.
    a.SetProfile(WorkedProfile());
    PropParams p = itmtest::BasicParams();
    p.HeightA = 15;
    p.HeightB = 3;
    p.Climate = 5;
    p.Refractivity = 301;
    p.Frequency = 3500;
    p.Polarization = 1;
    p.Permittivity = 15;
    p.Conductivity = 0.005;
    p.VariabilityMode = 1;
    p.PropagationMode = 2;
    p.EndPointIndex = 142;
    ASSERT_EQ(a.Run(p), kLRnewOk);
    EXPECT_NEAR(p.PathLoss, 114.5, 0.05);
    EXPECT_NEAR(p.FreeSpaceLoss, 114.5, 0.05);
    EXPECT_NEAR(p.ObstacleLoss, 0.0, 0.05);
    EXPECT_NEAR(p.HorizonDistanceA, 14868, 1);
    EXPECT_NEAR(p.HorizonDistanceB, 6494, 1);
    EXPECT_NEAR(p.HorizonAngleA, -1.949e-3, 0.001e-3);
    EXPECT_NEAR(p.HorizonAngleB, -0.856e-3, 0.001e-3);
    EXPECT_EQ(p.LineOfSight, 1);
    EXPECT_EQ(p.Scatter, 0);
    EXPECT_EQ(p.WarningCode, 0);
    // The effective curvature follows from N_s (python: 157e-9 * (1 - 0.04665 * exp(ns / 179.3))).
    itm::Result r;
    const auto row = WorkedProfile();
    ASSERT_TRUE(itm::PointToPoint(itm::Profile{row.data() + 2, 142, row[1]}, WorkedInputs(), r));
    // N_s comes from a direct run of the core model on the same inputs. At about 251.5 the formula
    // gives 157e-9 * (1 - 0.1897), or 127.2e-9 per metre, so 1e-18 is agreement to roughly eleven
    // digits.
    EXPECT_NEAR(p.EarthCurvature, 157e-9 * (1 - 0.04665 * std::exp(r.surfaceRefractivity / 179.3)), 1e-18);
    EXPECT_NEAR(p.EarthCurvature, 127.2e-9, 0.1e-9);
}

TEST_F(ItmReference, ReferenceCasesWithinTheArraysAgreeThroughLRnew) {
    ReferenceCases ref;
    // Starts at 1 because case 0 has 3679 intervals, more than the engine's arrays hold.
    for (size_t k = 1; k < ref.cases.size(); ++k) {
        const auto& c = ref.cases[k];
        itmtest::Arrays a;
        a.SetProfile(ref.profiles[k]);
        ASSERT_LE(a.n(), kEngineMaxIntervals);
        PropParams p = itmtest::BasicParams();
        p.HeightA = c[0];
        p.HeightB = c[1];
        p.Permittivity = c[2];
        p.Conductivity = c[3];
        p.Refractivity = c[4];
        p.Frequency = c[5];
        p.Polarization = static_cast<int>(c[6]);
        p.Climate = static_cast<int>(c[7]);
        p.PctTime = c[8];
        p.PctLocation = c[9];
        p.PctSituation = c[10];
        p.VariabilityMode = static_cast<int>(c[11]);
        p.PropagationMode = 2;
        p.EndPointIndex = a.n();
        ASSERT_EQ(a.Run(p), kLRnewOk) << "case " << k + 1;
        EXPECT_NEAR(p.PathLoss, c[12], 0.005 + 1e-9) << "case " << k + 1;
    }
}

TEST_F(ItmModel, InverseNormalTailMatchesTheNormalDistribution) {
    // Python: statistics.NormalDist().inv_cdf(1 - q).
    const struct { double q, z; } table[] = {{0.5, 0.0}, {0.1, 1.281552}, {0.9, -1.281552},
                                             {0.01, 2.326348}, {0.841, -0.998151}};
    // q is the probability above z, so the sign runs against q: 0.1 gives +1.28, 0.5 gives 0 and
    // 0.9 gives -1.28.
    for (const auto& t : table) EXPECT_NEAR(itm::InverseNormalTail(t.q), t.z, 5e-4) << t.q;
}

TEST_F(ItmModel, OutOfRangeInputsStillGiveAFiniteLossWithAWarning) {
    const auto row = WorkedProfile();
    const itm::Profile profile{row.data() + 2, 142, row[1]};
    struct Case { const char* what; double f; double hA; int climate; double pct; };
    const Case cases[] = {{"10 MHz", 10, 15, 5, 50}, {"40 GHz", 40000, 15, 5, 50},
                          {"0.2 m antenna", 3500, 0.2, 5, 50}, {"climate 9", 3500, 15, 9, 50},
                          {"0 percent", 3500, 15, 5, 0}, {"100 percent", 3500, 15, 5, 100}};
    for (const auto& c : cases) {
        itm::Inputs in = WorkedInputs();
        in.frequencyMHz = c.f;
        in.heightA = c.hA;
        in.climate = c.climate;
        in.pctTime = in.pctLocation = in.pctSituation = c.pct;
        itm::Result r;
        ASSERT_TRUE(itm::PointToPoint(profile, in, r)) << c.what;
        EXPECT_TRUE(std::isfinite(r.loss)) << c.what;
        // Only the rows at 50 percent, whose frequency, antenna or climate is out of range, must
        // also raise a warning; for 0 and 100 percent a finite loss is enough.
        if (c.pct == 50) EXPECT_GT(r.warning, 0) << c.what;
    }
    itm::Result r;
    // No intervals and zero spacing are refused outright, unlike the inputs above, which are
    // computed with a warning.
    EXPECT_FALSE(itm::PointToPoint(itm::Profile{row.data() + 2, 0, row[1]}, WorkedInputs(), r));
    EXPECT_FALSE(itm::PointToPoint(itm::Profile{row.data() + 2, 142, 0.0}, WorkedInputs(), r));
}
