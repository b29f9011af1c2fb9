// Point-to-point preparation: the analysis of the terrain profile (Alg. section
// "Point-to-point": horizons, terrain irregularity delta h, effective heights).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Exact selection by value buckets: the range of the values is cut into equal
// buckets, the bucket that holds the wanted rank is found from the counts, and
// only its members go on. The bucket of a value is a non-decreasing function of
// it, so every value of a higher bucket is at least as large as every value of a
// lower one and the rank carries over exactly; the values found are those a
// full sort would give. The values must be finite.
constexpr int kBuckets = 256;
constexpr int kDirectSelection = 16;   // at most this many: select directly

struct Buckets {
    // Four sets of counts, taken in turn: neighbouring values often share a bucket,
    // and one set would make each count wait for the one before.
    std::uint8_t count[4][kBuckets];
    std::uint8_t index[kMaxInterdecilePoints];
};

// Whether [lo, hi] can be cut into buckets: lo < hi, and the width and the
// buckets' scale are finite.
bool Cuttable(double lo, double hi) {
    const double width = hi - lo;
    return width > 0.0 && std::isfinite(width) && std::isfinite(kBuckets / width);
}

// Fills the buckets of v[0..m) over [lo, hi] (Cuttable, lo the least of the
// values, m at most kMaxInterdecilePoints): the bucket of a value is
// min(trunc((v - lo) (kBuckets - 1) / (hi - lo)), kBuckets - 1).
void FillBuckets(const double* v, int m, double lo, double hi, Buckets& b) {
    const double scale = (kBuckets - 1) / (hi - lo);
    std::memset(b.count, 0, sizeof b.count);
    int j = 0;
#if defined(__SSE2__)
    // Eight at a time: the truncation is the same as the cast's, and the packing's
    // saturation is the min (every product is at least 0 since lo is the least).
    const __m128d vlo = _mm_set1_pd(lo), vscale = _mm_set1_pd(scale);
    const auto bucketPair = [&](int at) {
        return _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(v + at), vlo), vscale));
    };
    for (; j + 8 <= m; j += 8) {
        const __m128i low = _mm_unpacklo_epi64(bucketPair(j), bucketPair(j + 2));
        const __m128i high = _mm_unpacklo_epi64(bucketPair(j + 4), bucketPair(j + 6));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.index + j), bytes);
    }
#endif
    for (; j < m; ++j)
        b.index[j] = static_cast<std::uint8_t>(std::min(static_cast<int>((v[j] - lo) * scale), kBuckets - 1));
    j = 0;
    for (; j + 4 <= m; j += 4) {
        ++b.count[0][b.index[j]];
        ++b.count[1][b.index[j + 1]];
        ++b.count[2][b.index[j + 2]];
        ++b.count[3][b.index[j + 3]];
    }
    for (; j < m; ++j) ++b.count[j & 3][b.index[j]];
}

// The four sets of counts added into one (at most kMaxInterdecilePoints values in
// all, so a byte holds every sum).
void AddCounts(const Buckets& b, std::uint8_t* total) {
    int k = 0;
#if defined(__SSE2__)
    for (; k < kBuckets; k += 16) {
        const auto at = [&](int set) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b.count[set][k]));
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(total + k),
                         _mm_add_epi8(_mm_add_epi8(at(0), at(1)), _mm_add_epi8(at(2), at(3))));
    }
#endif
    for (; k < kBuckets; ++k)
        total[k] = static_cast<std::uint8_t>(b.count[0][k] + b.count[1][k] + b.count[2][k] + b.count[3][k]);
}

// The bucket of the value of rank r counted from the largest; above: how many
// values lie in higher buckets.
#if defined(__SSE2__)
// The sum of the sixteen counts from total[k].
inline int BlockCount(const std::uint8_t* total, int k) {
    const __m128i sums = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(total + k)), _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

