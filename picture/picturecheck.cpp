#include "picture/picturecheck.h"
#include "picture/gifblocks.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using filebound::Add;
using filebound::CeilDiv;
using filebound::Mul;

quint32 U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
int Byte(const QByteArray& b, int at) { return quint8(b[at]); }

using filebound::Bytes;
using filebound::ByteStream;

// ---- BMP ----

struct BmpHeader {
    qint64 start = 0, width = 0, height = 0, bits = 0, compression = 0, infoSize = 0;
};

// The header's figures; false when it is no BMP header this check reads.
bool ReadBmp(const QByteArray& h, BmpHeader& b)
{
    if (h.size() < 26 || h[0] != 'B' || h[1] != 'M')
        return false;
    b.infoSize = U32(h, 14);
    if (b.infoSize == 12) {   // the old core header: 16-bit sizes, no compression
        b.width = U16(h, 18);
        b.height = U16(h, 20);
        b.bits = U16(h, 24);
    } else if (b.infoSize >= 40 && b.infoSize <= 4096 && h.size() >= 34) {
        b.width = qint32(U32(h, 18));
        b.height = qint32(U32(h, 22));   // negative: rows stored top-down
        b.bits = U16(h, 28);
        b.compression = U32(h, 30);
    } else {
        return false;
    }
    if (b.height < 0)
        b.height = -b.height;   // in 64 bits: -2^31 too
    b.start = std::max<qint64>(U32(h, 10), 14 + b.infoSize);
    return true;
}

// The bits of a row of a BMP whose rows are stored whole, each to a 4-byte
// boundary (plain and bit-field forms); 0 when the header gives no such size
// (run-length coded rows, embedded JPEG or PNG; in the 64-byte header of the
// OS/2 form, 3 is Huffman coding), -1 for sizes no picture has.
qint64 BmpRowBits(const BmpHeader& b)
{
    if (b.width <= 0 || b.height == 0)
        return -1;
    const bool bitFields = (b.compression == 3 && b.infoSize != 64) || b.compression == 6;
    if (b.compression != 0 && !bitFields)
        return 0;
    if (b.bits != 1 && b.bits != 2 && b.bits != 4 && b.bits != 8 && b.bits != 16 && b.bits != 24 && b.bits != 32)
        return 0;
    return Mul(b.width, b.bits);
}

qint64 BmpBytes(const QByteArray& h)
{
    BmpHeader b;
    if (!ReadBmp(h, b))
        return 0;
    const qint64 rowBits = BmpRowBits(b);
    if (rowBits <= 0)
        return rowBits < 0 ? kNoFileHolds : 0;
    const qint64 rowBytes = Mul(CeilDiv(rowBits, 32), 4);
    // The last row needs its pixels, not the padding after them.
    return Add(Add(b.start, Mul(rowBytes, b.height - 1)), CeilDiv(rowBits, 8));
}

// Run-length coded rows (4 and 8 bits): the codes are followed until the end
// of the picture (as many row ends and row moves as it has rows, or its end
// code on its last row); false when the file ends first, or the end code comes
// before the last row (the rows after it would be made up).
bool BmpRunsEnd(Bytes& file, const QByteArray& h)
{
    BmpHeader b;
    if (!ReadBmp(h, b) || b.infoSize < 40 || (b.compression != 1 && b.compression != 2))
        return true;
    if (b.width <= 0 || b.height == 0)
        return false;
    ByteStream s(file, b.start);
    const bool nibbles = b.compression == 2;
    qint64 rows = 0;
    while (rows < b.height) {
        const int count = s.Next(), code = s.Next();
        if (count < 0 || code < 0)
            return false;
        if (count > 0)
            continue;   // a run: count pixels of one value
        if (code == 1)
            return rows >= b.height - 1;   // the end of the picture
        if (code == 0) {
            ++rows;
        } else if (code == 2) {
            const int dx = s.Next(), dy = s.Next();
            if (dx < 0 || dy < 0)
                return false;
            rows += dy;
        } else {
            // code pixels given one by one, padded to a 2-byte boundary
            const qint64 bytes = nibbles ? CeilDiv(code, 2) : code;
            if (!s.Skip(bytes + (bytes & 1)))
                return false;
        }
    }
    return true;
}

// ---- TGA ----

struct TgaHeader {
    qint64 start = 0, pixels = 0, pixelBytes = 0;
    int type = 0;
};

