#include "picture/warp.h"

#include "platform/numeric.h"
#include "runtime/operation.h"

#include <algorithm>
#include <cmath>

namespace {

// A computed byte stored: clamped to 0..255, halves to even.
inline int32_t StoreByte(double v)
{
    if (!(v > 0.0))   // also NaN
        return 0;
    if (v >= 255.0)
        return 255;
    return int32_t(std::nearbyint(v));
}

struct Combiner {
    int16_t mode;
    double opacity;
    double keep;

    inline int32_t operator()(double value, int32_t d) const
    {
        switch (mode) {
        case WarpMode::Blend: return StoreByte(d * keep + opacity * value);
        case WarpMode::Multiply: return StoreByte(value * d / 255.0);
        case WarpMode::BitwiseAnd: return StoreByte(value) & d;
        default: return StoreByte(value);
        }
    }
};

// The columns k = 0, 1, ... of a destination row (source position a + b k along
// one axis) that can fall inside lo..hi: [first, last], widened by two columns and
// a thousandth of a pixel either way so that the exact test at each column, in
// single precision, decides as it would over the whole row. False when none can.
bool ColumnsInside(double a, double b, double lo, double hi, double& first, double& last)
{
    constexpr double kSlack = 1e-3;
    if (std::fabs(b) < 1e-9) {
        if (a < lo - kSlack || a > hi + kSlack)
            return false;
        first = -1e300;
        last = 1e300;
        return true;
    }
    double k1 = (lo - kSlack - a) / b, k2 = (hi + kSlack - a) / b;
    if (k1 > k2)
        std::swap(k1, k2);
    first = k1 - 2;
    last = k2 + 2;
    return true;
}

}  // namespace

void WarpPixels(PixelArray& destination, int32_t destX, int32_t destY, int32_t destWidth,
                int32_t destHeight, const PixelArray& source, float x1, float y1, float x2, float y2,
                float x3, float y3, float x4, float y4, int16_t mode, float contrast, float brightness,
                bool noProgress, bool nearest, bool whiteTransparent)
{
    const double c = contrast;
    double offset = (double(brightness) - c) * 128.0;
    double opacity = 1.0;
    if (mode == WarpMode::Blend) {
        offset = (1.0 - c) * 128.0;
        opacity = std::max(0.0, std::min(1.0, double(brightness) / 2.0));
    }
    const Combiner combine{mode, opacity, 1.0 - opacity};
    const bool plainReplace = mode != WarpMode::Blend && mode != WarpMode::Multiply && mode != WarpMode::BitwiseAnd;

    const int64_t rowFirst = std::max<int64_t>(1, int64_t(destY) + 1);
    const int64_t rowLast = std::min<int64_t>(destination.height, int64_t(destY) + destHeight);
    const int64_t colFirst = std::max<int64_t>(1, int64_t(destX) + 1);
    const int64_t colLast = std::min<int64_t>(destination.width, int64_t(destX) + destWidth);
    if (rowFirst > rowLast || colFirst > colLast || source.width < 1 || source.height < 1)
        return;

    const int32_t sw = source.width;
    const int32_t sh = source.height;
    const float fsw = float(sw);
    const float fsh = float(sh);
    // A rectangle of one pixel each way would divide by zero: its factor is 0.
    const double rowSpan = destHeight > 1 ? double(destHeight) - 1.0 : 0.0;
    const double colSpan = destWidth > 1 ? double(destWidth) - 1.0 : 0.0;
    bool reached = false;

    for (int64_t r = rowFirst; r <= rowLast; ++r) {
        const double fy = rowSpan > 0 ? double(r - destY - 1) / rowSpan : 0.0;
        const double xl = x1 + (double(x4) - x1) * fy + 1.0;
        const double yl = y1 + (double(y4) - y1) * fy + 1.0;
        const double xr = x2 + (double(x3) - x2) * fy + 1.0;
        const double yr = y2 + (double(y3) - y2) * fy + 1.0;
        int32_t* out = destination.row(int32_t(r));
        bool filled = false;

        // Only the columns that can meet the source are visited: a tile warped into
        // a large destination costs its own pixels, not the destination's.
        int64_t from = colFirst, to = colLast;
        {
            const double stepX = colSpan > 0 ? (xr - xl) / colSpan : 0.0;
            const double stepY = colSpan > 0 ? (yr - yl) / colSpan : 0.0;
            const int64_t k0 = int64_t(destX) + 1;   // the column of k = 0
            double ax = 0, bx = 0, ay = 0, by = 0;
            if (!ColumnsInside(xl, stepX, 1.0, fsw, ax, bx) || !ColumnsInside(yl, stepY, 1.0, fsh, ay, by)) {
                to = from - 1;
            } else {
                const double lo = std::max(ax, ay), hi = std::min(bx, by);
                const double kFirst = double(colFirst - k0), kLast = double(colLast - k0);
                if (lo > hi || lo > kLast || hi < kFirst) {
                    to = from - 1;
                } else {
                    if (lo > kFirst)
                        from = k0 + int64_t(std::floor(lo));
                    if (hi < kLast)
                        to = k0 + int64_t(std::ceil(hi));
                }
            }
        }

        for (int64_t col = from; col <= to; ++col) {
            const double fx = colSpan > 0 ? double(col - destX - 1) / colSpan : 0.0;
            const float sx = float(xl + fx * (xr - xl));
            const float sy = float(yl + fx * (yr - yl));
            if (!(sx >= 1.0f && sx <= fsw && sy >= 1.0f && sy <= fsh)) {
                if (filled)
                    break;
                continue;
            }
            filled = true;
            const int32_t i = int32_t(sx);   // sx >= 1: truncation is the floor
            const int32_t j = int32_t(sy);
            const int32_t p = source(i, j);
            const int32_t pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
            if (whiteTransparent && pr >= 253 && pg >= 253 && pb >= 253)
                continue;
            int32_t& d = out[col - 1];
            const int32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
            int32_t nr, ng, nb;
            if (nearest) {
                if (plainReplace) {
                    nr = pr; ng = pg; nb = pb;
                } else {
                    nr = combine(pr, dr);
                    ng = combine(pg, dg);
                    nb = combine(pb, db);
                }
            } else {
                const int32_t i2 = std::min(i + 1, sw);
                const int32_t j2 = std::min(j + 1, sh);
                const float tx = sx - float(i);
                const float ty = sy - float(j);
                const int32_t q12 = source(i, j2), q22 = source(i2, j2), q21 = source(i2, j);
                auto lerp = [&](int shift) {
                    const double a = (p >> shift) & 0xFF, b = (q21 >> shift) & 0xFF;
                    const double e = (q12 >> shift) & 0xFF, f = (q22 >> shift) & 0xFF;
                    return ((f * tx + e * (1.0 - tx)) * ty + (b * tx + a * (1.0 - tx)) * (1.0 - ty)) * c + offset;
                };
                nr = combine(lerp(16), dr);
                ng = combine(lerp(8), dg);
                nb = combine(lerp(0), db);
            }
            d = (d & int32_t(0xFF000000u)) | (nr << 16) | (ng << 8) | nb;
        }

        if (filled)
            reached = true;
        if (r % 32 == 0) {
            if (!noProgress)
                EngineProgressCallback(int32_t(r));
            LetEventsRun();
            if (RunLevel == 0)
                return;
        }
        if (!filled && reached)
            return;
    }
}