int BucketFromTop(const std::uint8_t* total, int r, int& above) {
    int k = kBuckets - 1;
    above = 0;
#if defined(__SSE2__)
    // Whole blocks of sixteen buckets that the count passes over at once.
    for (int c = 0; k >= 15 && above + (c = BlockCount(total, k - 15)) <= r; k -= 16) above += c;
#endif
    for (int c = total[k]; above + c <= r; c = total[--k]) above += c;
    return k;
}

// The same counted from the smallest; below: how many lie in lower buckets.
int BucketFromBottom(const std::uint8_t* total, int r, int& below) {
    int k = 0;
    below = 0;
#if defined(__SSE2__)
    for (int c = 0; k + 15 < kBuckets && below + (c = BlockCount(total, k)) <= r; k += 16) below += c;
#endif
    for (int c = total[k]; below + c <= r; c = total[++k]) below += c;
    return k;
}

// The members of buckets ku and kl of v[0..m), in their order: into inU and inL
// (their counts mu and ml).
void MembersOf(const double* v, int m, const Buckets& b, int ku, int kl, double* inU, int& mu, double* inL, int& ml) {
    mu = ml = 0;
    int j = 0;
#if defined(__SSE2__)
    // Sixteen bucket numbers compared at once; the few members taken by their bits.
    const __m128i wantU = _mm_set1_epi8(static_cast<char>(ku)), wantL = _mm_set1_epi8(static_cast<char>(kl));
    for (; j + 16 <= m; j += 16) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.index + j));
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(at, wantU))); bits != 0;
             bits &= bits - 1)
            inU[mu++] = v[j + std::countr_zero(bits)];
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(at, wantL))); bits != 0;
             bits &= bits - 1)
            inL[ml++] = v[j + std::countr_zero(bits)];
    }
#endif
    for (; j < m; ++j) {
        inU[mu] = v[j];
        mu += b.index[j] == ku;
        inL[ml] = v[j];
        ml += b.index[j] == kl;
    }
}

// The range of v[0..n): the least and the largest value, and whether any value is
// not finite (x - x is 0 for a finite x, NaN otherwise).
struct ValueRange {
    double lo = 0, hi = 0;
    int odd = 0;
    explicit ValueRange(double first) : lo(first), hi(first) {}
    void Add(double x) {
        odd |= !(x - x == 0.0);
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
};

#if defined(__SSE2__)
// The range of two lanes' least and largest values and their flags of values that
// are not finite.
ValueRange LanesRange(__m128d lo, __m128d hi, __m128d bad) {
    const double los[2] = {_mm_cvtsd_f64(lo), _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo))};
    const double his[2] = {_mm_cvtsd_f64(hi), _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi))};
    ValueRange range(los[0] < los[1] ? los[0] : los[1]);
    range.hi = his[0] > his[1] ? his[0] : his[1];
    range.odd = _mm_movemask_pd(bad) != 0;
    return range;
}
#endif

// The range of v[0..n), n >= 1: the least and the largest value as numbers (of a
// zero and a negative zero either may come), and whether any is not finite.
ValueRange RangeOf(const double* v, int n) {
    ValueRange range(v[0]);
    int j = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        __m128d lo0 = _mm_loadu_pd(v), lo1 = _mm_loadu_pd(v + 2);
        __m128d hi0 = lo0, hi1 = lo1;
        __m128d bad = _mm_or_pd(_mm_cmpneq_pd(_mm_sub_pd(lo0, lo0), _mm_setzero_pd()),
                                _mm_cmpneq_pd(_mm_sub_pd(lo1, lo1), _mm_setzero_pd()));
        for (j = 4; j + 4 <= n; j += 4) {
            const __m128d a = _mm_loadu_pd(v + j), b = _mm_loadu_pd(v + j + 2);
            lo0 = _mm_min_pd(a, lo0);
            lo1 = _mm_min_pd(b, lo1);
            hi0 = _mm_max_pd(a, hi0);
            hi1 = _mm_max_pd(b, hi1);
            bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpneq_pd(_mm_sub_pd(a, a), _mm_setzero_pd()),
                                           _mm_cmpneq_pd(_mm_sub_pd(b, b), _mm_setzero_pd())));
        }
        range = LanesRange(_mm_min_pd(lo0, lo1), _mm_max_pd(hi0, hi1), bad);
    }
