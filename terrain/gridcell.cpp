#include "terrain/gridcell.h"

#include "platform/numeric.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define OVX_LINE_AVX2 1
#endif

#include <atomic>

namespace {

// floor() of a finite value, without the library call (exact below 2^52).
double FloorOf(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0))
        return std::floor(v);
    const double t = double(int64_t(v));
    return t > v ? t - 1.0 : t;
}

// nearbyint() in the default rounding mode (halves to even), without the library
// call: adding and taking away 2^52 rounds in the current mode, exactly as
// nearbyint does.
double RoundHalfEven(double v)
{
    constexpr double kTwo52 = 4503599627370496.0;
    if (!(std::fabs(v) < kTwo52))
        return v;
    return v >= 0 ? (v + kTwo52) - kTwo52 : -((-v + kTwo52) - kTwo52);
}

// The lookup of one point; kCover false when the grids hold no classes.
template <bool kCover>
inline bool SampleAt(const GridSampler& g, float x, float y, float& elevation, uint8_t& cover)
{
    cover = 0;
    elevation = g.noData;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const double cd = FloorOf(x), rd = FloorOf(y);
    const int maxC = g.upperX, maxR = g.upperY;
    if (cd < 0 || rd < 0 || cd > maxC || rd > maxR)
        return false;
    const int c = static_cast<int>(cd), r = static_cast<int>(rd);
    const double fx = x - cd, fy = y - rd;
    if (kCover && c <= g.coverUpperX)
        cover = g.cover[size_t(r) * size_t(g.coverNx) + size_t(c)];
    const int c1 = c + 1 < maxC ? c + 1 : maxC;
    const int r1 = r + 1 < maxR ? r + 1 : maxR;
    const int16_t* row = g.elevations + size_t(r) * size_t(g.nx);
    const int16_t* row1 = g.elevations + size_t(r1) * size_t(g.nx);
    const double e = (double(row1[c1]) * fx + double(row1[c]) * (1 - fx)) * fy
                     + (double(row[c1]) * fx + double(row[c]) * (1 - fx)) * (1 - fy);
    elevation = ElevationFromTenths(RoundHalfEven(e * 10.0));
    return true;
}

// The points of a line before its last one, as SampleAt gives them, when every
// position is a finite value well inside the range of int: there floor() is the
// truncation of a value not below 0 (-0 too), a negative value lies off the grid,
// and the bilinear value lies within the int16_t heights, far below 2^52.
template <bool kCover>
void SampleLineBody(const GridSampler& g, float xA, float yA, float sx, float sy, int from, int to,
                    double* heights, uint8_t* classes)
{
    const int16_t* const elevations = g.elevations;
    const uint8_t* const cover = g.cover;
    const size_t nx = size_t(g.nx), coverNx = size_t(g.coverNx);
    const int maxC = g.upperX, maxR = g.upperY, coverMaxC = g.coverUpperX;
    const float endX = float(maxC) + 1, endY = float(maxR) + 1;   // floor(x) <= maxC: x < maxC + 1
    const float noData = g.noData;
    constexpr double kTwo52 = 4503599627370496.0;
    for (int i = from; i < to; ++i) {
        const float x = xA + sx * float(i), y = yA + sy * float(i);
        float elevation = noData;
        uint8_t cls = 0;
        if (x >= 0 && y >= 0 && x < endX && y < endY) {
            const int c = int(x), r = int(y);
            const double fx = double(x) - double(c), fy = double(y) - double(r);
            if (kCover && c <= coverMaxC)
                cls = cover[size_t(r) * coverNx + size_t(c)];
            const int c1 = c + 1 < maxC ? c + 1 : maxC;
            const int r1 = r + 1 < maxR ? r + 1 : maxR;
            const int16_t* row = elevations + size_t(r) * nx;
            const int16_t* row1 = elevations + size_t(r1) * nx;
            const double e = (double(row1[c1]) * fx + double(row1[c]) * (1 - fx)) * fy
                             + (double(row[c1]) * fx + double(row[c]) * (1 - fx)) * (1 - fy);
            // RoundHalfEven without its guard for values beyond 2^52.
            const double v = e * 10.0;
            const double whole = (std::fabs(v) + kTwo52) - kTwo52;
            elevation = ElevationFromTenths(v >= 0 ? whole : -whole);
        }
        heights[size_t(i) + 3] = elevation;
        classes[size_t(i) + 3] = cls;
    }
}

