// The reference attenuation A_ref (Alg. section "The reference attenuation"): the
// diffraction line fixed by two diffraction points beyond the horizon, the
// line-of-sight curve fitted below the smooth-earth horizon distance, and the
// scatter line beyond the distance d_x where scatter takes over.
#include <cmath>

#include "engine/itm/itm_state.h"

namespace itm {

namespace {
// Validity limits that raise the warning level.
constexpr double kMinWaveNumber = 0.838, kMaxWaveNumber = 210.0;     // 40 MHz .. 10 GHz: caution
constexpr double kHardMinWaveNumber = 0.419, kHardMaxWaveNumber = 420.0;  // 20 MHz .. 20 GHz
constexpr double kMinHeight = 1.0, kMaxHeight = 1000.0;
constexpr double kHardMinHeight = 0.5, kHardMaxHeight = 3000.0;
constexpr double kMaxHorizonAngle = 200e-3;
constexpr double kMinRefractivity = 250.0, kMaxRefractivity = 400.0;
constexpr double kMinCurvature = 75e-9, kMaxCurvature = 250e-9;
constexpr double kMaxCautionDistance = 1000e3;
constexpr double kMinDistance = 1e3, kMaxDistance = 2000e3;
constexpr double kMaxHeightSlope = 200e-3;
// Diffraction points d_3 = max(d_Ls, d_L + 5 (a_e^2 / f)^(1/3)), d_4 = d_3 + 10 (a_e^2 / f)^(1/3)
// (the older text: 1.3787 and 2.7574 X_ae with X_ae = (k gamma_e^2)^(-1/3)).
constexpr double kDiffractionPoint3 = 5.0;
constexpr double kDiffractionSpacing = 10.0;
// Line-of-sight fit: d_0 = 0.04 f h_e1 h_e2.
constexpr double kLosFirstPoint = 0.04;
// Scatter takes over no nearer than d_L + 1.088 (a_e^2 / f)^(1/3) ln f (the older
// text: 0.3 X_ae ln(47.7 k)).
constexpr double kScatterStart = 1.088;
// Scatter points d_5 = d_L + 200 km, d_6 = d_L + 400 km.
constexpr double kScatterSpacing = 200e3;
constexpr double kScatterUnusable = 1000.0;
constexpr double kNoScatter = 10e6;
}  // namespace

namespace {
void RaiseWarning(PathState& s, int level) {
    if (s.kwx < level) s.kwx = level;
}

void CheckInputs(PathState& s) {
    if (s.wn < kMinWaveNumber || s.wn > kMaxWaveNumber) RaiseWarning(s, kWarnCaution);
    for (int j = 0; j < 2; ++j)
        if (s.hg[j] < kMinHeight || s.hg[j] > kMaxHeight) RaiseWarning(s, kWarnCaution);
    for (int j = 0; j < 2; ++j)
        if (std::fabs(s.the[j]) > kMaxHorizonAngle || s.dl[j] < 0.1 * s.dls[j] || s.dl[j] > 3.0 * s.dls[j])
            RaiseWarning(s, kWarnInternalRange);
    if (s.ens < kMinRefractivity || s.ens > kMaxRefractivity || s.gme < kMinCurvature || s.gme > kMaxCurvature ||
        s.zgnd.real() <= std::fabs(s.zgnd.imag()) || s.wn < kHardMinWaveNumber || s.wn > kHardMaxWaveNumber)
        RaiseWarning(s, kWarnOutOfRange);
    for (int j = 0; j < 2; ++j)
        if (s.hg[j] < kHardMinHeight || s.hg[j] > kHardMaxHeight) RaiseWarning(s, kWarnOutOfRange);
}

void FitDiffractionLine(PathState& s) {
    // Alg.: A_ed + m_d d through the diffraction attenuation at d_3 and d_4.
    InitDiffraction(s);
    s.xae = std::pow(std::pow(s.ae, 2) / s.freq, 1.0 / 3.0);
    const double d3 = std::fmax(s.dlsa, s.dla + kDiffractionPoint3 * s.xae);
    const double d4 = d3 + kDiffractionSpacing * s.xae;
    const double a3 = DiffractionAttenuation(s, d3);
    const double a4 = DiffractionAttenuation(s, d4);
    s.emd = (a4 - a3) / (d4 - d3);
    s.aed = a3 - s.emd * d3;
}

void FitLineOfSightCurve(PathState& s) {
    // Alg.: A_el + k_1 d + k_2 ln d through the line-of-sight attenuation at d_0 and
    // d_1 and the diffraction line at d_2 = d_Ls, with k_1, k_2 not negative.
    InitLineOfSight(s);
    const double d2 = s.dlsa;
    const double a2 = s.aed + d2 * s.emd;
    double d0 = kLosFirstPoint * s.freq * s.he[0] * s.he[1];
    double d1;
    if (s.aed >= 0.0) {
        d0 = std::fmin(d0, 0.5 * s.dla);
        d1 = d0 + 0.25 * (s.dla - d0);
    } else {
        d1 = std::fmax(-s.aed / s.emd, 0.25 * s.dla);
    }
    const double a1 = LineOfSightAttenuation(s, d1);
    bool fitted = false;
    if (d0 < d1) {
        const double a0 = LineOfSightAttenuation(s, d0);
        const double q = std::log(d2 / d0);
        s.ak2 = std::fmax(0.0, ((d2 - d0) * (a1 - a0) - (d1 - d0) * (a2 - a0)) /
                                   ((d2 - d0) * std::log(d1 / d0) - (d1 - d0) * q));
        fitted = s.aed > 0.0 || s.ak2 > 0.0;
        if (fitted) {
            s.ak1 = (a2 - a0 - s.ak2 * q) / (d2 - d0);
            if (s.ak1 < 0.0) {
                s.ak1 = 0.0;
                s.ak2 = PositiveDifference(a2, a0) / q;
                if (s.ak2 == 0.0) s.ak1 = s.emd;
            }
        }
    }
    if (!fitted) {
        s.ak1 = PositiveDifference(a2, a1) / (d2 - d1);
        s.ak2 = 0.0;
        if (s.ak1 == 0.0) s.ak1 = s.emd;
    }
    s.ael = a2 - s.ak1 * d2 - s.ak2 * std::log(d2);
}

void FitScatterLine(PathState& s) {
    // Alg.: A_es + m_s d through the scatter attenuation at d_5 and d_6, joined to the
    // diffraction line at d_x.
    InitScatter(s);
    const double d5 = s.dla + kScatterSpacing;
    const double d6 = s.dla + 2 * kScatterSpacing;
    const double a6 = ScatterAttenuation(s, d6);
    const double a5 = ScatterAttenuation(s, d5);
    if (a5 < kScatterUnusable) {
        s.ems = (a6 - a5) / kScatterSpacing;
        const double logFreq = s.constants ? s.constants->logFreq : std::log(s.freq);
        s.dx = std::fmax(std::fmax(s.dlsa, s.dla + kScatterStart * s.xae * logFreq),
                         (a5 - s.aed - s.ems * d5) / (s.emd - s.ems));
        s.aes = (s.emd - s.ems) * s.dx + s.aed;
    } else {
        s.ems = s.emd;
        s.aes = s.aed;
        s.dx = kNoScatter;
    }
}
}  // namespace

void ReferenceAttenuation(PathState& s) {
    s.ae = 1 / s.gme;
    for (int j = 0; j < 2; ++j) s.dls[j] = std::sqrt(2.0 * s.he[j] * s.ae);
    s.dlsa = s.dls[0] + s.dls[1];
    s.dla = s.dl[0] + s.dl[1];
    s.tha = std::fmax(s.the[0] + s.the[1], -s.dla * s.gme);
    s.tla = -std::fmax(s.the[0] + s.the[1], -s.dla / s.ae);
    CheckInputs(s);
    s.dmin = std::fabs(s.he[0] - s.he[1]) / kMaxHeightSlope;
    FitDiffractionLine(s);

    if (s.dist > kMaxCautionDistance) RaiseWarning(s, kWarnCaution);
    if (s.dist < s.dmin) RaiseWarning(s, kWarnInternalRange);
    if (s.dist < kMinDistance || s.dist > kMaxDistance) RaiseWarning(s, kWarnOutOfRange);

    double aref;
    if (s.dist < s.dlsa) {
        FitLineOfSightCurve(s);
        aref = s.ael + s.ak1 * s.dist + s.ak2 * std::log(s.dist);
        s.range = Range::LineOfSight;
    } else {
        FitScatterLine(s);
        if (s.dist > s.dx) {
            aref = s.aes + s.ems * s.dist;
            s.range = Range::Troposcatter;
        } else {
            aref = s.aed + s.emd * s.dist;
            s.range = Range::Diffraction;
        }
    }
    s.aref = std::fmax(aref, 0.0);
}

}  // namespace itm
