#include "network/shownlines.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Side of a tile of the cover, in pixels (a word of a bit row spans 64 / kTile
// tiles), and the longest piece of a strip looked at pixel by pixel.
constexpr int kTile = 8;
constexpr double kPieceLength = 4 * kTile;
// The toolkit's wide lines keep within 0.03 pixels of their rectangle; a quarter
// of a pixel each way keeps every decision on the safe side.
constexpr double kWideSlack = 0.25;
// The pixels of a one-pixel line lie within half a pixel of its segment.
constexpr double kThinReach = 0.5 + 1.0 / 64;
// Wide lines with an end further out than this are kept as they are and cover
// nothing: the toolkit's fixed-point rasteriser is not taken at its word out there.
constexpr int kTrustedReach = 8192;

// The points p (pixel (x, y) being the point (x, y)) with lo <= (p - o).u <= hi and
// |(p - o).n| <= h: a rectangle around the segment from o along the unit vector u.
struct Strip {
    double ox = 0, oy = 0, ux = 0, uy = 0, nx = 0, ny = 0, lo = 0, hi = 0, h = 0;
};

// outer: a strip holding every pixel the line may set; else (wide lines) one whose
// pixels the line surely sets.
Strip StripOf(const PictureLine& l, bool outer)
{
    Strip s;
    const double dx = double(l.x2) - l.x1, dy = double(l.y2) - l.y1, len = std::sqrt(dx * dx + dy * dy);
    s.ux = dx / len;
    s.uy = dy / len;
    s.nx = -s.uy;
    s.ny = s.ux;
    if (l.width > 1) {
        // The toolkit takes the pixel whose centre (x + 0.5, y + 0.5) lies inside.
        const double slack = outer ? kWideSlack : -kWideSlack;
        s.ox = l.x1 - 0.5;
        s.oy = l.y1 - 0.5;
        s.lo = -slack;
        s.hi = len + slack;
        s.h = l.width / 2.0 + slack;
    } else {
        // The end pixel is left out, so the last pixel lies at least a third of
        // a pixel short of the end.
        s.ox = l.x1;
        s.oy = l.y1;
        s.lo = -1.0 / 64;
        s.hi = len - 0.25;
        s.h = kThinReach;
    }
    return s;
}

// The stretches of the rows inside a strip. Across a row each of the two
// conditions of the strip holds on an interval of x that moves with y at a fixed
// rate (or, along a row parallel to the strip's side, everywhere or nowhere).
class RowSpans {
public:
    explicit RowSpans(const Strip& s) : s_(s)
    {
        if (s.nx != 0) {
            slopeA_ = -s.ny / s.nx;
            halfA_ = s.h / std::fabs(s.nx);
        }
        if (s.ux != 0) {
            slopeB_ = -s.uy / s.ux;
            loB_ = s.lo / s.ux;
            hiB_ = s.hi / s.ux;
            if (loB_ > hiB_)
                std::swap(loB_, hiB_);
        }
    }
    // The stretch [xa, xb] of row y inside the strip; false when there is none.
    bool At(int y, double& xa, double& xb) const
    {
        const double ry = y - s_.oy;
        double lo = -HUGE_VAL, hi = HUGE_VAL;
        if (s_.nx != 0) {
            const double c = ry * slopeA_;
            lo = c - halfA_;
            hi = c + halfA_;
        } else if (std::fabs(ry * s_.ny) > s_.h) {
            return false;
        }
        if (s_.ux != 0) {
            const double c = ry * slopeB_;
            lo = std::max(lo, c + loB_);
            hi = std::min(hi, c + hiB_);
        } else {
            const double t = ry * s_.uy;
            if (t < s_.lo || t > s_.hi)
                return false;
        }
        xa = lo + s_.ox;
        xb = hi + s_.ox;
        return xa <= xb;
    }

private:
    const Strip& s_;
    double slopeA_ = 0, halfA_ = 0, slopeB_ = 0, loB_ = 0, hiB_ = 0;
};

// Whole pixels first..last of [a, b] within 0..limit.
bool PixelRange(double a, double b, int limit, int& first, int& last)
{
    a = std::max(0.0, std::ceil(a));
    b = std::min(double(limit), std::floor(b));
    if (!(a <= b))
        return false;
    first = int(a);
    last = int(b);
    return true;
}

// The pixels of a band of rows of a picture (rows top.. top + height - 1) set by
// lines already decided on (one bit each), with per tile the count of them and a
// running sum over the tiles not yet full, so that a line over full tiles only is
// settled at once. Rows are counted from the band's top inside; strips and pixels
// are given in the picture's rows.
class Cover {
public:
    Cover(int width, int top, int height)
        : top_(top), w_(width), h_(height), words_((width + 63) / 64), tilesX_((width + kTile - 1) / kTile),
          tilesY_((height + kTile - 1) / kTile), bits_(size_t(words_) * size_t(height), 0),
          count_(size_t(tilesX_) * size_t(tilesY_), 0), full_(count_.size(), 0),
          open_(size_t(tilesX_ + 1) * size_t(tilesY_ + 1), 0),
          refreshEvery_(std::max<int64_t>(64, int64_t(count_.size()) / 4))
    {
        for (int ty = 0; ty < tilesY_; ++ty)
            for (int tx = 0; tx < tilesX_; ++tx)
                full_[Tile(tx, ty)] = uint16_t(std::min(kTile, w_ - tx * kTile) * std::min(kTile, h_ - ty * kTile));
        Refresh();
    }