#if defined(__SSE2__)
// SampleLineBody four points at a time with SSE2: the same IEEE operations in the
// same order on each lane, so each lane gives what the scalar code gives. Blocks
// with a point off the grid go through SampleLineBody. Needs nx and the rows
// below 32768 (the row offsets are 16-bit products).
template <bool kCover>
void SampleLineSse2(const GridSampler& g, float xA, float yA, float sx, float sy, int n, double* heights,
                    uint8_t* classes)
{
    const int16_t* const elevations = g.elevations;
    const uint8_t* const cover = g.cover;
    const size_t coverNx = size_t(g.coverNx);
    const int coverMaxC = g.coverUpperX;
    const __m128 vxA = _mm_set1_ps(xA), vyA = _mm_set1_ps(yA), vsx = _mm_set1_ps(sx), vsy = _mm_set1_ps(sy);
    const __m128 zero = _mm_setzero_ps();
    const __m128 endX = _mm_set1_ps(float(g.upperX) + 1), endY = _mm_set1_ps(float(g.upperY) + 1);
    const __m128i maxC = _mm_set1_epi32(g.upperX), maxR = _mm_set1_epi32(g.upperY), nx = _mm_set1_epi32(g.nx);
    const __m128d one = _mm_set1_pd(1.0), ten = _mm_set1_pd(10.0), tenth = _mm_set1_pd(0.1);
    const __m128d two52 = _mm_set1_pd(4503599627370496.0), zeroD = _mm_setzero_pd();
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128i vi = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);

    // Two lanes of the bilinear value, rounded to 0.1 m through float, stored.
    const auto finish = [&](__m128d fx, __m128d fy, __m128i h00, __m128i h10, __m128i h01, __m128i h11, double* out) {
        const __m128d d00 = _mm_cvtepi32_pd(h00), d10 = _mm_cvtepi32_pd(h10);
        const __m128d d01 = _mm_cvtepi32_pd(h01), d11 = _mm_cvtepi32_pd(h11);
        const __m128d gx = _mm_sub_pd(one, fx), gy = _mm_sub_pd(one, fy);
        const __m128d top = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(d11, fx), _mm_mul_pd(d01, gx)), fy);
        const __m128d bottom = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(d10, fx), _mm_mul_pd(d00, gx)), gy);
        const __m128d v = _mm_mul_pd(_mm_add_pd(top, bottom), ten);
        const __m128d whole = _mm_sub_pd(_mm_add_pd(_mm_andnot_pd(sign, v), two52), two52);
        const __m128d rounded = _mm_xor_pd(whole, _mm_and_pd(_mm_cmplt_pd(v, zeroD), sign));
        _mm_storeu_pd(out, _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(rounded, tenth))));
    };

    int i = 0;
    for (; i + 4 <= n; i += 4, vi = _mm_add_epi32(vi, four)) {
        const __m128 fi = _mm_cvtepi32_ps(vi);
        const __m128 x = _mm_add_ps(vxA, _mm_mul_ps(vsx, fi)), y = _mm_add_ps(vyA, _mm_mul_ps(vsy, fi));
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmpge_ps(y, zero)),
                                         _mm_and_ps(_mm_cmplt_ps(x, endX), _mm_cmplt_ps(y, endY)));
        if (_mm_movemask_ps(inside) != 15) {
            SampleLineBody<kCover>(g, xA, yA, sx, sy, i, i + 4, heights, classes);
            continue;
        }
        const __m128i c = _mm_cvttps_epi32(x), r = _mm_cvttps_epi32(y);
        // c + 1 and r + 1, held to the last column and row (a compare gives -1).
        const __m128i dc = _mm_sub_epi32(_mm_setzero_si128(), _mm_cmplt_epi32(c, maxC));
        const __m128i r1 = _mm_sub_epi32(r, _mm_cmplt_epi32(r, maxR));
        const __m128i i00 = _mm_add_epi32(_mm_madd_epi16(r, nx), c);
        const __m128i i01 = _mm_add_epi32(_mm_madd_epi16(r1, nx), c);
        alignas(16) int32_t at[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at[0]), i00);
        _mm_store_si128(reinterpret_cast<__m128i*>(at[1]), _mm_add_epi32(i00, dc));
        _mm_store_si128(reinterpret_cast<__m128i*>(at[2]), i01);
        _mm_store_si128(reinterpret_cast<__m128i*>(at[3]), _mm_add_epi32(i01, dc));
        const auto load = [&](int k, int a, int b) {
            return _mm_setr_epi32(elevations[at[k][a]], elevations[at[k][b]], 0, 0);
        };
        const __m128d fxLo = _mm_sub_pd(_mm_cvtps_pd(x), _mm_cvtepi32_pd(c));
        const __m128d fyLo = _mm_sub_pd(_mm_cvtps_pd(y), _mm_cvtepi32_pd(r));
        const __m128d fxHi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_cvtepi32_pd(_mm_shuffle_epi32(c, 0xEE)));
        const __m128d fyHi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(y, y)), _mm_cvtepi32_pd(_mm_shuffle_epi32(r, 0xEE)));
        finish(fxLo, fyLo, load(0, 0, 1), load(1, 0, 1), load(2, 0, 1), load(3, 0, 1), heights + size_t(i) + 3);
        finish(fxHi, fyHi, load(0, 2, 3), load(1, 2, 3), load(2, 2, 3), load(3, 2, 3), heights + size_t(i) + 5);
        if (kCover) {
            alignas(16) int32_t cc[4], rr[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(cc), c);
            _mm_store_si128(reinterpret_cast<__m128i*>(rr), r);
            for (int k = 0; k < 4; ++k)
                classes[size_t(i + k) + 3] = cc[k] <= coverMaxC ? cover[size_t(rr[k]) * coverNx + size_t(cc[k])] : 0;
        } else {
            std::memset(classes + size_t(i) + 3, 0, 4);
        }
    }
    SampleLineBody<kCover>(g, xA, yA, sx, sy, i, n, heights, classes);
}
#endif

