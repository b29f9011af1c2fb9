// Variability (Alg. section "Variability"): the median and the spreads of the loss
// in time, location and situation, from the climate curves at the effective
// distance d_e.
#include <cmath>

#include "engine/itm/itm_state.h"

namespace itm {

namespace {
// Climate curves, one column per radio climate 1..7: equatorial, continental
// subtropical, maritime subtropical, desert, continental temperate, maritime
// temperate over land, maritime temperate over sea.
constexpr double bv1[7] = {-9.67, -0.62, 1.26, -9.21, -0.62, -0.39, 3.15};
// Columns are indexed by climate number minus one. The bv and xv rows feed ClimateCurve for the
// median shift.
constexpr double bv2[7] = {12.7, 9.19, 15.5, 9.05, 9.19, 2.86, 857.9};
constexpr double xv1[7] = {144.9e3, 228.9e3, 262.6e3, 84.1e3, 228.9e3, 141.7e3, 2222.e3};
constexpr double xv2[7] = {190.3e3, 205.2e3, 185.2e3, 101.1e3, 205.2e3, 315.9e3, 164.8e3};
constexpr double xv3[7] = {133.8e3, 143.6e3, 99.8e3, 98.6e3, 143.6e3, 167.4e3, 116.3e3};
// Time spread used for negative time deviates; the bsp and xsp rows serve the others.
constexpr double bsm1[7] = {2.13, 2.66, 6.11, 1.98, 2.68, 6.86, 8.51};
constexpr double bsm2[7] = {159.5, 7.67, 6.65, 13.11, 7.16, 10.38, 169.8};
constexpr double xsm1[7] = {762.2e3, 100.4e3, 138.2e3, 139.1e3, 93.7e3, 187.8e3, 609.8e3};
constexpr double xsm2[7] = {123.6e3, 172.5e3, 242.2e3, 132.7e3, 186.8e3, 169.6e3, 119.9e3};
constexpr double xsm3[7] = {94.5e3, 136.4e3, 178.6e3, 193.5e3, 133.5e3, 108.9e3, 106.6e3};
constexpr double bsp1[7] = {2.11, 6.87, 10.08, 3.68, 4.75, 8.58, 8.43};
constexpr double bsp2[7] = {102.3, 15.53, 9.60, 159.3, 8.12, 13.97, 8.19};
constexpr double xsp1[7] = {636.9e3, 138.7e3, 165.3e3, 464.4e3, 93.2e3, 216.0e3, 136.2e3};
constexpr double xsp2[7] = {134.8e3, 143.7e3, 225.7e3, 93.1e3, 135.9e3, 152.0e3, 188.5e3};
constexpr double xsp3[7] = {95.6e3, 98.6e3, 129.7e3, 94.2e3, 113.4e3, 122.7e3, 122.9e3};
// Beyond the deviate bzd1 the time spread no longer stays at sgtp; bsd1 times sgtp is the value it
// then tends to.
constexpr double bsd1[7] = {1.224, 0.801, 1.380, 1.000, 1.224, 1.518, 1.518};
constexpr double bzd1[7] = {1.282, 2.161, 1.282, 20., 1.282, 1.282, 1.282};
constexpr double bfm1[7] = {1.0, 1.0, 1.0, 1.0, 0.92, 1.0, 1.0};
constexpr double bfm2[7] = {0.0, 0.0, 0.0, 0.0, 0.25, 0.0, 0.0};
constexpr double bfm3[7] = {0.0, 0.0, 0.0, 0.0, 1.77, 0.0, 0.0};
constexpr double bfp1[7] = {1.0, 0.93, 1.0, 0.93, 0.93, 1.0, 1.0};
constexpr double bfp2[7] = {0.0, 0.31, 0.0, 0.19, 0.31, 0.0, 0.0};
constexpr double bfp3[7] = {0.0, 2.00, 0.0, 1.79, 2.00, 0.0, 0.0};

constexpr int kDefaultClimate = 5;
constexpr double kTimeConstant = 7.8;      // r_T
constexpr double kLocationConstant = 24.0; // r_L
constexpr double kEffectiveDistance = 130e3;
constexpr double kDeviateCaution = 3.1;
constexpr double kRoughnessDistance = 50e3;
constexpr double kLocationSpread = 13.0;
constexpr double kSituationDistance = 100e3;
constexpr double kSoftLimit = 29.0;
constexpr double kVariabilityRadius = 9000e3;  // earth radius of the effective distance, m
}  // namespace

// The result is 0 at d_e = 0 and tends to c1 far out, with c2 adding a hump around x2. The median
// row of climate 5 at d_e = x2 = 205.2 km gives (-0.62 + 9.19) * 0.446, about 3.8 dB.
double ClimateCurve(double c1, double c2, double x1, double x2, double x3, double de) {
    // Alg. the climate curve C(d_e) = (c1 + c2 / (1 + ((d_e - x2)/x3)^2)) (d_e/x1)^2 / (1 + (d_e/x1)^2).
    const double r = de / x1;
    const double t = (de - x2) / x3;
    return (c1 + c2 / (1.0 + t * t)) * (r * r) / (1.0 + r * r);
}

// Needs s.aref, s.he, s.dist, s.dh and s.wn already set. The deviates are subtracted in the end,
// so a positive one lowers the loss. May overwrite s.klim and raise s.kwx, which is never lowered
// here.
double Variability(PathState& s, double zt, double zl, double zc) {
    if (s.klim <= 0 || s.klim > 7) {
        s.klim = kDefaultClimate;
        if (s.kwx < kWarnDefaulted) s.kwx = kWarnDefaulted;
    }
    const int c = s.klim - 1;
    // Variability mode and its flags: +20 no situation variability, +10 no location variability.
    int kdv = s.mdvar;
    // The 20 must come off before the 10 is tested: 33 leaves 13, then 3, with both flags set.
    const bool noSituation = kdv >= 20;
    if (noSituation) kdv -= 20;
    const bool noLocation = kdv >= 10;
    if (noLocation) kdv -= 10;
    // A bad remainder falls back to mode 0, but flags already taken stay in force.
    if (kdv < 0 || kdv > 3) {
        kdv = 0;
        if (s.kwx < kWarnDefaulted) s.kwx = kWarnDefaulted;
    }
    // Frequency factors of the time spreads.
    const double q = s.constants ? s.constants->timeFactorLog : std::log(0.133 * s.wn);
    // Where bfm2 is 0 the frequency has no effect; for climate 5 the factor peaks at 0.92 + 0.25 =
    // 1.17 when q is 0.
    const double gm = bfm1[c] + bfm2[c] / ((bfm3[c] * q) * (bfm3[c] * q) + 1.0);
    const double gp = bfp1[c] + bfp2[c] / ((bfp3[c] * q) * (bfp3[c] * q) + 1.0);
    // Effective distance d_e.
    const double dexa = std::sqrt(2 * kVariabilityRadius * s.he[0]) + std::sqrt(2 * kVariabilityRadius * s.he[1]) +
                        (s.constants ? s.constants->effectiveDistanceTerm : std::pow(575.7e12 / s.wn, 1.0 / 3.0));
    // Both branches give 130 km at dist = dexa, so the curves see no jump; half of dexa gives 65
    // km, and 50 km past it gives 180 km.
    const double de = s.dist < dexa ? kEffectiveDistance * s.dist / dexa : kEffectiveDistance + s.dist - dexa;
    const double vmd = ClimateCurve(bv1[c], bv2[c], xv1[c], xv2[c], xv3[c], de);
    const double sgtm = ClimateCurve(bsm1[c], bsm2[c], xsm1[c], xsm2[c], xsm3[c], de) * gm;
    const double sgtp = ClimateCurve(bsp1[c], bsp2[c], xsp1[c], xsp2[c], xsp3[c], de) * gp;
    const double sgtd = sgtp * bsd1[c];
    // Chosen so that sgtd + tgtd / zt equals sgtp at zt = bzd1, which keeps the spread continuous
    // there.
    const double tgtd = (sgtp - sgtd) * bzd1[c];
    double sgl = 0.0;
    if (!noLocation) {
        const double dhd = s.dh * (1.0 - 0.8 * std::exp(-s.dist / kRoughnessDistance));
        // Stays below 10 dB: wn * dhd = 13 gives 5 dB, and flat terrain (dh = 0) gives none.
        sgl = 10.0 * s.wn * dhd / (s.wn * dhd + kLocationSpread);
    }
    double vs0 = 0.0;
    if (!noSituation) {
        const double v = 5.0 + 3.0 * std::exp(-de / kSituationDistance);
        vs0 = v * v;
    }

    // Deviates that the mode ties together: single-message (0), individual (1),
    // mobile (2), broadcast (3).
    switch (kdv) {
    case 0: zt = zc; zl = zc; break;
    case 1: zl = zc; break;
    case 2: zl = zt; break;
    default: break;
    }
    // Tested after the mode has tied the deviates, so an argument the mode replaced cannot raise
    // the warning.
    if (std::fabs(zt) > kDeviateCaution || std::fabs(zl) > kDeviateCaution || std::fabs(zc) > kDeviateCaution)
        if (s.kwx < kWarnCaution) s.kwx = kWarnCaution;
    double sgt;
    if (zt < 0.0) sgt = sgtm;
    else if (zt <= bzd1[c]) sgt = sgtp;
    else sgt = sgtd + tgtd / zt;
    // The time and location shares shrink as zc moves away from 0 in either direction.
    const double vs = vs0 + (sgt * zt) * (sgt * zt) / (kTimeConstant + zc * zc) +
                      (sgl * zl) * (sgl * zl) / (kLocationConstant + zc * zc);
    double yr, sgc;
    switch (kdv) {
    // Spreads tied to zc join sgc as a root sum of squares; the others shift the result through
    // yr. In mode 2, spreads of 3 and 4 dB give yr = 5 zt.
    case 0: yr = 0.0; sgc = std::sqrt(sgt * sgt + sgl * sgl + vs); break;
    case 1: yr = sgt * zt; sgc = std::sqrt(sgl * sgl + vs); break;
    case 2: yr = std::sqrt(sgt * sgt + sgl * sgl) * zt; sgc = std::sqrt(vs); break;
    default: yr = sgt * zt + sgl * zl; sgc = std::sqrt(vs); break;
    }
    double a = s.aref - vmd - yr - sgc * zc;
    // Compresses negative results smoothly from 0: -10 becomes -10 * 39 / 129, about -3.0, and far
    // below zero the slope tends to one tenth.
    if (a < 0.0) a = a * (kSoftLimit - a) / (kSoftLimit - 10.0 * a);
    return a;
}

}  // namespace itm
