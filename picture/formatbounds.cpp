#include "picture/formatbounds.h"
#include "picture/ownreaders.h"
#include "picture/picturecheck.h"
#include "picture/tiffcheck.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using filebound::Add;
using filebound::Bytes;
using filebound::ByteStream;
using filebound::CeilDiv;
using filebound::Mul;

// A size no header of a whole picture has (a side of 0, or past what any
// reader counts in) reads as none: the weighing refuses such a file.
QSize Sides(qint64 w, qint64 h)
{
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return {};
    return QSize(int(w), int(h));
}

// Bytes of a row of w pixels of bits each, padded to a multiple of padBytes.
qint64 RowBytes(qint64 w, qint64 bits, qint64 padBytes)
{
    return Mul(CeilDiv(CeilDiv(Mul(w, bits), 8), padBytes), padBytes);
}

// The 8 x 8 blocks of a w x h picture: one bit each is the least any block
// coding (JPEG's Huffman coded scans) takes.
qint64 OneBitPerBlock(qint64 w, qint64 h)
{
    return CeilDiv(Mul(CeilDiv(w, 8), CeilDiv(h, 8)), 8);
}

// ---- BMP, ICO ----

QSize BmpSize(Bytes& b, qint64 at)
{
    const auto info = b.Le32(at);
    if (!info)
        return {};
    if (*info == 12) {
        const auto w = b.Le16(at + 4), h = b.Le16(at + 6);
        return w && h ? Sides(*w, *h) : QSize();
    }
    // The header's own length names it: the OS/2 form's (16 to 64 bytes) or
    // Windows' versions (40, 52, 56, 108, 124). Any other number is no BMP
    // header, and what follows it no size.
    const bool known = (*info >= 16 && *info <= 64) || *info == 108 || *info == 124;
    const auto w = b.Le32(at + 4), h = b.Le32(at + 8);
    if (!known || !w || !h)
        return {};
    return Sides(qint32(*w), std::abs(qint64(qint32(*h))));
}

struct IcoImage {
    qint64 offset = 0, bytes = 0;
};

std::optional<IcoImage> FirstIcon(Bytes& b)
{
    const auto reserved = b.Le16(0), type = b.Le16(2), count = b.Le16(4);
    if (!reserved || *reserved != 0 || !type || (*type != 1 && *type != 2) || !count || *count == 0)
        return std::nullopt;
    const auto bytes = b.Le32(14), offset = b.Le32(18);
    if (!bytes || !offset)
        return std::nullopt;
    return IcoImage{qint64(*offset), qint64(*bytes)};
}

bool IsPngAt(Bytes& b, qint64 at) { return b.At(at, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8); }

QSize PngSizeAt(Bytes& b, qint64 at)
{
    const auto w = b.Be32(at + 16), h = b.Be32(at + 20);
    return w && h ? Sides(*w, *h) : QSize();
}

QSize IcoSize(Bytes& b)
{
    const auto icon = FirstIcon(b);
    if (!icon)
        return {};
    if (IsPngAt(b, icon->offset))
        return PngSizeAt(b, icon->offset);
    const auto w = b.Le32(icon->offset + 4), h = b.Le32(icon->offset + 8);
    // The height counts the colour rows and the mask's.
    return w && h ? Sides(qint32(*w), qint32(*h) / 2) : QSize();
}

bool PngCannotHold(Bytes& b);

bool IcoCannotHold(Bytes& b)
{
    const auto icon = FirstIcon(b);
    if (!icon)
        return false;
    if (Add(icon->offset, 40) > b.Size())
        return true;
    if (IsPngAt(b, icon->offset)) {
        // A PNG picture in the icon: weighed as a PNG file of its own.
        Bytes inner(b.File(), icon->offset, icon->bytes);
        return PngCannotHold(inner);
    }
    const qint64 at = icon->offset;
    // The library reads an icon's rows as they are, whatever its compression
    // and header length fields say: they must be there (after the header's
    // length or 40 bytes, the less).
    const auto info = b.Le32(at), w = b.Le32(at + 4), h = b.Le32(at + 8), bits = b.Le16(at + 14),
               used = b.Le32(at + 32);
    if (!info || !w || !h || !bits || !used)
        return false;
    const qint64 width = qint32(*w), rows = qint32(*h) / 2;
    if (width <= 0 || rows <= 0)
        return true;
    const qint64 colours = *used != 0 ? qint64(*used) : (*bits <= 8 ? qint64(1) << *bits : 0);
    // The colour rows, then the mask (one bit a pixel); a 32-bit icon carries
    // its mask in its alpha, and some writers leave the other out.
    qint64 need = Add(Add(at + std::min<qint64>(*info, 40), Mul(colours, 4)), Mul(RowBytes(width, *bits, 4), rows));
    if (*bits < 32)
        need = Add(need, Mul(RowBytes(width, 1, 4), rows));
    return b.Size() < need;
}