bool ReadTga(const QByteArray& h, TgaHeader& t)
{
    if (h.size() < 18)
        return false;
    t.type = Byte(h, 2);
    const bool mapped = t.type == 1 || t.type == 9;
    if (!(t.type >= 1 && t.type <= 3) && !(t.type >= 9 && t.type <= 11))
        return false;
    const qint64 mapLength = Byte(h, 1) ? U16(h, 5) : 0;
    const qint64 mapEntryBytes = CeilDiv(Byte(h, 7), 8);
    const int bits = Byte(h, 16);
    if ((mapped && (Byte(h, 1) != 1 || mapLength == 0)) || bits == 0 || bits > 32)
        return false;
    t.pixelBytes = CeilDiv(bits, 8);
    t.pixels = Mul(U16(h, 12), U16(h, 14));
    t.start = 18 + Byte(h, 0) + mapLength * mapEntryBytes;
    return true;
}

qint64 TargaBytes(const QByteArray& h)
{
    TgaHeader t;
    if (!ReadTga(h, t))
        return 0;
    if (t.pixels == 0)
        return kNoFileHolds;
    if (t.type <= 3)
        return Add(t.start, Mul(t.pixels, t.pixelBytes));
    // A run-length packet: one count byte and at least one pixel, for at most
    // 128 pixels.
    return Add(t.start, Mul(CeilDiv(t.pixels, 128), 1 + t.pixelBytes));
}

// The packets of a run-length coded TGA cover every pixel before the file ends.
bool TargaRunsEnd(Bytes& file, const QByteArray& h)
{
    TgaHeader t;
    if (!ReadTga(h, t) || t.type < 9)
        return true;
    ByteStream s(file, t.start);
    for (qint64 covered = 0; covered < t.pixels;) {
        const int packet = s.Next();
        if (packet < 0)
            return false;
        const qint64 count = (packet & 0x7F) + 1;
        if (!s.Skip(packet & 0x80 ? t.pixelBytes : count * t.pixelBytes))
            return false;
        covered += count;
    }
    return true;
}

// ---- PCX ----

// The bytes the run-length coding of a PCX must give: planes x bytes per line
// x height; kNoFileHolds for a header no whole picture has.
qint64 PcxLineData(const QByteArray& h)
{
    const qint64 width = qint64(U16(h, 8)) - U16(h, 4) + 1;
    const qint64 height = qint64(U16(h, 10)) - U16(h, 6) + 1;
    const int bits = Byte(h, 3), planes = Byte(h, 65);
    const qint64 lineBytes = U16(h, 66);
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes < 1 || planes > 4)
        return kNoFileHolds;
    // A line holds the row's pixels of one plane: a shorter line than the width
    // needs would leave the rest of every row made up.
    if (lineBytes < CeilDiv(width * bits, 8))
        return kNoFileHolds;
    return Mul(Mul(planes, lineBytes), height);
}

qint64 PcxBytes(const QByteArray& h)
{
    if (h.size() < 128 || Byte(h, 0) != 0x0A)
        return 0;
    const qint64 data = PcxLineData(h);
    // Run-length coded: two bytes give at most 63.
    return Add(128, Byte(h, 2) == 1 ? Mul(CeilDiv(data, 63), 2) : data);
}

// Where the lines of a PCX end: after the runs that give every line, or
// after the lines stored as they are; -1 when the file ends first.
qint64 PcxLinesEnd(Bytes& file, const QByteArray& h)
{
    const qint64 data = PcxLineData(h);
    if (Byte(h, 2) != 1)
        return Add(128, data) <= file.Size() ? 128 + data : -1;
    ByteStream s(file, 128);
    for (qint64 given = 0; given < data;) {
        const int b = s.Next();
        if (b < 0)
            return -1;
        if ((b & 0xC0) == 0xC0) {
            if (s.Next() < 0)
                return -1;
            given += b & 0x3F;
        } else {
            ++given;
        }
    }
    return s.Position();
}

// A PCX holds every line, and an 8-bit one of one plane its 256 colours after
// them: the marker 12 and 768 bytes, the file's last 769 (where readers look
// for them). Without them every colour would be made up.
bool PcxWhole(Bytes& file, const QByteArray& h)
{
    if (h.size() < 128 || Byte(h, 0) != 0x0A)
        return true;
    const qint64 linesEnd = PcxLinesEnd(file, h);
    if (linesEnd < 0)
        return false;
    if (Byte(h, 3) != 8 || Byte(h, 65) != 1)
        return true;
    const qint64 palette = file.Size() - 769;
    return palette >= linesEnd && file.At(palette, 1) == "\x0C";
}

