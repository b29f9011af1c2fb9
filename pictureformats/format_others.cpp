#include "pictureformats/format_others.h"
#include "pictureformats/format_bmp.h"

#include <QFileInfo>

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <optional>

namespace formatparts {

// ---- PSD ----

struct PsdHeader {
    qint64 channels = 0, width = 0, height = 0, depth = 0, mode = 0;
    bool large = false;   // the PSB form: 64-bit section lengths, 32-bit run counts
};

std::optional<PsdHeader> PsdHeaderOf(Bytes& b)
{
    const auto version = b.Be16(4), channels = b.Be16(12), h = b.Be32(14), w = b.Be32(18), depth = b.Be16(22),
               mode = b.Be16(24);
    if (b.At(0, 4) != "8BPS" || !version || !channels || !h || !w || !depth || !mode || (*version != 1 && *version != 2))
        return std::nullopt;
    return PsdHeader{qint64(*channels), qint64(*w), qint64(*h), qint64(*depth), qint64(*mode), *version == 2};
}

// Whether the PackBits runs of a row (a flag byte below 128 for that many
// bytes and one as they are, above 128 for one byte repeated 257 - flag
// times, 128 for nothing), coded bytes from s on, make exactly made bytes.
bool PackBitsRowMakes(ByteStream& s, qint64 coded, qint64 made)
{
    qint64 got = 0;
    for (qint64 used = 0; used < coded;) {
        const int flag = s.Next();
        if (flag < 0)
            return false;
        ++used;
        if (flag == 128)
            continue;
        const qint64 bytes = flag < 128 ? flag + 1 : 1;
        if (used + bytes > coded || !s.Skip(bytes))
            return false;
        used += bytes;
        got += flag < 128 ? flag + 1 : 257 - flag;
        if (got > made)
            return false;
    }
    return got == made;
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
    // A palette picture (colour mode 2): the library reads its indices as grey
    // levels, and ImageMagick refuses it; refused.
    if (p->mode == 2)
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
    if (b.Size() < Add(Add(at, rows * size), coded))
        return true;
    // Each row's runs make exactly its bytes: a width or height the coded
    // rows cannot fill (a header that says four times the width) would have
    // the rest made up.
    const qint64 rowBytes = CeilDiv(Mul(p->width, p->depth), 8);
    ByteStream s(b, at + rows * size);
    for (qint64 i = 0; i < rows; ++i) {
        const char* q = table.constData() + i * size;
        if (!PackBitsRowMakes(s, size == 2 ? qFromBigEndian<quint16>(q) : qFromBigEndian<quint32>(q), rowBytes))
            return true;
    }
    return false;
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

OwnReading ReadRaster32(QIODevice& file)
{
    Bytes b(file);
    const auto r = RasterOf(b);
    if (!r || r->depth != 32 || r->type < 0 || r->type > 3)
        return {};
    if (!SideFits(r->width) || !SideFits(r->height))
        return Refused();
    // Each pixel its alpha, then blue, green and red (red first in a file of
    // RGB order, type 3); rows of a whole number of 16-bit words already.
    const qint64 rowBytes = r->width * 4, bytes = rowBytes * r->height, start = Add(32, r->mapLength);
    QByteArray data;
    if (r->type != 2) {
        data = b.At(start, bytes);
    } else {
        // Byte runs, as RasterCannotHold follows them.
        data.reserve(qsizetype(bytes));
        ByteStream s(b, start);
        while (data.size() < bytes) {
            const int c = s.Next();
            if (c < 0)
                break;
            const int count = c == 0x80 ? s.Next() : 0;
            const int value = count > 0 ? s.Next() : c;
            if (count < 0 || value < 0)
                break;
            data.append(qsizetype(std::min<qint64>(count + 1, bytes - data.size())), char(value));
        }
    }
    if (data.size() < bytes)
        return Refused();
    Dib dib = NewUnwrittenDib(int32_t(r->width), int32_t(r->height), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                              FI_RGBA_BLUE_MASK);
    if (!dib)
        return Refused();
    const bool rgb = r->type == 3;
    for (qint64 y = 0; y < r->height; ++y) {
        const auto* in = reinterpret_cast<const quint8*>(data.constData() + y * rowBytes);
        BYTE* out = FreeImage_GetScanLine(dib, int(r->height - 1 - y));
        for (qint64 x = 0; x < r->width; ++x, in += 4, out += 4) {
            Put(out, rgb ? in[1] : in[3], in[2], rgb ? in[3] : in[1]);
            out[FI_RGBA_ALPHA] = in[0];
        }
    }
    return Read(dib);
}

PictureDamage RasterDamage(Bytes& b)
{
    // 8-bit indices into an RGB colour map of fewer than 256 colours, stored
    // as they are or in byte runs.
    const auto r = RasterOf(b);
    if (!r || r->depth != 8 || r->mapType != 1 || r->width == 0 || (r->type != 0 && r->type != 1 && r->type != 2))
        return PictureDamage::None;
    const qint64 colours = r->mapLength / 3;
    if (colours >= 256)
        return PictureDamage::None;
    const qint64 rowBytes = RowBytes(r->width, 8, 2);
    ByteStream s(b, Add(32, r->mapLength));
    qint64 at = 0;
    // Each pixel byte in turn (the padding of each row passed over).
    const auto past = [&](int index, qint64 count) {
        for (; count > 0 && at < Mul(rowBytes, r->height); --count, ++at)
            if (at % rowBytes < r->width && index >= colours)
                return true;
        return false;
    };
    while (at < Mul(rowBytes, r->height)) {
        const int c = s.Next();
        if (c < 0)
            return PictureDamage::None;   // cut: told by the weighing
        if (r->type != 2 || c != 0x80) {
            if (past(c, 1))
                return PictureDamage::IndexPastTable;
            continue;
        }
        const int count = s.Next();
        const int value = count > 0 ? s.Next() : 0x80;
        if (count < 0 || value < 0)
            return PictureDamage::None;
        if (past(value, count == 0 ? 1 : count + 1))
            return PictureDamage::IndexPastTable;
    }
    return PictureDamage::None;
}

// ---- DDS: our reader of surfaces of DXT blocks ----

namespace {

// The four colours of a block's colour part (the last one black where the
// block codes three colours and transparency).
void BlockColours(const char* block, bool threeAllowed, int colours[4][3])
{
    static const BitFields rgb565(0xF800, 0x07E0, 0x001F);
    const quint32 c0 = qFromLittleEndian<quint16>(block), c1 = qFromLittleEndian<quint16>(block + 2);
    for (int k = 0; k < 3; ++k) {
        const int a = rgb565.Widen(c0, k), b = rgb565.Widen(c1, k);
        colours[0][k] = a;
        colours[1][k] = b;
        if (!threeAllowed || c0 > c1) {
            colours[2][k] = (2 * a + b) / 3;
            colours[3][k] = (a + 2 * b) / 3;
        } else {
            colours[2][k] = (a + b) / 2;
            colours[3][k] = 0;
        }
    }
}

}  // namespace

OwnReading ReadDxt(QIODevice& file)
{
    const QByteArray h = At(file, 0, 128);
    if (h.size() < 128 || !h.startsWith("DDS ") || (Le32(h, 80) & 0x4) == 0)
        return {};
    const QByteArray code = h.mid(84, 4);
    const bool dxt1 = code == "DXT1";
    if (!dxt1 && code != "DXT2" && code != "DXT3" && code != "DXT4" && code != "DXT5")
        return {};
    const qint64 width = Le32(h, 16), height = Le32(h, 12);
    if (!SideFits(width) || !SideFits(height))
        return Refused();
    // The first surface, its blocks a row of 4 pixel rows at a time; what
    // follows it (smaller copies, other faces) is not the picture.
    const qint64 blockBytes = dxt1 ? 8 : 16, across = CeilDiv(width, 4);
    if (!file.seek(128))
        return Refused();
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    std::vector<char> row;
    for (qint64 by = 0; by < CeilDiv(height, 4); ++by) {
        if (!ReadNext(file, row, across * blockBytes))
            return Refused(dib);
        for (qint64 bx = 0; bx < across; ++bx) {
            const char* block = row.data() + bx * blockBytes + (dxt1 ? 0 : 8);
            int colours[4][3];
            BlockColours(block, dxt1, colours);
            const quint32 indices = qFromLittleEndian<quint32>(block + 4);
            for (int i = 0; i < 16; ++i) {
                const qint64 x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= width || y >= height)
                    continue;
                const int* c = colours[(indices >> (2 * i)) & 3];
                Put(TopRow(dib, int(y)) + 3 * x, c[0], c[1], c[2]);
            }
        }
    }
    return Read(dib);
}

// ---- WBMP ----

namespace {

// numbers (7 bits a byte, high bit: more follow), read from at on; false when
// the header ends first.
bool WirelessNumbers(const QByteArray& h, int& at, qint64* value)
{
    if (h.size() < 4 || h[0] != 0 || h[1] != 0)
        return false;
    at = 2;
    for (int k = 0; k < 2; ++k) {
        value[k] = 0;
        for (int n = 0;; ++n) {
            if (at >= h.size() || n == 5)
                return false;
            const int b = Byte(h, at++);
            value[k] = value[k] * 128 + (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    return true;
}


}  // namespace

// Then rows of 1 bit a pixel, each to a whole byte.
qint64 WirelessBytes(const QByteArray& h)
{
    int at = 2;
    qint64 value[2] = {0, 0};
    if (!WirelessNumbers(h, at, value))
        return 0;
    if (value[0] == 0 || value[1] == 0)
        return kNoFileHolds;
    return Add(at, Mul(CeilDiv(value[0], 8), value[1]));
}

QSize WbmpSize(Bytes& b)
{
    qint64 sides[2] = {0, 0};
    int at = 2;
    return WirelessNumbers(b.At(0, 4096), at, sides) ? Sides(sides[0], sides[1]) : QSize();
}

bool IsWbmp(QIODevice& file, const QString& name)
{
    const bool byName = name.isEmpty() || QFileInfo(name).suffix().compare(QLatin1String("wbmp"), Qt::CaseInsensitive) == 0;
    if (!byName || !file.seek(0))
        return false;
    // No magic number: the header (type 0, no extension headers, the sizes)
    // and rows that end exactly where the file does.
    const QByteArray head = file.read(16);
    const qint64 bytes = WirelessBytes(head);
    return bytes > 0 && bytes == file.size();
}

// ---- WebP ----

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

// A lossy picture codes the modes of each of its 16 x 16 blocks in its first
// partition, at a bit a block at the least (a key frame's mode probabilities
// are fixed: no luma or chroma mode costs under 0.8 bit): a file shorter than
// that cannot hold the picture it declares, and is refused before the library
// makes a bitmap of that size.
bool WebpCannotHold(Bytes& b)
{
    if (b.At(0, 4) != "RIFF" || b.At(8, 4) != "WEBP")
        return false;
    for (qint64 at = 12; at + 8 <= b.Size();) {
        const QByteArray name = b.At(at, 4);
        const auto length = b.Le32(at + 4);
        if (!length || name == "VP8L" || name == "ANIM")
            return false;
        if (name == "VP8 ") {
            const auto w = b.Le16(at + 14), h = b.Le16(at + 16);
            const qint64 blocks = w && h ? qint64(((*w & 0x3FFF) + 15) / 16) * (((*h & 0x3FFF) + 15) / 16) : 0;
            return std::min<qint64>(*length, b.Size() - at - 8) < 10 + blocks / 8;
        }
        at += 8 + qint64(*length) + (*length & 1);
    }
    return false;
}

// The most bytes one pixel of a picture of format fif may take once decoded by

namespace {

// ---- WebP: the first frame of an animation ----

// A chunk of a RIFF file: its four-character name, where its data lies and
// its length (its data padded to an even length).
struct RiffChunk {
    QByteArray name;
    qint64 data = 0, length = 0;
};

// The chunks from at up to end; false when one runs past end.
bool RiffChunks(QIODevice& file, qint64 at, qint64 end, std::vector<RiffChunk>& chunks)
{
    while (at + 8 <= end) {
        const QByteArray h = At(file, at, 8);
        if (h.size() < 8)
            return false;
        const qint64 length = Le32(h, 4);
        if (Add(Add(at, 8), length) > end)
            return false;
        chunks.push_back({h.left(4), at + 8, length});
        at = Add(Add(at, 8), length + (length & 1));
        if (chunks.size() > 100000)
            return false;
    }
    return true;
}

// The library reads still WebP pictures only: the first frame of an animation
// is handed to it as a still picture of its own (its alpha and its coded
// pixels), then placed on the animation's canvas at its offset (the rest of

}  // namespace

OwnReading ReadWebpFirstFrame(QIODevice& file)
{
    const QByteArray h = At(file, 0, 30);
    if (h.size() < 30 || !h.startsWith("RIFF") || h.mid(8, 4) != "WEBP" || h.mid(12, 4) != "VP8X" ||
        (Byte(h, 20) & 0x02) == 0)
        return {};
    const auto u24 = [](const QByteArray& b, int at) { return qint64(Byte(b, at)) | qint64(Byte(b, at + 1)) << 8 | qint64(Byte(b, at + 2)) << 16; };
    const qint64 canvasW = u24(h, 24) + 1, canvasH = u24(h, 27) + 1;
    if (!SideFits(canvasW) || !SideFits(canvasH))
        return Refused();
    const qint64 end = std::min<qint64>(Add(8, Le32(h, 4)), file.size());
    std::vector<RiffChunk> chunks;
    if (!RiffChunks(file, 12, end, chunks))
        return Refused();
    const auto frame = std::find_if(chunks.begin(), chunks.end(), [](const RiffChunk& c) { return c.name == "ANMF"; });
    if (frame == chunks.end() || frame->length < 16)
        return Refused();
    const QByteArray f = At(file, frame->data, 16);
    if (f.size() < 16)
        return Refused();
    const qint64 x = 2 * u24(f, 0), y = 2 * u24(f, 3), w = u24(f, 6) + 1, hgt = u24(f, 9) + 1;
    if (x + w > canvasW || y + hgt > canvasH)
        return Refused();
    std::vector<RiffChunk> inside;
    if (!RiffChunks(file, frame->data + 16, frame->data + frame->length, inside))
        return Refused();
    // The frame as a still picture: its alpha needs the extended header.
    // A chunk: its name, the length of its data, its data padded to an even length.
    const auto chunkOf = [](const QByteArray& name, const QByteArray& data) {
        char n[4];
        qToLittleEndian<quint32>(quint32(data.size()), n);
        return name + QByteArray(n, 4) + data + QByteArray(data.size() & 1, '\0');
    };
    QByteArray still;
    bool alpha = false, coded = false;
    for (const RiffChunk& c : inside) {
        if (c.name == "ALPH") {
            alpha = true;
            still += chunkOf(c.name, At(file, c.data, c.length));
        } else if (c.name == "VP8 " || c.name == "VP8L") {
            coded = true;
            still += chunkOf(c.name, At(file, c.data, c.length));
            break;
        }
    }
    if (!coded)
        return Refused();
    if (alpha) {
        QByteArray x8("VP8X\x0a\0\0\0\x10\0\0\0", 12);
        for (const qint64 side : {w - 1, hgt - 1})
            x8.append(char(side & 0xFF)).append(char((side >> 8) & 0xFF)).append(char((side >> 16) & 0xFF));
        still.prepend(x8);
    }
    still = chunkOf("RIFF", "WEBP" + still);
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(still.data()), DWORD(still.size()));
    if (!memory)
        return Refused();
    Dib picture = FreeImage_LoadFromMemory(FIF_WEBP, memory, 0);
    FreeImage_CloseMemory(memory);
    if (!picture || DibWidth(picture) != w || DibHeight(picture) != hgt)
        return Refused(picture);
    if (w == canvasW && hgt == canvasH)
        return Read(picture);
    Dib canvas = NewUnwrittenDib(int32_t(canvasW), int32_t(canvasH), 32);
    Dib frame32 = canvas ? FreeImage_ConvertTo32Bits(picture) : nullptr;
    FreeDib(picture);
    if (!frame32)
        return Refused(canvas);
    std::memset(FreeImage_GetBits(canvas), 0, size_t(FreeImage_GetPitch(canvas)) * size_t(canvasH));
    for (qint64 row = 0; row < hgt; ++row)
        std::memcpy(TopRow(canvas, int(y + row)) + 4 * x, TopRow(frame32, int(row)), size_t(4 * w));
    FreeDib(frame32);
    return Read(canvas);
}

} // namespace formatparts
