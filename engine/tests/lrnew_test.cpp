// The LRnew contract: profile layout, per-point losses, height marking, clutter,
// two-ray modes, extra losses, failures and thread independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/itm/itm.h"
#include "engine/itm/link_extras.h"
#include "engine/tests/itm_test_support.h"

using itmtest::Arrays;
using itmtest::BasicParams;

namespace {

// A pure function of x, so two arrays built with the same count and spacing hold identical bits,
// which the exact comparisons below rely on.
double Hilly(double x) { return 300 + 150 * std::sin(x / 2500) + 60 * std::sin(x / 700 + 1) + 20 * std::cos(x / 230); }

Arrays HillyArrays(int n, double spacing = 90) {
    Arrays a;
    a.SetProfile(n, spacing, Hilly);
    return a;
}

// The spacing follows from the length, so with the default 100 intervals point 50, entry 53, is
// the middle of the path.
Arrays FlatArrays(double length, int n = 100, double ground = 0) {
    Arrays a;
    a.SetProfile(n, length / n, [ground](double) { return ground; });
    return a;
}

// The core model on the same profile and inputs (no clutter, plain heights).
itm::Result Core(const Arrays& a, const PropParams& p) {
    itm::Inputs in;
    in.heightA = p.HeightA;
    in.heightB = p.HeightB;
    in.frequencyMHz = p.Frequency;
    in.refractivityN0 = p.Refractivity;
    in.permittivity = p.Permittivity;
    in.conductivity = p.Conductivity;
    in.polarization = p.Polarization;
    in.climate = p.Climate;
    // The hundreds select urban or forest extra loss, which the core model does not know, so they
    // are stripped: 212 becomes 12.
    in.mdvar = p.VariabilityMode % 100;
    in.pctTime = p.PctTime;
    in.pctLocation = p.PctLocation;
    in.pctSituation = p.PctSituation;
    itm::Result r;
    // A non-void function cannot use ASSERT_TRUE, so a refused profile is recorded as a failure
    // and r is still returned.
    EXPECT_TRUE(itm::PointToPoint(itm::Profile{a.heights.data() + 3, a.n(), a.heights[2]}, in, r));
    return r;
}

// Takes the other terms off the path loss, leaving the statistical part. UrbanLoss and ForestLoss
// must already hold the decibels the engine wrote, so this is valid only after a successful run.
double Statistics(const PropParams& p) {
    return p.PathLoss - p.UrbanLoss - p.ForestLoss - p.ObstacleLoss - p.FreeSpaceLoss;
}

// Byte ranges of the block that the engine only reads.
constexpr std::pair<std::size_t, std::size_t> kInputRanges[] = {
    {0x00, 0x5C}, {offsetof(PropParams, ClutterK), 0x74}, {offsetof(PropParams, ClutterY), 0xB4}, {0xD0, 0xD4}};

}  // namespace

TEST(LRnew, EveryPointAndFarEndOnlyAgree) {
    Arrays every = HillyArrays(200);
    PropParams p = BasicParams();
    p.EndPointIndex = 0;
    ASSERT_EQ(every.Run(p), kLRnewOk);

    Arrays farEnd = HillyArrays(200);
    // A negative value cannot be a loss, so an entry that still holds it was not written.
    for (auto& v : farEnd.pointLoss) v = -7.5;  // sentinels
    PropParams q = BasicParams();
    q.EndPointIndex = 200;
    ASSERT_EQ(farEnd.Run(q), kLRnewOk);
    EXPECT_EQ(double(p.PathLoss), double(q.PathLoss));
    // Point i is stored at entry i + 3, like its height, so the far end of 200 intervals is entry
    // 203, the only one a far-end run may touch.
    EXPECT_EQ(farEnd.pointLoss[203], double(q.PathLoss));
    for (int i = 0; i < kEngineArrayEntries; ++i)
        if (i != 203) ASSERT_EQ(farEnd.pointLoss[i], -7.5) << "entry " << i;

    EXPECT_EQ(every.pointLoss[203], double(p.PathLoss));
    for (int i = 1; i <= 200; ++i) ASSERT_GT(every.pointLoss[i + 3], 0.0) << "point " << i;
}

TEST(LRnew, PointLossIsThePathLossOfTheCutProfile) {
    // Clutter and the two-ray rules apply to the cut profile as to a whole one.
    for (int mode : {0, 1, 2}) {
        // The mid-path points get their answers from one run over the whole profile; the loop
        // below checks that these equal separate runs on shortened profiles, exactly.
        Arrays a = HillyArrays(120, 60);
        a.clutterHeight[4] = 15;
        a.clutterFactor[4] = 0.6;
        // Classes change every seven points: 0 to 6 are open, 7 to 13 are class 4, and so on.
        for (int i = 0; i <= 120; ++i) a.pointClass[i + 3] = (i / 7) % 2 ? 4 : 0;
        PropParams p = BasicParams();
        p.PropagationMode = mode;
        p.VariabilityMode = 212;
        p.ForestLoss = 30;
        p.HeightB = 4;  // in the 15 m clutter of class 4 at some points
        ASSERT_EQ(a.Run(p), kLRnewOk);
        // At points 7, 8, 64, 119 and 120 the B antenna stands in class 4; at 1, 2, 3 and 30 it
        // stands in the open. Both kinds of end are thereby compared, along with the shortest
        // paths.
        for (int i : {1, 2, 3, 7, 8, 30, 64, 119, 120}) {
            Arrays cut = a.Cut(i);
            PropParams q = BasicParams();
            q.PropagationMode = mode;
            q.VariabilityMode = 212;
            // ForestLoss is a percentage on the way in and decibels on the way out, so a new block
            // is filled for each cut instead of reusing p.
            q.ForestLoss = 30;
            q.HeightB = 4;
            q.EndPointIndex = i;
            ASSERT_EQ(cut.Run(q), kLRnewOk);
            EXPECT_EQ(a.pointLoss[i + 3], double(q.PathLoss)) << "mode " << mode << ", point " << i;
        }
    }
}

