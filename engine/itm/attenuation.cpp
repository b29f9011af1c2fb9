// The attenuation functions of the three ranges (Alg. sections "Diffraction",
// "Line of sight" and "Scatter") and their helper functions.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/itm/itm_state.h"

namespace itm {

namespace {
constexpr double kThird = 1.0 / 3.0;
constexpr double kDb4 = 17.372; // 40 / ln 10, as the height-gain function has it
constexpr double kDb2 = 8.686;  // 20 / ln 10, likewise
constexpr double kDbLn = 4.343; // 10 / ln 10, likewise
constexpr double kPi = 3.1415926535897932384;
constexpr double kWaveNumberFrequency = 47.7;  // k = f / 47.7 MHz, 1/m

// Terrain roughness and clutter.
constexpr double kRoughnessDistance = 50e3;   // delta h(d) = delta h (1 - 0.8 exp(-d / 50 km))
constexpr double kRoughnessFactor = 0.8;
constexpr double kClutterSigmaFactor = 0.78;  // sigma_h = 0.78 delta h exp(-0.5 delta h^(1/4))
constexpr double kMaxClutterFactor = 15.0;    // A_fo <= 15 dB
constexpr double kClutterCoefficient = 1e-5;  // A_fo = 5 log10(1 + 1e-5 h_1 h_2 f sigma_h)
constexpr double kAreaHeightOffset = 10.0;    // added to h_g1 h_g2 in the weighting factor
// Smooth earth (three radii): C_0 = (4/3 a_0 / a)^(1/3), K = 0.017778 C_0 f^(-1/3) / |Z_g|,
// B_0 = 1.607 - K, x = B_0 C_0^2 f^(1/3) d(km). The older text folds these into
// 151.0 (a k)^(1/3) d / a with K = 1 / (|Z_g| (a k)^(1/3)).
constexpr double kEarthRadius = 6370e3;       // a_0
constexpr double kFourThirds = 4.0 / 3.0;
constexpr double kSmoothEarthK = 0.017778;
constexpr double kSmoothEarthConstant = 1.607;
constexpr double kSmoothEarthHeightGain = 20.0;
constexpr double kSmoothEarthSlope = 0.05751;
constexpr double kKnifeEdgeFactor = 0.0795775;  // 1 / (4 pi)
constexpr double kRoughnessLimit = 6283.2;     // 2000 pi
constexpr double kWeightConstant = 25.1;

// Line of sight.
constexpr double kLosMinDistance = 10e3;
constexpr double kMaxRoughPhase = 10.0;
constexpr double kMinReflection = 0.25;

// Scatter.
constexpr double kScatterFailure = 1001.0;  // scatter not computable (both r_j < 0.2)
constexpr double kMinScatterR = 0.2;
constexpr double kScatterHeight = 8e3;      // Z_1
constexpr double kScatterHeightRatio = 1.7556e3;  // Z_0
constexpr double kScatterEtaExponent = 6.0;
constexpr double kMaxScatterEta = 1.7;
constexpr double kFrequencyGainLimit = 15.0;
constexpr double kScatterRefractivity = 301.0;
constexpr double kScatterRefractivityDistance = 40e3;

// delta h(d): the terrain irregularity seen over a distance d.
double RoughnessAt(double d, double dh) {
    return dh * (1.0 - kRoughnessFactor * std::exp(-d / kRoughnessDistance));
}

// sigma_h: the rms deviation of the terrain within the first Fresnel zone.
double SigmaH(double dh) {
    return kClutterSigmaFactor * dh * std::exp(-0.5 * std::pow(dh, 0.25));
}

// The inputs' constants, from the state's precomputed ones where it has them.
double FreqCbrt(const PathState& s) { return s.constants ? s.constants->freqCbrt : std::pow(s.freq, kThird); }
double FreqInvCbrt(const PathState& s) {
    return s.constants ? s.constants->freqInvCbrt : std::pow(s.freq, -kThird);
}
double ZgndAbs(const PathState& s) { return s.constants ? s.constants->zgndAbs : std::abs(s.zgnd); }

// Smooth-earth normalisation of a radius a: C_0 and K.
void SmoothEarthScale(const PathState& s, double a, double& c0, double& k) {
    c0 = std::pow(kFourThirds * kEarthRadius / a, kThird);
    k = kSmoothEarthK * c0 * FreqInvCbrt(s) / ZgndAbs(s);
}

// One tabulated curve of the frequency-gain function, eta_s = j + 1.
double FrequencyGainCurve(int j, double r) {
    static constexpr double a[5] = {25.0, 80.0, 177.0, 395.0, 705.0};
    static constexpr double b[5] = {24.0, 45.0, 68.0, 80.0, 105.0};
    return 10 * std::log10(1 + a[j] * std::pow(1 / r, 4) + b[j] * std::pow(1.0 / r, 2));
}
}  // namespace

double KnifeEdgeAttenuation(double v2) {
    // Alg. A(v, 0) as a function of v^2: Fresnel-Kirchhoff knife-edge loss.
    if (v2 < 5.76) return 6.02 + 9.11 * std::sqrt(v2) - 1.27 * v2;
    return 12.953 + 10 * std::log10(v2);
}

double HeightGainFunction(double x, double pk) {
    // Alg. F(x, K): height-gain over a smooth spherical earth.
    double f;
    if (x < 200.0) {
        const double w = -std::log(pk);
        if (pk < 1e-5 || x * std::pow(w, 3) > 5495.0) {
            f = -117.0;
            if (x > 1.0) f = kDb4 * std::log(x) + f;
        } else {
            f = 2.5e-5 * std::pow(x, 2) / pk - kDb2 * w - 15.0;
        }
    } else {
        f = kSmoothEarthSlope * x - kDbLn * std::log(x);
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
    et = std::fmin(std::fmax(et, 1.0), 5.0);
    const int i = static_cast<int>(et);
    const double q = et - i;
    double h = FrequencyGainCurve(i - 1, r);
    if (q != 0.0) h = (1.0 - q) * h + q * FrequencyGainCurve(i, r);
    return h;
}

double ScatterFunction(double td) {
    // Alg. F(theta d): the attenuation function of the scatter range.
    static constexpr double a[3] = {133.4, 104.6, 71.8};
    static constexpr double b[3] = {0.332e-3, 0.212e-3, 0.157e-3};
    static constexpr double c[3] = {-10, -2.5, 5};
    int i;
    if (td <= 10e3) i = 0;
    else if (td <= 70e3) i = 1;
    else i = 2;
    return a[i] + b[i] * td + c[i] * std::log10(td);
}

void InitDiffraction(PathState& s) {
    // Constants of the diffraction attenuation (Alg. "Diffraction", the initial part):
    // what does not depend on the distance.
    double q = s.hg[0] * s.hg[1];
    const double qk = s.he[0] * s.he[1] - q;
    q += kAreaHeightOffset;
    s.wd1 = std::sqrt(1.0 + qk / q);
    // Clutter factor, from the roughness over the smooth-earth horizon distance.
    const double sigma = SigmaH(RoughnessAt(s.dlsa, s.dh));
    s.afo = std::fmin(kMaxClutterFactor,
                      5 * std::log10(1.0 + kClutterCoefficient * s.hg[0] * s.hg[1] * s.freq * sigma));
    s.qk = 1.0 / ZgndAbs(s);
    // Each terminal's radius a_j = d_Lj^2 / (2 h_ej), its normalised distance x_j and
    // height gain F(x_j, K_j).
    // They depend on d_Lj and h_ej alone (and the inputs' constants): a terminal
    // whose two are the very same as in the last link keeps its terms.
    for (int j = 0; j < 2; ++j) {
        SystemConstants::HeightGainTerms* memo = s.constants ? &s.constants->heightGain[j] : nullptr;
        if (memo != nullptr && std::bit_cast<std::uint64_t>(memo->dl) == std::bit_cast<std::uint64_t>(s.dl[j]) &&
            std::bit_cast<std::uint64_t>(memo->he) == std::bit_cast<std::uint64_t>(s.he[j])) {
            s.xh[j] = memo->xh;
            s.fh[j] = memo->fh;
            continue;
        }
        const double a = 0.5 * std::pow(s.dl[j], 2) / s.he[j];
        double c0 = 0, k = 0;
        SmoothEarthScale(s, a, c0, k);
        const double b0 = kSmoothEarthConstant - k;
        s.xh[j] = b0 * std::pow(c0, 2) * FreqCbrt(s) * (s.dl[j] / 1000.0);
        s.fh[j] = HeightGainFunction(s.xh[j], k);
        if (memo != nullptr) *memo = SystemConstants::HeightGainTerms{s.dl[j], s.he[j], s.xh[j], s.fh[j]};
    }
}

double DiffractionAttenuation(const PathState& s, double d) {
    // Alg. A_diff: a weighted mean of the double knife-edge and the smooth-earth
    // (three-radii) losses, plus the clutter factor A_fo.
    const double thetaNlos = d / s.ae - s.tla;
    const double dNlos = d - s.dla;
    const double v1 = kKnifeEdgeFactor * s.wn * std::pow(thetaNlos, 2) * s.dl[0] * dNlos / (dNlos + s.dl[0]);
    const double v2 = kKnifeEdgeFactor * s.wn * std::pow(thetaNlos, 2) * s.dl[1] * dNlos / (dNlos + s.dl[1]);
    const double knife = KnifeEdgeAttenuation(v1) + KnifeEdgeAttenuation(v2);

    const double a = (d - s.dla) / (d / s.ae - s.tla);
    double c0 = 0, k = 0;
    SmoothEarthScale(s, a, c0, k);
    const double x = (kSmoothEarthConstant - k) * std::pow(c0, 2) * FreqCbrt(s) *
                         ((a * thetaNlos) / 1000.0) + s.xh[0] + s.xh[1];
    const double g = kSmoothEarthSlope * x - 10.0 * std::log10(x);
    const double smooth = g - s.fh[0] - s.fh[1] - kSmoothEarthHeightGain;

    const double q = (s.wd1 + (-s.tla * s.ae + s.dla) / d) *
                     std::fmin(RoughnessAt(d, s.dh) * s.freq / kWaveNumberFrequency, kRoughnessLimit);
    const double w = kWeightConstant / (kWeightConstant + std::sqrt(q));
    return w * smooth + (1.0 - w) * knife + s.afo;
}

void InitLineOfSight(PathState& s) {
    // Alg. "Line of sight": weight of the two-ray term against the diffraction line.
    s.wls = 1 / (1 + s.freq * s.dh / std::fmax(kLosMinDistance, s.dlsa));
}

double LineOfSightAttenuation(const PathState& s, double d) {
    // Alg. A_los: the two-ray (direct plus reflected from rough ground) attenuation,
    // weighted against the extrapolated diffraction line.
    const double sigmaH = SigmaH(RoughnessAt(d, s.dh));
    const double sps = (s.he[0] + s.he[1]) / std::sqrt(std::pow(d, 2) + std::pow(s.he[0] + s.he[1], 2));
    std::complex<double> r = (sps - s.zgnd) / (sps + s.zgnd) * std::exp(-std::fmin(kMaxRoughPhase, s.wn * sigmaH * sps));
    const double q = std::pow(r.real(), 2) + std::pow(r.imag(), 2);
    if (q < kMinReflection || q < sps) r = r * std::sqrt(sps / q);
    double phase = s.wn * 2.0 * s.he[0] * s.he[1] / d;  // phase difference of the two rays
    if (phase > kPi / 2.0) phase = kPi - std::pow(kPi / 2.0, 2) / phase;
    const std::complex<double> rr = std::complex<double>(std::cos(phase), -std::sin(phase)) + r;
    const double twoRay = -10 * std::log10(std::pow(rr.real(), 2) + std::pow(rr.imag(), 2));
    const double line = s.emd * d + s.aed;
    return s.wls * twoRay + (1 - s.wls) * line;
}

void InitScatter(PathState& s) {
    // Alg. "Scatter", the initial part: path asymmetry and the refractivity term.
    s.ad = s.dl[0] - s.dl[1];
    s.rr = s.he[1] / s.he[0];
    if (s.ad < 0.0) {
        s.ad = -s.ad;
        s.rr = 1.0 / s.rr;
    }
    s.etq = 0.031 - s.ens * 2.32e-3 + std::pow(s.ens, 2) * 5.67e-6;
    s.h0s = -1.0;
}

double ScatterAttenuation(PathState& s, double d) {
    // Alg. A_scat: the troposcatter attenuation with its frequency-gain term H_0,
    // which is remembered once it exceeds 15 dB.
    double h0;
    if (s.h0s > kFrequencyGainLimit) {
        h0 = s.h0s;
    } else {
        const double th = s.the[0] + s.the[1] + d / s.ae;
        const double r1 = 2.0 * s.wn * th * s.he[0];
        const double r2 = 2.0 * s.wn * th * s.he[1];
        if (r1 < kMinScatterR && r2 < kMinScatterR) return kScatterFailure;
        double ss = (d - s.ad) / (d + s.ad);
        const double q = std::fmin(std::fmax(0.1, s.rr / ss), 10.0);
        ss = std::fmax(0.1, ss);
        const double z0 = (d - s.ad) * (d + s.ad) * th * 0.25 / d;
        const double et = (z0 / kScatterHeightRatio) *
                          (1.0 + s.etq * std::exp(-std::pow(std::fmin(kMaxScatterEta, z0 / kScatterHeight), kScatterEtaExponent)));
        const double h00 = (FrequencyGainFunction(r1, et) + FrequencyGainFunction(r2, et)) / 2;
        const double dh0 = std::fmin(h00, 6.0 * (0.6 - std::log10(std::fmax(et, 1.0))) * std::log10(ss) * std::log10(q));
        h0 = h00 + dh0;
        h0 = std::fmax(h0, 0.0);
        if (et < 1.0) {
            const double sqrt2 = std::sqrt(2);
            h0 = et * h0 + (1.0 - et) * 10 *
                               std::log10(std::pow((1.0 + sqrt2 / r1) * (1.0 + sqrt2 / r2), 2) * (r1 + r2) /
                                          (r1 + r2 + 2 * sqrt2));
        }
        if (h0 > kFrequencyGainLimit && s.h0s >= 0.0) h0 = s.h0s;
    }
    s.h0s = h0;
    const double th = d / s.ae - s.tla;
    return ScatterFunction(th * d) + 10 * std::log10(s.wn * kWaveNumberFrequency * std::pow(th, 4)) -
           0.1 * (s.ens - kScatterRefractivity) * std::exp(-th * d / kScatterRefractivityDistance) + h0;
}

}  // namespace itm
