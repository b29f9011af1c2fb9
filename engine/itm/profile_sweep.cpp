#include "engine/itm/profile_sweep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace itm {

void SubtractionChain::Build(double x, double xi, int steps) {
    constexpr double kTwo52 = 4503599627370496.0;
    x_ = x;
    segments_.clear();
    int k = 0;
    while (k < steps) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        const std::uint64_t e = bits >> 52;   // the biased exponent of a positive x
        // A positive, normal x whose ulp is normal too, and a positive step.
        if (e >= 53 && e < 0x7ff && xi > 0.0) {
            const double lo = std::bit_cast<double>(e << 52);               // 2^e, the binade's lower edge
            const double ulp = std::bit_cast<double>((e - 52) << 52);
            const double perUlp = std::bit_cast<double>((2098 - e) << 52);  // 1 / ulp
            const double q = xi * perUlp;                                    // exact: a power of two
            if (q < kTwo52) {
                const double whole = (q + kTwo52) - kTwo52;                  // q to the nearest whole number
                if (q - whole != 0.5 && q - whole != -0.5) {
                    const double r = whole * ulp;    // xi rounded to the ulp, exactly
                    const double room = x - lo;      // exact; a step stays in the binade while r < room
                    const int left = steps - k;
                    int m = 0;
                    if (r == 0.0) {
                        m = room > 0.0 ? left : 0;
                    } else if (static_cast<double>(left) * r < room) {
                        m = left;
                    } else {
                        // The most steps m with m r < room (all these products are exact).
                        m = static_cast<int>(room / r);
                        while (m > 0 && static_cast<double>(m) * r >= room) --m;
                        while (static_cast<double>(m + 1) * r < room) ++m;
                    }
                    if (m > 0) {
                        segments_.push_back(Segment{k + 1, x - r, r});
                        x -= static_cast<double>(m) * r;
                        k += m;
                        continue;
                    }
                }
            }
        }
        x = x - xi;
        ++k;
        segments_.push_back(Segment{k, x, 0.0});
    }
}

double SubtractionChain::At(int k) const {
    if (k <= 0 || segments_.empty()) return x_;
    // The last segment that starts at or before k.
    size_t lo = 0, hi = segments_.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (segments_[mid].k0 <= k)
            lo = mid;
        else
            hi = mid;
    }
    const Segment& g = segments_[lo];
    return g.x0 - static_cast<double>(k - g.k0) * g.r;
}

void ProfileSweep::Reset(const double* z, const double* ground, int n, double spacing, double heightA) {
    z_ = z;
    ground_ = ground;
    n_ = n;
    spacing_ = spacing;
    za_ = z[0] + heightA;
    zref_ = z[0];
    end_ = 0;
    added_ = 0;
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
    // The angles of the inner points from A as the hull takes them in (raised).
    angle_.resize(static_cast<size_t>(n) + 1);
    angle_[0] = 0.0;
    for (int k = 1; k <= n; ++k) angle_[static_cast<size_t>(k)] = (z[k] - za_) / da_[static_cast<size_t>(k)];
    // The highest point of each block of kBlock points (the block of the cut's end
    // included: a bound can only be too high).
    blockMax_.assign(static_cast<size_t>(n / kBlock) + 1, -1e300);
    for (int k = 1; k <= n; ++k) {
        double& b = blockMax_[static_cast<size_t>(k / kBlock)];
        b = std::max(b, z[k]);
    }
    prefixMax_.resize(static_cast<size_t>(n) + 1);
    span_.resize(static_cast<size_t>(n) + 1);
    spanInverse_.resize(static_cast<size_t>(n) + 1);
    candidates_.resize(static_cast<size_t>(n) + 1);
    // Cut j links to cut j - 1 when its first step from B, j xi - xi, lands on the
    // length of cut j - 1: then all its distances from B are those of cut j - 1,
    // one step on.
    brokenLinks_.resize(static_cast<size_t>(n) + 1);
    brokenLinks_[0] = 0;
    if (n >= 1) brokenLinks_[1] = 0;
    for (int j = 2; j <= n; ++j)
        brokenLinks_[static_cast<size_t>(j)] =
            brokenLinks_[static_cast<size_t>(j) - 1] +
            (static_cast<double>(j) * spacing - spacing != static_cast<double>(j - 1) * spacing ? 1 : 0);
    chainCut_ = 0;
    lastHorizonB_ = -1;
    double highest = -1e300;
    prefixMax_[0] = highest;
    span_[0] = 0.0;
    spanInverse_[0] = 0.0;
    for (int k = 1; k <= n; ++k) {
        highest = std::max(highest, z[k]);
        prefixMax_[static_cast<size_t>(k)] = highest;
        span_[static_cast<size_t>(k)] = static_cast<double>(k) * spacing;
        spanInverse_[static_cast<size_t>(k)] = 1.0 / span_[static_cast<size_t>(k)];
    }
}