TEST(LRnew, InputsAreLeftUntouched) {
    Arrays a = HillyArrays(300);
    a.clutterHeight[3] = 12;
    // Running to class 19 would expose an engine that limits classes by rewriting the caller's
    // array.
    for (int i = 0; i <= 300; ++i) a.pointClass[i + 3] = static_cast<std::uint8_t>(i % 20);  // classes above 15 too
    const auto heights = a.heights;
    const auto classes = a.pointClass;
    PropParams p = BasicParams();
    // Marked as an altitude of 400 m. The engine has to turn it into a height above ground, and
    // the converted value must not be written back.
    p.HeightB = 100000 + 400;
    // Non-zero values, so that clearing these fields would show up in the byte comparison.
    p.ClutterM = 2;
    p.ClutterK = 5;
    p.ClutterX = 1.5;
    p.ClutterY = 0.25;
    p.PropagationMode = 1;
    const PropParams before = p;
    ASSERT_EQ(a.Run(p), kLRnewOk);
    EXPECT_EQ(a.heights, heights);
    EXPECT_EQ(a.pointClass, classes);
    const auto* x = reinterpret_cast<const unsigned char*>(&before);
    const auto* y = reinterpret_cast<const unsigned char*>(&p);
    for (const auto& [from, to] : kInputRanges)
        EXPECT_EQ(std::memcmp(x + from, y + from, to - from), 0) << "bytes from " << from;
}

TEST(LRnew, AltitudeMarkedHeightsMatchHeightsAboveGround) {
    Arrays a = HillyArrays(200);
    const double groundA = a.heights[3];
    const double groundB = a.heights[203];
    PropParams plain = BasicParams();
    plain.HeightA = 25;
    plain.HeightB = 10;
    plain.EndPointIndex = 0;
    ASSERT_EQ(a.Run(plain), kLRnewOk);
    const auto plainLosses = a.pointLoss;

    PropParams markedB = plain;
    // Adding 100000 marks the value as an altitude, and ground + 10 is the same antenna as the
    // plain height of 10.
    markedB.HeightB = 100000 + groundB + 10;
    // That altitude is 10 m above ground at point 200 only. Other points have other ground, so
    // their losses have no counterpart in the plain run and just the far end is asked for.
    markedB.EndPointIndex = 200;
    ASSERT_EQ(a.Run(markedB), kLRnewOk);
    EXPECT_NEAR(markedB.PathLoss, plain.PathLoss, 1e-9);

    PropParams markedA = plain;
    // The ground under A is the same for each cut of the profile, so here all 200 losses can be
    // compared. The tolerance of 1e-9 covers the rounding of adding and removing 100000 and the
    // ground.
    markedA.HeightA = 100000 + groundA + 25;
    ASSERT_EQ(a.Run(markedA), kLRnewOk);
    EXPECT_NEAR(markedA.PathLoss, plain.PathLoss, 1e-9);
    for (int i = 1; i <= 200; ++i) ASSERT_NEAR(a.pointLoss[i + 3], plainLosses[i + 3], 1e-9);

    // An altitude below the ground keeps the antenna at the documented minimum.
    PropParams buried = plain;
    buried.HeightB = 100000 + groundB - 50;
    PropParams lowest = plain;
    lowest.HeightB = kMinAntennaHeight;
    ASSERT_EQ(a.Run(buried), kLRnewOk);
    ASSERT_EQ(a.Run(lowest), kLRnewOk);
    // Exact equality is right here: both runs end up with the same minimum height, with no
    // arithmetic left over from the altitude.
    EXPECT_EQ(double(buried.PathLoss), double(lowest.PathLoss));
}

