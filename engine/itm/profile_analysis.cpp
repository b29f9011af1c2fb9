// Point-to-point preparation: the analysis of the terrain profile (Alg. section
// "Point-to-point": horizons, terrain irregularity delta h, effective heights).
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/itm/itm_state.h"
#include "engine/itm/profile_sweep.h"

namespace itm {

namespace {
// Effective-height fit range: the terrain from min(15 h_g, 0.1 d_L) from each terminal.
constexpr double kFitHeightFactor = 15.0;
constexpr double kFitHorizonFraction = 0.1;
// A profile is taken as line of sight when d_L1 + d_L2 > 1.5 d.
constexpr double kLineOfSightHorizonSum = 1.5;
// Horizons of a trans-horizon path: the fit ends at 0.9 d_L from each terminal.
constexpr double kHorizonFitFraction = 0.9;
// Smooth-earth horizon reduction by terrain: d_L = sqrt(2 h_e / gamma_e) exp(-0.07 sqrt(dh / max(h_e, 5))).
constexpr double kHorizonRoughness = 0.07;
constexpr double kMinHeightForRoughness = 5.0;
constexpr double kHorizonAngleRoughness = 0.65;
// Interdecile range: sample count 10 k_a - 5 with k_a limited to 4..25, and the
// distance correction 1 - 0.8 exp(-d / 50 km).
constexpr int kMinDecileSamples = 4;
constexpr int kMaxDecileSamples = 25;
constexpr int kMaxInterdecilePoints = 10 * kMaxDecileSamples - 5;
constexpr double kRoughnessDistance = 50e3;
constexpr double kRoughnessFactor = 0.8;

double SmoothHorizon(const PathState& s, double he) {
    return std::sqrt(2.0 * he * (1.0 / s.gme)) *
           std::exp(-kHorizonRoughness * std::sqrt(s.dh / std::fmax(he, kMinHeightForRoughness)));
}
}  // namespace

void FindHorizons(PathState& s, const Profile& p) {
    // Each terminal's horizon: the profile point that subtends the highest elevation
    // angle over the curved earth (Alg. theta_Lj, d_Lj). Without an obstacle the
    // angles are those of the direct ray and both distances are the path length.
    // One pass from A to B; the distances are accumulated step by step (d_A += xi,
    // d_B -= xi) as the reference does, since the fit ranges that follow truncate
    // 0.9 d_L / xi and a product i * xi can fall on the other side of a whole index.
    // Of equal angles the point first met from A wins (a strictly higher angle
    // replaces the horizon).
    const double* z = p.z;
    const int n = p.n;
    const double xi = p.spacing;
    const double ae = 1.0 / s.gme;
    const double za = z[0] + s.hg[0];
    const double zb = z[n] + s.hg[1];
    const double d = s.dist;
    double theA = (zb - za) / d - d / (2 * ae);
    double theB = -(zb - za) / d - d / (2 * ae);
    double dlA = d, dlB = d;
    double da = 0.0, db = d;
    for (int i = 1; i < n; ++i) {
        da = da + xi;
        db = db - xi;
        const double ta = (z[i] - za) / da - da / (2 * ae);
        const double tb = -(zb - z[i]) / db - db / (2 * ae);
        if (ta > theA) {
            theA = ta;
            dlA = da;
        }
        if (tb > theB) {
            theB = tb;
            dlB = db;
        }
    }
    s.the[0] = theA;
    s.the[1] = theB;
    s.dl[0] = dlA;
    s.dl[1] = dlB;
}

void FitLeastSquaresLine(const double* z, int n, double spacing, double x1, double x2,
                         double& z0, double& zn) {
    // Least-squares straight line through the points between x1 and x2 (at least two
    // points), given by its heights at both ends of the profile.
    const double xn = n;
    double xa = std::trunc(PositiveDifference(x1 / spacing, 0.0));
    double xb = xn - std::trunc(PositiveDifference(xn, x2 / spacing));
    if (xb <= xa) {
        xa = PositiveDifference(xa, 1.0);
        xb = xn - PositiveDifference(xn, xb + 1.0);
    }
    int ja = static_cast<int>(xa);
    const int jb = static_cast<int>(xb);
    const int count = jb - ja;
    const double width = xb - xa;
    double x = -0.5 * width;
    const double centre = xb + x;
    double a = 0.5 * (z[ja] + z[jb]);
    double b = 0.5 * (z[ja] - z[jb]) * x;
    for (int i = 2; i <= count; ++i) {
        ++ja;
        x += 1.0;
        a += z[ja];
        b += z[ja] * x;
    }
    a /= width;
    b = b * 12.0 / ((width * width + 2.0) * width);
    z0 = a - b * centre;
    zn = a + b * (xn - centre);
}

double InterdecileRange(const Profile& p, double x1, double x2) {
    // Alg. delta h(d): the interdecile range of the terrain heights between x1 and x2
    // about their least-squares line, from evenly spaced samples, corrected for the
    // length of the range.
    double xa = x1 / p.spacing;
    double xb = x2 / p.spacing;
    if (xb - xa < 2.0) return 0.0;
    int ka = static_cast<int>(0.1 * (xb - xa + 8.0));
    ka = std::clamp(ka, kMinDecileSamples, kMaxDecileSamples);
    const int n = 10 * ka - 5;
    const int kb = n - ka + 1;
    const double sn = n - 1;
    double samples[kMaxInterdecilePoints];
    const double step = (xb - xa) / sn;
    // Sample j lies at xa + j step intervals, interpolated (extrapolated past the
    // last interval) from the points i and i + 1 with i + 1 the first point at or
    // after it. The offset from point i + 1 is carried from sample to sample, as the
    // reference does, rather than recomputed from xa.
    int i = static_cast<int>(xa);
    double offset = xa - static_cast<double>(i + 1);
    for (int j = 0; j < n; ++j) {
        while (offset > 0.0 && i + 1 < p.n) {
            offset -= 1.0;
            ++i;
        }
        samples[j] = p.z[i + 1] + (p.z[i + 1] - p.z[i]) * offset;
        offset += step;
    }
    double f0 = 0, fn = 0;
    FitLeastSquaresLine(samples, n - 1, 1.0, 0.0, sn, f0, fn);
    const double slope = (fn - f0) / sn;
    for (int j = 0; j < n; ++j) {
        samples[j] -= f0;
        f0 += slope;
    }
    // The ka-th and kb-th largest deviations: two selections, no full sort. After
    // the first, everything past the ka-th is not larger, so the kb-th lies there.
    std::nth_element(samples, samples + (ka - 1), samples + n, std::greater<double>());
    const double upper = samples[ka - 1];
    std::nth_element(samples + ka, samples + (kb - 1), samples + n, std::greater<double>());
    const double lower = samples[kb - 1];
    return (upper - lower) / (1.0 - kRoughnessFactor * std::exp(-(x2 - x1) / kRoughnessDistance));
}

void AnalyzeProfile(PathState& s, const Profile& p) { AnalyzeProfileWith(s, p, nullptr); }

void AnalyzeProfileWith(PathState& s, const Profile& p, const ProfileSweep* sweep) {
    const auto FitLeastSquaresLine = [sweep](const double* z, int n, double spacing, double x1, double x2,
                                             double& z0, double& zn) {
        if (sweep != nullptr)
            sweep->Fit(x1, x2, z0, zn);
        else
            itm::FitLeastSquaresLine(z, n, spacing, x1, x2, z0, zn);
    };
    s.dist = p.n * p.spacing;
    if (sweep != nullptr)
        sweep->FindHorizons(s);
    else
        FindHorizons(s, p);
    s.profileLineOfSight = s.dl[0] + s.dl[1] > kLineOfSightHorizonSum * s.dist;
    double xl[2];
    for (int j = 0; j < 2; ++j) xl[j] = std::fmin(kFitHeightFactor * s.hg[j], kFitHorizonFraction * s.dl[j]);
    xl[1] = s.dist - xl[1];
    s.dh = InterdecileRange(p, xl[0], xl[1]);
    if (s.profileLineOfSight) {
        // Line of sight: effective heights over the fitted line through the whole
        // foreground, horizons and angles from the smooth-earth estimates.
        double za = 0, zb = 0;
        FitLeastSquaresLine(p.z, p.n, p.spacing, xl[0], xl[1], za, zb);
        s.he[0] = s.hg[0] + PositiveDifference(p.z[0], za);
        s.he[1] = s.hg[1] + PositiveDifference(p.z[p.n], zb);
        for (int j = 0; j < 2; ++j) s.dl[j] = SmoothHorizon(s, s.he[j]);
        double q = s.dl[0] + s.dl[1];
        if (q <= s.dist) {
            // Raise the heights until the horizons reach over the path.
            q = (s.dist / q) * (s.dist / q);
            for (int j = 0; j < 2; ++j) {
                s.he[j] *= q;
                s.dl[j] = SmoothHorizon(s, s.he[j]);
            }
        }
        for (int j = 0; j < 2; ++j) {
            q = std::sqrt(2.0 * s.he[j] * (1.0 / s.gme));
            s.the[j] = (kHorizonAngleRoughness * s.dh * (q / s.dl[j] - 1.0) - 2.0 * s.he[j]) / q;
        }
    } else {
        // Trans-horizon: each terminal's foreground up to 0.9 of its horizon distance.
        double za = 0, zb = 0, unused = 0;
        FitLeastSquaresLine(p.z, p.n, p.spacing, xl[0], kHorizonFitFraction * s.dl[0], za, unused);
        FitLeastSquaresLine(p.z, p.n, p.spacing, s.dist - kHorizonFitFraction * s.dl[1], xl[1], unused, zb);
        s.he[0] = s.hg[0] + PositiveDifference(p.z[0], za);
        s.he[1] = s.hg[1] + PositiveDifference(p.z[p.n], zb);
    }
}

}  // namespace itm