#if defined(OVX_LINE_AVX2)
// Four lanes of the bilinear value from the heights of the cell (h00), its east
// (h10), north (h01) and north-east (h11) neighbours, rounded to 0.1 m through
// float, stored: the operations of SampleLineBody in its order.
__attribute__((target("avx2"))) inline void FinishAvx2(__m256d fx, __m256d fy, __m128i h00, __m128i h10,
                                                        __m128i h01, __m128i h11, double* out)
{
    const __m256d one = _mm256_set1_pd(1.0), ten = _mm256_set1_pd(10.0), tenth = _mm256_set1_pd(0.1);
    const __m256d two52 = _mm256_set1_pd(4503599627370496.0), sign = _mm256_set1_pd(-0.0);
    const __m256d d00 = _mm256_cvtepi32_pd(h00), d10 = _mm256_cvtepi32_pd(h10);
    const __m256d d01 = _mm256_cvtepi32_pd(h01), d11 = _mm256_cvtepi32_pd(h11);
    const __m256d gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
    const __m256d top = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(d11, fx), _mm256_mul_pd(d01, gx)), fy);
    const __m256d bottom = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(d10, fx), _mm256_mul_pd(d00, gx)), gy);
    const __m256d v = _mm256_mul_pd(_mm256_add_pd(top, bottom), ten);
    const __m256d whole = _mm256_sub_pd(_mm256_add_pd(_mm256_andnot_pd(sign, v), two52), two52);
    const __m256d rounded = _mm256_xor_pd(whole, _mm256_and_pd(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_LT_OQ), sign));
    _mm256_storeu_pd(out, _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mul_pd(rounded, tenth))));
}

