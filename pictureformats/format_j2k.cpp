#include "pictureformats/format_j2k.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <climits>
#include <optional>
#include <vector>

namespace formatparts {

// ---- JPEG 2000 ----

// A codestream's frame: where it lies in the file, the picture's size and its
// grid of tiles, and the least number of bytes a tile's packets take.
struct J2kFrame {
    qint64 start = 0, end = 0;
    qint64 width = 0, height = 0;
    qint64 tilesAcross = 0, tilesDown = 0;
    qint64 components = 0;
    qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0, tw = 0, th = 0, tx0 = 0, ty0 = 0;   // the grids as the header gives them
    QSize boxSize;   // the size the JP2 header box gives (invalid for a bare codestream)
};

// Where the codestream of a JP2 file lies (its box, "jp2c"), and the size its
// image header box ("ihdr" in "jp2h") gives; the whole file for a bare
// codestream.
std::optional<J2kFrame> J2kCodestreamOf(Bytes& b)
{
    J2kFrame f;
    if (b.At(0, 4) == QByteArray("\xFF\x4F\xFF\x51", 4)) {
        f.end = b.Size();
        return f;
    }
    if (b.At(4, 8) != QByteArray("jP  \r\n\x87\n", 8))
        return std::nullopt;
    // Boxes: a 32-bit length (1: a 64-bit one follows the type; 0: to the end of
    // the file) and a type; the header box "jp2h" holds boxes of its own.
    struct Box {
        QByteArray type;
        qint64 data = 0, end = 0;
    };
    const auto boxAt = [&](qint64 at, qint64 within) -> std::optional<Box> {
        const auto length = b.Be32(at);
        if (!length)
            return std::nullopt;
        qint64 header = 8, size = *length;
        if (*length == 1) {
            const auto high = b.Be32(at + 8), low = b.Be32(at + 12);
            if (!high || !low)
                return std::nullopt;
            header = 16;
            size = *high > 0x3FFFFFFF ? kNoFileHolds : (qint64(*high) << 32 | *low);
        } else if (*length == 0) {
            size = within - at;
        }
        if (size < header)
            return std::nullopt;
        return Box{b.At(at + 4, 4), at + header, std::min(Add(at, size), within)};
    };
    qint64 at = 0;
    for (int n = 0; n < 10000 && at + 8 <= b.Size(); ++n) {
        const auto box = boxAt(at, b.Size());
        if (!box)
            return std::nullopt;
        if (box->type == "jp2h") {
            for (qint64 in = box->data; in + 8 <= box->end;) {
                const auto inner = boxAt(in, box->end);
                if (!inner)
                    break;
                if (inner->type == "ihdr") {
                    const auto h = b.Be32(inner->data), w = b.Be32(inner->data + 4);
                    if (h && w)
                        f.boxSize = Sides(*w, *h);
                    break;
                }
                in = inner->end;
            }
        } else if (box->type == "jp2c") {
            f.start = box->data;
            f.end = box->end;
            return f;
        }
        if (box->end <= at)
            return std::nullopt;
        at = box->end;
    }
    return std::nullopt;
}

std::optional<J2kFrame> J2kFrameOf(Bytes& b)
{
    auto f = J2kCodestreamOf(b);
    if (!f)
        return std::nullopt;
    const qint64 cs = f->start;
    if (b.At(cs, 4) != QByteArray("\xFF\x4F\xFF\x51", 4))
        return std::nullopt;
    const auto x = b.Be32(cs + 8), y = b.Be32(cs + 12), x0 = b.Be32(cs + 16), y0 = b.Be32(cs + 20),
               tw = b.Be32(cs + 24), th = b.Be32(cs + 28), tx0 = b.Be32(cs + 32), ty0 = b.Be32(cs + 36),
               components = b.Be16(cs + 40);
    if (!x || !y || !x0 || !y0 || !tw || !th || !tx0 || !ty0 || !components)
        return std::nullopt;
    f->x0 = *x0, f->y0 = *y0, f->x1 = *x, f->y1 = *y, f->tw = *tw, f->th = *th, f->tx0 = *tx0, f->ty0 = *ty0;
    f->width = f->x1 - f->x0;
    f->height = f->y1 - f->y0;
    f->components = *components;
    if (*tw > 0 && *th > 0 && *tx0 <= *x0 && *ty0 <= *y0 && *x > *tx0 && *y > *ty0) {
        f->tilesAcross = CeilDiv(qint64(*x) - *tx0, *tw);
        f->tilesDown = CeilDiv(qint64(*y) - *ty0, *th);
    }
    return f;
}

QSize J2kSize(Bytes& b) { return SidesOf(J2kFrameOf(b)); }

// ---- JPEG 2000: the packets of each tile against its declared size ----

// The coding style of a component: its decomposition levels, its code-blocks'
// size (as powers of 2) and each resolution's precincts.
struct J2kStyle {
    int levels = 0, xcb = 6, ycb = 6, blockStyle = 0;
    int ppx[33] = {}, ppy[33] = {};
};

// Reads the coding style parameters at at (the number of levels first) into
// style; false when they are no whole picture's.
bool ReadJ2kStyle(Bytes& b, qint64 at, bool precincts, J2kStyle& style)
{
    const auto levels = b.U8(at), xcb = b.U8(at + 1), ycb = b.U8(at + 2), blockStyle = b.U8(at + 3);
    if (!levels || !xcb || !ycb || !blockStyle || *levels > 32 || *xcb > 8 || *ycb > 8 || *xcb + *ycb > 8)
        return false;
    style.levels = int(*levels);
    style.xcb = int(*xcb) + 2;
    style.ycb = int(*ycb) + 2;
    style.blockStyle = int(*blockStyle);
    for (int r = 0; r <= style.levels; ++r) {
        if (precincts) {
            const auto pp = b.U8(at + 5 + r);
            if (!pp)
                return false;
            style.ppx[r] = int(*pp & 15);
            style.ppy[r] = int(*pp >> 4);
        } else {
            style.ppx[r] = style.ppy[r] = 15;
        }
    }
    return true;
}

qint64 CeilDivPow2(qint64 a, int e) { return (a + (qint64(1) << e) - 1) >> e; }
qint64 FloorDivPow2(qint64 a, int e) { return a >> e; }

// The bits of a tile's packets, read from its tile-parts' data in turn, a
// block at a time; a 0xFF byte is followed by 7 bits only (bit stuffing).
class J2kPacketBits {
public:
    J2kPacketBits(Bytes& b, const std::vector<std::pair<qint64, qint64>>& ranges) : b_(b), ranges_(ranges)
    {
        for (const auto& r : ranges)
            total_ += r.second - r.first;
    }
    // The bytes of the data taken so far.
    qint64 Taken() const { return taken_; }
    bool Overran() const { return overran_; }
    qint64 Total() const { return total_; }
    int Bit()
    {
        if (ct_ == 0)
            ByteIn();
        --ct_;
        return int((buf_ >> ct_) & 1);
    }
    quint32 Bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 1 | quint32(Bit());
        return v;
    }
    // The end of a packet header: on to a whole byte.
    void Align()
    {
        if ((buf_ & 0xFF) == 0xFF)
            ByteIn();
        ct_ = 0;
    }
    // The next two bytes, not taken (-1 past the end).
    int Peek16()
    {
        const int a = ByteAt(taken_), c = ByteAt(taken_ + 1);
        return a < 0 || c < 0 ? -1 : (a << 8 | c);
    }
    void Skip(qint64 n)
    {
        taken_ = Add(taken_, n);
        if (taken_ > total_)
            overran_ = true;
        buf_ = 0;
        ct_ = 0;
    }

private:
    void ByteIn()
    {
        buf_ = (buf_ << 8) & 0xFFFF;
        ct_ = buf_ == 0xFF00 ? 7 : 8;
        const int c = ByteAt(taken_);
        if (c < 0) {
            overran_ = true;
            return;
        }
        buf_ |= quint32(c);
        ++taken_;
    }
    int ByteAt(qint64 at)
    {
        if (at < 0 || at >= total_)
            return -1;
        if (at < blockAt_ || at >= blockAt_ + block_.size()) {
            qint64 skip = at;
            size_t r = 0;
            while (r < ranges_.size() && skip >= ranges_[r].second - ranges_[r].first) {
                skip -= ranges_[r].second - ranges_[r].first;
                ++r;
            }
            if (r == ranges_.size())
                return -1;
            block_ = b_.At(ranges_[r].first + skip, std::min<qint64>(ranges_[r].second - ranges_[r].first - skip, 1 << 16));
            blockAt_ = at;
            if (block_.isEmpty())
                return -1;
        }
        return quint8(block_[qsizetype(at - blockAt_)]);
    }
    Bytes& b_;
    const std::vector<std::pair<qint64, qint64>>& ranges_;
    qint64 total_ = 0, taken_ = 0, blockAt_ = 0;
    QByteArray block_;
    quint32 buf_ = 0;
    int ct_ = 0;
    bool overran_ = false;
};