#endif
    for (; j < n; ++j) range.Add(v[j]);
    return range;
}

// The deviations from a line, v[j] -= f0 with f0 += slope after each (carried as
// the reference does), and their range as RangeOf gives it.
ValueRange SubtractLine(double* v, int n, double f0, double slope) {
    int j = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d lo = _mm_set1_pd(std::numeric_limits<double>::infinity()), hi = _mm_sub_pd(zero, lo), bad = zero;
    for (; j + 2 <= n; j += 2) {
        const double first = f0, second = f0 + slope;
        f0 = second + slope;
        const __m128d d = _mm_sub_pd(_mm_loadu_pd(v + j), _mm_set_pd(second, first));
        _mm_storeu_pd(v + j, d);
        lo = _mm_min_pd(d, lo);
        hi = _mm_max_pd(d, hi);
        bad = _mm_or_pd(bad, _mm_cmpneq_pd(_mm_sub_pd(d, d), zero));
    }
    ValueRange range(0.0);
    if (j > 0) range = LanesRange(lo, hi, bad);
#else
    ValueRange range(0.0);
#endif
    for (; j < n; ++j) {
        v[j] -= f0;
        f0 += slope;
        if (j == 0) range = ValueRange(v[0]);
        range.Add(v[j]);
    }
    return range;
}

// The value of rank r (0 = the largest) of v[0..m), finite values; v is reordered.
double ValueOfRank(double* v, int m, int r) {
    Buckets b;
    std::uint8_t total[kBuckets];
    double in[kMaxInterdecilePoints], unused[kMaxInterdecilePoints];
    while (m > kDirectSelection) {
        ValueRange range(v[0]);
        for (int j = 1; j < m; ++j) range.Add(v[j]);
        if (!Cuttable(range.lo, range.hi)) break;
        FillBuckets(v, m, range.lo, range.hi, b);
        AddCounts(b, total);
        int above = 0;
        const int k = BucketFromTop(total, r, above);
        int w = 0, again = 0;
        MembersOf(v, m, b, k, k, in, w, unused, again);
        std::copy(in, in + w, v);
        r -= above;
        m = w;
    }
    std::nth_element(v, v + r, v + m, std::greater<double>());
    return v[r];
}

// Profiles up to this many intervals take the horizons' fast path.
constexpr int kMaxSweptPoints = 2048;
// The estimated angles are within a few units in the last place (about 1e-15
// relative) of the exact ones; candidates are taken this far below the highest.
constexpr double kEstimateMargin = 1e-12;

// 1 / k for k = 1 .. kMaxSweptPoints.
const double* Reciprocals() {
    static const std::array<double, kMaxSweptPoints + 1> table = [] {
        std::array<double, kMaxSweptPoints + 1> t{};
        for (int k = 1; k <= kMaxSweptPoints; ++k) t[static_cast<size_t>(k)] = 1.0 / k;
        return t;
    }();
    return table.data();
}

// The same downwards: entry k is 1 / (kMaxSweptPoints - k), so that 1 / (n - i) for
// i = 1, 2, ... are neighbours in increasing order.
const double* ReciprocalsDown() {
    static const std::array<double, kMaxSweptPoints + 1> table = [] {
        std::array<double, kMaxSweptPoints + 1> t{};
        for (int k = 0; k < kMaxSweptPoints; ++k) t[static_cast<size_t>(k)] = 1.0 / (kMaxSweptPoints - k);
        return t;
    }();
    return table.data();
}

void SelectDecilesIn(double* v, int n, int ka, const ValueRange& range, double& upper, double& lower);

// Four doubles as one vector of the processor the function is built for.
typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneMask __attribute__((vector_size(32)));