// The heights of the cells (c, r) of eight points well on the grid (h00), of their
// east (h10), north (h01) and north-east (h11) neighbours, held to the last column
// and row. The heights of a cell and of its east neighbour are one 32-bit load of
// the pair starting at column min(c, last - 1): in the last column both are its
// upper half. Scalar loads: faster here than the gathers.
__attribute__((target("avx2"))) inline void CornersAvx2(const int16_t* elevations, __m256i c, __m256i r,
                                                         __m256i maxC, __m256i maxR, __m256i nx, __m256i pairC,
                                                         __m256i& h00, __m256i& h10, __m256i& h01, __m256i& h11)
{
    const __m256i inner = _mm256_cmpgt_epi32(maxC, c);   // c < last column
    const __m256i r1 = _mm256_sub_epi32(r, _mm256_cmpgt_epi32(maxR, r));
    const __m256i pc = _mm256_min_epi32(c, pairC);
    const __m256i p0 = _mm256_add_epi32(_mm256_madd_epi16(r, nx), pc);
    const __m256i p1 = _mm256_add_epi32(_mm256_madd_epi16(r1, nx), pc);
    alignas(32) int32_t q0[8], q1[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(q0), p0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q1), p1);
    int32_t a0[8], a1[8];
    for (int k = 0; k < 8; ++k) {
        std::memcpy(&a0[k], elevations + q0[k], 4);
        std::memcpy(&a1[k], elevations + q1[k], 4);
    }
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a0));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a1));
    h10 = _mm256_srai_epi32(w0, 16);
    h11 = _mm256_srai_epi32(w1, 16);
    h00 = _mm256_blendv_epi8(h10, _mm256_srai_epi32(_mm256_slli_epi32(w0, 16), 16), inner);
    h01 = _mm256_blendv_epi8(h11, _mm256_srai_epi32(_mm256_slli_epi32(w1, 16), 16), inner);
}

// The land-cover classes of the cells (c, r) of eight points well on the grid.
template <bool kCover>
__attribute__((target("avx2"))) inline void ClassesAvx2(const GridSampler& g, __m256i c, __m256i r, uint8_t* out)
{
    if (kCover) {
        alignas(32) int32_t cc[8], rr[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(cc), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(rr), r);
        for (int k = 0; k < 8; ++k)
            out[k] = cc[k] <= g.coverUpperX ? g.cover[size_t(rr[k]) * size_t(g.coverNx) + size_t(cc[k])] : 0;
    } else {
        std::memset(out, 0, 4);
        std::memset(out + 4, 0, 4);
    }
}

