#include "pictureformats/formatbounds_parts.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cctype>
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
            p.header = true;
        } else if (id == "BODY") {
            p.body = at + 8;
            p.bodyLength = *length;
            break;
        }
        at = Add(at, Add(8, Add(*length, *length & 1)));
    }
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
    ByteStream s(b, start);
    for (qint64 made = 0; made < pixels;) {
        const int c = s.Next();
        if (c < 0)
            return true;
        if (c != 0x80) {
            ++made;
            continue;
        }
        const int count = s.Next();
        if (count < 0 || (count > 0 && s.Next() < 0))
            return true;   // a run cut at the end of the file
        made += count == 0 ? 1 : count + 1;
    }
    return false;
}

// ---- PICT ----

QSize PictSize(Bytes& b)
{
    // After the 512-byte header nobody reads: the picture's size, then its frame.
    const auto top = b.Be16(514), left = b.Be16(516), bottom = b.Be16(518), right = b.Be16(520);
    if (!top || !left || !bottom || !right)
        return {};
    return Sides(qint64(qint16(*right)) - qint16(*left), qint64(qint16(*bottom)) - qint16(*top));
}

// Where rows packed by runs end, each after its length of countBytes; kNoFileHolds
// when the file ends first, or (rowMade not 0) a row's runs (PackBits: a flag
// byte below 128 for that many bytes and one as they are, above 128 for one
// byte repeated 257 - flag times) do not make exactly rowMade bytes: a row
// longer or shorter than the picture's width has pixels made up or lost.
qint64 PictPackedRowsEnd(Bytes& b, qint64 at, qint64 rows, int countBytes, qint64 rowMade)
{
    for (qint64 r = 0; r < rows; ++r) {
        const auto count = countBytes == 2 ? b.Be16(at) : b.U8(at);
        if (!count)
            return kNoFileHolds;
        at = Add(at, countBytes);
        if (Add(at, *count) > b.Size())
            return kNoFileHolds;
        if (rowMade > 0) {
            const QByteArray row = b.At(at, *count);
            qint64 made = 0;
            for (qsizetype i = 0; i < row.size();) {
                const int flag = quint8(row[i++]);
                if (flag < 128) {
                    made += flag + 1;
                    i += flag + 1;
                } else if (flag > 128) {
                    made += 257 - flag;
                    i += 1;
                }
                if (i > row.size())
                    return kNoFileHolds;   // a run cut by the row's end
            }
            if (made != rowMade)
                return kNoFileHolds;
        }
        at = Add(at, *count);
    }
    return at;
}