#define OVX_LOAD_LANES(l, v) std::memcpy(&(l), (v), sizeof(Lanes))

}  // namespace

void SelectDeciles(double* v, int n, int ka, double& upper, double& lower) {
    SelectDecilesIn(v, n, ka, RangeOf(v, n), upper, lower);
}

namespace {

void SelectDecilesIn(double* v, int n, int ka, const ValueRange& range, double& upper, double& lower) {
    const int rankLower = n - ka;   // the ka-th smallest, counted from the largest
    const double lo = range.lo, hi = range.hi;
    const int odd = range.odd;
    if (odd == 0 && hi == lo) {
        // All equal: the largest as the values come, one by one (of zeros of both
        // signs, the one that order gives).
        ValueRange inOrder(v[0]);
        for (int j = 1; j < n; ++j) inOrder.Add(v[j]);
        upper = lower = inOrder.hi;
        return;
    }
    if (odd != 0 || n > kMaxInterdecilePoints || !Cuttable(lo, hi)) {
        // Not a terrain (or a range too narrow or too wide to cut): two selections
        // over the whole set. After the first everything past the ka-th is not
        // larger, so the second looks there.
        std::nth_element(v, v + (ka - 1), v + n, std::greater<double>());
        upper = v[ka - 1];
        std::nth_element(v + ka, v + rankLower, v + n, std::greater<double>());
        lower = v[rankLower];
        return;
    }
    Buckets b;
    FillBuckets(v, n, lo, hi, b);
    std::uint8_t total[kBuckets];
    AddCounts(b, total);
    int aboveU = 0, belowL = 0;
    const int ku = BucketFromTop(total, ka - 1, aboveU);
    const int kl = BucketFromBottom(total, ka - 1, belowL);
    double inU[kMaxInterdecilePoints], inL[kMaxInterdecilePoints];
    int mu = 0, ml = 0;
    MembersOf(v, n, b, ku, kl, inU, mu, inL, ml);
    upper = ValueOfRank(inU, mu, ka - 1 - aboveU);
    lower = ValueOfRank(inL, ml, ml - 1 - (ka - 1 - belowL));
}

}  // namespace

