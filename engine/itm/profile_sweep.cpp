#include "engine/itm/profile_sweep.h"

#include <algorithm>
#include <cmath>

namespace itm {

void ProfileSweep::Reset(const double* z, const double* ground, int n, double spacing, double heightA) {
    z_ = z;
    ground_ = ground;
    n_ = n;
    spacing_ = spacing;
    za_ = z[0] + heightA;
    zref_ = z[0];
    end_ = 0;
    added_ = 0;
    maxInner_ = -1e300;
    sum0_.assign(static_cast<size_t>(n) + 2, 0.0L);
    sum1_.assign(static_cast<size_t>(n) + 2, 0.0L);
    for (int k = 0; k <= n; ++k) {
        const long double d = static_cast<long double>(z[k]) - zref_;
        sum0_[static_cast<size_t>(k) + 1] = sum0_[static_cast<size_t>(k)] + d;
        sum1_[static_cast<size_t>(k) + 1] = sum1_[static_cast<size_t>(k)] + d * k;
    }
    hull_.clear();
    hull_.reserve(static_cast<size_t>(n) + 1);
    da_.assign(static_cast<size_t>(n) + 1, 0.0);
    double da = 0.0;
    for (int k = 1; k <= n; ++k) {
        da = da + spacing;
        da_[static_cast<size_t>(k)] = da;
    }
    db_.assign(static_cast<size_t>(n) + 1, 0.0);
}

double ProfileSweep::Angle(int k) const { return (z_[k] - za_) / da_[static_cast<size_t>(k)]; }

double ProfileSweep::AngleA(int k, double ae) const {
    const double da = da_[static_cast<size_t>(k)];
    return (z_[k] - za_) / da - da / (2 * ae);
}

void ProfileSweep::SetEnd(int i) {
    end_ = i;
    // Points 1..i-1 enter the hull; they are all raised, inner points of the cut.
    while (added_ < i - 1) {
        const int k = ++added_;
        maxInner_ = std::max(maxInner_, z_[k]);
        const double sk = da_[static_cast<size_t>(k)], ak = Angle(k);
        while (hull_.size() >= 2) {
            const int o = hull_[hull_.size() - 2], a = hull_.back();
            const double so = da_[static_cast<size_t>(o)], ao = Angle(o), sa = da_[static_cast<size_t>(a)],
                         aa = Angle(a);
            const double cross = (sa - so) * (ak - ao) - (aa - ao) * (sk - so);
            if (cross < 0) break;
            hull_.pop_back();
        }
        hull_.push_back(k);
    }
}

double ProfileSweep::MeanElevation() const {
    // As MeanSystemElevation on the cut: the points from the first tenth to the last.
    const int n = end_;
    const int k = static_cast<int>(0.1 * n);
    const int first = k;
    const int last = n - k;
    const int lastInner = std::min(last, n - 1);
    long double sum = sum0_[static_cast<size_t>(lastInner) + 1] - sum0_[static_cast<size_t>(first)];
    sum += static_cast<long double>(lastInner - first + 1) * zref_;
    if (last == n) sum += ground_[n];
    return static_cast<double>(sum) / static_cast<double>(last - first + 1);
}

void ProfileSweep::FindHorizons(PathState& s) const {
    // The model's FindHorizons on the cut, from the running statistics: the same
    // expressions on the same distances, so the same angles and horizon distances.
    const int n = end_;
    const double xi = spacing_;
    const double ae = 1.0 / s.gme;
    const double za = za_;
    const double zb = ground_[n] + s.hg[1];
    const double d = s.dist;
    double theA = (zb - za) / d - d / (2 * ae);
    double theB = -(zb - za) / d - d / (2 * ae);
    double dlA = d, dlB = d;
    // A's horizon: the hull vertex of the highest angle once the bulge is taken off;
    // of equal angles the point nearest A.
    if (!hull_.empty()) {
        size_t lo = 0, hi = hull_.size() - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (AngleA(hull_[mid + 1], ae) > AngleA(hull_[mid], ae))
                lo = mid + 1;
            else
                hi = mid;
        }
        int best = -1;
        double bestAngle = 0;
        const size_t from = lo > 0 ? lo - 1 : 0, to = std::min(lo + 1, hull_.size() - 1);
        for (size_t v = from; v <= to; ++v) {
            const double t = AngleA(hull_[v], ae);
            if (best < 0 || t > bestAngle) {
                best = hull_[v];
                bestAngle = t;
            }
        }
        if (bestAngle > theA) {
            theA = bestAngle;
            dlA = da_[static_cast<size_t>(best)];
        }
    }
    // B's horizon: the distances from B as the model accumulates them, then the
    // points from B outward until no farther point can reach the best angle (the
    // highest inner point at that distance); of equal angles the point nearest A.
    if (n >= 2) {
        double db = d;
        for (int k = 1; k < n; ++k) {
            db = db - xi;
            db_[static_cast<size_t>(k)] = db;
        }
        const double rise = std::max(maxInner_ - zb, 0.0);
        constexpr double kMargin = 1e-9;   // far above the rounding of the angles
        int best = -1;
        double bestAngle = theB;
        for (int k = n - 1; k >= 1; --k) {
            const double dbk = db_[static_cast<size_t>(k)];
            if (rise / dbk - dbk / (2 * ae) < bestAngle - kMargin) break;
            const double t = -(zb - z_[k]) / dbk - dbk / (2 * ae);
            if (best < 0 ? t > bestAngle : t >= bestAngle) {
                best = k;
                bestAngle = t;
            }
        }
        if (best > 0) {
            theB = bestAngle;
            dlB = db_[static_cast<size_t>(best)];
        }
    }
    s.the[0] = theA;
    s.the[1] = theB;
    s.dl[0] = dlA;
    s.dl[1] = dlB;
}

