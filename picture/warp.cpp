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

// How a warped source value reaches a destination pixel: the mode, contrast and
// brightness of one warp.
struct PixelPut {
    Combiner combine;
    double c;
    double offset;
    bool plainReplace;

    PixelPut(int16_t mode, float contrast, float brightness)
    {
        c = contrast;
        offset = (double(brightness) - c) * 128.0;
        double opacity = 1.0;
        if (mode == WarpMode::Blend) {
            offset = (1.0 - c) * 128.0;
            opacity = std::max(0.0, std::min(1.0, double(brightness) / 2.0));
        }
        combine = Combiner{mode, opacity, 1.0 - opacity};
        plainReplace = mode != WarpMode::Blend && mode != WarpMode::Multiply && mode != WarpMode::BitwiseAnd;
    }

    // The source at pixel (i, j) (1-based) and the fractions tx, ty towards the
    // next column and row, into d; a white pixel that is transparent leaves d as
    // it is.
    inline void operator()(int32_t& d, const PixelArray& source, int32_t i, int32_t j, float tx, float ty,
                           bool nearest, bool whiteTransparent) const
    {
        const int32_t p = source(i, j);
        const int32_t pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
        if (whiteTransparent && pr >= 253 && pg >= 253 && pb >= 253)
            return;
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
            const int32_t i2 = std::min(i + 1, source.width);
            const int32_t j2 = std::min(j + 1, source.height);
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
};

// The rows and columns of a destination rectangle inside the array; false when
// nothing of it is.
struct DestRect {
    int64_t rowFirst, rowLast, colFirst, colLast;
    double rowSpan, colSpan;   // a rectangle of one pixel each way has factor 0
};
bool ClipRect(const PixelArray& destination, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
              DestRect& r)
{
    r.rowFirst = std::max<int64_t>(1, int64_t(destY) + 1);
    r.rowLast = std::min<int64_t>(destination.height, int64_t(destY) + destHeight);
    r.colFirst = std::max<int64_t>(1, int64_t(destX) + 1);
    r.colLast = std::min<int64_t>(destination.width, int64_t(destX) + destWidth);
    r.rowSpan = destHeight > 1 ? double(destHeight) - 1.0 : 0.0;
    r.colSpan = destWidth > 1 ? double(destWidth) - 1.0 : 0.0;
    return r.rowFirst <= r.rowLast && r.colFirst <= r.colLast;
}

// After row r, which met the source when filled: whether the warp goes on. It
// lets events run every 32 rows (telling the engine's progress when asked) and
// ends on a stop, or at the first row that meets nothing after rows that did.
bool GoOnAfterRow(int64_t r, bool filled, bool& reached, bool showProgress)
{
    reached = reached || filled;
    if (r % 32 == 0) {
        if (showProgress)
            EngineProgressCallback(int32_t(r));
        LetEventsRun();
        if (RunLevel == 0)
            return false;
    }
    return filled || !reached;
}

}  // namespace