// The pixels of a bit-map opcode of a version 2 picture at at (past its
// opcode): followed to their end; the offset after them, or kNoFileHolds when
// the file ends first, its rows do not match its width, or it is larger than
// the picture's frame.
qint64 PictPixelsEnd(Bytes& b, qint64 at, quint32 op, QSize frame)
{
    const bool direct = op == 0x9A || op == 0x9B;
    if (direct)
        at += 4;   // the base address
    const auto rowField = b.Be16(at), top = b.Be16(at + 2), bottom = b.Be16(at + 6);
    if (!rowField || !top || !bottom)
        return kNoFileHolds;
    const bool pixMap = direct || (*rowField & 0x8000) != 0;
    const qint64 rowBytes = *rowField & 0x3FFF;
    const qint64 rows = qint64(qint16(*bottom)) - qint16(*top);
    const auto left = b.Be16(at + 4), right = b.Be16(at + 8);
    if (!left || !right || rows <= 0)
        return kNoFileHolds;
    const qint64 width = qint64(qint16(*right)) - qint16(*left);
    // A bit map is drawn within the picture's frame (a picture may be drawn
    // in bands): one larger than the frame is none of it.
    if (width <= 0 || width > frame.width() || rows > frame.height())
        return kNoFileHolds;
    at += 10;
    qint64 packType = 0, pixelSize = 1, components = 1;
    if (pixMap) {
        const auto pack = b.Be16(at + 2), size = b.Be16(at + 18), count = b.Be16(at + 20);
        if (!pack || !size || !count)
            return kNoFileHolds;
        packType = *pack;
        pixelSize = *size;
        components = *count;
        at += 36;
        if (!direct) {   // its colour table
            const auto entries = b.Be16(at + 6);
            if (!entries)
                return kNoFileHolds;
            at += 8 + 8 * (qint64(*entries) + 1);
        }
    }
    // A row holds the width's pixels.
    if (pixelSize < 1 || pixelSize > 32 || rowBytes < CeilDiv(Mul(width, pixelSize), 8))
        return kNoFileHolds;
    at += 18;   // source and destination rectangles, transfer mode
    if (op == 0x91 || op == 0x99 || op == 0x9B) {
        const auto region = b.Be16(at);
        if (!region)
            return kNoFileHolds;
        at += *region;
    }
    const bool unpacked = op == 0x90 || op == 0x91 || rowBytes < 8 || packType == 1;
    if (unpacked)
        return Add(at, Mul(rowBytes, rows));
    if (packType == 2)
        return Add(at, Mul(Mul(width, 3), rows));
    // Rows of 32-bit pixels packed by components hold each component's row in
    // turn (3, or 4 with alpha): that many bytes a pixel, and their count of
    // bytes, not the row's bytes, tells the length's size. Other rows unpack
    // to the row's bytes (16-bit pixels are packed by words: not followed).
    const bool byComponents = packType == 4 && pixelSize == 32;
    const qint64 made = byComponents ? Mul(width, std::clamp<qint64>(components, 3, 4)) : packType == 3 ? 0 : rowBytes;
    const int countBytes = (byComponents ? made : rowBytes) > 250 ? 2 : 1;
    const qint64 end = PictPackedRowsEnd(b, at, rows, countBytes, made);
    // Some writers give rows of 201 to 250 bytes a two-byte length too, and
    // rows of components the row's bytes' length.
    if (end > b.Size() && ((rowBytes > 200 && rowBytes <= 250) || (byComponents && rowBytes > 250 && countBytes == 1)))
        return PictPackedRowsEnd(b, at, rows, 2, made);
    return end;
}