// ---- JPEG ----

struct JpegFrame {
    quint32 marker = 0;   // the SOF marker, 0xC0..0xCF
    qint64 width = 0, height = 0, components = 0;
};

std::optional<JpegFrame> JpegFrameOf(Bytes& b)
{
    if (b.At(0, 2) != QByteArray("\xFF\xD8", 2))
        return std::nullopt;
    qint64 at = 2;
    for (int segment = 0; segment < 100000; ++segment) {
        const auto ff = b.U8(at), marker = b.U8(at + 1);
        if (!ff || !marker || *ff != 0xFF)
            return std::nullopt;
        if (*marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (*marker == 0xD9 || *marker == 0xDA)
            return std::nullopt;   // no frame before the scans
        const auto length = b.Be16(at + 2);
        if (!length || *length < 2)
            return std::nullopt;
        if (*marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 && *marker != 0xC8 && *marker != 0xCC) {
            const auto h = b.Be16(at + 5), w = b.Be16(at + 7), components = b.U8(at + 9);
            if (!h || !w || !components)
                return std::nullopt;
            return JpegFrame{*marker, qint64(*w), qint64(*h), qint64(*components)};
        }
        at += 2 + *length;
    }
    return std::nullopt;
}

QSize JpegSize(Bytes& b)
{
    const auto frame = JpegFrameOf(b);
    return frame ? Sides(frame->width, frame->height) : QSize();
}

bool JpegCannotHold(Bytes& b)
{
    const auto frame = JpegFrameOf(b);
    if (!frame)
        return false;
    switch (frame->marker) {
    case 0xC0: case 0xC1: case 0xC2:   // Huffman coded blocks
        return b.Size() < OneBitPerBlock(frame->width, frame->height);
    case 0xC3:   // lossless: a bit a sample at least
        return b.Size() < CeilDiv(Mul(frame->width, frame->height), 8);
    default:     // arithmetic coding: no such bound
        return false;
    }
}

// ---- PNG ----

struct PngHeader {
    qint64 width = 0, height = 0, bitsPerPixel = 0;
};

std::optional<PngHeader> PngHeaderOf(Bytes& b)
{
    if (!IsPngAt(b, 0) || b.At(12, 4) != "IHDR")
        return std::nullopt;
    const auto w = b.Be32(16), h = b.Be32(20), depth = b.U8(24), colour = b.U8(25);
    if (!w || !h || !depth || !colour)
        return std::nullopt;
    int channels = 0;
    switch (*colour) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
    }
    return PngHeader{qint64(*w), qint64(*h), qint64(channels) * qint64(*depth)};
}

bool PngCannotHold(Bytes& b)
{
    const auto header = PngHeaderOf(b);
    if (!header)
        return false;
    if (header->width == 0 || header->height == 0)
        return true;
    // The coded pixels are the IDAT chunks' bytes (those the file holds); a
    // deflate stream gives at most 1032 bytes a byte.
    qint64 coded = 0;
    qint64 at = 8;
    for (int chunk = 0; chunk < (1 << 20) && at < b.Size(); ++chunk) {
        const auto length = b.Be32(at);
        const QByteArray type = b.At(at + 4, 4);
        if (!length || type.size() != 4)
            break;
        if (type == "IDAT")
            coded = Add(coded, std::min<qint64>(*length, std::max<qint64>(b.Size() - at - 8, 0)));
        if (type == "IEND")
            break;
        at = Add(at, Add(12, *length));
    }
    const qint64 raw = Mul(header->height, Add(1, CeilDiv(Mul(header->width, header->bitsPerPixel), 8)));
    return Mul(coded, 1032) < raw;
}

// ---- TIFF ----

struct TiffFirst {
    qint64 width = 0, height = 0, compression = 1;
    qint64 countsAt = -1, countsType = 0, countsN = 0;
};