void ProfileSweep::Fit(double x1, double x2, double& z0, double& zn) const {
    // FitLeastSquaresLine on the cut, its indexes computed the same way.
    const double* z = z_;
    const int n = end_;
    const double xn = n;
    double xa = std::trunc(PositiveDifference(x1 / spacing_, 0.0));
    double xb = xn - std::trunc(PositiveDifference(xn, x2 / spacing_));
    if (xb <= xa) {
        xa = PositiveDifference(xa, 1.0);
        xb = xn - PositiveDifference(xn, xb + 1.0);
    }
    const int ja = static_cast<int>(xa);
    const int jb = static_cast<int>(xb);
    const double width = xb - xa;
    const double x = -0.5 * width;
    const double centre = xb + x;
    const double zA = ja == n ? ground_[n] : z[ja];
    const double zB = jb == n ? ground_[n] : z[jb];
    long double a = 0.5L * (static_cast<long double>(zA) + zB);
    long double b = 0.5L * (static_cast<long double>(zA) - zB) * x;
    if (jb - ja >= 2) {
        // Points ja+1 .. jb-1 (all inner), point k at x + (k - ja).
        const size_t lo = static_cast<size_t>(ja) + 1, hi = static_cast<size_t>(jb);
        const long double s0 = sum0_[hi] - sum0_[lo];
        const long double s1 = sum1_[hi] - sum1_[lo];
        const long double c = static_cast<long double>(x) - ja;   // x + (k - ja) = k + c
        const long double count = jb - ja - 1;
        const long double sumK = (static_cast<long double>(ja + 1) + (jb - 1)) * count / 2;
        a += s0 + count * zref_;
        b += (s1 + c * s0) + static_cast<long double>(zref_) * (sumK + c * count);
    }
    const double af = static_cast<double>(a / width);
    const double bf = static_cast<double>(b * 12.0L / ((static_cast<long double>(width) * width + 2.0L) * width));
    z0 = af - bf * centre;
    zn = af + bf * (xn - centre);
}

}  // namespace itm
