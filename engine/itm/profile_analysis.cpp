// Point-to-point preparation: the analysis of the terrain profile (Alg. section
// "Point-to-point": horizons, terrain irregularity delta h, effective heights).
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/itm/itm_state.h"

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
    return std::sqrt(2.0 * he / s.gme) *
           std::exp(-kHorizonRoughness * std::sqrt(s.dh / std::fmax(he, kMinHeightForRoughness)));
}
}  // namespace

void FindHorizons(PathState& s, const Profile& p) {
    // Each terminal's horizon: the profile point that subtends the highest elevation
    // angle over the curved earth (Alg. theta_Lj, d_Lj). Without an obstacle the
    // angles are those of the direct ray and both distances are the path length.
    const double* z = p.z;
    const int n = p.n;
    const double xi = p.spacing;
    const double za = z[0] + s.hg[0];
    const double zb = z[n] + s.hg[1];
    const double qc = 0.5 * s.gme;
    const double bulge = qc * s.dist;
    const double slope = (zb - za) / s.dist;
    double theA = slope - bulge, theB = -slope - bulge;
    double dlA = s.dist, dlB = s.dist;
    // A's horizon: each point above the ray of the highest angle so far raises it.
    int first = n;  // first point that obstructs A's direct ray
    for (int i = 1; i < n; ++i) {
        const double sa = i * xi;
        const double q = z[i] - (qc * sa + theA) * sa - za;
        if (q > 0.0) {
            theA += q / sa;
            dlA = sa;
            if (first == n) first = i;
        }
    }
    // B's horizon, searched only when the path is obstructed, among the points from
    // the first obstruction of A's ray on (as the algorithm scans both in one pass).
    // Scanned from B's end, so that only a new highest angle updates it; of equal
    // angles the point farthest from B wins, as in a scan from A.
    for (int i = n - 1; i >= first; --i) {
        const double sb = s.dist - i * xi;
        const double q = z[i] - (qc * sb + theB) * sb - zb;
        if (q >= 0.0) {
            theB += q / sb;
            dlB = sb;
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
    // Sample j lies at x = xa + j step intervals: interpolated between the points
    // ceil(x) - 1 and ceil(x) (never before the first point after xa, extrapolated
    // past the last interval).
    const int first = static_cast<int>(xa + 1.0);
    const int last = p.n;
    double x = xa;
    for (int j = 0; j < n; ++j) {
        int k = static_cast<int>(x);
        if (k < x) ++k;
        k = std::clamp(k, first, last);
        samples[j] = p.z[k] + (p.z[k] - p.z[k - 1]) * (x - k);
        x += step;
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

void AnalyzeProfile(PathState& s, const Profile& p) {
    s.dist = p.n * p.spacing;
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
            q = std::sqrt(2.0 * s.he[j] / s.gme);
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
