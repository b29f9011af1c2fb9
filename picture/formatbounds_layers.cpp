#include "picture/formatbounds_parts.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace formatparts {

// ---- PSD ----

struct PsdHeader {
    qint64 channels = 0, width = 0, height = 0, depth = 0;
    bool large = false;   // the PSB form: 64-bit section lengths, 32-bit run counts
};

std::optional<PsdHeader> PsdHeaderOf(Bytes& b)
{
    const auto version = b.Be16(4), channels = b.Be16(12), h = b.Be32(14), w = b.Be32(18), depth = b.Be16(22);
    if (b.At(0, 4) != "8BPS" || !version || !channels || !h || !w || !depth || (*version != 1 && *version != 2))
        return std::nullopt;
    return PsdHeader{qint64(*channels), qint64(*w), qint64(*h), qint64(*depth), *version == 2};
}

QSize PsdSize(Bytes& b) { return SidesOf(PsdHeaderOf(b)); }

bool PsdCannotHold(Bytes& b)
{
    const auto p = PsdHeaderOf(b);
    if (!p)
        return false;
    // Figures no whole file has: 1 to 56 channels, sides up to 30000 (300000
    // in the large form), 1, 8, 16 or 32 bits (the library's reader loops on
    // some others).
    const qint64 side = p->large ? 300000 : 30000;
    if (p->channels < 1 || p->channels > 56 || p->width < 1 || p->height < 1 || p->width > side ||
        p->height > side || (p->depth != 1 && p->depth != 8 && p->depth != 16 && p->depth != 32))
        return true;
    // The colour table, the resources and the layers, each after its length.
    qint64 at = 26;
    for (int section = 0; section < 3; ++section) {
        qint64 length = 0;
        if (section == 2 && p->large) {
            const auto high = b.Be32(at), low = b.Be32(at + 4);
            if (!high || !low)
                return true;
            length = *high > 0x3FFFFFFF ? kNoFileHolds : (qint64(*high) << 32 | *low);
            at = Add(at, 8);
        } else {
            const auto l = b.Be32(at);
            if (!l)
                return true;
            length = *l;
            at = Add(at, 4);
        }
        at = Add(at, length);
    }
    const auto compression = b.Be16(at);
    if (!compression)
        return true;
    at += 2;
    const qint64 rows = Mul(p->channels, p->height);
    if (*compression == 0)
        return b.Size() < Add(at, Mul(rows, CeilDiv(Mul(p->width, p->depth), 8)));
    if (*compression != 1)
        return false;
    // Run-length coded rows: a table of every row's coded length, then the rows.
    const int size = p->large ? 4 : 2;
    if (b.Size() < Add(at, Mul(rows, size)))
        return true;
    if (rows > (1 << 22))
        return false;
    const QByteArray table = b.At(at, rows * size);
    qint64 coded = 0;
    for (qint64 i = 0; i < rows; ++i) {
        const char* q = table.constData() + i * size;
        coded = Add(coded, size == 2 ? qFromBigEndian<quint16>(q) : qFromBigEndian<quint32>(q));
    }
    return b.Size() < Add(Add(at, rows * size), coded);
}

// ---- IFF (ILBM, PBM) ----

struct IffPicture {
    qint64 width = 0, height = 0, planes = 0, masking = 0, compression = 0;
    bool chunky = false, header = false;
    qint64 body = -1, bodyLength = 0;
};

std::optional<IffPicture> IffPictureOf(Bytes& b)
{
    const QByteArray form = b.At(8, 4);
    if (b.At(0, 4) != "FORM" || (form != "ILBM" && form != "PBM "))
        return std::nullopt;
    IffPicture p;
    p.chunky = form == "PBM ";
    bool header = false;
    qint64 at = 12;
    for (int chunk = 0; chunk < 100000 && at + 8 <= b.Size(); ++chunk) {
        const QByteArray id = b.At(at, 4);
        const auto length = b.Be32(at + 4);
        if (!length)
            break;
        if (id == "BMHD") {
            const auto w = b.Be16(at + 8), h = b.Be16(at + 10), planes = b.U8(at + 16), masking = b.U8(at + 17),
                       compression = b.U8(at + 18);
            if (!w || !h || !planes || !masking || !compression)
                break;   // a header cut short: no picture (the reader would seek on for it)
            p.width = *w, p.height = *h, p.planes = *planes, p.masking = *masking, p.compression = *compression;
            header = true;
        } else if (id == "BODY") {
            p.body = at + 8;
            p.bodyLength = *length;
            break;
        }
        at = Add(at, Add(8, Add(*length, *length & 1)));
    }
    p.header = header;
    return p;
}

QSize IffSize(Bytes& b)
{
    const auto p = IffPictureOf(b);
    return p && p->header ? Sides(p->width, p->height) : QSize();
}