TEST(LRnew, TwoRayModesOnAFlatProfileMatchTheClosedForms) {
    // Python closed forms (900 MHz, 60 m / 40 m, eps 15, sigma 0.005):
    //   interference: psi = atan((h1 + h2) / d); eta = eps - 60j sigma lambda; R Fresnel (H or V);
    //                 A = -20 log10 |1 + R exp(-j 2 pi (2 h1 h2 / d) / lambda)|
    //   envelope:     A = max(0, 40 log10 d - 20 log10(h1 h2) - FSL), 0 at every distance here
    //                 (the envelope meets free space only near 90 km).
    struct Row { double km; double horizontal; double vertical; double envelope; };
    // The path difference 2 * 60 * 40 / d explains the signs. At 9600 m it is 0.5 m, 1.5
    // wavelengths of 0.333 m, and with a reflection near -1 the rays add, close to -6 dB. At 15 km
    // it is 0.32 m, almost one wavelength, and they nearly cancel, giving 12.18 dB.
    const Row table[] = {{2, -1.476, -0.296, 0}, {3.5, 2.923, 3.442, 0}, {5.76, -5.980, -5.436, 0},
                         {8, -1.329, -0.956, 0}, {9.6, -5.996, -5.665, 0}, {15, 12.178, 12.190, 0},
                         {28.8, -6.013, -5.901, 0}};
    for (const auto& row : table) {
        for (int mode : {0, 1}) {
            for (int pol : {0, 1}) {
                Arrays a = FlatArrays(row.km * 1000);
                PropParams p = BasicParams();
                p.Frequency = 900;
                p.HeightA = 60;
                p.HeightB = 40;
                p.Polarization = pol;
                p.PropagationMode = mode;
                p.EndPointIndex = 100;
                ASSERT_EQ(a.Run(p), kLRnewOk);
                // Checked first because the closed forms describe a clear path; with a blended
                // flag the expected values would not apply.
                EXPECT_EQ(p.LineOfSight, 1) << row.km << " km";
                // The envelope ignores polarization, so only mode 1 chooses between the two
                // columns.
                const double expected = mode == 0 ? row.envelope : pol ? row.vertical : row.horizontal;
                EXPECT_NEAR(p.ObstacleLoss, expected, 0.1) << row.km << " km, mode " << mode << ", pol " << pol;
            }
        }
    }
}

TEST(LRnew, TwoRayEnvelopeNeverGoesBelowFreeSpaceWhileInterferenceDoes) {
    // Python: max(0, 40 log10 d - 20 log10(h1 h2) - (32.45 + 20 log10 f + 20 log10 d_km)), 900 MHz, 10 m / 3 m.
    const struct { double km, a; } envelope[] = {{2, 4.943}, {5, 12.902}, {10, 18.923}, {20, 24.943}, {1, 0.0}};
    for (const auto& e : envelope) {
        const double fsl = 32.45 + 20 * std::log10(900.0) + 20 * std::log10(e.km);
        EXPECT_NEAR(itm::TwoRayEnvelope(e.km * 1000, 10, 3, fsl), e.a, 0.01) << e.km;
    }
    bool lobe = false;
    // Steps of 0.25 km are exact in binary and close enough to meet the wide outer lobes.
    for (double km = 1; km <= 30; km += 0.25) {
        for (int mode : {0, 1}) {
            Arrays a = FlatArrays(km * 1000);
            PropParams p = BasicParams();
            p.Frequency = 900;
            p.HeightA = 60;
            p.HeightB = 40;
            p.PropagationMode = mode;
            p.EndPointIndex = 100;
            ASSERT_EQ(a.Run(p), kLRnewOk);
            if (mode == 0) EXPECT_GE(double(p.ObstacleLoss), 0.0) << km;
            // The rays can add to about -6 dB, so one distance under -3 dB is enough to prove that
            // mode 1 is not floored at free space the way mode 0 is.
            if (mode == 1 && p.ObstacleLoss < -3) lobe = true;
        }
    }
    EXPECT_TRUE(lobe);
}

TEST(LRnew, LineOfSightFlagFollowsTheFresnelClearance) {
    // 10 km flat path at 450 MHz, 30 m / 30 m: the first Fresnel zone is clear.
    // A ridge mid-path eats into it (0 < clearance < 0.6 radii) or blocks it.
    const double length = 10000;
    struct Case { const char* what; double ridge; int mode; int los; };
    // With 30 m antennas the ray passes mid-path at 30 m, where the first Fresnel radius at 450
    // MHz is about 41 m and 0.6 of it about 24.5 m. Before the earth's bulge, level ground leaves
    // 30 m, an 18 m ridge leaves 12 m, and a 60 m ridge stands above the ray.
    const Case cases[] = {{"clear, mode 0", 0, 0, 1},       {"clear, mode 1", 0, 1, 1},
                          {"clear, mode 2", 0, 2, 1},       {"low ridge, mode 0", 18, 0, 2},
                          {"low ridge, mode 1", 18, 1, 2},  {"low ridge, mode 2", 18, 2, 1},
                          {"blocking ridge, mode 0", 60, 0, 0}, {"blocking ridge, mode 2", 60, 2, 0}};
    for (const auto& c : cases) {
        Arrays a = FlatArrays(length);
        // Point 50 of 100 is the middle of the path, where the Fresnel zone is widest.
        a.heights[3 + 50] = c.ridge;
        PropParams p = BasicParams();
        p.HeightA = 30;
        p.HeightB = 30;
        p.PropagationMode = c.mode;
        p.EndPointIndex = 100;
        ASSERT_EQ(a.Run(p), kLRnewOk) << c.what;
        // Flag 2 goes with the blended result of modes 0 and 1. Mode 2 does not blend, so the same
        // low ridge still counts as plain line of sight, 1.
        EXPECT_EQ(p.LineOfSight, c.los) << c.what;
        // A blocked 10 km path is lost by diffraction over the ridge, so the scatter flag must
        // stay clear.
        if (c.los == 0) EXPECT_EQ(p.Scatter, 0) << c.what;
    }
    // The blended loss lies between the two-ray and the model's value.
    Arrays a = FlatArrays(length);
    a.heights[53] = 18;
    PropParams blend = BasicParams(), plain = BasicParams();
    blend.HeightA = blend.HeightB = plain.HeightA = plain.HeightB = 30;
    // plain keeps mode 2 from BasicParams, so its ObstacleLoss is the model's end of the blend.
    blend.PropagationMode = 1;
    blend.EndPointIndex = plain.EndPointIndex = 100;
    ASSERT_EQ(a.Run(blend), kLRnewOk);
    ASSERT_EQ(a.Run(plain), kLRnewOk);
    const itm::Result core = Core(a, plain);
    // The two-ray end is computed from the model's effective heights, not the 30 m given. The
    // literals 450, 15, 0.005 and 1 repeat BasicParams and must follow it.
    const double twoRay = itm::TwoRayInterference(length, core.effectiveHeight[0], core.effectiveHeight[1], 450, 15,
                                                  0.005, 1);
    // Either end can be the larger, hence min and max; the 1e-9 only absorbs rounding at the ends.
    EXPECT_GE(double(blend.ObstacleLoss), std::min(twoRay, double(plain.ObstacleLoss)) - 1e-9);
    EXPECT_LE(double(blend.ObstacleLoss), std::max(twoRay, double(plain.ObstacleLoss)) + 1e-9);
}