// SampleLineSse2 eight points at a time with AVX2, under the same conditions, and
// besides on a grid of at least two columns.
template <bool kCover>
__attribute__((target("avx2"))) void SampleLineAvx2(const GridSampler& g, float xA, float yA, float sx, float sy,
                                                     int n, double* heights, uint8_t* classes)
{
    const int16_t* const elevations = g.elevations;
    const __m256 vxA = _mm256_set1_ps(xA), vyA = _mm256_set1_ps(yA), vsx = _mm256_set1_ps(sx), vsy = _mm256_set1_ps(sy);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 endX = _mm256_set1_ps(float(g.upperX) + 1), endY = _mm256_set1_ps(float(g.upperY) + 1);
    const __m256i maxC = _mm256_set1_epi32(g.upperX), maxR = _mm256_set1_epi32(g.upperY), nx = _mm256_set1_epi32(g.nx);
    const __m256i pairC = _mm256_set1_epi32(g.upperX - 1);
    __m256i vi = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8);

    int i = 0;
    for (; i + 8 <= n; i += 8, vi = _mm256_add_epi32(vi, eight)) {
        const __m256 fi = _mm256_cvtepi32_ps(vi);
        const __m256 x = _mm256_add_ps(vxA, _mm256_mul_ps(vsx, fi)), y = _mm256_add_ps(vyA, _mm256_mul_ps(vsy, fi));
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, zero, _CMP_GE_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(x, endX, _CMP_LT_OQ), _mm256_cmp_ps(y, endY, _CMP_LT_OQ)));
        if (_mm256_movemask_ps(inside) != 255) {
            _mm256_zeroupper();
            SampleLineBody<kCover>(g, xA, yA, sx, sy, i, i + 8, heights, classes);
            continue;
        }
        const __m256i c = _mm256_cvttps_epi32(x), r = _mm256_cvttps_epi32(y);
        __m256i h00, h10, h01, h11;
        CornersAvx2(elevations, c, r, maxC, maxR, nx, pairC, h00, h10, h01, h11);

        const __m256d fxLo = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)),
                                           _mm256_cvtepi32_pd(_mm256_castsi256_si128(c)));
        const __m256d fyLo = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(y)),
                                           _mm256_cvtepi32_pd(_mm256_castsi256_si128(r)));
        const __m256d fxHi = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)),
                                           _mm256_cvtepi32_pd(_mm256_extracti128_si256(c, 1)));
        const __m256d fyHi = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)),
                                           _mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1)));
        FinishAvx2(fxLo, fyLo, _mm256_castsi256_si128(h00), _mm256_castsi256_si128(h10),
                   _mm256_castsi256_si128(h01), _mm256_castsi256_si128(h11), heights + size_t(i) + 3);
        FinishAvx2(fxHi, fyHi, _mm256_extracti128_si256(h00, 1), _mm256_extracti128_si256(h10, 1),
                   _mm256_extracti128_si256(h01, 1), _mm256_extracti128_si256(h11, 1), heights + size_t(i) + 7);
        ClassesAvx2<kCover>(g, c, r, classes + size_t(i) + 3);
    }
    // The compiler does not clear the upper halves of the vector registers on leaving a
    // function built for a wider unit than the rest of the program; left in use, they
    // slow down the SSE code after it (the engine's: by half, measured).
    _mm256_zeroupper();
    SampleLineBody<kCover>(g, xA, yA, sx, sy, i, n, heights, classes);
}
#endif

// The build of the lines' fast loop: the widest this processor runs, unless a test
// has chosen another. (An AVX-512 build of the arithmetic, eight lanes at once, made
// the combined coverage slower here than this one.)
LineVectorBuild WidestLineBuild()
{
#if defined(OVX_LINE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return LineVectorBuild::Avx2;
#endif
#if defined(__SSE2__)
    return LineVectorBuild::Sse2;
#else
    return LineVectorBuild::Scalar;
#endif
}

std::atomic<LineVectorBuild> lineBuild{WidestLineBuild()};

bool WellInside(float v) { return v >= -1048576.0f && v <= 1048576.0f; }   // 2^20, false for NaN