// A tag tree over w x h leaves, as the packet headers code inclusion and the
// missing bit planes.
class J2kTagTree {
public:
    J2kTagTree(qint64 w, qint64 h)
    {
        qint64 lw = std::max<qint64>(w, 1), lh = std::max<qint64>(h, 1);
        for (;;) {
            widths_.push_back(lw);
            starts_.push_back(qint64(value_.size()));
            value_.resize(size_t(qint64(value_.size()) + lw * lh), kUnknown);
            if (lw == 1 && lh == 1)
                break;
            lw = (lw + 1) / 2;
            lh = (lh + 1) / 2;
        }
        low_.assign(value_.size(), 0);
    }
    // Whether the leaf's value is below threshold, read as far as it needs.
    bool Decode(J2kPacketBits& bits, qint64 x, qint64 y, int threshold)
    {
        qint64 path[64];
        int n = 0;
        for (size_t level = 0; level < widths_.size(); ++level, x /= 2, y /= 2)
            path[n++] = starts_[level] + y * widths_[level] + x;
        int low = 0;
        while (n-- > 0) {
            const size_t node = size_t(path[n]);
            if (low > low_[node])
                low_[node] = low;
            else
                low = low_[node];
            while (low < threshold && low < value_[node]) {
                if (bits.Overran())
                    return false;
                if (bits.Bit())
                    value_[node] = low;
                else
                    ++low;
            }
            low_[node] = low;
        }
        return value_[size_t(path[0])] < threshold;
    }
    int Value(qint64 x, qint64 y) const { return value_[size_t(y * widths_[0] + x)]; }

private:
    static constexpr int kUnknown = 999;
    std::vector<qint64> widths_, starts_;
    std::vector<int> value_, low_;
};