TEST(LRnew, LongPathBeyondTheHorizonReportsScatter) {
    // Over smooth ground a 10 m antenna has its horizon at about 13 km, so 400 km is far beyond
    // both. The 2000 intervals of 200 m still fit in the arrays.
    Arrays a = FlatArrays(400e3, 2000);
    PropParams p = BasicParams();
    p.HeightA = 10;
    p.HeightB = 10;
    p.EndPointIndex = 2000;
    ASSERT_EQ(a.Run(p), kLRnewOk);
    EXPECT_EQ(p.LineOfSight, 0);
    EXPECT_NE(p.Scatter, 0);
}

TEST(LRnew, ClutterRaisesOnlyTheInnerPoints) {
    Arrays classes = HillyArrays(150);
    classes.clutterHeight[7] = 20;
    // The ends carry class 7 too, yet the raised profile below leaves points 0 and 150 alone:
    // equal losses show that antennas stand on the bare ground. The density factor stays 0, so no
    // terminal loss is mixed in.
    for (int i = 0; i <= 150; ++i) classes.pointClass[i + 3] = 7;  // the ends too
    Arrays raised = HillyArrays(150);
    for (int i = 1; i < 150; ++i) raised.heights[i + 3] += 20;
    Arrays plain = HillyArrays(150);
    for (int mode : {0, 1, 2}) {
        PropParams p = BasicParams(), q = BasicParams(), r = BasicParams();
        p.PropagationMode = q.PropagationMode = r.PropagationMode = mode;
        ASSERT_EQ(classes.Run(p), kLRnewOk);
        ASSERT_EQ(raised.Run(q), kLRnewOk);
        // Equality is exact because the raise is meant to be the same addition, height + 20,
        // whoever performs it.
        EXPECT_EQ(double(p.PathLoss), double(q.PathLoss)) << "mode " << mode;
        // Classes 0 with zero tables, or no tables at all, give the plain result.
        ASSERT_EQ(plain.Run(r), kLRnewOk);
        PropParams s = BasicParams();
        s.PropagationMode = mode;
        // Null tables and classes mean no clutter and must match zero-filled ones exactly.
        ASSERT_EQ(LRnew(plain.heights.data(), plain.pointLoss.data(), nullptr, nullptr, nullptr, &s), kLRnewOk);
        EXPECT_EQ(double(r.PathLoss), double(s.PathLoss));
        if (mode == 2) EXPECT_EQ(double(r.PathLoss), Core(plain, r).loss) << "mode 2 is the bare model";
    }
}