void WarpPixels(PixelArray& destination, int32_t destX, int32_t destY, int32_t destWidth,
                int32_t destHeight, const PixelArray& source, float x1, float y1, float x2, float y2,
                float x3, float y3, float x4, float y4, int16_t mode, float contrast, float brightness,
                bool noProgress, bool nearest, bool whiteTransparent)
{
    const PixelPut put(mode, contrast, brightness);
    DestRect rect;
    if (!ClipRect(destination, destX, destY, destWidth, destHeight, rect) || source.width < 1 || source.height < 1)
        return;

    const float fsw = float(source.width);
    const float fsh = float(source.height);
    bool reached = false;

    for (int64_t r = rect.rowFirst; r <= rect.rowLast; ++r) {
        const double fy = rect.rowSpan > 0 ? double(r - destY - 1) / rect.rowSpan : 0.0;
        const double xl = x1 + (double(x4) - x1) * fy + 1.0;
        const double yl = y1 + (double(y4) - y1) * fy + 1.0;
        const double xr = x2 + (double(x3) - x2) * fy + 1.0;
        const double yr = y2 + (double(y3) - y2) * fy + 1.0;
        int32_t* out = destination.row(int32_t(r));
        bool filled = false;

        // Only the columns that can meet the source are visited: a tile warped into
        // a large destination costs its own pixels, not the destination's.
        int64_t from = rect.colFirst, to = rect.colLast;
        {
            const double stepX = rect.colSpan > 0 ? (xr - xl) / rect.colSpan : 0.0;
            const double stepY = rect.colSpan > 0 ? (yr - yl) / rect.colSpan : 0.0;
            const int64_t k0 = int64_t(destX) + 1;   // the column of k = 0
            double ax = 0, bx = 0, ay = 0, by = 0;
            if (!ColumnsInside(xl, stepX, 1.0, fsw, ax, bx) || !ColumnsInside(yl, stepY, 1.0, fsh, ay, by)) {
                to = from - 1;
            } else {
                const double lo = std::max(ax, ay), hi = std::min(bx, by);
                const double kFirst = double(rect.colFirst - k0), kLast = double(rect.colLast - k0);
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
            const double fx = rect.colSpan > 0 ? double(col - destX - 1) / rect.colSpan : 0.0;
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
            put(out[col - 1], source, i, j, sx - float(i), sy - float(j), nearest, whiteTransparent);
        }

        if (!GoOnAfterRow(r, filled, reached, !noProgress))
            return;
    }
}

void WarpPixelsRowsOf(PixelArray& destination, int32_t destX, int32_t destY, int32_t destWidth,
                      int32_t destHeight, const PixelArray& source, const double xs[4], const double qs[4],
                      const std::function<double(double)>& rowOf, int16_t mode, float contrast, float brightness)
{
    const PixelPut put(mode, contrast, brightness);
    DestRect rect;
    if (!ClipRect(destination, destX, destY, destWidth, destHeight, rect) || source.width < 1 || source.height < 1)
        return;

    // The source covers its pixels' areas: from half a pixel before the first
    // centre to half a pixel after the last.
    const double xLow = -0.5, xHigh = double(source.width) - 0.5;
    const double yLow = -0.5, yHigh = double(source.height) - 0.5;
    const auto sample = [](double s, int32_t n, int32_t& i, float& t) {
        s = std::clamp(s, 0.0, double(n) - 1.0) + 1.0;
        i = int32_t(s);
        t = float(s - double(i));
    };
    bool reached = false;

    for (int64_t r = rect.rowFirst; r <= rect.rowLast; ++r) {
        const double fy = rect.rowSpan > 0 ? double(r - destY - 1) / rect.rowSpan : 0.0;
        const double xl = xs[0] + (xs[3] - xs[0]) * fy;
        const double ql = qs[0] + (qs[3] - qs[0]) * fy;
        const double xr = xs[1] + (xs[2] - xs[1]) * fy;
        const double qr = qs[1] + (qs[2] - qs[1]) * fy;
        int32_t* out = destination.row(int32_t(r));
        bool filled = false;

        for (int64_t col = rect.colFirst; col <= rect.colLast; ++col) {
            const double fx = rect.colSpan > 0 ? double(col - destX - 1) / rect.colSpan : 0.0;
            const double sx = xl + fx * (xr - xl);
            const double sy = sx >= xLow && sx <= xHigh ? rowOf(ql + fx * (qr - ql)) : yLow - 1.0;
            if (!(sx >= xLow && sx <= xHigh && sy >= yLow && sy <= yHigh)) {
                if (filled)
                    break;
                continue;
            }
            filled = true;
            int32_t i = 1, j = 1;
            float tx = 0, ty = 0;
            sample(sx, source.width, i, tx);
            sample(sy, source.height, j, ty);
            put(out[col - 1], source, i, j, tx, ty, false, false);
        }

        if (!GoOnAfterRow(r, filled, reached, false))
            return;
    }
}