std::optional<TiffFirst> TiffFirstOf(Bytes& b)
{
    const QByteArray order = b.At(0, 2);
    const bool big = order == "MM";
    if (!big && order != "II")
        return std::nullopt;
    auto u16 = [&](qint64 at) { return big ? b.Be16(at) : b.Le16(at); };
    auto u32 = [&](qint64 at) { return big ? b.Be32(at) : b.Le32(at); };
    const auto magic = u16(2), first = u32(4);
    if (!magic || *magic != 42 || !first)
        return std::nullopt;
    const auto entries = u16(*first);
    if (!entries)
        return std::nullopt;
    TiffFirst t;
    for (quint32 i = 0; i < *entries; ++i) {
        const qint64 e = qint64(*first) + 2 + 12 * qint64(i);
        const auto tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        if (!tag || !type || !count)
            return std::nullopt;
        auto value = [&]() -> qint64 {
            const auto v = *type == 3 ? u16(e + 8) : u32(e + 8);
            return v ? qint64(*v) : 0;
        };
        switch (*tag) {
        case 256: t.width = value(); break;
        case 257: t.height = value(); break;
        case 259: t.compression = value(); break;
        case 279:
        case 325:
            t.countsType = *type;
            t.countsN = *count;
            t.countsAt = (*type == 3 ? 2 : 4) * qint64(*count) <= 4 ? e + 8 : value();
            break;
        default: break;
        }
    }
    return t;
}

bool TiffCannotHold(Bytes& b)
{
    // JPEG-coded strips or tiles (old and new style): a bit a block at least.
    const auto t = TiffFirstOf(b);
    if (!t || (t->compression != 6 && t->compression != 7) || t->countsAt < 0 || t->countsN <= 0 ||
        t->countsN > (1 << 20) || (t->countsType != 3 && t->countsType != 4))
        return false;
    const bool big = b.At(0, 2) == "MM";
    const int size = t->countsType == 3 ? 2 : 4;
    const QByteArray counts = b.At(t->countsAt, t->countsN * size);
    if (counts.size() != t->countsN * size)
        return true;
    qint64 coded = 0;
    for (qint64 i = 0; i < t->countsN; ++i) {
        const char* p = counts.constData() + i * size;
        coded = Add(coded, size == 2 ? (big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p))
                                     : (big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p)));
    }
    return std::min(coded, b.Size()) < OneBitPerBlock(t->width, t->height);
}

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

QSize PsdSize(Bytes& b)
{
    const auto p = PsdHeaderOf(b);
    return p ? Sides(p->width, p->height) : QSize();
}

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
    const QSize s = PictSize(b);
    if (!s.isValid())
        return false;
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

QSize RasterSize(Bytes& b)
{
    const auto r = RasterOf(b);
    return r ? Sides(r->width, r->height) : QSize();
}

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

QSize XpmSize(Bytes& b)
{
    const auto x = XpmHeaderOf(b);
    return x ? Sides(x->width, x->height) : QSize();
}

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

QSize HdrSize(Bytes& b)
{
    const auto h = HdrHeaderOf(b);
    return h ? Sides(h->width, h->height) : QSize();
}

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

// ---- JPEG 2000 ----

// A codestream's frame: where it lies in the file, the picture's size and its
// grid of tiles, and the least number of bytes a tile's packets take.
struct J2kFrame {
    qint64 start = 0, end = 0;
    qint64 width = 0, height = 0;
    qint64 tilesAcross = 0, tilesDown = 0;
    qint64 components = 0;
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
    f->width = qint64(*x) - *x0;
    f->height = qint64(*y) - *y0;
    f->components = *components;
    if (*tw > 0 && *th > 0 && *tx0 <= *x0 && *ty0 <= *y0 && *x > *tx0 && *y > *ty0) {
        f->tilesAcross = CeilDiv(qint64(*x) - *tx0, *tw);
        f->tilesDown = CeilDiv(qint64(*y) - *ty0, *th);
    }
    return f;
}

QSize J2kSize(Bytes& b)
{
    const auto f = J2kFrameOf(b);
    return f ? Sides(f->width, f->height) : QSize();
}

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