// Whatever the classes (one class throughout, mixed, above 15, ends unlike the
// inner points) and tables (all heights alike or not), the result is that of the
// profile raised point by point beforehand with no classes, bit for bit.
TEST(LRnew, ClassesRaiseEachInnerPointByItsOwnHeight) {
    // classOf is a plain function pointer, so the table's lambdas cannot capture; they get the
    // point and the interval count instead.
    struct Case {
        const char* name;
        int n;
        int (*classOf)(int i, int n);
        bool alikeTable;
    };
    const Case cases[] = {
        {"one class throughout", 205, [](int, int) { return 7; }, false},
        {"one class inside, others at the ends", 40, [](int i, int n) { return i == 0 || i == n ? 3 : 9; }, false},
        {"one class but one", 33, [](int i, int) { return i == 17 ? 2 : 5; }, false},
        {"mixed classes, some above 15", 150, [](int i, int) { return (i * 7) % 21; }, false},
        {"mixed classes, heights all alike", 64, [](int i, int) { return i % 16; }, true},
        {"one interval", 1, [](int, int) { return 4; }, false},
        {"one inner point", 2, [](int i, int) { return i + 1; }, false},
        {"sixteen inner points, the last unlike", 17, [](int i, int) { return i == 16 ? 1 : 0; }, false},
        {"seventeen inner points, the last unlike", 18, [](int i, int) { return i == 17 ? 1 : 0; }, false},
    };
    for (const Case& c : cases) {
        Arrays classes = HillyArrays(c.n), raised = HillyArrays(c.n);
        // Apart from the alike table, each class has its own non-zero height, for example 10.75 m
        // for class 7, so raising by a neighbour's height or skipping class 0 changes the result.
        for (int k = 0; k < kEngineClutterClasses; ++k) classes.clutterHeight[k] = c.alikeTable ? 12.5 : 1.5 * k + 0.25;
        for (int i = 0; i <= c.n; ++i) {
            const int cls = c.classOf(i, c.n);
            classes.pointClass[i + 3] = static_cast<std::uint8_t>(cls);
            // Only points strictly between the ends are raised. Classes past the table use its
            // last entry, so class 20 is raised like class 15, by 22.75 m.
            if (i > 0 && i < c.n) raised.heights[i + 3] += classes.clutterHeight[std::min(cls, kEngineClutterClasses - 1)];
        }
        PropParams p = BasicParams(), q = BasicParams();
        p.EndPointIndex = q.EndPointIndex = c.n;
        ASSERT_EQ(classes.Run(p), kLRnewOk) << c.name << " n " << c.n;
        // The loss array may be null as well, since this run asks for the far end and the answer
        // comes back in the block.
        ASSERT_EQ(LRnew(raised.heights.data(), nullptr, nullptr, nullptr, nullptr, &q), kLRnewOk);
        // Both blocks start equal and their inputs are left alone, so comparing all bytes covers
        // the results together with the warning and flags.
        EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << c.name << " n " << c.n;
    }
}

TEST(LRnew, ClutterDensityAddsTerminalLossOnlyWhenTheAntennaIsInTheClutter) {
    Arrays a = HillyArrays(150);
    a.clutterHeight[5] = 15;
    // Entry 153 is point 150, the ground under B. As an end point its class does not raise the
    // profile, which leaves the density as the only way it can act.
    a.pointClass[153] = 5;  // unit B stands in 15 m forest
    PropParams none = BasicParams(), dense = BasicParams(), above = BasicParams();
    none.HeightB = dense.HeightB = 5;
    above.HeightB = 40;
    none.EndPointIndex = dense.EndPointIndex = above.EndPointIndex = 150;
    ASSERT_EQ(a.Run(none), kLRnewOk);
    // The same arrays are run again with just the density changed, so the difference between the
    // two blocks is the terminal loss alone.
    a.clutterFactor[5] = 0.7;
    ASSERT_EQ(a.Run(dense), kLRnewOk);
    EXPECT_GT(double(dense.ObstacleLoss), double(none.ObstacleLoss) + 1);
    // The terminal loss is counted in ObstacleLoss and must reach PathLoss once: both rise by the
    // same amount.
    EXPECT_NEAR(dense.PathLoss - none.PathLoss, dense.ObstacleLoss - none.ObstacleLoss, 1e-9);
    // Copied before the run, so that both blocks enter with the same inputs and untouched result
    // fields.
    PropParams aboveNone = above;
    ASSERT_EQ(a.Run(above), kLRnewOk);
    a.clutterFactor[5] = 0;
    ASSERT_EQ(a.Run(aboveNone), kLRnewOk);
    // At 40 m the antenna stands clear of the 15 m clutter, so the density must make no difference
    // at all.
    EXPECT_EQ(double(above.PathLoss), double(aboveNone.PathLoss));
}

TEST(LRnew, UrbanAndForestExtraLosses) {
    Arrays a = HillyArrays(200);
    PropParams base = BasicParams();
    base.VariabilityMode = 1;
    base.EndPointIndex = 0;
    ASSERT_EQ(a.Run(base), kLRnewOk);
    const auto baseLosses = a.pointLoss;

    PropParams urban = BasicParams();
    // 101 is variability mode 1 plus 100 for urban loss, so base, with mode 1, is the same path
    // without the extra.
    urban.VariabilityMode = 101;
    // Goes in as 40 percent and comes back as decibels. ForestLoss is set as well, to show that
    // the kind not selected is returned as 0 and not as the leftover percentage.
    urban.UrbanLoss = 40;
    urban.ForestLoss = 40;
    urban.EndPointIndex = 0;
    ASSERT_EQ(a.Run(urban), kLRnewOk);
    EXPECT_GT(double(urban.UrbanLoss), 0.0);
    EXPECT_EQ(double(urban.ForestLoss), 0.0);
    EXPECT_NEAR(urban.PathLoss, base.PathLoss + urban.UrbanLoss, 1e-9);
    // The urban loss depends on percentage and frequency, not on distance, so each point rises by
    // the same decibels as the far end.
    for (int i = 1; i <= 200; ++i) ASSERT_NEAR(a.pointLoss[i + 3], baseLosses[i + 3] + urban.UrbanLoss, 1e-9) << i;

    PropParams zero = BasicParams();
    zero.VariabilityMode = 101;
    zero.UrbanLoss = 0;
    ASSERT_EQ(a.Run(zero), kLRnewOk);
    EXPECT_EQ(double(zero.UrbanLoss), 0.0);
    EXPECT_EQ(double(zero.ForestLoss), 0.0);
    EXPECT_NEAR(zero.PathLoss, base.PathLoss, 1e-9);

    PropParams forest = BasicParams();
    forest.VariabilityMode = 201;
    forest.UrbanLoss = 40;
    forest.ForestLoss = 40;
    ASSERT_EQ(a.Run(forest), kLRnewOk);
    EXPECT_GT(double(forest.ForestLoss), 0.0);
    EXPECT_EQ(double(forest.UrbanLoss), 0.0);
    // Only the far end is compared: the forest loss also takes the path length, so nearer points
    // may carry a different amount.
    EXPECT_NEAR(forest.PathLoss, base.PathLoss + forest.ForestLoss, 1e-9);

    PropParams neither = BasicParams();
    // Without a hundreds digit neither loss applies, and both percentages must be cleared to 0.
    neither.VariabilityMode = 3;
    neither.UrbanLoss = neither.ForestLoss = 40;
    ASSERT_EQ(a.Run(neither), kLRnewOk);
    EXPECT_EQ(double(neither.UrbanLoss), 0.0);
    EXPECT_EQ(double(neither.ForestLoss), 0.0);
}

