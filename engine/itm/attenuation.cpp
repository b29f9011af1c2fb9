// The attenuation functions of the three ranges (Alg. sections "Diffraction",
// "Line of sight" and "Scatter") and their helper functions.
#include <algorithm>
#include <cmath>

#include "engine/itm/itm_state.h"

namespace itm {

namespace {
constexpr double kThird = 1.0 / 3.0;
constexpr double kDb = 4.343;   // 10 / ln 10
constexpr double kDb2 = 8.686;  // 20 / ln 10
constexpr double kDb4 = 17.372; // 40 / ln 10

// Diffraction.
constexpr double kRoughnessDistance = 50e3;   // 1 - 0.8 exp(-d / 50 km)
constexpr double kRoughnessFactor = 0.8;
constexpr double kClutterHeightScale = 16.0;  // sigma_h(d) = 0.78 dh exp(-(dh/16)^(1/4))
constexpr double kClutterSigmaFactor = 0.78;
constexpr double kMaxClutterFactor = 15.0;     // A_fo <= 15 dB
constexpr double kClutterGain = 2.171;
constexpr double kClutterCoefficient = 4.77e-4;
constexpr double kAreaHeightOffset = 10.0;     // added to h_g1 h_g2 in the weighting factor
constexpr double kSmoothEarthConstant = 1.607;
constexpr double kSmoothEarthScale = 151.0;
constexpr double kSmoothEarthHeightGain = 20.0;
constexpr double kSmoothEarthSlope = 0.05751;
constexpr double kKnifeEdgeFactor = 0.0795775;  // 1 / (4 pi)
constexpr double kRoughnessLimit = 6283.2;     // 2000 pi
constexpr double kWeightConstant = 25.1;

// Line of sight.
constexpr double kLosWeight = 0.021;
constexpr double kLosMinDistance = 10e3;
constexpr double kMaxRoughPhase = 10.0;
constexpr double kMinReflection = 0.25;
constexpr double kPhaseLimit = 1.57;      // pi / 2
constexpr double kPhaseMirror = 3.14;     // pi
constexpr double kPhaseSquare = 2.4649;   // (pi / 2)^2

// Scatter.
constexpr double kScatterFailure = 1001.0;  // scatter not computable (both r_j < 0.2)
constexpr double kMinScatterR = 0.2;
constexpr double kScatterHeight = 8e3;      // z_0 / 8 km
constexpr double kScatterHeightRatio = 1.7556e3;
constexpr double kScatterEtaExponent = 6.0;
constexpr double kMaxScatterEta = 1.7;
constexpr double kFrequencyGainLimit = 15.0;
constexpr double kScatterRefractivity = 301.0;
constexpr double kScatterRefractivityDistance = 40e3;
}  // namespace

double KnifeEdgeAttenuation(double v2) {
    // Alg. A(v, 0) as a function of v^2: Fresnel-Kirchhoff knife-edge loss.
    if (v2 < 5.76) return 6.02 + 9.11 * std::sqrt(v2) - 1.27 * v2;
    return 12.953 + kDb * std::log(v2);
}

double HeightGainFunction(double x, double pk) {
    // Alg. F(x, K): height-gain over a smooth spherical earth.
    double f;
    if (x < 200.0) {
        const double w = -std::log(pk);
        if (pk < 1e-5 || x * w * w * w > 5495.0) {
            f = -117.0;
            if (x > 1.0) f += kDb4 * std::log(x);
        } else {
            f = 2.5e-5 * x * x / pk - kDb2 * w - 15.0;
        }
    } else {
        f = kSmoothEarthSlope * x - kDb * std::log(x);
        if (x < 2000.0) {
            const double w = 0.0134 * x * std::exp(-0.005 * x);
            f = (1.0 - w) * f + w * (kDb4 * std::log(x) - 117.0);
        }
    }
    return f;
}

double FrequencyGainFunction(double r, double et) {
    // Alg. H_01(r, eta_s): the frequency-gain function of the scatter range,
    // interpolated between the tabulated whole values of eta_s = 1..5.
    static constexpr double a[5] = {25.0, 80.0, 177.0, 395.0, 705.0};
    static constexpr double b[5] = {24.0, 45.0, 68.0, 80.0, 105.0};
    int it = static_cast<int>(et);
    double q;
    if (it <= 0) {
        it = 1;
        q = 0.0;
    } else if (it >= 5) {
        it = 5;
        q = 0.0;
    } else {
        q = et - it;
    }
    const double x = (1.0 / r) * (1.0 / r);
    double h = kDb * std::log((a[it - 1] * x + b[it - 1]) * x + 1.0);
    if (q != 0.0) h = (1.0 - q) * h + q * kDb * std::log((a[it] * x + b[it]) * x + 1.0);
    return h;
}

double ScatterFunction(double td) {
    // Alg. F(theta d): the attenuation function of the scatter range.
    static constexpr double a[3] = {133.4, 104.6, 71.8};
    static constexpr double b[3] = {0.332e-3, 0.212e-3, 0.157e-3};
    static constexpr double c[3] = {-4.343, -1.086, 2.171};
    int i;
    if (td <= 10e3) i = 0;
    else if (td <= 70e3) i = 1;
    else i = 2;
    return a[i] + b[i] * td + c[i] * std::log(td);
}

void InitDiffraction(PathState& s) {
    // Constants of the diffraction attenuation (Alg. "Diffraction", the initial part).
    double q = s.hg[0] * s.hg[1];
    const double qk = s.he[0] * s.he[1] - q;
    q += kAreaHeightOffset;
    s.wd1 = std::sqrt(1.0 + qk / q);
    s.xd1 = s.dla + s.tha / s.gme;
    q = (1.0 - kRoughnessFactor * std::exp(-s.dlsa / kRoughnessDistance)) * s.dh;
    q *= kClutterSigmaFactor * std::exp(-std::sqrt(std::sqrt(q / kClutterHeightScale)));
    s.afo = std::fmin(kMaxClutterFactor,
                      kClutterGain * std::log(1.0 + kClutterCoefficient * s.hg[0] * s.hg[1] * s.wn * q));
    s.qk = 1.0 / std::abs(s.zgnd);
    s.aht = kSmoothEarthHeightGain;
    s.xht = 0.0;
    for (int j = 0; j < 2; ++j) {
        const double a = 0.5 * s.dl[j] * s.dl[j] / s.he[j];
        const double wa = std::cbrt(a * s.wn);
        const double pk = s.qk / wa;
        q = (kSmoothEarthConstant - pk) * kSmoothEarthScale * wa * s.dl[j] / a;
        s.xht += q;
        s.aht += HeightGainFunction(q, pk);
    }
}

double DiffractionAttenuation(const PathState& s, double d) {
    // Alg. A_diff: a weighted mean of the double knife-edge and the smooth-earth
    // (three-radii) losses, plus the clutter factor A_fo.
    const double th = s.tha + d * s.gme;
    const double ds = d - s.dla;
    double q = kKnifeEdgeFactor * s.wn * ds * th * th;
    const double knife = KnifeEdgeAttenuation(q * s.dl[0] / (ds + s.dl[0])) +
                         KnifeEdgeAttenuation(q * s.dl[1] / (ds + s.dl[1]));
    const double a = ds / th;
    const double wa = std::pow(a * s.wn, kThird);
    const double pk = s.qk / wa;
    q = (kSmoothEarthConstant - pk) * kSmoothEarthScale * wa * th + s.xht;
    const double smooth = kSmoothEarthSlope * q - kDb * std::log(q) - s.aht;
    q = (s.wd1 + s.xd1 / d) *
        std::fmin((1.0 - kRoughnessFactor * std::exp(-d / kRoughnessDistance)) * s.dh * s.wn, kRoughnessLimit);
    const double wd = kWeightConstant / (kWeightConstant + std::sqrt(q));
    return smooth * wd + (1.0 - wd) * knife + s.afo;
}

void InitLineOfSight(PathState& s) {
    // Alg. "Line of sight": weight of the two-ray term against the diffraction line.
    s.wls = kLosWeight / (kLosWeight + s.wn * s.dh / std::fmax(kLosMinDistance, s.dlsa));
}

double LineOfSightAttenuation(const PathState& s, double d) {
    // Alg. A_los: the two-ray (direct plus reflected from rough ground) attenuation,
    // weighted against the extrapolated diffraction line.
    double q = (1.0 - kRoughnessFactor * std::exp(-d / kRoughnessDistance)) * s.dh;
    const double sigmaH = kClutterSigmaFactor * q * std::exp(-std::sqrt(std::sqrt(q / kClutterHeightScale)));
    q = s.he[0] + s.he[1];
    const double sps = q / std::sqrt(d * d + q * q);  // sin psi, grazing angle
    std::complex<double> r = (sps - s.zgnd) / (sps + s.zgnd) *
                             std::exp(-std::fmin(kMaxRoughPhase, s.wn * sigmaH * sps));
    q = std::norm(r);
    if (q < kMinReflection || q < sps) r *= std::sqrt(sps / q);
    const double line = s.emd * d + s.aed;
    q = s.wn * s.he[0] * s.he[1] * 2.0 / d;  // phase difference of the two rays
    if (q > kPhaseLimit) q = kPhaseMirror - kPhaseSquare / q;
    const double twoRay = -kDb2 * std::log(std::abs(std::complex<double>(std::cos(q), -std::sin(q)) + r));
    return (twoRay - line) * s.wls + line;
}

void InitScatter(PathState& s) {
    // Alg. "Scatter", the initial part: path asymmetry and the refractivity term.
    s.ad = s.dl[0] - s.dl[1];
    s.rr = s.he[1] / s.he[0];
    if (s.ad < 0.0) {
        s.ad = -s.ad;
        s.rr = 1.0 / s.rr;
    }
    s.etq = (5.67e-6 * s.ens - 2.32e-3) * s.ens + 0.031;
    s.h0s = -kFrequencyGainLimit;
}

double ScatterAttenuation(PathState& s, double d) {
    // Alg. A_scat: the troposcatter attenuation with its frequency-gain term H_0,
    // which is remembered once it exceeds 15 dB.
    double h0;
    if (s.h0s > kFrequencyGainLimit) {
        h0 = s.h0s;
    } else {
        const double th = s.the[0] + s.the[1] + d * s.gme;
        double r2 = 2.0 * s.wn * th;
        const double r1 = r2 * s.he[0];
        r2 *= s.he[1];
        if (r1 < kMinScatterR && r2 < kMinScatterR) return kScatterFailure;
        double ss = (d - s.ad) / (d + s.ad);
        double q = s.rr / ss;
        ss = std::fmax(0.1, ss);
        q = std::fmin(std::fmax(0.1, q), 10.0);
        const double z0 = (d - s.ad) * (d + s.ad) * th * 0.25 / d;
        const double et = (s.etq * std::exp(-std::pow(std::fmin(kMaxScatterEta, z0 / kScatterHeight), kScatterEtaExponent)) + 1.0) *
                          z0 / kScatterHeightRatio;
        const double ett = std::fmax(et, 1.0);
        h0 = (FrequencyGainFunction(r1, ett) + FrequencyGainFunction(r2, ett)) * 0.5;
        h0 += std::fmin(h0, (1.38 - std::log(ett)) * std::log(ss) * std::log(q) * 0.49);
        h0 = PositiveDifference(h0, 0.0);
        if (et < 1.0) {
            const double g = (1.0 + 1.4142 / r1) * (1.0 + 1.4142 / r2);
            h0 = et * h0 + (1.0 - et) * kDb * std::log(g * g * (r1 + r2) / (r1 + r2 + 2.8284));
        }
        if (h0 > kFrequencyGainLimit && s.h0s >= 0.0) h0 = s.h0s;
    }
    s.h0s = h0;
    const double th = s.tha + d * s.gme;
    return ScatterFunction(th * d) + kDb * std::log(47.7 * s.wn * th * th * th * th) -
           0.1 * (s.ens - kScatterRefractivity) * std::exp(-th * d / kScatterRefractivityDistance) + h0;
}

}  // namespace itm