__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void FindHorizons(PathState& s, const Profile& p) {
    // Each terminal's horizon: the profile point that subtends the highest elevation
    // angle over the curved earth (Alg. theta_Lj, d_Lj). Without an obstacle the
    // angles are those of the direct ray and both distances are the path length.
    // The distances are accumulated step by step (d_A += xi, d_B -= xi) as the
    // reference does, since the fit ranges that follow truncate 0.9 d_L / xi and a
    // product i * xi can fall on the other side of a whole index. Of equal angles
    // the point nearest A wins (a strictly higher angle replaces the horizon).
    const double* z = p.z;
    const int n = p.n;
    const double xi = p.spacing;
    const double ae = 1.0 / s.gme;
    const double bulge = 2 * ae;
    const double za = z[0] + s.hg[0];
    const double zb = z[n] + s.hg[1];
    const double d = s.dist;
    double theA = (zb - za) / d - d / bulge;
    double theB = -(zb - za) / d - d / bulge;
    double dlA = d, dlB = d;
    if (n >= 2 && n <= kMaxSweptPoints) {
        // The distances, then every angle estimated with multiplications only (no
        // division), then the exact angle of the few points whose estimate comes
        // near the highest. The estimates are within a few units in the last place
        // of the exact angles, far inside the margin, so every point that can hold
        // the highest exact angle is among those few, and the result is the same.
        double da[kMaxSweptPoints + 1], db[kMaxSweptPoints + 1];
        double ea[kMaxSweptPoints + 1], eb[kMaxSweptPoints + 1];
        double a = 0.0, b = d;
        for (int i = 1; i < n; ++i) {
            a = a + xi;
            b = b - xi;
            da[i] = a;
            db[i] = b;
        }
        const double* inverse = Reciprocals();
        const double* down = ReciprocalsDown() + (kMaxSweptPoints - n);   // down[i] = 1 / (n - i)
        const double rxi = 1.0 / xi, rbulge = 1.0 / bulge;
        // 1 / d_A and 1 / d_B: i xi and (n - i) xi inverted from the tables, then one
        // Newton step on the distances as accumulated; four points at a time, the
        // highest and least estimates gathered as they come.
        const auto estimate = [&](int i) {
            const double ya0 = inverse[i] * rxi, yb0 = down[i] * rxi;
            const double ya = ya0 * (2.0 - da[i] * ya0), yb = yb0 * (2.0 - db[i] * yb0);
            ea[i] = (z[i] - za) * ya - da[i] * rbulge;
            eb[i] = (z[i] - zb) * yb - db[i] * rbulge;
        };
        constexpr double kInf = std::numeric_limits<double>::infinity();
        double bestA = -kInf, bestB = -kInf, leastA = kInf, leastB = kInf;
        int i = 1;
        if (n - 1 >= 4) {
            const Lanes two = {2.0, 2.0, 2.0, 2.0}, rx = {rxi, rxi, rxi, rxi}, rb = {rbulge, rbulge, rbulge, rbulge};
            const Lanes zA = {za, za, za, za}, zB = {zb, zb, zb, zb};
            Lanes ha = {-kInf, -kInf, -kInf, -kInf}, hb = ha, la = -ha, lb = la;
            for (; i + 4 <= n; i += 4) {
                Lanes ia, ib, a, b, h;
                OVX_LOAD_LANES(ia, inverse + i);
                OVX_LOAD_LANES(ib, down + i);
                OVX_LOAD_LANES(a, da + i);
                OVX_LOAD_LANES(b, db + i);
                OVX_LOAD_LANES(h, z + i);
                const Lanes ya0 = ia * rx, yb0 = ib * rx;
                const Lanes ya = ya0 * (two - a * ya0), yb = yb0 * (two - b * yb0);
                const Lanes x = (h - zA) * ya - a * rb, y = (h - zB) * yb - b * rb;
                std::memcpy(ea + i, &x, sizeof x);
                std::memcpy(eb + i, &y, sizeof y);
                ha = x > ha ? x : ha;
                hb = y > hb ? y : hb;
                la = x < la ? x : la;
                lb = y < lb ? y : lb;
            }
            for (int k = 0; k < 4; ++k) {
                bestA = ha[k] > bestA ? ha[k] : bestA;
                bestB = hb[k] > bestB ? hb[k] : bestB;
                leastA = la[k] < leastA ? la[k] : leastA;
                leastB = lb[k] < leastB ? lb[k] : leastB;
            }
        }
        for (; i < n; ++i) {
            estimate(i);
            bestA = ea[i] > bestA ? ea[i] : bestA;
            bestB = eb[i] > bestB ? eb[i] : bestB;
            leastA = ea[i] < leastA ? ea[i] : leastA;
            leastB = eb[i] < leastB ? eb[i] : leastB;
        }
        // An estimate's error is a few units in the last place of the larger of its
        // two terms; the first is at most the estimate and the second together, the
        // second at most d / (2 a_e).
        const double largest = std::max(std::max(std::fabs(bestA), std::fabs(leastA)),
                                        std::max(std::fabs(bestB), std::fabs(leastB)));
        const double margin = kEstimateMargin * (largest + 2 * d * rbulge);
        if (std::isfinite(bestA) && std::isfinite(bestB) && std::isfinite(margin)) {
            const double cutA = bestA - 2 * margin, cutB = bestB - 2 * margin;
            const auto exact = [&](int i) {
                if (ea[i] >= cutA) {
                    const double ta = (z[i] - za) / da[i] - da[i] / bulge;
                    if (ta > theA) {
                        theA = ta;
                        dlA = da[i];
                    }
                }
                if (eb[i] >= cutB) {
                    const double tb = -(zb - z[i]) / db[i] - db[i] / bulge;
                    if (tb > theB) {
                        theB = tb;
                        dlB = db[i];
                    }
                }
            };
            // Sixteen points at a time are passed over when none is a candidate.
            int i = 1;
            const Lanes cutsA = {cutA, cutA, cutA, cutA}, cutsB = {cutB, cutB, cutB, cutB};
            for (; i + 16 <= n; i += 16) {
                LaneMask any = {0, 0, 0, 0};
                for (int q = 0; q < 16; q += 4) {
                    Lanes x, y;
                    OVX_LOAD_LANES(x, ea + i + q);
                    OVX_LOAD_LANES(y, eb + i + q);
                    any |= (x >= cutsA) | (y >= cutsB);
                }
                if ((any[0] | any[1] | any[2] | any[3]) != 0)
                    for (int k = i; k < i + 16; ++k) exact(k);
            }
            for (; i < n; ++i) exact(i);
            s.the[0] = theA;
            s.the[1] = theB;
            s.dl[0] = dlA;
            s.dl[1] = dlB;
            return;
        }
    }
    double da = 0.0, db = d;
    for (int i = 1; i < n; ++i) {
        da = da + xi;
        db = db - xi;
        const double ta = (z[i] - za) / da - da / bulge;
        const double tb = -(zb - z[i]) / db - db / bulge;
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
    // Two points a turn, each sum taken in the same order.
    int i = 2;
    for (; i + 1 <= count; i += 2) {
        const double x1 = x + 1.0, x2 = x1 + 1.0;
        a += z[ja + 1];
        b += z[ja + 1] * x1;
        a += z[ja + 2];
        b += z[ja + 2] * x2;
        ja += 2;
        x = x2;
    }
    for (; i <= count; ++i) {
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

namespace {

// The samples of the interdecile range from sample 0 on, while every sample lies
// at most k whole intervals on from the one before (step <= k) and away from the
// profile's end; answers the count placed. The offset starts at or below 0 and
// grows by at most k a sample, so it passes 0 by at most k whole intervals, taken
// without a branch: offset - m in one subtraction is what m subtractions of 1
// give, since each but the last is from a value above 1 and so exact.
template <int k>
int PlaceSamples(const Profile& p, double step, int& i, double& offset, double* samples, int n) {
    int j = 0;
    int at = i;
    double o = offset;
    for (; j < n && at + k + 1 < p.n; ++j) {
        double moved = o;
        int whole = 0;
        for (int m = 1; m <= k; ++m) {
            const bool past = o > static_cast<double>(m - 1);
            whole += static_cast<int>(past);
            moved = past ? o - static_cast<double>(m) : moved;
        }
        at += whole;
        o = moved;
        samples[j] = p.z[at + 1] + (p.z[at + 1] - p.z[at]) * o;
        o += step;
    }
    i = at;
    offset = o;
    return j;
}

}  // namespace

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
    const double sn = n - 1;
    double samples[kMaxInterdecilePoints];
    const double step = (xb - xa) / sn;
    // Sample j lies at xa + j step intervals, interpolated (extrapolated past the
    // last interval) from the points i and i + 1 with i + 1 the first point at or
    // after it. The offset from point i + 1 is carried from sample to sample, as the
    // reference does, rather than recomputed from xa.
    int i = static_cast<int>(xa);
    double offset = xa - static_cast<double>(i + 1);
    int j = 0;
    if (step <= 1.0)
        j = PlaceSamples<1>(p, step, i, offset, samples, n);
    else if (step <= 2.0)
        j = PlaceSamples<2>(p, step, i, offset, samples, n);
    else if (step <= 3.0)
        j = PlaceSamples<3>(p, step, i, offset, samples, n);
    for (; j < n; ++j) {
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
    double upper = 0, lower = 0;
    SelectDecilesIn(samples, n, ka, SubtractLine(samples, n, f0, slope), upper, lower);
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