template <bool kCover>
void SampleLine(const GridSampler& g, float xA, float yA, float xB, float yB, int n, double* heights,
                uint8_t* classes)
{
    const float sx = (xB - xA) / float(n), sy = (yB - yA) / float(n);
    float e;
    uint8_t cls;
    if (WellInside(xA) && WellInside(yA) && WellInside(xB) && WellInside(yB) && n <= 1048576) {
        const LineVectorBuild build = lineBuild.load(std::memory_order_relaxed);
        const bool rowsFit = g.nx < 32768 && g.upperY < 32767;
#if defined(OVX_LINE_AVX2)
        if (build == LineVectorBuild::Avx2 && rowsFit && g.upperX >= 1)
            SampleLineAvx2<kCover>(g, xA, yA, sx, sy, n, heights, classes);
        else
#endif
#if defined(__SSE2__)
        if (build != LineVectorBuild::Scalar && rowsFit)
            SampleLineSse2<kCover>(g, xA, yA, sx, sy, n, heights, classes);
        else
#endif
            SampleLineBody<kCover>(g, xA, yA, sx, sy, 0, n, heights, classes);
    } else {
        for (int i = 0; i < n; ++i) {
            SampleAt<kCover>(g, xA + sx * float(i), yA + sy * float(i), e, cls);
            heights[size_t(i) + 3] = e;
            classes[size_t(i) + 3] = cls;
        }
    }
    // The last point is end B itself: n steps of the rounded offsets can end a hair
    // beside it, off the grid when B stands on its edge.
    SampleAt<kCover>(g, xB, yB, e, cls);
    heights[size_t(n) + 3] = e;
    classes[size_t(n) + 3] = cls;
}

}  // namespace

GridSampler GridSampler::Current()
{
    GridSampler g;
    g.elevations = ElevationGrid.data();
    g.nx = ElevationGrid.nx();
    g.upperX = ElevationGrid.UpperX();
    g.upperY = ElevationGrid.UpperY();
    if (LandCoverMode && LandCoverGrid.UpperY() == g.upperY) {
        g.cover = LandCoverGrid.data();
        g.coverNx = LandCoverGrid.nx();
        g.coverUpperX = LandCoverGrid.UpperX();
    }
    g.noData = MapNoData;
    return g;
}

bool GridSampler::At(float x, float y, float& elevation, uint8_t& cover) const
{
    return this->cover != nullptr ? SampleAt<true>(*this, x, y, elevation, cover)
                                  : SampleAt<false>(*this, x, y, elevation, cover);
}

void GridSampler::Line(float xA, float yA, float xB, float yB, int n, double* heights, uint8_t* classes) const
{
    if (cover != nullptr)
        SampleLine<true>(*this, xA, yA, xB, yB, n, heights, classes);
    else
        SampleLine<false>(*this, xA, yA, xB, yB, n, heights, classes);
}

bool LineVectorBuildAvailable(LineVectorBuild build)
{
    return int(build) <= int(WidestLineBuild());
}

bool UseLineVectorBuild(LineVectorBuild build)
{
    if (!LineVectorBuildAvailable(build))
        return false;
    lineBuild.store(build, std::memory_order_relaxed);
    return true;
}

LineVectorBuild LineVectorBuildInUse()
{
    return lineBuild.load(std::memory_order_relaxed);
}

bool GridElevationAt(float x, float y, float& elevation, uint8_t& cover)
{
    return GridSampler::Current().At(x, y, elevation, cover);
}

bool LatLonToGridCell(double lon, double lat, float& x, float& y, float& elevation, int16_t whole,
                      uint8_t& cover)
{
    const MapCornersType& c = MapCorners;
    if (c.lon1 < -180 && lon > 0)
        lon -= 360;
    if (c.lon3 > 180 && lon < 0)
        lon += 360;

    double fx, fy;
    if (TryDivide(lon - c.lon1, static_cast<double>(c.lon3) - c.lon1, fx)) {
        fx *= ElevationGrid.UpperX();
        if (std::isfinite(fx))
            x = static_cast<float>(fx);
    }
    if (TryDivide(lat - c.lat3, static_cast<double>(c.lat1) - c.lat3, fy)) {
        fy *= ElevationGrid.UpperY();
        if (std::isfinite(fy))
            y = static_cast<float>(fy);
    }
    if (whole) {
        TryRoundEven(x, x);
        TryRoundEven(y, y);
    }
    return GridElevationAt(x, y, elevation, cover);
}