TEST(LRnew, ExtraLossesRiseWithPercentageAndFrequency) {
    for (double f : {10.0, 100.0, 150.0, 450.0, 900.0, 1800.0, 2000.0, 5000.0, 40000.0}) {
        double lastUrban = 0, lastForest = 0;
        EXPECT_EQ(itm::UrbanExtraLoss(0, f), 0.0);
        EXPECT_EQ(itm::ForestExtraLoss(0, f, 5000), 0.0);
        // Fine steps catch a fall anywhere in the curve, and starting from 0 also rules out
        // negative losses.
        for (double pct = 1; pct <= 100; pct += 0.5) {
            const double u = itm::UrbanExtraLoss(pct, f), w = itm::ForestExtraLoss(pct, f, 5000);
            ASSERT_TRUE(std::isfinite(u) && std::isfinite(w));
            ASSERT_GE(u, lastUrban) << f << " MHz " << pct << " %";
            ASSERT_GE(w, lastForest) << f << " MHz " << pct << " %";
            // Comparing with a frequency 10 percent higher checks that the loss does not drop as
            // frequency rises, also where a formula changes between bands.
            ASSERT_GE(itm::UrbanExtraLoss(pct, f * 1.1), u);
            ASSERT_GE(itm::ForestExtraLoss(pct, f * 1.1, 5000), w);
            lastUrban = u;
            lastForest = w;
        }
    }
    // Weissberger at 14 m and 400 m of foliage, 1 GHz.
    EXPECT_NEAR(itm::ForestExtraLoss(100, 1000, 14), 6.28, 0.01);
    EXPECT_NEAR(itm::ForestExtraLoss(100, 1000, 400), 1.33 * std::pow(400, 0.588), 1e-9);
    // Foliage depth stops counting at 400 m, so a 50 km path gives exactly the 400 m value.
    EXPECT_EQ(itm::ForestExtraLoss(100, 1000, 50000), itm::ForestExtraLoss(100, 1000, 400));
}

TEST(LRnew, FailuresLeaveTheResultsAlone) {
    struct Case { const char* what; int n; double spacing; double f; double bad; int mode; };
    const Case cases[] = {
        {"no interval", 0, 90, 450, 0, 12},        {"beyond the arrays", 2003, 90, 450, 0, 12},
        {"zero spacing", 100, 0, 450, 0, 12},      {"negative spacing", 100, -90, 450, 0, 12},
        {"NaN frequency", 100, 90, NAN, 0, 12},    {"zero frequency", 100, 90, 0, 0, 12},
        {"infinite height", 100, 90, 450, INFINITY, 12}, {"NaN height", 100, 90, 450, NAN, 12},
        {"mdvar 4", 100, 90, 450, 0, 4},
        {"mdvar 14", 100, 90, 450, 0, 14},         {"mdvar 40", 100, 90, 450, 0, 40},
        {"negative mode", 100, 90, 450, 0, -1},    {"mdvar 104", 100, 90, 450, 0, 104}};
    // Each case spoils one input of an otherwise valid call, so a refusal can be put down to that
    // input.
    for (const auto& c : cases) {
        Arrays a = HillyArrays(2002);
        a.heights[1] = c.n;
        a.heights[2] = c.spacing;
        // Zero stands for no bad height. A NaN compares unequal to 0, so it is written like the
        // infinity.
        if (c.bad != 0) a.heights[3 + 50] = c.bad;
        for (auto& v : a.pointLoss) v = -3.25;
        PropParams p = BasicParams();
        p.Frequency = c.f;
        p.VariabilityMode = c.mode;
        p.PathLoss = 77;
        p.ObstacleLoss = 66;
        p.LineOfSight = 5;
        // Set although no case except the bad modes touches the extra losses: a call that converts
        // the percentage before it fails would show here.
        p.UrbanLoss = 12;
        const PropParams before = p;
        EXPECT_NE(a.Run(p), kLRnewOk) << c.what;
        // Bytes are compared because the NaN frequency case would fail an == comparison even when
        // nothing changed.
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << c.what;
        for (double v : a.pointLoss) ASSERT_EQ(v, -3.25) << c.what;
    }
    PropParams p = BasicParams();
    EXPECT_NE(LRnew(nullptr, nullptr, nullptr, nullptr, nullptr, &p), kLRnewOk);
    Arrays a = HillyArrays(10);
    // A null block leaves nowhere to put the results, so the call must fail on it even though the
    // profile is valid.
    EXPECT_NE(LRnew(a.heights.data(), nullptr, nullptr, nullptr, nullptr, nullptr), kLRnewOk);
}