// ---- GIF ----

// The blocks of a GIF from its start up to its trailer, the end of the file,
// or (firstOnly) the end of the first image.
GifBlocks WalkGif(QIODevice& file, bool firstOnly)
{
    Bytes b(file);
    ByteStream s(b, 13);
    return WalkGifBlocks(b.At(0, 13), s, [&](const GifImage&) { return !firstOnly; });
}

// The most pixels the coded bytes of a GIF image can give. A code of w bits
// (3 to 12) names an entry of a table of at most 2^w entries, and the longest
// string such a table holds is at most 2^w pixels long; 2^w / w is largest for
// w = 12: 4096 pixels for every 12 bits, 8192 for every 3 bytes.
qint64 MostGifPixels(qint64 codedBytes) { return Mul(CeilDiv(codedBytes, 3), 8192); }

// ---- the portable pixmaps and float maps ----

// Reads `count` whole numbers of a text header from at (blanks and comments
// between them); false when one is missing. Numbers above 2^40 stay 2^40; a
// signed one reads as -1.
bool HeaderNumbers(const QByteArray& h, int& at, qint64* value, int count)
{
    for (int n = 0; n < count; ++n) {
        while (at < h.size()) {
            if (h[at] == '#') {
                while (at < h.size() && h[at] != '\n' && h[at] != '\r')
                    ++at;
            } else if (h[at] == ' ' || h[at] == '\t' || h[at] == '\n' || h[at] == '\r') {
                ++at;
            } else {
                break;
            }
        }
        // A sign is no part of a size: "-211" is no size at all (a reader that
        // passes over the sign would take it for 211).
        if (at < h.size() && (h[at] == '-' || h[at] == '+')) {
            value[n] = -1;
            ++at;
            while (at < h.size() && h[at] >= '0' && h[at] <= '9')
                ++at;
            continue;
        }
        if (at >= h.size() || h[at] < '0' || h[at] > '9')
            return false;
        value[n] = 0;
        while (at < h.size() && h[at] >= '0' && h[at] <= '9') {
            value[n] = std::min<qint64>(value[n] * 10 + (h[at++] - '0'), qint64(1) << 40);
        }
    }
    return true;
}

// The binary portable pixmaps: the magic, then width, height and (but for
// bitmaps) the largest sample as text with comments, one blank, then the rows.
qint64 PortableBytes(const QByteArray& h)
{
    if (h.size() < 3 || h[0] != 'P' || h[1] < '1' || h[1] > '6')
        return 0;
    const int kind = h[1] - '0';
    const int numbers = (kind == 1 || kind == 4) ? 2 : 3;
    qint64 value[3] = {0, 0, 1};
    int at = 2;
    if (!HeaderNumbers(h, at, value, numbers) || at >= h.size())
        return 0;
    const qint64 width = value[0], height = value[1], largest = value[2];
    if (width <= 0 || height <= 0 || largest <= 0 || largest > 65535)
        return kNoFileHolds;
    const qint64 samples = Mul(Mul(width, height), kind == 3 || kind == 6 ? 3 : 1);
    // The text forms: at least one character a sample.
    if (kind <= 3)
        return Add(at, samples);
    const qint64 start = at + 1;   // the one blank after the header
    if (kind == 4)
        return Add(start, Mul(CeilDiv(width, 8), height));
    return Add(start, Mul(samples, largest > 255 ? 2 : 1));
}

// The float maps: "PF" (colour) or "Pf" (grey), width and height, the scale
// (its sign the byte order), one blank, then 4 bytes a sample.
qint64 FloatMapBytes(const QByteArray& h)
{
    if (h.size() < 3 || h[0] != 'P' || (h[1] != 'F' && h[1] != 'f'))
        return 0;
    qint64 value[2] = {0, 0};
    int at = 2;
    if (!HeaderNumbers(h, at, value, 2))
        return 0;
    while (at < h.size() && (h[at] == ' ' || h[at] == '\t' || h[at] == '\n' || h[at] == '\r'))
        ++at;
    while (at < h.size() && h[at] != ' ' && h[at] != '\t' && h[at] != '\n' && h[at] != '\r')
        ++at;   // the scale
    if (at >= h.size())
        return 0;
    if (value[0] <= 0 || value[1] <= 0)
        return kNoFileHolds;
    return Add(at + 1, Mul(Mul(Mul(value[0], value[1]), h[1] == 'F' ? 3 : 1), 4));
}

