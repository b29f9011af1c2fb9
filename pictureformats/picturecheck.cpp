#include "pictureformats/picturecheck.h"
#include "pictureformats/formatbounds_parts.h"
#include "pictureformats/gifblocks.h"

#include <QtEndian>

#include <algorithm>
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

// Where the rows of a BMP stored whole end: after the last row's pixels, or
// (padded) after its padding too; 0 when the header gives no such end,
// kNoFileHolds (but where padded) for sizes no picture has.
qint64 BmpRowsEnd(const QByteArray& h, bool padded)
{
    BmpHeader b;
    if (!ReadBmp(h, b))
        return 0;
    const qint64 rowBits = BmpRowBits(b);
    if (rowBits <= 0)
        return rowBits < 0 && !padded ? kNoFileHolds : 0;
    const qint64 rowBytes = Mul(CeilDiv(rowBits, 32), 4);
    return Add(Add(b.start, Mul(rowBytes, b.height - 1)), padded ? rowBytes : CeilDiv(rowBits, 8));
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

// ---- TIFF ----

// Most strips or tiles a directory is read with; more is no picture of at most
// 12000 x 12000 pixels in 4 planes.
constexpr quint64 kMostPieces = quint64(1) << 20;

// A TIFF file's numbers in its byte order, classic or big.
class TiffReader {
public:
    explicit TiffReader(QIODevice& file) : file_(file), size_(file.size()) {}
    // Reads the header; false when it is no TIFF header.
    bool Start(quint64& firstDirectory)
    {
        const QByteArray h = At(0, 16);
        if (h.size() < 8 || !(h.startsWith("II") || h.startsWith("MM")))
            return false;
        big_ = h[0] == 'M';
        const quint64 version = Number(h, 2, 2);
        if (version == 42) {
            firstDirectory = Number(h, 4, 4);
            return true;
        }
        if (version == 43 && h.size() >= 16 && Number(h, 4, 2) == 8) {
            wide_ = true;
            firstDirectory = Number(h, 8, 8);
            return true;
        }
        return false;
    }
    bool Wide() const { return wide_; }
    qint64 Size() const { return size_; }
    QByteArray At(quint64 at, quint64 n)
    {
        if (at >= quint64(size_) || !file_.seek(qint64(at)))
            return {};
        return file_.read(qint64(std::min<quint64>(n, quint64(size_) - at)));
    }
    quint64 Number(const QByteArray& b, int at, int bytes) const
    {
        if (at + bytes > b.size())
            return 0;
        const char* p = b.constData() + at;
        switch (bytes) {
        case 2: return big_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        case 4: return big_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
        case 8: return big_ ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
        default: return quint8(*p);
        }
    }

private:
    QIODevice& file_;
    qint64 size_;
    bool big_ = false, wide_ = false;
};

// One directory entry: its type's size, its count, and where its values lie.
struct Entry {
    int tag = 0, typeBytes = 0;
    quint64 count = 0;
    QByteArray inlineValue;
    quint64 offset = 0;
    bool inlined = false;
};

int TypeBytes(int type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // bytes, text
    case 3: case 8: return 2;                   // short
    case 4: case 9: case 11: case 13: return 4; // long, float, directory
    case 16: case 17: case 18: return 8;        // long8, directory8
    default: return 0;
    }
}

// Every value of an entry, as whole numbers (at most kMostPieces of them).
std::vector<quint64> Values(TiffReader& r, const Entry& e)
{
    std::vector<quint64> out;
    if (e.typeBytes != 2 && e.typeBytes != 4 && e.typeBytes != 8)
        return out;
    const quint64 count = std::min<quint64>(e.count, kMostPieces);
    const QByteArray data = e.inlined ? e.inlineValue : r.At(e.offset, count * quint64(e.typeBytes));
    const quint64 have = std::min<quint64>(count, quint64(data.size()) / quint64(e.typeBytes));
    out.reserve(have);
    for (quint64 i = 0; i < have; ++i)
        out.push_back(r.Number(data, int(i * quint64(e.typeBytes)), e.typeBytes));
    return out;
}

struct Directory {
    quint64 width = 0, height = 0, bits = 1, samples = 1, compression = 1, rowsPerStrip = ~quint64(0);
    quint64 tileWidth = 0, tileLength = 0, planar = 1;
    quint64 photometric = ~quint64(0);
    std::vector<quint64> offsets, counts;
    bool countsGiven = false;
    quint64 countsDeclared = 0;   // the count of the counts' entry, and the bytes of each
    int countBytes = 0;
    // The colour map's values: how many there are and where they end (0: in the entry).
    quint64 colourValues = 0, colourMapEnd = 0;
    // Where the JPEG tables the coded pixels need end (new style: one entry of
    // bytes; old style: a table at each offset); 0: none.
    quint64 jpegTablesEnd = 0;
};

// Where n bytes from at end, saturating.
quint64 EndOf(quint64 at, quint64 n)
{
    return quint64(Add(qint64(std::min(at, quint64(kNoFileHolds))), qint64(std::min(n, quint64(kNoFileHolds)))));
}

