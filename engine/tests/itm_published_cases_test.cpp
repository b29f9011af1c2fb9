// The model's steps against full-precision values published with the reference
// implementation's own tests, and the horizon distances on two-horizon paths whose
// horizon index is a multiple of 10 (where accumulating d += xi and computing i * xi
// put the end of the effective-height fit on different points).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/itm/itm.h"
#include "engine/itm/itm_state.h"

namespace {

// Relative agreement to a few units of the last place of the printed value.
void ExpectClose(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-12 * std::fmax(1.0, std::fabs(want))) << what;
}

TEST(ItmPublishedCases, ProfileAnalysisOfTheShortRoughPath) {
    // 8 intervals of 100 m, antennas 6 m and 5 m, effective earth radius 7860 km.
    const std::vector<double> z = {1.0, 2.0, 3.0, 5.0, 3.0, 5.0, 3.0, 2.0, 1.0};
    itm::PathState s;
    s.hg[0] = 6.0;
    s.hg[1] = 5.0;
    s.gme = 1.0 / 7860e3;
    itm::AnalyzeProfile(s, itm::Profile{z.data(), 8, 100.0});
    ExpectClose(s.the[0], -0.0011422640014581357, "theta A");
    ExpectClose(s.the[1], -0.0010153790362535343, "theta B");
    ExpectClose(s.dh, 12.901387666337202, "delta h");
    ExpectClose(s.dl[0], 8764.4253963572828, "d_L A");
    ExpectClose(s.dl[1], 7922.7879168398858, "d_L B");
    EXPECT_EQ(s.he[0], 6.0);
    EXPECT_EQ(s.he[1], 5.0);
    EXPECT_EQ(s.dist, 800.0);
}

// The reference attenuation from given path parameters (3500 MHz, Z_g = 0.2,
// horizons 15 km and 7 km, effective heights 15 m and 5 m, N_s 252, delta h 3.5 m)
// in each of the three ranges.
TEST(ItmPublishedCases, ReferenceAttenuationInTheThreeRanges) {
    const struct {
        double distance;
        itm::Range range;
        double aref;
    } cases[] = {
        {10e3, itm::Range::LineOfSight, 4.2910433148599818},
        {25e3, itm::Range::Diffraction, 23.008174136481173},
        {10e6 + 1, itm::Range::Troposcatter, 10257.44380116946},
    };
    for (const auto& c : cases) {
        itm::PathState s;
        s.the[0] = -1.9;
        s.the[1] = -0.8;
        s.freq = 3500.0;
        s.wn = s.freq / 47.7;
        s.zgnd = std::complex<double>(0.2, 0.0);
        s.dl[0] = 15e3;
        s.dl[1] = 7e3;
        s.he[0] = s.hg[0] = 15.0;
        s.he[1] = s.hg[1] = 5.0;
        s.gme = 1.0 / 7860e3;
        s.ens = 252.0;
        s.dh = 3.5;
        s.dist = c.distance;
        itm::ReferenceAttenuation(s);
        EXPECT_EQ(s.range, c.range) << c.distance;
        ExpectClose(s.aref, c.aref, "A_ref");
    }
}

TEST(ItmPublishedCases, TroposcatterAt100Km) {
    itm::PathState s;
    s.the[0] = s.the[1] = -0.001;
    s.dl[0] = s.dl[1] = 8e3;
    s.he[0] = 10.0;
    s.he[1] = 5.0;
    s.ae = 7850e3;
    s.gme = 1 / s.ae;
    s.ens = 301.0;
    s.freq = 3500.0;
    s.wn = s.freq / 47.7;
    s.tla = -0.02;
    itm::InitScatter(s);
    // The value of the reference's current tests (an earlier release printed
    // 76.969416176795889, 3.3e-5 dB lower).
    ExpectClose(itm::ScatterAttenuation(s, 100e3), 76.969449309403771, "A_scat");
}

// Two-horizon paths whose horizons lie a multiple of 10 intervals from a terminal:
// the horizon distance is accumulated interval by interval, so 0.9 d_L / xi lands a
// few units of the last place above a whole index and the fit takes one point more
// than i * xi would give. Each case states the fit's points.
TEST(ItmPublishedCases, EffectiveHeightFitRangesOnTwoHorizonPaths) {
    const struct {
        double spacing;
        int n, horizonA, horizonB;  // intervals; horizon points from A
        int fitA[2], fitB[2];       // points of each terminal's effective-height fit
        bool aMovesOn;              // i * xi would end A's fit one point earlier
        bool bMovesOn;              // i * xi would start B's fit one point later
    } cases[] = {
        {92.6, 200, 70, 150, {1, 64}, {155, 199}, true, false},
        {75.3, 200, 100, 150, {1, 91}, {154, 199}, true, true},
        {92.6, 200, 100, 120, {1, 91}, {128, 199}, true, false},
        {25.0, 200, 70, 150, {6, 63}, {155, 195}, false, false},
    };
    for (const auto& c : cases) {
        std::vector<double> z(c.n + 1);
        // Rough ground rising from A, each terminal on a knoll, two summits.
        for (int i = 0; i <= c.n; ++i) z[i] = 100.0 + (i * 37) % 23 + 0.5 * i;
        z[0] = 180.0;
        z[c.n] = 260.0;
        z[c.horizonA] = z[c.horizonB] = 700.0;
        itm::Inputs in;
        in.heightA = in.heightB = 10.0;
        in.frequencyMHz = 450.0;
        itm::Result r;
        ASSERT_TRUE(itm::PointToPoint(itm::Profile{z.data(), c.n, c.spacing}, in, r));
        ASSERT_FALSE(r.profileLineOfSight);
        // The horizons are the two summits.
        double da = 0, db = c.n * c.spacing;
        for (int i = 1; i <= c.horizonA; ++i) da += c.spacing;
        for (int i = 1; i <= c.horizonB; ++i) db -= c.spacing;
        EXPECT_EQ(r.horizonDistance[0], da) << c.spacing << " " << c.horizonA;
        EXPECT_EQ(r.horizonDistance[1], db) << c.spacing << " " << c.horizonB;

        // The effective heights are those of the stated fits (the fit taken on index
        // positions, spacing 1).
        const auto heightOver = [&](int first, int last, bool atA) {
            double z0 = 0, zn = 0;
            itm::FitLeastSquaresLine(z.data(), c.n, 1.0, first, last, z0, zn);
            return atA ? 10.0 + itm::PositiveDifference(z[0], z0) : 10.0 + itm::PositiveDifference(z[c.n], zn);
        };
        EXPECT_DOUBLE_EQ(r.effectiveHeight[0], heightOver(c.fitA[0], c.fitA[1], true)) << c.spacing;
        EXPECT_DOUBLE_EQ(r.effectiveHeight[1], heightOver(c.fitB[0], c.fitB[1], false)) << c.spacing;
        // And the point the product would have taken makes a difference.
        if (c.aMovesOn)
            EXPECT_GT(std::fabs(r.effectiveHeight[0] - heightOver(c.fitA[0], c.fitA[1] - 1, true)), 1e-3) << c.spacing;
        if (c.bMovesOn)
            EXPECT_GT(std::fabs(r.effectiveHeight[1] - heightOver(c.fitB[0] + 1, c.fitB[1], false)), 1e-3) << c.spacing;
    }
}

}  // namespace