double ProfileSweep::Angle(int k) const { return angle_[static_cast<size_t>(k)]; }

double ProfileSweep::AngleA(int k, double ae) const {
    const double da = da_[static_cast<size_t>(k)];
    return angle_[static_cast<size_t>(k)] - da / (2 * ae);
}

void ProfileSweep::SetEnd(int i) {
    end_ = i;
    // Points 1..i-1 enter the hull; they are all raised, inner points of the cut.
    while (added_ < i - 1) {
        const int k = ++added_;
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
    // B's horizon: the points from B outward, first with bounds: the distance of
    // point k taken as m = n - k spacings (within n^2 ulps of the model's
    // accumulated one), the angle then within err of the model's. The scan ends
    // when not even the highest point at or beyond k (prefixMax_) could reach the
    // best angle so far, and keeps the points that may reach it. These alone are
    // then computed as the model does, on its distances (d - xi - xi - ...), of
    // equal angles the point nearest A winning.
    if (n >= 2) {
        constexpr double kAbsoluteError = 1e-9;   // far above the rounding of the bounds
        constexpr double kRelativeError = 1e-7;
        const double bulgePerMetre = 1.0 / (2 * ae);
        // The best angle so far is at least floor; it starts at the lower bound of
        // the last cut's horizon point, most often this cut's as well.
        double floor = theB;
        if (lastHorizonB_ >= 1 && lastHorizonB_ <= n - 1) {
            const int k = lastHorizonB_;
            const size_t m = static_cast<size_t>(n - k);
            const double bulge = span_[m] * bulgePerMetre;
            const double lift = (z_[k] - zb) * spanInverse_[m];
            floor = std::max(floor, lift - bulge - (kAbsoluteError + kRelativeError * (std::fabs(lift) + bulge)));
        }
        size_t kept = 0;
        int k = n - 1;
        while (k >= 1) {
            // The rest of the scan, then the block of k (its points nearer A), bounded
            // at k's distance.
            const size_t m = static_cast<size_t>(n - k);
            const double bulge = span_[m] * bulgePerMetre;
            const double reach = std::max(prefixMax_[static_cast<size_t>(k)] - zb, 0.0) * spanInverse_[m];
            if (reach - bulge + (kAbsoluteError + kRelativeError * (reach + bulge)) < floor) break;
            const int first = std::max(1, k & ~(kBlock - 1));
            const double blockReach =
                std::max(blockMax_[static_cast<size_t>(k / kBlock)] - zb, 0.0) * spanInverse_[m];
            if (blockReach - bulge + (kAbsoluteError + kRelativeError * (blockReach + bulge)) < floor) {
                k = first - 1;
                continue;
            }
            // Without branches on the angles: every point is written, and kept when it
            // may reach the floor.
            for (; k >= first; --k) {
                const size_t mk = static_cast<size_t>(n - k);
                const double bulgeK = span_[mk] * bulgePerMetre;
                const double lift = (z_[k] - zb) * spanInverse_[mk];
                const double t = lift - bulgeK;
                const double err = kAbsoluteError + kRelativeError * (std::fabs(lift) + bulgeK);
                candidates_[kept] = Candidate{k, t, err};
                kept += t + err < floor ? 0 : 1;
                floor = std::max(floor, t - err);
            }
        }
        int best = -1;
        double bestAngle = theB, bestDistance = d;
        for (size_t c = 0; c < kept; ++c) {
            const Candidate& cand = candidates_[c];
            if (cand.angle + cand.error < floor) continue;
            // The chain of an earlier cut serves while every cut since has linked to
            // it: then this cut's distance k is the earlier cut's k - shift, and
            // below the shift the path length n - k spacings.
            if (chainCut_ < 1 || brokenLinks_[static_cast<size_t>(n)] != brokenLinks_[static_cast<size_t>(chainCut_)]) {
                chain_.Build(d, xi, n - 1);
                chainCut_ = n;
            }
            const int k = cand.k;
            const int shift = n - chainCut_;
            const double dbk = k >= shift ? chain_.At(k - shift) : static_cast<double>(n - k) * xi;
            const double t = -(zb - z_[k]) / dbk - dbk / (2 * ae);
            if (best < 0 ? t > bestAngle : t >= bestAngle) {
                best = k;
                bestAngle = t;
                bestDistance = dbk;
            }
        }
        if (best > 0) {
            theB = bestAngle;
            dlB = bestDistance;
        }
        lastHorizonB_ = best;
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