bool ReadDirectory(TiffReader& r, quint64 at, Directory& d)
{
    const int countBytes = r.Wide() ? 8 : 2, entryBytes = r.Wide() ? 20 : 12, valueBytes = r.Wide() ? 8 : 4;
    const quint64 entries = r.Number(r.At(at, quint64(countBytes)), 0, countBytes);
    if (entries == 0 || entries > 4096)
        return false;
    const QByteArray table = r.At(at + quint64(countBytes), entries * quint64(entryBytes));
    if (quint64(table.size()) < entries * quint64(entryBytes))
        return false;
    for (quint64 i = 0; i < entries; ++i) {
        const int base = int(i) * entryBytes;
        Entry e;
        e.tag = int(r.Number(table, base, 2));
        e.typeBytes = TypeBytes(int(r.Number(table, base + 2, 2)));
        e.count = r.Number(table, base + 4, valueBytes);
        e.inlined = e.typeBytes > 0 && e.count <= quint64(valueBytes / e.typeBytes);
        if (e.inlined)
            e.inlineValue = table.mid(base + 4 + valueBytes, valueBytes);
        else
            e.offset = r.Number(table, base + 4 + valueBytes, valueBytes);
        const std::vector<quint64> v = Values(r, e);
        const quint64 first = v.empty() ? 0 : v.front();
        switch (e.tag) {
        case 256: d.width = first; break;
        case 257: d.height = first; break;
        case 258: d.bits = first; break;
        case 262: d.photometric = first; break;
        case 320:
            d.colourValues = e.count;
            d.colourMapEnd = e.inlined ? 0 : Add(qint64(std::min(e.offset, quint64(kNoFileHolds))),
                                                 Mul(qint64(std::min(e.count, quint64(kNoFileHolds))), e.typeBytes));
            break;
        case 259: d.compression = first; break;
        case 273: case 324: d.offsets = v; break;
        case 277: d.samples = first; break;
        case 278: d.rowsPerStrip = first; break;
        case 279: case 325:
            d.counts = v;
            d.countsGiven = true;
            d.countsDeclared = e.count;
            d.countBytes = e.typeBytes;
            break;
        case 284: d.planar = first; break;
        case 347:
            if (!e.inlined)
                d.jpegTablesEnd = std::max(d.jpegTablesEnd, EndOf(e.offset, e.count));
            break;
        case 519: case 520: case 521:
            // Old-style quantisation tables of 64 bytes, Huffman tables of 16
            // counts and more.
            for (const quint64 at : v)
                d.jpegTablesEnd = std::max(d.jpegTablesEnd, EndOf(at, e.tag == 519 ? 64 : 16));
            break;
        case 322: d.tileWidth = first; break;
        case 323: d.tileLength = first; break;
        default: break;
        }
    }
    return true;
}

// How many bytes of pixels a byte of coded data gives at most, by the coding
// scheme; 0 when the scheme has no such limit (JPEG, fax codes and others).
qint64 MostPixelBytesPerCodedByte(quint64 compression)
{
    switch (compression) {
    case 1: return 1;               // none
    case 32773: return 64;          // PackBits: 2 bytes repeat one byte 128 times
    // LZW: a code of w bits (9 to 12) gives at most 2^w bytes, most for every
    // bit at 12 bits: 4096 bytes a code, 8192 for every 3 bytes.
    case 5: return 8192 / 3 + 1;
    case 8: case 32946: return 1040;   // Deflate: 258 bytes from a code of 2 bits or more
    default: return 0;
    }
}

// The first directory of the TIFF that r reads; false when there is none.
bool ReadFirstDirectory(TiffReader& r, Directory& d)
{
    quint64 at = 0;
    return r.Start(at) && ReadDirectory(r, at, d);
}

}  // namespace

qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head)
{
    switch (fif) {
    case FIF_BMP: return BmpRowsEnd(head, false);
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

bool HeaderSides(FREE_IMAGE_FORMAT fif, const QByteArray& head, qint64* sides)
{
    int at = 2;
    return fif == FIF_WBMP ? WirelessNumbers(head, at, sides) : HeaderNumbers(head, at, sides, 2);
}

qint64 BmpPaddedRowsEnd(const QByteArray& head) { return BmpRowsEnd(head, true); }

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

QSize TiffPictureSize(QIODevice& file)
{
    TiffReader r(file);
    Directory d;
    const quint64 most = quint64(kNoFileHolds);
    return ReadFirstDirectory(r, d) ? formatparts::Sides(qint64(std::min(d.width, most)), qint64(std::min(d.height, most)))
                                    : QSize();
}

bool TiffJpegCannotHold(QIODevice& file)
{
    TiffReader r(file);
    Directory d;
    if (!ReadFirstDirectory(r, d) || (d.compression != 6 && d.compression != 7) || d.countsDeclared == 0 ||
        d.countsDeclared > kMostPieces || (d.countBytes != 2 && d.countBytes != 4))
        return false;
    if (d.counts.size() < d.countsDeclared)
        return true;   // the counts are cut
    qint64 coded = 0;
    for (const quint64 count : d.counts)
        coded = Add(coded, qint64(count));
    const qint64 most = kNoFileHolds;
    return std::min(coded, r.Size()) < formatparts::OneBitPerBlock(qint64(std::min<quint64>(d.width, most)),
                                                                   qint64(std::min<quint64>(d.height, most)));
}

bool TiffCannotBeWhole(QIODevice& file)
{
    TiffReader r(file);
    Directory d;
    if (!ReadFirstDirectory(r, d))
        return false;
    if (d.width == 0 || d.height == 0 || d.samples == 0 || d.bits == 0 || d.bits > 64 || d.samples > 64)
        return false;   // the library refuses these itself
    const quint64 most = quint64(kNoFileHolds);
    d.width = std::min(d.width, most);
    d.height = std::min(d.height, most);
    d.tileWidth = std::min(d.tileWidth, most);
    d.tileLength = std::min(d.tileLength, most);
    // The JPEG tables of JPEG-coded pixels, all in the file: without them the
    // pixels cannot be decoded (the library shows black).
    if (d.jpegTablesEnd > quint64(r.Size()))
        return true;
    // A palette picture's colours: 3 x 2^bits values, all in the file. Without
    // them every pixel's colour would be made up (the library shows grey).
    if (d.photometric == 3) {
        const quint64 colours = d.bits <= 16 ? quint64(3) << d.bits : ~quint64(0);
        if (d.colourValues < colours || d.colourMapEnd > quint64(r.Size()))
            return true;
    }
    const bool tiled = d.tileWidth > 0 && d.tileLength > 0;
    const quint64 planes = d.planar == 2 ? d.samples : 1;
    const quint64 rowsEach = tiled ? d.tileLength : std::clamp<quint64>(d.rowsPerStrip, 1, d.height);
    const quint64 across = tiled ? CeilDiv(qint64(d.width), qint64(d.tileWidth)) : 1;
    const quint64 needed = Mul(Mul(CeilDiv(qint64(d.height), qint64(rowsEach)), across), planes);
    // Every strip or tile the pixels need must be listed, and lie in the file.
    if (quint64(d.offsets.size()) < std::min<quint64>(needed, kMostPieces))
        return true;
    if (!d.countsGiven)
        return false;   // the library works the sizes out from the offsets
    if (d.counts.size() < d.offsets.size())
        return true;
    qint64 coded = 0;
    for (size_t i = 0; i < d.offsets.size(); ++i) {
        const quint64 end = d.offsets[i] + d.counts[i];
        if (end < d.offsets[i] || end > quint64(r.Size()))
            return true;
        coded = Add(coded, qint64(d.counts[i]));
    }
    const qint64 ratio = MostPixelBytesPerCodedByte(d.compression);
    if (ratio == 0)
        return false;
    const qint64 bitsPerPixelPlane = Mul(qint64(d.bits), qint64(d.samples / planes));
    const qint64 rowBytes = CeilDiv(Mul(qint64(d.width), bitsPerPixelPlane), 8);
    const qint64 pixelBytes = Mul(Mul(rowBytes, qint64(d.height)), qint64(planes));
    return Mul(coded, ratio) < pixelBytes;
}

namespace {

// The colours the colour table of the PNG or BMP open in file holds (a BMP's:
// as many as its header says it uses); -1 for a file of another kind, or one
// whose table has room for every index.
qint64 FileTableColours(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    if (fif == FIF_BMP) {
        const auto header = b.Le32(14), bits = b.Le16(28), used = b.Le32(46);
        if (!header || *header < 40 || !bits || *bits > 8 || !used)
            return -1;
        const qint64 most = qint64(1) << *bits;
        return *used == 0 || *used >= quint32(most) ? -1 : qint64(*used);
    }
    if (fif != FIF_PNG || b.U8(25) != 3u)
        return -1;
    // The chunks up to the first image data: the palette is before it.
    for (qint64 at = 8, chunks = 0; at < b.Size() && chunks < 1000; ++chunks) {
        const auto length = b.Be32(at);
        const QByteArray type = b.At(at + 4, 4);
        if (!length || type.size() < 4 || type == "IDAT")
            return -1;
        if (type == "PLTE")
            return qint64(*length / 3);
        at = Add(at, Add(12, *length));
    }
    return -1;
}

}  // namespace

bool ColourIndexPastTable(FREE_IMAGE_FORMAT fif, QIODevice& file, FIBITMAP* dib)
{
    if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP)
        return false;
    const int bits = int(FreeImage_GetBPP(dib));
    if (bits != 1 && bits != 4 && bits != 8)
        return false;
    const qint64 colours = FileTableColours(fif, file);
    if (colours < 0 || colours >= (qint64(1) << bits))
        return false;
    const int width = int(FreeImage_GetWidth(dib)), height = int(FreeImage_GetHeight(dib));
    for (int y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            const int at = x * bits;
            const int index = (row[at >> 3] >> (8 - bits - (at & 7))) & ((1 << bits) - 1);
            if (index >= colours)
                return true;
        }
    }
    return false;
}
