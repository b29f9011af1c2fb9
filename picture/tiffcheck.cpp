#include "picture/formatbounds_parts.h"
#include "picture/picturecheck.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

using filebound::Add;
using filebound::CeilDiv;
using filebound::Mul;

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
};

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

QSize TiffPictureSize(QIODevice& file)
{
    TiffReader r(file);
    Directory d;
    if (!ReadFirstDirectory(r, d) || d.width == 0 || d.height == 0 || d.width > quint64(INT_MAX) || d.height > quint64(INT_MAX))
        return {};
    return QSize(int(d.width), int(d.height));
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