J2kPackets WeighJ2kTile(Bytes& b, const std::vector<std::pair<qint64, qint64>>& ranges, const J2kTileBounds& tile,
                        const std::vector<std::pair<qint64, qint64>>& subsampling, const std::vector<J2kStyle>& styles, int progression,
                        int layers, bool sop, bool eph, qint64& budget)
{
    const int components = int(styles.size());
    if (progression > 1)
        return J2kPackets::NotWeighed;   // the position orders
    // Each component's resolutions: their precincts and their bands' code-blocks.
    struct Resolution {
        qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0, pw = 0, ph = 0;
        std::vector<std::vector<J2kBandBlocks>> precincts;   // [precinct][band]
    };
    std::vector<std::vector<Resolution>> res(static_cast<size_t>(components));
    int mostResolutions = 0;
    for (int c = 0; c < components; ++c) {
        const J2kStyle& st = styles[size_t(c)];
        if (st.blockStyle & 0x05)
            return J2kPackets::NotWeighed;   // lengths in several segments
        const qint64 dx = subsampling[size_t(c)].first, dy = subsampling[size_t(c)].second;
        const qint64 tcx0 = CeilDiv(tile.x0, dx), tcy0 = CeilDiv(tile.y0, dy);
        const qint64 tcx1 = CeilDiv(tile.x1, dx), tcy1 = CeilDiv(tile.y1, dy);
        mostResolutions = std::max(mostResolutions, st.levels + 1);
        for (int r = 0; r <= st.levels; ++r) {
            Resolution R;
            const int level = st.levels - r;
            R.x0 = CeilDivPow2(tcx0, level), R.y0 = CeilDivPow2(tcy0, level);
            R.x1 = CeilDivPow2(tcx1, level), R.y1 = CeilDivPow2(tcy1, level);
            const int px = st.ppx[r], py = st.ppy[r];
            if (r > 0 && (px == 0 || py == 0))
                return J2kPackets::NotWeighed;
            R.pw = R.x1 > R.x0 ? CeilDivPow2(R.x1, px) - FloorDivPow2(R.x0, px) : 0;
            R.ph = R.y1 > R.y0 ? CeilDivPow2(R.y1, py) - FloorDivPow2(R.y0, py) : 0;
            const qint64 precincts = R.pw * R.ph;
            budget -= precincts;
            if (budget < 0)
                return J2kPackets::NotWeighed;
            const int cbgx = r == 0 ? px : px - 1, cbgy = r == 0 ? py : py - 1;
            const int xcb = std::min(st.xcb, cbgx), ycb = std::min(st.ycb, cbgy);
            const qint64 startX = FloorDivPow2(R.x0, px) << px, startY = FloorDivPow2(R.y0, py) << py;
            const qint64 bandStartX = r == 0 ? startX : CeilDivPow2(startX, 1), bandStartY = r == 0 ? startY : CeilDivPow2(startY, 1);
            const int bands = r == 0 ? 1 : 3;
            R.precincts.resize(size_t(precincts));
            for (qint64 p = 0; p < precincts; ++p) {
                R.precincts[size_t(p)].resize(size_t(bands));
                for (int band = 0; band < bands; ++band) {
                    // The band's bounds: the lowest resolution's band is the
                    // resolution; the others lie beside it, half its size.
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
                    J2kBandBlocks& blocks = R.precincts[size_t(p)][size_t(band)];
                    if (cx0 >= cx1 || cy0 >= cy1)
                        continue;
                    blocks.across = CeilDivPow2(cx1, xcb) - FloorDivPow2(cx0, xcb);
                    blocks.down = CeilDivPow2(cy1, ycb) - FloorDivPow2(cy0, ycb);
                    budget -= blocks.across * blocks.down * 3;
                    if (budget < 0)
                        return J2kPackets::NotWeighed;
                    blocks.inclusion = J2kTagTree(blocks.across, blocks.down);
                    blocks.planes = J2kTagTree(blocks.across, blocks.down);
                    blocks.included.assign(size_t(blocks.across * blocks.down), false);
                    blocks.lblock.assign(size_t(blocks.across * blocks.down), 3);
                }
            }
            res[size_t(c)].push_back(std::move(R));
        }
    }
    J2kPacketBits bits(b, ranges);
    // One packet: its header, then its coded bytes passed over.
    const auto packet = [&](int layer, Resolution& R, qint64 p) -> bool {
        if (sop && bits.Peek16() == 0xFF91)
            bits.Skip(6);
        if (bits.Bit() == 0) {
            bits.Align();
        } else {
            qint64 body = 0;
            for (J2kBandBlocks& blocks : R.precincts[size_t(p)]) {
                for (qint64 k = 0; k < blocks.across * blocks.down; ++k) {
                    if (--budget < 0)
                        return false;
                    const qint64 x = k % blocks.across, y = k / blocks.across;
                    bool in = false;
                    const bool first = !blocks.included[size_t(k)];
                    if (first)
                        in = blocks.inclusion.Decode(bits, x, y, layer + 1);
                    else
                        in = bits.Bit() != 0;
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
                    int passes = 1;
                    if (bits.Bit()) {
                        passes = 2;
                        if (bits.Bit()) {
                            const quint32 two = bits.Bits(2);
                            passes = 3 + int(two);
                            if (two == 3) {
                                const quint32 five = bits.Bits(5);
                                passes = 6 + int(five);
                                if (five == 31)
                                    passes = 37 + int(bits.Bits(7));
                            }
                        }
                    }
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
        }
        return true;
    };
    for (int outer = 0; outer < (progression == 1 ? mostResolutions : layers); ++outer)
        for (int inner = 0; inner < (progression == 1 ? layers : mostResolutions); ++inner) {
            const int layer = progression == 1 ? inner : outer, r = progression == 1 ? outer : inner;
            for (int c = 0; c < components; ++c) {
                if (r >= int(res[size_t(c)].size()))
                    continue;
                Resolution& R = res[size_t(c)][size_t(r)];
                for (qint64 p = 0; p < R.pw * R.ph; ++p) {
                    if (!packet(layer, R, p))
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
    // The main header's markers up to the first tile: the coding style's layers
    // and resolutions, and whether the packets' headers are packed into it.
    const qint64 cs = f->start;
    const auto x0 = b.Be32(cs + 16), y0 = b.Be32(cs + 20), x1 = b.Be32(cs + 8), y1 = b.Be32(cs + 12);
    const auto tw = b.Be32(cs + 24), th = b.Be32(cs + 28), tx0 = b.Be32(cs + 32), ty0 = b.Be32(cs + 36);
    std::vector<std::pair<qint64, qint64>> subsampling;
    for (qint64 c = 0; c < f->components && c < 16384; ++c) {
        const auto dx = b.U8(cs + 43 + 3 * c), dy = b.U8(cs + 44 + 3 * c);
        if (!dx || !dy || *dx == 0 || *dy == 0)
            return true;
        subsampling.emplace_back(*dx, *dy);
    }
    qint64 at = f->start + 2;
    qint64 layers = 1, resolutions = 1;
    bool packedHeaders = false, weighable = f->components <= 16384 && x0 && y0 && x1 && y1 && tw && th && tx0 && ty0;
    int progression = 0, scod = 0;
    std::vector<J2kStyle> styles(size_t(std::min<qint64>(f->components, 16384)));
    std::vector<bool> ownStyle(styles.size(), false);
    for (int marker = 0;; ++marker) {
        const auto m = b.Be16(at), length = b.Be16(at + 2);
        if (!m || !length || marker > 10000 || *length < 2)
            return true;   // the main header is cut
        if (*m == 0xFF90)
            break;
        if (*m == 0xFF52) {
            const auto l = b.Be16(at + 6), levels = b.U8(at + 9), sc = b.U8(at + 4), order = b.U8(at + 5);
            if (!l || !levels || !sc || !order)
                return true;
            layers = std::max<qint64>(*l, 1);
            resolutions = qint64(*levels) + 1;
            scod = int(*sc);
            progression = int(*order);
            J2kStyle style;
            if (!ReadJ2kStyle(b, at + 9, (scod & 1) != 0, style))
                return true;
            for (size_t c = 0; c < styles.size(); ++c)
                if (!ownStyle[c])
                    styles[c] = style;
        } else if (*m == 0xFF53) {
            // A component's own style: the fewest resolutions bound them all.
            const int index = f->components < 257 ? 1 : 2;
            if (const auto levels = b.U8(at + 5 + index))
                resolutions = std::min<qint64>(resolutions, qint64(*levels) + 1);
            const auto c = index == 1 ? b.U8(at + 4) : b.Be16(at + 4);
            const auto scoc = b.U8(at + 4 + index);
            J2kStyle style;
            if (!c || !scoc || *c >= styles.size() || !ReadJ2kStyle(b, at + 5 + index, (*scoc & 1) != 0, style))
                return true;
            styles[*c] = style;
            ownStyle[*c] = true;
        } else if (*m == 0xFF60) {
            packedHeaders = true;
        } else if (*m == 0xFF5F) {
            weighable = false;   // a change of progression
        }
        at = Add(at, 2 + *length);
    }
    const qint64 leastTile = 14 + (packedHeaders ? 0 : Mul(Mul(layers, resolutions), f->components));
    // The tile-parts, each its length from its start (0: to the end of the
    // codestream), and (where it is given) how many parts its tile has; the
    // data of each after its header.
    std::vector<qint64> bytes(size_t(tiles), 0);
    std::vector<quint8> parts(size_t(tiles), 0), partsGiven(size_t(tiles), 0);
    std::vector<std::vector<std::pair<qint64, qint64>>> data(static_cast<size_t>(tiles));
    std::vector<bool> ownHeader(size_t(tiles), false);
    while (at < f->end) {
        const auto m = b.Be16(at);
        if (!m)
            return true;
        if (*m == 0xFFD9)
            break;   // the end of the codestream
        const auto lsot = b.Be16(at + 2), index = b.Be16(at + 4), length = b.Be32(at + 6);
        if (*m != 0xFF90 || !lsot || !index || !length || *lsot != 10 || *index >= tiles)
            return true;
        const qint64 part = *length == 0 ? f->end - at : qint64(*length);
        if (part < 14 || Add(at, part) > f->end)
            return true;   // cut short, or no tile-part
        bytes[*index] += part;
        parts[*index] = quint8(std::min(parts[*index] + 1, 255));
        if (const auto given = b.U8(at + 11); given && *given != 0)
            partsGiven[*index] = quint8(*given);
        // The tile-part's own markers, up to the start of its data.
        qint64 in = at + 12;
        for (int n = 0; n < 10000; ++n) {
            const auto tm = b.Be16(in), tl = b.Be16(in + 2);
            if (!tm || in + 2 > at + part)
                return true;
            if (*tm == 0xFF93) {
                data[*index].emplace_back(in + 2, at + part);
                break;
            }
            if (!tl || *tl < 2)
                return true;
            if (*tm == 0xFF52 || *tm == 0xFF53 || *tm == 0xFF5F || *tm == 0xFF61)
                ownHeader[*index] = true;   // a style or order of the tile's own, or packed headers
            in = Add(in, 2 + *tl);
        }
        at += part;
    }
    for (qint64 t = 0; t < tiles; ++t)
        if (bytes[size_t(t)] < leastTile || parts[size_t(t)] < partsGiven[size_t(t)])
            return true;
    // Each tile's packets within its data: a picture whose size was raised in
    // its header reads its packets' headers for code-blocks it has not, and
    // their coded bytes run past the tile's end. The headers alone are read
    // (a bit or a few for each code-block), up to a bound of the work.
    if (!weighable || packedHeaders || styles.empty())
        return false;
    qint64 budget = 20'000'000;
    for (qint64 t = 0; t < tiles && budget > 0; ++t) {
        if (ownHeader[size_t(t)])
            continue;
        J2kTileBounds tile;
        const qint64 across = f->tilesAcross, p = t % across, q = t / across;
        tile.x0 = std::max<qint64>(qint64(*tx0) + p * *tw, *x0);
        tile.y0 = std::max<qint64>(qint64(*ty0) + q * *th, *y0);
        tile.x1 = std::min<qint64>(qint64(*tx0) + (p + 1) * *tw, *x1);
        tile.y1 = std::min<qint64>(qint64(*ty0) + (q + 1) * *th, *y1);
        if (tile.x0 >= tile.x1 || tile.y0 >= tile.y1)
            return true;
        const J2kPackets weighed = WeighJ2kTile(b, data[size_t(t)], tile, subsampling, styles, progression, int(std::min<qint64>(layers, 65535)),
                                                (scod & 2) != 0, (scod & 4) != 0, budget);
        if (weighed == J2kPackets::Overrun)
            return true;
        if (weighed == J2kPackets::NotWeighed)
            return false;
    }
    return false;
}

// ---- the formats weighed in picturecheck.cpp: their sizes ----

// The first count numbers after the magic of a PNM or PFM header, comments passed over.
bool PortableNumbers(Bytes& b, qint64* values, int count)
{
    const QByteArray head = b.At(0, 4096);
    qsizetype i = 2;
    for (int n = 0; n < count; ++n) {
        for (;;) {
            while (i < head.size() && QChar::isSpace(uchar(head[i])))
                ++i;
            if (i < head.size() && head[i] == '#') {
                while (i < head.size() && head[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        if (i >= head.size() || head[i] < '0' || head[i] > '9')
            return false;
        values[n] = 0;
        while (i < head.size() && head[i] >= '0' && head[i] <= '9')
            values[n] = std::min<qint64>(values[n] * 10 + (head[i++] - '0'), qint64(1) << 40);   // stays 2^40: no wrap
    }
    return true;
}

QSize PortableSize(Bytes& b)
{
    qint64 v[2] = {0, 0};
    return PortableNumbers(b, v, 2) ? Sides(v[0], v[1]) : QSize();
}

// WBMP: type 0, a fixed header byte of 0, then width and height as numbers
// of 7 bits a byte (the high bit: more follow).
QSize WbmpSize(Bytes& b)
{
    const QByteArray h = b.At(0, 12);
    if (h.size() < 4 || h[0] != 0 || h[1] != 0)
        return {};
    qint64 at = 2, value[2] = {0, 0};
    for (qint64& v : value)
        for (int n = 0;; ++n) {
            if (at >= h.size() || n == 5)
                return {};
            const int c = quint8(h[qsizetype(at++)]);
            v = v * 128 + (c & 0x7F);
            if (!(c & 0x80))
                break;
        }
    return Sides(value[0], value[1]);
}

QSize WebpSize(Bytes& b)
{
    if (b.At(0, 4) != "RIFF" || b.At(8, 4) != "WEBP")
        return {};
    const QByteArray kind = b.At(12, 4);
    if (kind == "VP8 ") {
        const auto w = b.Le16(26), h = b.Le16(28);
        return w && h ? Sides(*w & 0x3FFF, *h & 0x3FFF) : QSize();
    }
    if (kind == "VP8L") {
        const auto bits = b.Le32(21);
        return bits ? Sides((*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1) : QSize();
    }
    if (kind == "VP8X") {
        const QByteArray c = b.At(24, 6);
        if (c.size() != 6)
            return {};
        auto u24 = [&](int at) { return qint64(quint8(c[at])) | qint64(quint8(c[at + 1])) << 8 | qint64(quint8(c[at + 2])) << 16; };
        return Sides(u24(0) + 1, u24(3) + 1);
    }
    return {};
}

} // namespace

QSize DeclaredPictureSize(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    switch (fif) {
    case FIF_BMP: return b.At(0, 2) == "BM" ? BmpSize(b, 14) : QSize();
    case FIF_ICO: return IcoSize(b);
    case FIF_JPEG: return JpegSize(b);
    case FIF_PNG: return IsPngAt(b, 0) ? PngSizeAt(b, 0) : QSize();
    case FIF_GIF: {
        // The larger of the logical screen and the first image.
        const QSize s = GifPictureSize(file);
        return Sides(s.width(), s.height());
    }
    case FIF_TIFF: return TiffPictureSize(file);   // classic or big
    case FIF_PSD: return PsdSize(b);
    case FIF_LBM: return IffSize(b);
    case FIF_PICT: return PictSize(b);
    case FIF_DDS: return DdsSize(b);
    case FIF_RAS: return RasterSize(b);
    case FIF_XBM: return XbmSize(b);
    case FIF_XPM: return XpmSize(b);
    case FIF_HDR: return HdrSize(b);
    case FIF_WEBP: return WebpSize(b);
    case FIF_J2K:
    case FIF_JP2: return J2kSize(b);
    case FIF_TARGA: {
        const auto w = b.Le16(12), h = b.Le16(14);
        return w && h ? Sides(*w, *h) : QSize();
    }
    case FIF_PCX: {
        const auto x0 = b.Le16(4), y0 = b.Le16(6), x1 = b.Le16(8), y1 = b.Le16(10);
        return x0 && y0 && x1 && y1 ? Sides(qint64(*x1) - *x0 + 1, qint64(*y1) - *y0 + 1) : QSize();
    }
    case FIF_SGI: {
        const auto w = b.Be16(6), h = b.Be16(8);
        return w && h ? Sides(*w, *h) : QSize();
    }
    case FIF_CUT: {
        const auto w = b.Le16(0), h = b.Le16(2);
        return w && h ? Sides(*w, *h) : QSize();
    }
    case FIF_KOALA: return QSize(320, 200);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PFM: return PortableSize(b);
    case FIF_WBMP: return WbmpSize(b);
    case kFifPam: return PamDeclaredSize(file);
    default: return {};
    }
}

bool SizeIsReadFromHeader(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_BMP: case FIF_ICO: case FIF_JPEG: case FIF_PNG: case FIF_GIF: case FIF_TIFF: case FIF_PSD:
    case FIF_LBM: case FIF_PICT: case FIF_DDS: case FIF_RAS: case FIF_XBM: case FIF_XPM: case FIF_HDR:
    case FIF_WEBP: case FIF_J2K: case FIF_JP2: case FIF_TARGA: case FIF_PCX: case FIF_SGI: case FIF_CUT:
    case FIF_KOALA: case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW: case FIF_PPM:
    case FIF_PPMRAW: case FIF_PFM: case FIF_WBMP: case kFifPam: return true;
    default: return false;
    }
}

int MostBytesPerDecodedPixel(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_HDR:
    case FIF_PFM:
    case FIF_EXR:
    case FIF_TIFF: return 16;   // float colour and alpha
    case FIF_PNG:
    case FIF_PSD:
    case FIF_SGI:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_RAW:
    case FIF_JXR:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: return 8;   // 16-bit colour and alpha
    default: return 4;
    }
}

int DecodingBytesPerPixel(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    switch (fif) {
    case FIF_PNG: {
        // Grey and colour with a transparent colour are widened to an alpha.
        const auto header = PngHeaderOf(b);
        if (!header)
            break;
        const auto colour = b.U8(25), depth = b.U8(24);
        if (!colour || !depth)
            break;
        if (*colour == 3)
            return 1;
        return *depth == 16 ? 8 + 4 : 4;   // 16-bit samples brought down to 8 beside
    }
    case FIF_JPEG: {
        // The pixels, and the coefficients of a file of several scans (2
        // bytes a sample) that the decoder keeps whole.
        const auto frame = JpegFrameOf(b);
        if (!frame || frame->components < 1 || frame->components > 4)
            break;
        return int(std::max<qint64>(frame->components, 3) + frame->components * 2);
    }
    case FIF_BMP: {
        const auto info = b.Le32(14);
        const auto bits = info && *info == 12 ? b.Le16(24) : b.Le16(28);
        if (!bits)
            break;
        // A BMP the library cannot decode is read by the toolkit's reader and
        // copied into a bitmap: both at once.
        return *bits <= 8 ? 1 + 3 : 4 + 4;
    }
    case FIF_GIF: return 1;
    default: break;
    }
    // What each reader holds beside the bitmap it makes, a pixel at a time.
    int beside = 0;
    switch (fif) {
    case FIF_J2K:
    case FIF_JP2: beside = 16; break;   // the decoded image: 4 components of 32 bits
    case FIF_JPEG: beside = 8; break;   // the coefficients of several scans: 4 of 16 bits
    case FIF_PSD: beside = 8; break;    // the channels as stored, read whole
    case FIF_TIFF: beside = 4; break;   // the 32-bit picture of the general reading path
    case FIF_RAW: beside = 8; break;    // the sensor's 4 samples of 16 bits
    case FIF_EXR: beside = 8; break;    // the 16-bit float channels
    case FIF_WEBP: beside = 4; break;   // the decoded 32-bit picture
    case FIF_BMP: beside = 4; break;    // the toolkit's reading of a BMP the library cannot decode
    case FIF_ICO: beside = 4; break;    // the icon's picture and its mask made one 32-bit copy
    default: break;
    }
    // Samples of 16 bits or floats are brought down to 8 bits a channel in a
    // bitmap of their own.
    if (MostBytesPerDecodedPixel(fif) > 4)
        beside += 4;
    return MostBytesPerDecodedPixel(fif) + beside;
}

bool FileCannotHoldPicture(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    switch (fif) {
    case FIF_ICO: return IcoCannotHold(b);
    case FIF_JPEG: return JpegCannotHold(b);
    case FIF_PNG: return PngCannotHold(b);
    case FIF_TIFF: return TiffCannotHold(b);
    case FIF_PSD: return PsdCannotHold(b);
    case FIF_LBM: return IffCannotHold(b);
    case FIF_PICT: return PictCannotHold(b);
    case FIF_DDS: return DdsCannotHold(b);
    case FIF_RAS: return RasterCannotHold(b);
    case FIF_XBM: return XbmCannotHold(b);
    case FIF_XPM: return XpmCannotHold(b);
    case FIF_HDR: return HdrCannotHold(b);
    case kFifPam: return PamCannotBeWhole(file);
    case FIF_J2K:
    case FIF_JP2: return J2kCannotHold(b);
    default: return false;
    }
}