// The bytes of data after a version 2 picture's opcode below 0x0100 (at: just
// past it), by QuickDraw's table; kNoFileHolds when its length is past the
// file, -1 for opcodes whose data is not followed here (patterns, text).
qint64 PictOpcodeData(Bytes& b, qint64 at, quint32 op)
{
    const auto lengthAt = [&](int bytes) -> qint64 {
        const auto n = bytes == 2 ? b.Be16(at) : b.Be32(at);
        return n ? Add(bytes, *n) : kNoFileHolds;
    };
    const auto sizeAt = [&]() -> qint64 {   // a size that counts itself
        const auto n = b.Be16(at);
        return n && *n >= 2 ? qint64(*n) : kNoFileHolds;
    };
    static const signed char fixed[0x24] = {0, -1, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,
                                            8, 2, -1, -1, -1, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,
                                            8, 4, 6, 2};
    if (op < 0x24 && fixed[op] >= 0)
        return fixed[op];
    if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
        (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
        return lengthAt(2);
    if (op >= 0xD0 && op <= 0xFE)
        return lengthAt(4);
    if (op >= 0xB0 && op <= 0xCF)
        return 0;
    if (op >= 0x30 && op <= 0x8F) {
        // Rectangles, rounded ones, ovals, arcs, polygons, regions; each
        // second eight draw the shape before again (an arc its angles).
        const bool same = (op & 0x08) != 0;
        switch (op >> 4) {
        case 3: case 4: case 5: return same ? 0 : 8;
        case 6: return same ? 4 : 12;
        default: return same ? 0 : sizeAt();
        }
    }
    return -1;
}

bool PictCannotHold(Bytes& b)
{
    // A frame of no size (0, or its bottom right above or left of its top
    // left) holds no picture, whatever its opcodes draw: the library reads
    // such a file at a size of its own making, other readers refuse it.
    const QSize s = PictSize(b);
    if (!s.isValid())
        return true;
    // Whatever opcode carries the pixels (bit maps packed by runs, direct
    // pixels, JPEG), a bit for every 8 x 8 block is the least it takes.
    if (b.Size() < Add(522, OneBitPerBlock(s.width(), s.height())))
        return true;
    // A version 2 picture's opcodes are followed to the end of its first bit
    // map; an opcode not read here leaves the decision to the library.
    const auto version = b.Be16(522), version2 = b.Be16(524);
    if (!version || !version2 || *version != 0x0011 || *version2 != 0x02FF)
        return false;
    qint64 at = 526;
    for (int n = 0; n < 10000; ++n) {
        const auto op = b.Be16(at);
        if (!op)
            return true;   // the file ends before its pixels
        at += 2;
        switch (*op) {
        case 0x0000: case 0x001E: break;
        case 0x0C00: at += 24; break;
        case 0x00A0: at += 2; break;
        case 0x0001: {
            const auto length = b.Be16(at);
            if (!length)
                return true;
            at += *length;
            break;
        }
        case 0x00A1: {
            const auto length = b.Be16(at + 2);
            if (!length)
                return true;
            at += 4 + *length;
            break;
        }
        case 0x0090: case 0x0091: case 0x0098: case 0x0099: case 0x009A: case 0x009B:
            return PictPixelsEnd(b, at, *op, s) > b.Size();
        case 0x00FF: return true;   // the end of the picture before its pixels
        default:
            // The reserved opcodes' data: from 0x0100 two bytes for every 256,
            // none from 0x8000, and from 0x8100 a 32-bit length. Walked past,
            // the file must still reach its pixels (the library's reader, at
            // the end of the file, reads on for ever).
            if (*op >= 0x8100) {
                const auto length = b.Be32(at);
                if (!length)
                    return true;
                at = Add(at, Add(4, *length));
            } else if (*op >= 0x0100 && *op < 0x8000) {
                at += 2 * qint64(*op >> 8);
            } else if (*op < 0x0100) {
                const qint64 data = PictOpcodeData(b, at, *op);
                if (data < 0)
                    return false;   // an opcode not read here: the library decides
                if (data == kNoFileHolds)
                    return true;
                at += data + (data & 1);   // opcodes start on even bytes
            }
            if (at > b.Size())
                return true;
            break;
        }
    }
    return false;
}

// ---- XBM, XPM, HDR (text headers) ----

// The sizes of an XBM header: the "#define <name>_width <n>" and "_height"
// lines before its values; -1 for one not given.
struct XbmHeader {
    qint64 width = -1, height = -1;
    qsizetype open = -1;   // the values' opening brace
};

XbmHeader XbmHeaderOf(const QByteArray& head)
{
    XbmHeader x;
    x.open = head.indexOf('{');
    const QByteArray defines = x.open < 0 ? head : head.left(x.open);
    for (const QByteArray& line : defines.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 3 || words[0] != "#define")
            continue;
        bool ok = false;
        const qint64 value = words[2].toLongLong(&ok);
        if (!ok || value < 0)
            continue;
        if (words[1].endsWith("_width"))
            x.width = value;
        else if (words[1].endsWith("_height"))
            x.height = value;
    }
    return x;
}

QSize XbmSize(Bytes& b)
{
    const XbmHeader x = XbmHeaderOf(b.At(0, 4096));
    return Sides(x.width, x.height);
}

bool XbmCannotHold(Bytes& b)
{
    const QByteArray head = b.At(0, 4096);
    const XbmHeader x = XbmHeaderOf(head);
    // Without its size or its values the file holds no picture (the library's
    // reader would read on at its end for ever).
    if (x.width <= 0 || x.height <= 0 || x.open < 0)
        return true;
    const bool shorts = head.left(x.open).contains("short");
    const qint64 need = Mul(CeilDiv(x.width, shorts ? 16 : 8), x.height);
    // Every value is written "0x" and its digits, the values apart by commas
    // and blanks: counted to the last the picture needs. Anything else among
    // them (an empty value, a stray character) is a damaged file, on which the
    // library's reader reads on at the end of the file.
    if (b.Size() - x.open < Mul(need, 3))
        return true;
    ByteStream in(b, x.open + 1);
    for (qint64 values = 0; values < need; ++values) {
        int c = in.Next();
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = in.Next();
        const int x2 = in.Next();
        if (c != '0' || (x2 != 'x' && x2 != 'X'))
            return true;
        int digits = 0;
        for (c = in.Next(); std::isxdigit(c); c = in.Next())
            ++digits;
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = in.Next();
        if (digits == 0 || (c != ',' && !(c == '}' && values + 1 == need)))
            return true;
    }
    return false;
}

struct XpmHeader {
    qint64 width = -1, height = -1, colours = -1, chars = -1, values = -1;
};