TEST(LRnew, ComputableOutOfRangeInputsGiveAFiniteLossAndAWarning) {
    struct Case { const char* what; double f; double pct; int climate; };
    const Case cases[] = {{"10 MHz", 10, 50, 5}, {"0 percent", 450, 0, 5}, {"100 percent", 450, 100, 5},
                          {"climate 0", 450, 50, 0}};
    for (const auto& c : cases) {
        // 2002 intervals of 90 m make a 180 km path, so the per-point losses run from a single
        // interval up to far beyond the horizon.
        Arrays a = HillyArrays(2002);
        PropParams p = BasicParams();
        p.Frequency = c.f;
        p.PctTime = p.PctLocation = p.PctSituation = c.pct;
        p.Climate = c.climate;
        p.EndPointIndex = 0;
        ASSERT_EQ(a.Run(p), kLRnewOk) << c.what;
        EXPECT_TRUE(std::isfinite(p.PathLoss)) << c.what;
        for (int i = 1; i <= 2002; ++i) ASSERT_TRUE(std::isfinite(a.pointLoss[i + 3]) && a.pointLoss[i + 3] > 0) << c.what;
        // As in the core model's test, 0 and 100 percent need only give finite losses; the
        // frequency and climate cases must warn.
        if (c.pct == 50) EXPECT_GT(p.WarningCode, 0) << c.what;
    }
}

TEST(LRnew, FreeSpaceLossAndTheLossIdentityHoldOnRandomProfiles) {
    // The seed fixes the generator's sequence, but the distribution may map it differently in
    // another standard library, so expected values are computed from the drawn inputs.
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 60; ++k) {
        // u is below 1, so n runs from 1 to 1500.
        const int n = 1 + static_cast<int>(u(rng) * 1500);
        const double spacing = 10 + u(rng) * 200;
        const double roughness = u(rng) * 300;
        Arrays a;
        // The lambda ignores the position and draws a new height per call, so neighbouring points
        // are unrelated: the roughest ground for a given spread.
        a.SetProfile(n, spacing, [&](double) { return 200 + roughness * u(rng); });
        PropParams p = BasicParams();
        p.Frequency = 30 + u(rng) * 5000;
        p.HeightA = 1 + u(rng) * 60;
        p.HeightB = 1 + u(rng) * 60;
        p.PropagationMode = k % 3;
        // Units run 0 to 3, tens and hundreds move together from 0 to 2. For k = 5 this gives 1 +
        // 20 + 200 = 221: mode 21 with forest loss.
        p.VariabilityMode = (k % 4) + 10 * (k % 3) + 100 * (k % 3);
        p.UrbanLoss = p.ForestLoss = u(rng) * 100;
        p.EndPointIndex = n;
        ASSERT_EQ(a.Run(p), kLRnewOk) << k;
        // 32.45 is a rounded constant for MHz and km, which the 0.05 dB tolerance allows for.
        const double fsl = 32.45 + 20 * std::log10(p.Frequency) + 20 * std::log10(n * spacing / 1000);
        EXPECT_NEAR(p.FreeSpaceLoss, fsl, 0.05) << k;
        // The sum of terms holds only while the loss has not been lifted to the floor kMinLoss.
        // Core knows neither the two-ray modes nor the extra losses, so equal variability shows
        // that they leave the statistics alone.
        if (p.PathLoss > kMinLoss) EXPECT_NEAR(Statistics(p), Core(a, p).variability, 1e-9) << k;
    }
}