// One band of a precinct: its code-blocks and what the packets told of them.
struct J2kBandBlocks {
    qint64 across = 0, down = 0;
    J2kTagTree inclusion{1, 1}, planes{1, 1};
    std::vector<bool> included;
    std::vector<int> lblock;
};

// Fit: the packets take the tile's data; Overrun: they run past it or end
// long before it; NotWeighed: a layout not followed here.
enum class J2kPackets { Fit, Overrun, NotWeighed };

// Reads every packet header of a tile whose data are ranges, in the
// progression given, and passes over each packet's coded bytes: whether they
// fit the tile's data. Only what the headers need is followed: a tile of
// another order than the resolutions' and layers', of precincts that need a
// position order, or of a code-block style whose lengths come in several
// segments is not weighed.
struct J2kTileBounds {
    qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A resolution of a component within a tile: its bounds, its grid of
// precincts and their bands' code-blocks.
struct J2kResolution {
    qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0, pw = 0, ph = 0;
    std::vector<std::vector<J2kBandBlocks>> precincts;   // [precinct][band]
};

// The code-blocks of a precinct's band within the resolution: false when the
// bound of the work is spent.
bool J2kBandOf(const J2kResolution& R, int r, int level, qint64 p, int band, int cbgx, int cbgy, int xcb, int ycb,
               qint64 tcx0, qint64 tcy0, qint64 tcx1, qint64 tcy1, qint64 bandStartX, qint64 bandStartY,
               J2kBandBlocks& blocks, qint64& budget)
{
    // The band's bounds: the lowest resolution's band is the resolution; the
    // others lie beside it, half its size.
    qint64 bx0 = R.x0, by0 = R.y0, bx1 = R.x1, by1 = R.y1;
    if (r > 0) {
        const int nb = level + 1;
        const qint64 xo = band == 1 ? 0 : 1, yo = band == 0 ? 0 : 1;
        bx0 = CeilDivPow2(tcx0 - (xo << (nb - 1)), nb), bx1 = CeilDivPow2(tcx1 - (xo << (nb - 1)), nb);
        by0 = CeilDivPow2(tcy0 - (yo << (nb - 1)), nb), by1 = CeilDivPow2(tcy1 - (yo << (nb - 1)), nb);
    }
    const qint64 cx0 = std::max(bx0, bandStartX + ((p % R.pw) << cbgx));
    const qint64 cx1 = std::min(bx1, bandStartX + ((p % R.pw + 1) << cbgx));
    const qint64 cy0 = std::max(by0, bandStartY + ((p / R.pw) << cbgy));
    const qint64 cy1 = std::min(by1, bandStartY + ((p / R.pw + 1) << cbgy));
    if (cx0 >= cx1 || cy0 >= cy1)
        return true;
    blocks.across = CeilDivPow2(cx1, xcb) - FloorDivPow2(cx0, xcb);
    blocks.down = CeilDivPow2(cy1, ycb) - FloorDivPow2(cy0, ycb);
    budget -= blocks.across * blocks.down * 3;
    if (budget < 0)
        return false;
    blocks.inclusion = J2kTagTree(blocks.across, blocks.down);
    blocks.planes = J2kTagTree(blocks.across, blocks.down);
    blocks.included.assign(size_t(blocks.across * blocks.down), false);
    blocks.lblock.assign(size_t(blocks.across * blocks.down), 3);
    return true;
}

// Each resolution of a component within the tile, its precincts and their
// code-blocks; false for a layout not followed here, or when the bound of the
// work is spent.
bool J2kResolutionsOf(const J2kTileBounds& tile, qint64 dx, qint64 dy, const J2kStyle& st,
                      std::vector<J2kResolution>& out, qint64& budget)
{
    if (st.blockStyle & 0x05)
        return false;   // lengths in several segments
    const qint64 tcx0 = CeilDiv(tile.x0, dx), tcy0 = CeilDiv(tile.y0, dy);
    const qint64 tcx1 = CeilDiv(tile.x1, dx), tcy1 = CeilDiv(tile.y1, dy);
    for (int r = 0; r <= st.levels; ++r) {
        J2kResolution R;
        const int level = st.levels - r;
        R.x0 = CeilDivPow2(tcx0, level), R.y0 = CeilDivPow2(tcy0, level);
        R.x1 = CeilDivPow2(tcx1, level), R.y1 = CeilDivPow2(tcy1, level);
        const int px = st.ppx[r], py = st.ppy[r];
        if (r > 0 && (px == 0 || py == 0))
            return false;
        R.pw = R.x1 > R.x0 ? CeilDivPow2(R.x1, px) - FloorDivPow2(R.x0, px) : 0;
        R.ph = R.y1 > R.y0 ? CeilDivPow2(R.y1, py) - FloorDivPow2(R.y0, py) : 0;
        const qint64 precincts = R.pw * R.ph;
        budget -= precincts;
        if (budget < 0)
            return false;
        const int cbgx = r == 0 ? px : px - 1, cbgy = r == 0 ? py : py - 1;
        const int xcb = std::min(st.xcb, cbgx), ycb = std::min(st.ycb, cbgy);
        const qint64 startX = FloorDivPow2(R.x0, px) << px, startY = FloorDivPow2(R.y0, py) << py;
        const qint64 bandStartX = r == 0 ? startX : CeilDivPow2(startX, 1), bandStartY = r == 0 ? startY : CeilDivPow2(startY, 1);
        const int bands = r == 0 ? 1 : 3;
        R.precincts.resize(size_t(precincts));
        for (qint64 p = 0; p < precincts; ++p) {
            R.precincts[size_t(p)].resize(size_t(bands));
            for (int band = 0; band < bands; ++band)
                if (!J2kBandOf(R, r, level, p, band, cbgx, cbgy, xcb, ycb, tcx0, tcy0, tcx1, tcy1, bandStartX, bandStartY,
                               R.precincts[size_t(p)][size_t(band)], budget))
                    return false;
        }
        out.push_back(std::move(R));
    }
    return true;
}

// The number of coding passes of a code-block in a packet, as its header
// codes it.
int J2kPasses(J2kPacketBits& bits)
{
    if (!bits.Bit())
        return 1;
    if (!bits.Bit())
        return 2;
    const quint32 two = bits.Bits(2);
    if (two != 3)
        return 3 + int(two);
    const quint32 five = bits.Bits(5);
    return five != 31 ? 6 + int(five) : 37 + int(bits.Bits(7));
}

// One packet of a layer of the resolution's precinct p: its header, then its
// coded bytes passed over. False when the bound of the work is spent; a
// header that runs past the data leaves bits overrun.
bool ReadJ2kPacket(J2kPacketBits& bits, int layer, J2kResolution& R, qint64 p, bool sop, bool eph, qint64& budget)
{
    if (sop && bits.Peek16() == 0xFF91)
        bits.Skip(6);
    if (bits.Bit() == 0) {
        bits.Align();
        return true;
    }
    qint64 body = 0;
    for (J2kBandBlocks& blocks : R.precincts[size_t(p)]) {
        for (qint64 k = 0; k < blocks.across * blocks.down; ++k) {
            if (--budget < 0)
                return false;
            const qint64 x = k % blocks.across, y = k / blocks.across;
            const bool first = !blocks.included[size_t(k)];
            const bool in = first ? blocks.inclusion.Decode(bits, x, y, layer + 1) : bits.Bit() != 0;
            if (bits.Overran())
                return true;
            if (!in)
                continue;
            if (first) {
                int missing = 0;
                while (!blocks.planes.Decode(bits, x, y, missing)) {
                    if (++missing > 74 || bits.Overran())
                        return true;   // no picture has so many bit planes
                }
                blocks.included[size_t(k)] = true;
            }
            const int passes = J2kPasses(bits);
            int& lblock = blocks.lblock[size_t(k)];
            while (bits.Bit()) {
                if (++lblock > 32 || bits.Overran())
                    return true;
            }
            const int lengthBits = lblock + (std::bit_width(unsigned(passes)) - 1);
            if (lengthBits > 32)
                return true;
            body = Add(body, bits.Bits(lengthBits));
            if (bits.Overran())
                return true;
        }
    }
    bits.Align();
    if (eph && bits.Peek16() == 0xFF92)
        bits.Skip(2);
    bits.Skip(body);
    return true;
}

J2kPackets WeighJ2kTile(Bytes& b, const std::vector<std::pair<qint64, qint64>>& ranges, const J2kTileBounds& tile,
                        const std::vector<std::pair<qint64, qint64>>& subsampling, const std::vector<J2kStyle>& styles, int progression,
                        int layers, bool sop, bool eph, qint64& budget)
{
    const int components = int(styles.size());
    if (progression > 1)
        return J2kPackets::NotWeighed;   // the position orders
    std::vector<std::vector<J2kResolution>> res(static_cast<size_t>(components));
    int mostResolutions = 0;
    for (int c = 0; c < components; ++c) {
        if (!J2kResolutionsOf(tile, subsampling[size_t(c)].first, subsampling[size_t(c)].second, styles[size_t(c)],
                              res[size_t(c)], budget))
            return J2kPackets::NotWeighed;
        mostResolutions = std::max(mostResolutions, styles[size_t(c)].levels + 1);
    }
    J2kPacketBits bits(b, ranges);
    for (int outer = 0; outer < (progression == 1 ? mostResolutions : layers); ++outer)
        for (int inner = 0; inner < (progression == 1 ? layers : mostResolutions); ++inner) {
            const int layer = progression == 1 ? inner : outer, r = progression == 1 ? outer : inner;
            for (int c = 0; c < components; ++c) {
                if (r >= int(res[size_t(c)].size()))
                    continue;
                J2kResolution& R = res[size_t(c)][size_t(r)];
                for (qint64 p = 0; p < R.pw * R.ph; ++p) {
                    if (!ReadJ2kPacket(bits, layer, R, p, sop, eph, budget))
                        return J2kPackets::NotWeighed;
                    if (bits.Overran())
                        return J2kPackets::Overrun;
                }
            }
        }
    if (bits.Overran())
        return J2kPackets::Overrun;
    // The packets of a whole tile take its data to the end (a writer may
    // leave a few bytes over): headers read for another picture's code-blocks
    // end long before it as well as after it.
    const qint64 over = bits.Total() - bits.Taken();
    return over > std::max<qint64>(64, bits.Total() / 16) ? J2kPackets::Overrun : J2kPackets::Fit;
}

// The main header of a codestream up to its first tile: the picture's and
// the tiles' grid, each component's subsampling and coding style, the
// layers, resolutions and progression, and whether the packets' headers are
// packed into it.
struct J2kMain {
    std::vector<std::pair<qint64, qint64>> subsampling;
    std::vector<J2kStyle> styles;
    qint64 layers = 1, resolutions = 1;
    int progression = 0, scod = 0;
    bool packedHeaders = false, weighable = false;
    qint64 tilesAt = 0;   // the first tile-part
};

// Reads the main header; false when it is cut or holds what no whole
// picture's has.
bool ReadJ2kMain(Bytes& b, const J2kFrame& f, J2kMain& h)
{
    const qint64 cs = f.start;
    for (qint64 c = 0; c < f.components && c < 16384; ++c) {
        const auto dx = b.U8(cs + 43 + 3 * c), dy = b.U8(cs + 44 + 3 * c);
        if (!dx || !dy || *dx == 0 || *dy == 0)
            return false;
        h.subsampling.emplace_back(*dx, *dy);
    }
    h.weighable = f.components <= 16384;
    h.styles.resize(size_t(std::min<qint64>(f.components, 16384)));
    std::vector<bool> ownStyle(h.styles.size(), false);
    qint64 at = f.start + 2;
    for (int marker = 0;; ++marker) {
        const auto m = b.Be16(at), length = b.Be16(at + 2);
        if (!m || !length || marker > 10000 || *length < 2)
            return false;   // the main header is cut
        if (*m == 0xFF90)
            break;
        if (*m == 0xFF52) {
            const auto l = b.Be16(at + 6), levels = b.U8(at + 9), sc = b.U8(at + 4), order = b.U8(at + 5);
            if (!l || !levels || !sc || !order)
                return false;
            h.layers = std::max<qint64>(*l, 1);
            h.resolutions = qint64(*levels) + 1;
            h.scod = int(*sc);
            h.progression = int(*order);
            J2kStyle style;
            if (!ReadJ2kStyle(b, at + 9, (h.scod & 1) != 0, style))
                return false;
            for (size_t c = 0; c < h.styles.size(); ++c)
                if (!ownStyle[c])
                    h.styles[c] = style;
        } else if (*m == 0xFF53) {
            // A component's own style: the fewest resolutions bound them all.
            const int index = f.components < 257 ? 1 : 2;
            if (const auto levels = b.U8(at + 5 + index))
                h.resolutions = std::min<qint64>(h.resolutions, qint64(*levels) + 1);
            const auto c = index == 1 ? b.U8(at + 4) : b.Be16(at + 4);
            const auto scoc = b.U8(at + 4 + index);
            J2kStyle style;
            if (!c || !scoc || *c >= h.styles.size() || !ReadJ2kStyle(b, at + 5 + index, (*scoc & 1) != 0, style))
                return false;
            h.styles[*c] = style;
            ownStyle[*c] = true;
        } else if (*m == 0xFF60) {
            h.packedHeaders = true;
        } else if (*m == 0xFF5F) {
            h.weighable = false;   // a change of progression
        }
        at = Add(at, 2 + *length);
    }
    h.tilesAt = at;
    return true;
}

// A tile's parts: their bytes, their count and the count given, the ranges
// of their data, and whether one has a style or order of its own.
struct J2kTile {
    qint64 bytes = 0;
    quint8 parts = 0, partsGiven = 0;
    std::vector<std::pair<qint64, qint64>> data;
    bool ownHeader = false;
};
using J2kTiles = std::vector<J2kTile>;

// Reads the tile-parts from at, each its length from its start (0: to the
// end of the codestream) and (where it is given) how many parts its tile has,
// the data of each after its header; false when one is cut short or no
// tile-part's.
bool ReadJ2kTileParts(Bytes& b, const J2kFrame& f, qint64 at, qint64 tiles, J2kTiles& t)
{
    while (at < f.end) {
        const auto m = b.Be16(at);
        if (!m)
            return false;
        if (*m == 0xFFD9)
            break;   // the end of the codestream
        const auto lsot = b.Be16(at + 2), index = b.Be16(at + 4), length = b.Be32(at + 6);
        if (*m != 0xFF90 || !lsot || !index || !length || *lsot != 10 || *index >= tiles)
            return false;
        const qint64 part = *length == 0 ? f.end - at : qint64(*length);
        if (part < 14 || Add(at, part) > f.end)
            return false;   // cut short, or no tile-part
        J2kTile& tile = t[*index];
        tile.bytes += part;
        tile.parts = quint8(std::min(tile.parts + 1, 255));
        if (const auto given = b.U8(at + 11); given && *given != 0)
            tile.partsGiven = quint8(*given);
        // The tile-part's own markers, up to the start of its data.
        qint64 in = at + 12;
        for (int n = 0; n < 10000; ++n) {
            const auto tm = b.Be16(in), tl = b.Be16(in + 2);
            if (!tm || in + 2 > at + part)
                return false;
            if (*tm == 0xFF93) {
                tile.data.emplace_back(in + 2, at + part);
                break;
            }
            if (!tl || *tl < 2)
                return false;
            if (*tm == 0xFF52 || *tm == 0xFF53 || *tm == 0xFF5F || *tm == 0xFF61)
                tile.ownHeader = true;   // a style or order of the tile's own, or packed headers
            in = Add(in, 2 + *tl);
        }
        at += part;
    }
    return true;
}

// Whether a tile's packets run past its data (or end long before it): a
// picture whose size was raised in its header reads its packets' headers for
// code-blocks it has not. The headers alone are read (a bit or a few for
// each code-block), up to a bound of the work; a tile of a layout not
// followed here ends the weighing.
bool J2kPacketsOverrun(Bytes& b, const J2kFrame& f, const J2kMain& h, const J2kTiles& t, qint64 tiles)
{
    qint64 budget = 20'000'000;
    for (qint64 i = 0; i < tiles && budget > 0; ++i) {
        if (t[size_t(i)].ownHeader)
            continue;
        J2kTileBounds tile;
        const qint64 across = f.tilesAcross, p = i % across, q = i / across;
        tile.x0 = std::max(f.tx0 + p * f.tw, f.x0);
        tile.y0 = std::max(f.ty0 + q * f.th, f.y0);
        tile.x1 = std::min(f.tx0 + (p + 1) * f.tw, f.x1);
        tile.y1 = std::min(f.ty0 + (q + 1) * f.th, f.y1);
        if (tile.x0 >= tile.x1 || tile.y0 >= tile.y1)
            return true;
        const J2kPackets weighed = WeighJ2kTile(b, t[size_t(i)].data, tile, h.subsampling, h.styles, h.progression,
                                                int(std::min<qint64>(h.layers, 65535)), (h.scod & 2) != 0,
                                                (h.scod & 4) != 0, budget);
        if (weighed == J2kPackets::Overrun)
            return true;
        if (weighed == J2kPackets::NotWeighed)
            return false;
    }
    return false;
}

// Whether a JPEG 2000 file cannot hold the picture its codestream declares.
// No count of bytes bounds its pixels: a tile of flat colour codes to a byte
// for each of its packets, whatever its size. What does bound them is the
// tiles: each tile of the grid is coded in tile-parts of its own, each at least
// its start of tile (12 bytes) and start of data (2) and a byte for each
// packet (a layer of a resolution of a component). A picture whose size was
// raised in its header has a grid of tiles the file does not hold; one cut
// short has a tile-part that runs past the file's end. One whose tiles were
// raised with it has packets whose headers, read for the code-blocks of the
// declared size, do not take the tile's data (WeighJ2kTile).
bool J2kCannotHold(Bytes& b)
{
    const auto f = J2kFrameOf(b);
    if (!f)
        return false;
    if (f->width <= 0 || f->height <= 0 || f->components == 0 || f->tilesAcross <= 0 || f->tilesDown <= 0)
        return true;
    // The JP2 header's size and the codestream's are one picture's.
    if (f->boxSize.isValid() && f->boxSize != QSize(int(std::min<qint64>(f->width, INT_MAX)), int(std::min<qint64>(f->height, INT_MAX))))
        return true;
    const qint64 tiles = Mul(f->tilesAcross, f->tilesDown);
    if (tiles > 65535)
        return true;   // more than a tile's number can name
    J2kMain h;
    if (!ReadJ2kMain(b, *f, h))
        return true;
    J2kTiles t(static_cast<size_t>(tiles));
    if (!ReadJ2kTileParts(b, *f, h.tilesAt, tiles, t))
        return true;
    const qint64 leastTile = 14 + (h.packedHeaders ? 0 : Mul(Mul(h.layers, h.resolutions), f->components));
    for (qint64 i = 0; i < tiles; ++i)
        if (t[size_t(i)].bytes < leastTile || t[size_t(i)].parts < t[size_t(i)].partsGiven)
            return true;
    if (!h.weighable || h.packedHeaders || h.styles.empty())
        return false;
    return J2kPacketsOverrun(b, *f, h, t, tiles);
}

} // namespace formatparts