// WBMP: type 0, a fixed header byte, then width and height as multi-byte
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

// SGI: a 512-byte header (big-endian: magic 474, storage 0 plain or 1 run-
// length coded, bytes a sample, dimension, x, y and z sizes), then the planes
// whole, or for run-length coding first a table of each row's start and length.
qint64 SgiBytes(const QByteArray& h)
{
    if (h.size() < 12 || qFromBigEndian<quint16>(h.constData()) != 474)
        return 0;
    const int storage = Byte(h, 2), sampleBytes = Byte(h, 3);
    const qint64 x = qFromBigEndian<quint16>(h.constData() + 6), y = qFromBigEndian<quint16>(h.constData() + 8);
    const qint64 z = std::max<qint64>(qFromBigEndian<quint16>(h.constData() + 10), 1);
    if (storage > 1 || (sampleBytes != 1 && sampleBytes != 2))
        return 0;
    if (x == 0 || y == 0)
        return kNoFileHolds;
    if (storage == 1)
        return Add(512, Mul(Mul(y, z), 8));
    return Add(512, Mul(Mul(Mul(x, y), z), sampleBytes));
}

// Dr. Halo CUT: width, height and a reserved word, then each row as its
// byte count and runs (a count byte, then one byte repeated up to 127 times or
// up to 127 bytes as they are).
qint64 HaloBytes(const QByteArray& h)
{
    if (h.size() < 6)
        return 0;
    const qint64 width = U16(h, 0), height = U16(h, 2);
    if (width == 0 || height == 0)
        return kNoFileHolds;
    return Add(6, Mul(height, Add(2, Mul(CeilDiv(width, 127), 2))));
}

}  // namespace

qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head)
{
    switch (fif) {
    case FIF_BMP: return BmpBytes(head);
    case FIF_TARGA: return TargaBytes(head);
    case FIF_PCX: return PcxBytes(head);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: return PortableBytes(head);
    case FIF_PFM: return FloatMapBytes(head);
    case FIF_WBMP: return WirelessBytes(head);
    case FIF_SGI: return SgiBytes(head);
    case FIF_CUT: return HaloBytes(head);
    default: return 0;
    }
}

bool PictureCannotBeWhole(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    const qint64 size = file.size();
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(4096);
    if (size < LeastPictureFileBytes(fif, head))
        return true;
    Bytes b(file);
    switch (fif) {
    case FIF_BMP: return !BmpRunsEnd(b, head);
    case FIF_TARGA: return !TargaRunsEnd(b, head);
    case FIF_PCX: return !PcxWhole(b, head);
    case FIF_TIFF: return TiffCannotBeWhole(file);
    case FIF_GIF: {
        // Its first image, the one shown, has coded pixels enough for its size.
        const GifBlocks g = WalkGif(file, true);
        return g.images > 0 && MostGifPixels(g.firstCoded) < Mul(g.first.width(), g.first.height());
    }
    default: return false;
    }
}

bool PictureCannotBeWhole(FREE_IMAGE_FORMAT fif, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return PictureCannotBeWhole(fif, buffer);
}

bool HeaderSides(FREE_IMAGE_FORMAT fif, const QByteArray& head, qint64* sides)
{
    int at = 2;
    return fif == FIF_WBMP ? WirelessNumbers(head, at, sides) : HeaderNumbers(head, at, sides, 2);
}

qint64 BmpPaddedRowsEnd(const QByteArray& head)
{
    BmpHeader b;
    if (!ReadBmp(head, b))
        return 0;
    const qint64 rowBits = BmpRowBits(b);
    if (rowBits <= 0)
        return 0;
    return Add(b.start, Mul(Mul(CeilDiv(rowBits, 32), 4), b.height));
}

bool GifLacksOnlyItsTrailer(QIODevice& file)
{
    const GifBlocks g = WalkGif(file, false);
    return g.ended && g.images > 0;
}

QSize GifPictureSize(QIODevice& file)
{
    const GifBlocks g = WalkGif(file, true);
    return g.gif ? g.first : QSize();
}