TEST(LRnew, ThreadsGiveTheSameBitsAsOneThread) {
    // Jobs: the reference profiles within the arrays and random profiles, every point.
    struct Job { Arrays a; PropParams p; };
    std::vector<Job> jobs;
    const auto profiles = itmtest::ReadRows(itmtest::ReferencePath("pfls.csv"), false);
    // Skips the first reference profile, whose 3679 intervals do not fit in the arrays.
    for (size_t k = 1; k < profiles.size(); ++k) {
        // BasicParams leaves EndPointIndex at 0, so each job fills all its per-point losses and
        // gives more to compare.
        Job j{Arrays{}, BasicParams()};
        j.a.SetProfile(profiles[k]);
        j.p.PropagationMode = static_cast<int>(k % 3);
        jobs.push_back(j);
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 12; ++k) {
        Job j{Arrays{}, BasicParams()};
        j.a.SetProfile(50 + k * 37, 75, [&](double) { return 100 + 250 * u(rng); });
        j.p.PropagationMode = k % 3;
        j.p.VariabilityMode = 101;
        j.p.UrbanLoss = 30;
        jobs.push_back(j);
    }
    std::vector<Job> single = jobs;
    // The run overwrites the job, including UrbanLoss, which turns from percent into decibels. A
    // job can therefore be run once only, and single and the threads start from separate copies of
    // jobs.
    for (auto& j : single) ASSERT_EQ(j.a.Run(j.p), kLRnewOk);

    constexpr int kThreads = 8;
    // Each thread owns one element, so the threads share no data they write except what the engine
    // itself might keep.
    std::vector<std::vector<Job>> results(kThreads, jobs);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&results, t] {
            for (size_t k = 0; k < results[t].size(); ++k) {
                // Each thread walks the jobs in its own order.
                auto& j = results[t][(k + 3 * t) % results[t].size()];
                // The code is not looked at here; a call that failed would leave its job different
                // from the one in single.
                j.a.Run(j.p);
            }
        });
    // Joined before any comparison, since the results may not be read while a thread is still
    // writing them.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < jobs.size(); ++k) {
            ASSERT_EQ(std::memcmp(&results[t][k].p, &single[k].p, sizeof(PropParams)), 0) << t << "/" << k;
            ASSERT_EQ(results[t][k].a.pointLoss, single[k].a.pointLoss) << t << "/" << k;
        }
}

TEST(LRnew, ExtremeInputsGiveFiniteLossesOrACleanFailure) {
    // Random mixes of extreme values: every answer is either a success with finite,
    // positive losses or a failure that leaves the results alone.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    // u is below 1, so the index stays under the list's size and each value is equally likely.
    auto pick = [&](std::initializer_list<double> l) { return *(l.begin() + static_cast<int>(u(rng) * l.size())); };
    int successes = 0;
    for (int k = 0; k < 3000; ++k) {
        Arrays a;
        const int n = 1 + static_cast<int>(u(rng) * 150);
        // A roughness of 0 gives perfectly level ground, 3000 gives cliffs between neighbouring
        // points.
        const double base = pick({-1524, 0, 4000}), rough = pick({0, 50, 3000});
        a.SetProfile(n, pick({0.1, 10, 90, 20000}), [&](double) { return base + rough * u(rng); });
        // Classes reach 254, far beyond the tables, so the limit to the last class is exercised
        // all the time.
        for (int i = 0; i <= n; ++i) a.pointClass[i + 3] = static_cast<std::uint8_t>(u(rng) * 255);
        for (int j = 0; j < kEngineClutterClasses; ++j) {
            a.clutterHeight[j] = pick({0, 5, 200});
            a.clutterFactor[j] = pick({0, 0.5, 5});
        }
        // -1 in the losses and -123 in PathLoss are impossible answers, which lets a failed call
        // be told from one that wrote part of its results.
        for (auto& v : a.pointLoss) v = -1;
        PropParams p = BasicParams();
        p.Frequency = pick({0.001, 10, 450, 20000, 100000});
        p.Refractivity = pick({0, 301, 400, 600});
        p.Permittivity = pick({1, 15, 80});
        p.Conductivity = pick({0, 0.005, 5});
        p.Polarization = static_cast<int>(pick({0, 1, 7}));
        p.Climate = static_cast<int>(pick({0, 5, 9}));
        p.VariabilityMode = static_cast<int>(pick({0, 3, 23, 101, 212}));
        p.HeightA = pick({0, 10, 5000, 100000 + base + 5, -5});
        p.HeightB = pick({0, 10, 5000, 100000 + base + 5});
        p.PctTime = pick({0, 50, 100});
        p.PctLocation = pick({0, 100});
        p.PctSituation = pick({0, 50});
        p.PropagationMode = static_cast<int>(pick({0, 1, 2, 5}));
        // Half the runs ask for every point, half for the far end alone.
        p.EndPointIndex = u(rng) < 0.5 ? 0 : n;
        p.UrbanLoss = pick({0, 100, 1000});
        p.ForestLoss = pick({0, 100, -10});
        p.PathLoss = -123;
        if (a.Run(p) != kLRnewOk) {
            ASSERT_EQ(double(p.PathLoss), -123) << k;
            for (double v : a.pointLoss) ASSERT_EQ(v, -1) << k;
            continue;
        }
        ++successes;
        for (double v : {p.PathLoss, p.ObstacleLoss, p.FreeSpaceLoss, p.UrbanLoss, p.ForestLoss, p.EarthCurvature,
                         p.HorizonAngleA, p.HorizonAngleB, p.HorizonDistanceA, p.HorizonDistanceB})
            ASSERT_TRUE(std::isfinite(v)) << k;
        ASSERT_GT(double(p.PathLoss), 0) << k;
        // A far-end run leaves the other entries at -1, so the per-point check applies only when
        // all points were asked for.
        if (p.EndPointIndex == 0)
            for (int i = 1; i <= n; ++i) ASSERT_TRUE(std::isfinite(a.pointLoss[i + 3]) && a.pointLoss[i + 3] > 0) << k;
    }
    // Without this floor the test would also pass if the engine refused nearly everything; more
    // than two thirds of the 3000 mixes must be computed.
    EXPECT_GT(successes, 2000);
}