bool IffCannotHold(Bytes& b)
{
    const auto p = IffPictureOf(b);
    if (!p)
        return false;
    // No header or no body before the end of the file: no pixels at all (and
    // the library's reader, looking on for its body past the end, would seek
    // there until its time ran out).
    if (!p->header || p->width == 0 || p->height == 0 || p->body < 0 || (!p->chunky && p->planes == 0))
        return true;
    const qint64 held = std::min<qint64>(p->bodyLength, std::max<qint64>(b.Size() - p->body, 0));
    const qint64 raw = p->chunky ? Mul(Add(p->width, p->width & 1), p->height)
                                 : Mul(Mul(RowBytes(p->width, 1, 2), p->planes + (p->masking == 1 ? 1 : 0)),
                                       p->height);
    // Byte runs: two bytes repeat one 128 times.
    const qint64 ratio = p->compression == 1 ? 64 : 1;
    return Mul(held, ratio) < raw;
}

// ---- DDS ----

QSize DdsSize(Bytes& b)
{
    const auto h = b.Le32(12), w = b.Le32(16);
    if (b.At(0, 4) != "DDS " || !h || !w)
        return {};
    return Sides(*w, *h);
}

bool DdsCannotHold(Bytes& b)
{
    const auto h = b.Le32(12), w = b.Le32(16), flags = b.Le32(80), bits = b.Le32(88);
    const QByteArray fourCC = b.At(84, 4);
    if (b.At(0, 4) != "DDS ")
        return false;
    // The header is 124 bytes after the magic, whatever it declares: a file
    // cut inside it holds no pixel (the library's reader makes them up).
    if (b.Size() < 128 || !h || !w || !flags || !bits)
        return true;
    if (*h == 0 || *w == 0)
        return true;
    const qint64 blocks = Mul(CeilDiv(*w, 4), CeilDiv(*h, 4));
    qint64 surface = 0;
    if ((*flags & 0x4) != 0) {   // a four-character code names the coding
        if (fourCC == "DXT1")
            surface = Mul(blocks, 8);
        else if (fourCC == "DXT2" || fourCC == "DXT3" || fourCC == "DXT4" || fourCC == "DXT5")
            surface = Mul(blocks, 16);
        else
            return false;
    } else if (*bits > 0 && *bits <= 32) {
        surface = Mul(RowBytes(*w, *bits, 1), *h);
    } else {
        return false;
    }
    return b.Size() < Add(128, surface);
}

// ---- Sun raster ----

struct Raster {
    qint64 width = 0, height = 0, depth = 0, type = 0, mapType = 0, mapLength = 0;
};

std::optional<Raster> RasterOf(Bytes& b)
{
    const auto magic = b.Be32(0), w = b.Be32(4), h = b.Be32(8), depth = b.Be32(12), type = b.Be32(20),
               mapType = b.Be32(24), mapLength = b.Be32(28);
    if (!magic || *magic != 0x59A66A95 || !w || !h || !depth || !type || !mapType || !mapLength)
        return std::nullopt;
    return Raster{qint64(*w), qint64(*h), qint64(*depth), qint64(*type), qint64(*mapType), qint64(*mapLength)};
}

QSize RasterSize(Bytes& b) { return SidesOf(RasterOf(b)); }

bool RasterCannotHold(Bytes& b)
{
    const auto r = RasterOf(b);
    if (!r)
        return false;
    if (r->width == 0 || r->height == 0 || r->depth == 0)
        return true;
    const qint64 start = Add(32, r->mapLength);
    const qint64 pixels = Mul(RowBytes(r->width, r->depth, 2), r->height);
    if (b.Size() < start)
        return true;   // the colour map is cut
    if (r->type != 2)
        return b.Size() < Add(start, pixels);
    // Byte runs: 0x80 n v repeats v n + 1 times, 0x80 0 is 0x80 itself, any
    // other byte stands for itself. Followed until the picture is full.
    if (Mul(b.Size() - start, 86) < pixels)
        return true;
    qint64 made = 0, at = start;
    while (made < pixels) {
        const QByteArray block = b.At(at, 1 << 16);
        if (block.isEmpty())
            return true;
        int i = 0;
        const int n = int(block.size());
        while (i < n && made < pixels) {
            const quint8 c = quint8(block[i]);
            if (c != 0x80) {
                ++made, ++i;
                continue;
            }
            if (i + 1 >= n)
                break;
            const quint8 count = quint8(block[i + 1]);
            if (count == 0) {
                ++made, i += 2;
                continue;
            }
            if (i + 2 >= n)
                break;
            made += count + 1, i += 3;
        }
        if (i == 0)
            return true;   // a run cut at the end of the file
        at += i;
    }
    return false;
}

} // namespace formatparts