    // True when every pixel of the strip within the picture is set.
    bool Covers(const Strip& s)
    {
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (double t : {s.lo, s.hi})
            for (double side : {-s.h, s.h}) {
                const double x = s.ox + t * s.ux + side * s.nx, y = s.oy + t * s.uy + side * s.ny;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        int px0, px1, py0, py1;
        if (!PixelRange(x0, x1, w_ - 1, px0, px1) || !PixelRange(y0 - top_, y1 - top_, h_ - 1, py0, py1))
            return true;
        if (OpenTiles(px0 / kTile, py0 / kTile, px1 / kTile, py1 / kTile) == 0)
            return true;
        if (s.hi - s.lo > kPieceLength) {
            Strip first = s, second = s;
            first.hi = second.lo = (s.lo + s.hi) / 2;
            return Covers(first) && Covers(second);
        }
        const RowSpans rows(s);
        for (int y = py0; y <= py1; ++y) {
            double xa, xb;
            int a, b;
            if (rows.At(y + top_, xa, xb)
                && PixelRange(std::max(xa, double(px0)), std::min(xb, double(px1)), w_ - 1, a, b) && !SpanSet(y, a, b))
                return false;
        }
        return true;
    }

    // Sets every pixel of the strip within the picture.
    void Add(const Strip& s)
    {
        if (!(s.lo <= s.hi) || !(s.h >= 0))
            return;
        double y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (double t : {s.lo, s.hi})
            for (double side : {-s.h, s.h}) {
                const double y = s.oy + t * s.uy + side * s.ny;
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        int py0, py1;
        if (!PixelRange(y0 - top_, y1 - top_, h_ - 1, py0, py1))
            return;
        const RowSpans rows(s);
        for (int y = py0; y <= py1; ++y) {
            double xa, xb;
            int a, b;
            if (rows.At(y + top_, xa, xb) && PixelRange(xa, xb, w_ - 1, a, b))
                SetSpan(y, a, b);
        }
    }

    void Add(int x, int y)
    {
        y -= top_;
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return;
        uint64_t& word = bits_[size_t(y) * size_t(words_) + size_t(x >> 6)];
        const uint64_t bit = uint64_t(1) << (x & 63);
        if (word & bit)
            return;
        word |= bit;
        Count(x / kTile, y / kTile, 1);
    }

private:
    size_t Tile(int tx, int ty) const { return size_t(ty) * size_t(tilesX_) + size_t(tx); }

    static uint64_t WordMask(int k, int a, int b)
    {
        uint64_t m = ~uint64_t(0);
        if (k == a >> 6)
            m &= ~uint64_t(0) << (a & 63);
        if (k == b >> 6)
            m &= ~uint64_t(0) >> (63 - (b & 63));
        return m;
    }

    bool SpanSet(int y, int a, int b) const
    {
        const uint64_t* row = &bits_[size_t(y) * size_t(words_)];
        for (int k = a >> 6; k <= b >> 6; ++k) {
            const uint64_t m = WordMask(k, a, b);
            if ((row[k] & m) != m)
                return false;
        }
        return true;
    }

    void SetSpan(int y, int a, int b)
    {
        uint64_t* row = &bits_[size_t(y) * size_t(words_)];
        for (int k = a >> 6; k <= b >> 6; ++k) {
            const uint64_t fresh = WordMask(k, a, b) & ~row[k];
            if (!fresh)
                continue;
            row[k] |= fresh;
            // Counted per tile the new pixels fall in.
            constexpr uint64_t tileBits = (uint64_t(1) << kTile) - 1;
            for (uint64_t rest = fresh; rest;) {
                const int t = std::countr_zero(rest) / kTile;
                const uint64_t inTile = rest & (tileBits << (t * kTile));
                Count(k * (64 / kTile) + t, y / kTile, std::popcount(inTile));
                rest &= ~inTile;
            }
        }
    }

    void Count(int tx, int ty, int n)
    {
        if (n == 0)
            return;
        const size_t t = Tile(tx, ty);
        count_[t] = uint16_t(count_[t] + n);
        if (count_[t] == full_[t])
            stale_ = true;
    }

    // The number of tiles not yet full in tiles tx0..tx1, ty0..ty1; it may still
    // count tiles filled since the sums were last made.
    int64_t OpenTiles(int tx0, int ty0, int tx1, int ty1)
    {
        if (stale_ && ++sinceRefresh_ >= refreshEvery_)
            Refresh();
        const size_t stride = size_t(tilesX_ + 1);
        auto at = [&](int tx, int ty) { return open_[size_t(ty) * stride + size_t(tx)]; };
        return at(tx1 + 1, ty1 + 1) - at(tx0, ty1 + 1) - at(tx1 + 1, ty0) + at(tx0, ty0);
    }

    void Refresh()
    {
        const size_t stride = size_t(tilesX_ + 1);
        for (int ty = 0; ty < tilesY_; ++ty)
            for (int tx = 0; tx < tilesX_; ++tx) {
                const int32_t open = count_[Tile(tx, ty)] != full_[Tile(tx, ty)];
                open_[size_t(ty + 1) * stride + size_t(tx + 1)] = open + open_[size_t(ty) * stride + size_t(tx + 1)]
                    + open_[size_t(ty + 1) * stride + size_t(tx)] - open_[size_t(ty) * stride + size_t(tx)];
            }
        stale_ = false;
        sinceRefresh_ = 0;
    }

    int top_, w_, h_, words_, tilesX_, tilesY_;
    std::vector<uint64_t> bits_;
    std::vector<uint16_t> count_, full_;   // pixels set, pixels inside the picture
    std::vector<int32_t> open_;
    bool stale_ = false;
    int64_t sinceRefresh_ = 0, refreshEvery_;
};

// A strip holding strips a and b of the same direction.
Strip Enclosing(const Strip& a, const Strip& b)
{
    const double dx = b.ox - a.ox, dy = b.oy - a.oy;
    const double along = dx * a.ux + dy * a.uy, across = dx * a.nx + dy * a.ny;
    Strip s = a;
    s.h = std::max(a.h, std::fabs(across) + b.h);
    s.lo = std::min(a.lo, along + b.lo);
    s.hi = std::max(a.hi, along + b.hi);
    return s;
}

bool SameSegment(const PictureLine& a, const PictureLine& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool Trusted(const PictureLine& l)
{
    return std::max({std::abs(int64_t(l.x1)), std::abs(int64_t(l.y1)), std::abs(int64_t(l.x2)), std::abs(int64_t(l.y2))})
        <= kTrustedReach;
}

}  // namespace

namespace {

// Calls shows(i) for every line i that shows in rows top..top + rows - 1, from
// the last line back.
template <typename Shows>
void CullLines(size_t count, const std::function<PictureLine(size_t index)>& lineAt, int width, int height, int top,
               int rows, Shows&& shows)
{
    top = std::max(top, 0);
    rows = std::min(rows, height - top);
    if (width <= 0 || rows <= 0)
        return;
    // From the last line back: a line shows unless the lines after it cover
    // every pixel it may set.
    Cover cover(width, top, rows);
    // The line below the one looked at, fetched for the pair test, serves as the
    // next one looked at.
    PictureLine next;
    bool haveNext = false;
    for (size_t i = count; i-- > 0;) {
        const PictureLine l = haveNext ? next : lineAt(i);
        haveNext = false;
        if (l.x1 == l.x2 && l.y1 == l.y2)
            continue;   // sets no pixel
        if (l.width > 1 && !Trusted(l)) {
            shows(i);
            continue;
        }
        // A line whose ends lie, with its width, above or below the band sets
        // none of its pixels: passed over before its strip is made.
        const int64_t widthReach = int64_t(std::max(l.width, 1)) / 2 + 2;
        if (int64_t(std::max(l.y1, l.y2)) + widthReach < top
            || int64_t(std::min(l.y1, l.y2)) - widthReach >= int64_t(top) + rows)
            continue;
        const Strip reach = StripOf(l, true);
        // A line over another on the same segment (a link over its outline) is
        // settled together with it when both are covered.
        if (i > 0) {
            next = lineAt(i - 1);
            haveNext = true;
            const PictureLine& under = next;
            if (SameSegment(l, under) && (under.width <= 1 || Trusted(under))
                && cover.Covers(Enclosing(reach, StripOf(under, true)))) {
                --i;
                haveNext = false;
                continue;
            }
        }
        if (cover.Covers(reach))
            continue;
        shows(i);
        if (l.width > 1)
            cover.Add(StripOf(l, false));
        else
            ForEachThinLinePixel(l.x1, l.y1, l.x2, l.y2, l.dotted, [&cover](int x, int y) { cover.Add(x, y); });
    }
}

}  // namespace

std::vector<uint8_t> ShowingLines(size_t count, const std::function<PictureLine(size_t index)>& lineAt, int width,
                                  int height)
{
    std::vector<uint8_t> shows(count, 0);
    CullLines(count, lineAt, width, height, 0, height, [&shows](size_t i) { shows[i] = 1; });
    return shows;
}

std::vector<size_t> ShowingLinesInRows(size_t count, const std::function<PictureLine(size_t index)>& lineAt,
                                       int width, int height, int top, int rows)
{
    std::vector<size_t> shows;
    CullLines(count, lineAt, width, height, top, rows, [&shows](size_t i) { shows.push_back(i); });
    std::reverse(shows.begin(), shows.end());
    return shows;
}

std::vector<uint8_t> ShowingLines(const std::vector<PictureLine>& lines, int width, int height)
{
    return ShowingLines(lines.size(), [&lines](size_t i) { return lines[i]; }, width, height);
}