std::optional<XpmHeader> XpmHeaderOf(Bytes& b)
{
    const QByteArray head = b.At(0, 4096);
    const qsizetype open = head.indexOf('{');
    const qsizetype quote = open < 0 ? -1 : head.indexOf('"', open);
    if (quote < 0)
        return std::nullopt;
    XpmHeader x;
    qint64* fields[] = {&x.width, &x.height, &x.colours, &x.chars};
    qsizetype i = quote + 1;
    for (qint64* f : fields) {
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
            ++i;
        if (i >= head.size() || head[i] < '0' || head[i] > '9')
            return std::nullopt;
        *f = 0;
        while (i < head.size() && head[i] >= '0' && head[i] <= '9')
            *f = std::min<qint64>(*f * 10 + (head[i++] - '0'), qint64(1) << 40);   // stays 2^40: no wrap
    }
    x.values = quote;
    return x;
}

QSize XpmSize(Bytes& b) { return SidesOf(XpmHeaderOf(b)); }

bool XpmCannotHold(Bytes& b)
{
    const auto x = XpmHeaderOf(b);
    if (!x)
        return false;
    if (x->width == 0 || x->height == 0 || x->chars == 0)
        return true;
    // A quoted line for every colour and every row, a row's characters cpp a pixel.
    const qint64 colours = Mul(x->colours, Add(x->chars, 4));
    const qint64 rows = Mul(x->height, Add(Mul(x->width, x->chars), 2));
    return b.Size() < Add(x->values, Add(colours, rows));
}

struct HdrHeader {
    qint64 width = 0, height = 0, data = 0;
};

std::optional<HdrHeader> HdrHeaderOf(Bytes& b)
{
    const QByteArray head = b.At(0, 8192);
    if (!head.startsWith("#?"))
        return std::nullopt;
    const qsizetype blank = head.indexOf("\n\n");
    if (blank < 0)
        return std::nullopt;
    const qsizetype end = head.indexOf('\n', blank + 2);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> parts = head.mid(blank + 2, end - blank - 2).simplified().split(' ');
    if (parts.size() != 4 || parts[0].size() != 2 || parts[2].size() != 2)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const qint64 first = parts[1].toLongLong(&ok1), second = parts[3].toLongLong(&ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    const bool yFirst = parts[0][1] == 'Y';
    return HdrHeader{yFirst ? second : first, yFirst ? first : second, end + 1};
}

QSize HdrSize(Bytes& b) { return SidesOf(HdrHeaderOf(b)); }

bool HdrCannotHold(Bytes& b)
{
    const auto h = HdrHeaderOf(b);
    if (!h)
        return false;
    if (h->width <= 0 || h->height <= 0)
        return true;
    // A run-coded scan line (widths 8 to 32767): its 4-byte start and each of
    // the four components in runs of up to 127 in 2 bytes; otherwise 4 bytes a
    // pixel.
    const bool coded = h->width >= 8 && h->width <= 0x7FFF;
    const qint64 line = coded ? 4 + 8 * CeilDiv(h->width, 127) : Mul(h->width, 4);
    if (b.Size() < Add(h->data, Mul(line, h->height)))
        return true;
    // The scan lines followed to the last: a file one byte short has its last
    // pixels made up by the reader.
    ByteStream s(b, h->data);
    for (qint64 row = 0; row < h->height; ++row) {
        const int start[4] = {s.Next(), s.Next(), s.Next(), s.Next()};
        if (!coded || start[0] != 2 || start[1] != 2 || (start[2] & 0x80) != 0) {
            // Not run-coded: from here on every pixel is its 4 bytes.
            if (start[3] < 0)
                return true;
            const qint64 rest = Mul(Mul(h->height - row, h->width), 4) - 4;   // its 4 read
            return Add(s.Position(), rest) > b.Size();
        }
        if (start[3] < 0 || (start[2] << 8 | start[3]) != h->width)
            return true;
        for (int component = 0; component < 4; ++component)
            for (qint64 made = 0; made < h->width;) {
                const int count = s.Next();
                if (count <= 0)
                    return true;
                const bool run = count > 128;
                const qint64 n = run ? count - 128 : count;
                if (made + n > h->width || !s.Skip(run ? 1 : n))
                    return true;
                made += n;
            }
    }
    return false;
}

} // namespace formatparts
