#include "pictureformats/format_runlength.h"
#include "pictureformats/format_bmp.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>

namespace formatparts {

// ---- TGA, PCX, SGI, Dr. Halo CUT ----

namespace {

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
    const qint64 mapLength = Byte(h, 1) ? Le16(h, 5) : 0;
    const qint64 mapEntryBytes = CeilDiv(Byte(h, 7), 8);
    const int bits = Byte(h, 16);
    if ((mapped && (Byte(h, 1) != 1 || mapLength == 0)) || bits == 0 || bits > 32)
        return false;
    t.pixelBytes = CeilDiv(bits, 8);
    t.pixels = Mul(Le16(h, 12), Le16(h, 14));
    t.start = 18 + Byte(h, 0) + mapLength * mapEntryBytes;
    return true;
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
        // A packet that runs past the picture's last pixel is no picture's
        // coding: its pixels would go nowhere (or over what came before).
        const qint64 count = (packet & 0x7F) + 1;
        if (covered + count > t.pixels || !s.Skip(packet & 0x80 ? t.pixelBytes : count * t.pixelBytes))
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
    const qint64 width = qint64(Le16(h, 8)) - Le16(h, 4) + 1;
    const qint64 height = qint64(Le16(h, 10)) - Le16(h, 6) + 1;
    const int bits = Byte(h, 3), planes = Byte(h, 65);
    const qint64 lineBytes = Le16(h, 66);
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes < 1 || planes > 4)
        return kNoFileHolds;
    // A line holds the row's pixels of one plane: a shorter line than the width
    // needs would leave the rest of every row made up.
    if (lineBytes < CeilDiv(width * bits, 8))
        return kNoFileHolds;
    return Mul(Mul(planes, lineBytes), height);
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

}  // namespace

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


bool TargaRunsCannotEnd(Bytes& b, const QByteArray& head) { return !TargaRunsEnd(b, head); }

// ---- TGA: our reader of colour-mapped pictures ----

namespace {

// A colour map's entry in 8 bits a channel: 8 bits a grey level, as
// ImageMagick reads it; 15 and 16 bits hold 5 bits of
// red, green and blue (low bits blue), each widened as ImageMagick widens it
// (times 255 / 31, cut); 24 and 32 bits blue, green, red (and alpha).
QRgb TargaMapEntry(const char* e, int bits)
{
    if (bits == 8)
        return qRgb(quint8(e[0]), quint8(e[0]), quint8(e[0]));
    if (bits <= 16) {
        const quint32 v = qFromLittleEndian<quint16>(e);
        const auto five = [](quint32 c) { return int((c & 31) * 255 / 31); };
        return qRgb(five(v >> 10), five(v >> 5), five(v));
    }
    return qRgba(quint8(e[2]), quint8(e[1]), quint8(e[0]), bits == 32 ? quint8(e[3]) : 255);
}

}  // namespace

// Rows of 8 or 16-bit indices, stored as they are (type 1) or in packets
// (type 9: a count byte, its high bit set for one index repeated, clear for
// that many indices as they are), into a map that holds the colours of
// indices first to first + length - 1 (its header's first entry and length).
// An index outside them has no colour in the file, and a packet that runs
// past the picture's last pixel is no whole picture's: either is refused, as
// a palette file with a pixel past its table is. Rows go bottom to top or top
// to bottom, and left to right or right to left, as the header's descriptor
// says.
OwnReading ReadTargaMapped(QIODevice& file)
{
    const QByteArray h = At(file, 0, 18);
    if (h.size() < 18 || (Byte(h, 2) != 1 && Byte(h, 2) != 9))
        return {};
    const bool packets = Byte(h, 2) == 9;
    const int entryBits = Byte(h, 7), indexBits = Byte(h, 16), descriptor = Byte(h, 17);
    const qint64 first = Le16(h, 3), length = Le16(h, 5), width = Le16(h, 12), height = Le16(h, 14);
    // Interleaved rows (the descriptor's top two bits) are left to the library.
    if ((descriptor & 0xC0) != 0)
        return {};
    if (Byte(h, 1) != 1 || length == 0 || (indexBits != 8 && indexBits != 16) ||
        (entryBits != 8 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) || !SideFits(width) ||
        !SideFits(height))
        return Refused(nullptr, PictureDamage::HeaderDamaged);
    const int entryBytes = (entryBits + 7) / 8, indexBytes = indexBits / 8;
    const qint64 mapAt = 18 + Byte(h, 0);
    const QByteArray map = At(file, mapAt, length * entryBytes);
    if (map.size() != length * entryBytes)
        return Refused(nullptr, PictureDamage::FileEndsEarly);
    std::vector<QRgb> colours(static_cast<size_t>(length));
    bool alpha = false;
    for (qint64 i = 0; i < length; ++i) {
        colours[size_t(i)] = TargaMapEntry(map.constData() + i * entryBytes, entryBits);
        alpha = alpha || qAlpha(colours[size_t(i)]) != 255;
    }
    // An alpha only where the descriptor counts its bits.
    alpha = alpha && entryBits == 32 && (descriptor & 0x0F) != 0;
    if (!file.seek(mapAt + length * entryBytes))
        return Refused();
    const int step = alpha ? 4 : 3;
    Dib dib = alpha ? NewUnwrittenDib(int32_t(width), int32_t(height), 32) : NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    filebound::Bytes whole(file);
    filebound::ByteStream bytes(whole, mapAt + length * entryBytes);
    const auto nextIndex = [&]() -> qint64 {
        const int low = bytes.Next();
        if (low < 0 || indexBytes == 1)
            return low;
        const int high = bytes.Next();
        return high < 0 ? -1 : low | high << 8;
    };
    const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    qint64 pending = 0, index = 0;
    bool repeated = false;
    for (qint64 row = 0; row < height; ++row) {
        BYTE* out = topDown ? TopRow(dib, int(row)) : FreeImage_GetScanLine(dib, int(row));
        for (qint64 column = 0; column < width; ++column) {
            if (!packets) {
                index = nextIndex();
            } else {
                if (pending == 0) {
                    const int packet = bytes.Next();
                    if (packet < 0)
                        return Refused(dib, PictureDamage::FileEndsEarly);
                    pending = (packet & 0x7F) + 1;
                    repeated = (packet & 0x80) != 0;
                    if (pending > (height - row) * width - column)
                        return Refused(dib, PictureDamage::RunPastRow);   // past the picture's last pixel
                    if (repeated)
                        index = nextIndex();
                }
                if (!repeated)
                    index = nextIndex();
                --pending;
            }
            // The file's end, or an index with no colour.
            if (index < 0)
                return Refused(dib, PictureDamage::FileEndsEarly);
            if (index < first || index >= first + length)
                return Refused(dib, PictureDamage::IndexPastTable);
            const QRgb c = colours[size_t(index - first)];
            BYTE* px = out + step * (rightToLeft ? width - 1 - column : column);
            Put(px, qRed(c), qGreen(c), qBlue(c));
            if (alpha)
                px[FI_RGBA_ALPHA] = BYTE(qAlpha(c));
        }
    }
    return Read(dib);
}

bool IsMappedTarga(QIODevice& file, const QString&)
{
    // No magic number: a header of a colour map (map type 1, its entries of
    // a width the reader reads, at least one) and indices of 8 or 16 bits,
    // as they are or in packets, of a picture of some size, its rows in no
    // interleaving; the map in the file.
    const QByteArray h = At(file, 0, 18);
    if (h.size() < 18 || Byte(h, 1) != 1 || (Byte(h, 2) != 1 && Byte(h, 2) != 9))
        return false;
    const int entryBits = Byte(h, 7), indexBits = Byte(h, 16);
    const qint64 length = Le16(h, 5);
    if (length == 0 || (indexBits != 8 && indexBits != 16) || Le16(h, 12) == 0 || Le16(h, 14) == 0 ||
        (Byte(h, 17) & 0xC0) != 0 ||
        (entryBits != 8 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32))
        return false;
    return file.size() >= 18 + Byte(h, 0) + length * ((entryBits + 7) / 8);
}

qint64 PcxBytes(const QByteArray& h)
{
    if (h.isEmpty() || Byte(h, 0) != 0x0A)
        return 0;
    // Its header is 128 bytes, whatever it holds.
    if (h.size() < 128)
        return kNoFileHolds;
    const qint64 data = PcxLineData(h);
    // Run-length coded: two bytes give at most 63.
    return Add(128, Byte(h, 2) == 1 ? Mul(CeilDiv(data, 63), 2) : data);
}

bool PcxNotWhole(Bytes& b, const QByteArray& head) { return !PcxWhole(b, head); }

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
    const qint64 width = Le16(h, 0), height = Le16(h, 2);
    if (width == 0 || height == 0)
        return kNoFileHolds;
    return Add(6, Mul(height, Add(2, Mul(CeilDiv(width, 127), 2))));
}

namespace {

// A width and height of a fixed place in the header.
QSize Fixed(std::optional<quint32> w, std::optional<quint32> h) { return w && h ? Sides(*w, *h) : QSize(); }

} // namespace

QSize TargaSize(Bytes& b) { return Fixed(b.Le16(12), b.Le16(14)); }

QSize PcxSize(Bytes& b)
{
    const auto x0 = b.Le16(4), y0 = b.Le16(6), x1 = b.Le16(8), y1 = b.Le16(10);
    return x0 && y0 && x1 && y1 ? Sides(qint64(*x1) - *x0 + 1, qint64(*y1) - *y0 + 1) : QSize();
}

QSize SgiSize(Bytes& b) { return Fixed(b.Be16(6), b.Be16(8)); }

QSize HaloSize(Bytes& b) { return Fixed(b.Le16(0), b.Le16(2)); }

// ---- SGI: its run-length coded rows ----

namespace {

// One run-length coded row of length bytes at bytes, of samples of
// sampleBytes (1 or 2, big-endian), into width samples (when samples is not
// null): runs of a count (the low 7 bits; 0 ends the row), its high bit set
// for that many values as they are, clear for one value repeated. False when
// a run goes past the row's width or past the row's bytes, or the row ends
// short of its width.
bool SgiRowDecodes(const char* bytes, qint64 length, int sampleBytes, qint64 width, quint32* samples)
{
    const auto value = [&](qint64 at) {
        return sampleBytes == 2 ? quint32(qFromBigEndian<quint16>(bytes + at)) : quint32(quint8(bytes[at]));
    };
    qint64 x = 0, at = 0;
    for (;;) {
        if (at + sampleBytes > length)
            return false;
        const quint32 head = value(at);
        at += sampleBytes;
        const qint64 count = head & 0x7F, values = (head & 0x80) ? count : 1;
        if (count == 0)
            break;
        if (x + count > width || at + sampleBytes * values > length)
            return false;
        for (qint64 i = 0; samples && i < count; ++i)
            samples[x + i] = value(at + sampleBytes * (i % values));
        x += count;
        at += sampleBytes * values;
    }
    return x == width;
}

}  // namespace

PictureDamage SgiDamage(Bytes& b)
{
    const QByteArray h = b.At(0, 512);
    if (h.size() < 512 || Be16(h, 0) != 474 || Byte(h, 2) != 1)
        return PictureDamage::None;
    const int sampleBytes = Byte(h, 3);
    const qint64 width = Be16(h, 6), height = Be16(h, 8);
    const qint64 planes = Be16(h, 4) < 3 ? 1 : std::max<qint64>(Be16(h, 10), 1);
    if ((sampleBytes != 1 && sampleBytes != 2) || width == 0 || height == 0)
        return PictureDamage::None;
    // The table of each row's start and length, then each row where it
    // says: within the file past the table, its runs making its width.
    const qint64 rows = height * planes, tableEnd = 512 + rows * 8;
    const QByteArray starts = b.At(512, rows * 4), lengths = b.At(512 + rows * 4, rows * 4);
    if (starts.size() < rows * 4 || lengths.size() < rows * 4)
        return PictureDamage::EndsEarly;
    for (qint64 k = 0; k < rows; ++k) {
        const qint64 start = qFromBigEndian<quint32>(starts.constData() + 4 * k);
        const qint64 length = qFromBigEndian<quint32>(lengths.constData() + 4 * k);
        if (Add(start, length) > b.Size())
            return PictureDamage::EndsEarly;   // cut short, or a table that says so
        if (start < tableEnd || length > (width + 2) * 2 * sampleBytes)
            return PictureDamage::RowTable;
        const QByteArray row = b.At(start, length);
        if (!SgiRowDecodes(row.constData(), row.size(), sampleBytes, width, nullptr))
            return PictureDamage::RowTable;
    }
    return PictureDamage::None;
}

// ---- SGI: 16-bit samples ----

OwnReading ReadSgi16(QIODevice& file)
{
    const QByteArray h = At(file, 0, 512);
    if (h.size() < 512 || Be16(h, 0) != 474 || Byte(h, 3) != 2)
        return {};
    const int storage = Byte(h, 2);
    const qint64 width = Be16(h, 6), height = Be16(h, 8);
    const qint64 planes = Be16(h, 4) < 3 ? 1 : Be16(h, 10);
    if (storage > 1 || !SideFits(width) || !SideFits(height) || planes < 1 || planes > 4 || qFromBigEndian<quint32>(h.constData() + 104) != 0)
        return Refused();
    // A plane row's start and length, for run-length coded rows (index: row + plane x rows).
    QByteArray starts, lengths;
    if (storage == 1) {
        const qint64 table = height * planes * 4;
        starts = At(file, 512, table);
        lengths = At(file, 512 + table, table);
        if (starts.size() < table || lengths.size() < table)
            return Refused();
    }
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    std::vector<char> bytes;
    std::vector<quint32> samples(static_cast<size_t>(width));
    // The planes: grey (alpha beside it left out), or red, green and blue (and alpha).
    const qint64 shown = planes >= 3 ? 3 : 1;
    for (qint64 z = 0; z < shown; ++z)
        for (qint64 y = 0; y < height; ++y) {
            if (storage == 0) {
                if (!file.seek(512 + (z * height + y) * width * 2) || !ReadNext(file, bytes, width * 2))
                    return Refused(dib);
                for (qint64 x = 0; x < width; ++x)
                    samples[size_t(x)] = qFromBigEndian<quint16>(bytes.data() + 2 * x);
            } else {
                const qint64 index = (z * height + y) * 4;
                const qint64 start = qFromBigEndian<quint32>(starts.constData() + index);
                const qint64 length = qFromBigEndian<quint32>(lengths.constData() + index);
                if (length > (width + 2) * 4 || !file.seek(start) || !ReadNext(file, bytes, length) ||
                    !SgiRowDecodes(bytes.data(), length, 2, width, samples.data()))
                    return Refused(dib);
            }
            // Rows are stored bottom row first, as the library keeps them.
            BYTE* out = FreeImage_GetScanLine(dib, int(y));
            for (qint64 x = 0; x < width; ++x) {
                const BYTE v = Sample16(samples[size_t(x)]);
                if (shown == 1)
                    Put(out + 3 * x, v, v, v);
                else
                    out[3 * x + (z == 0 ? FI_RGBA_RED : z == 1 ? FI_RGBA_GREEN : FI_RGBA_BLUE)] = v;
            }
        }
    return Read(dib);
}

// ---- PCX: every layout of planes and depths: 1-bit planes (one to four, the
// bits of an index into the header's 16 colours), one plane of 2 or 4 bits
// (indices into the same colours), one 8-bit plane (indices into the 256
// colours after the lines), three 8-bit planes (red, green, blue) or four
// (and alpha). Each plane's part of a line is the line's bytes long. ----

namespace {

bool PcxLayout(int bits, int planes)
{
    switch (bits) {
    case 1: return planes >= 1 && planes <= 4;
    case 2:
    case 4: return planes == 1;
    case 8: return planes == 1 || planes == 3 || planes == 4;
    default: return false;
    }
}

}  // namespace

// A PCX the library does not know as one (one plane of 1, 2 or 4 bits): its
// marker, a version it may have (0, 2 to 5), plain or run-length coded lines
// and a layout of planes and depths it may hold.
bool IsPcx(QIODevice& file, const QString&)
{
    const QByteArray h = At(file, 0, 128);
    if (h.size() < 128 || Byte(h, 0) != 0x0A)
        return false;
    const int version = Byte(h, 1);
    return version <= 5 && version != 1 && Byte(h, 2) <= 1 && PcxLayout(Byte(h, 3), Byte(h, 65));
}

OwnReading ReadPcxOurs(QIODevice& file)
{
    const QByteArray h = At(file, 0, 128);
    if (h.size() < 128 || Byte(h, 0) != 0x0A)
        return {};
    const int bits = Byte(h, 3), planes = Byte(h, 65);
    if (!PcxLayout(bits, planes))
        return {};
    const qint64 width = qint64(Le16(h, 8)) - Le16(h, 4) + 1, height = qint64(Le16(h, 10)) - Le16(h, 6) + 1;
    // Indices into the header's 16 colours (at most 4 bits a pixel in all).
    const bool indexed = bits < 8;
    const qint64 lineBytes = Le16(h, 66);
    if (!SideFits(width) || !SideFits(height) || lineBytes < (width * bits + 7) / 8 || Byte(h, 2) > 1)
        return Refused();
    // One 8-bit plane: the 256 colours are the file's last 769 bytes, after
    // their marker 12.
    QByteArray palette;
    if (bits == 8 && planes == 1) {
        palette = At(file, file.size() - 769, 769);
        if (file.size() < 128 + 769 || palette.size() != 769 || Byte(palette, 0) != 0x0C)
            return Refused();
    }
    // Four 8-bit planes: the fourth is the alpha, kept as the library keeps an
    // alpha (a bitmap of 32 bits a pixel).
    const bool alpha = planes == 4 && !indexed;
    const int step = alpha ? 4 : 3;
    Dib dib = alpha ? NewUnwrittenDib(int32_t(width), int32_t(height), 32) : NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    // A run (a count byte of 0xC0 and above, then its value) may go on from one
    // line into the next.
    const bool runs = Byte(h, 2) == 1;
    std::vector<BYTE> line(static_cast<size_t>(lineBytes * planes));
    filebound::Bytes whole(file);
    filebound::ByteStream bytes(whole, 128);
    int pending = 0, value = 0;
    for (qint64 y = 0; y < height; ++y) {
        for (BYTE& b : line) {
            while (pending == 0) {
                if ((value = bytes.Next()) < 0)
                    return Refused(dib);
                pending = 1;
                if (runs && (value & 0xC0) == 0xC0) {
                    pending = value & 0x3F;   // 0: a run of none
                    if ((value = bytes.Next()) < 0)
                        return Refused(dib);
                }
            }
            b = BYTE(value);
            --pending;
        }
        BYTE* out = TopRow(dib, int(y));
        for (qint64 x = 0; x < width; ++x) {
            if (bits == 8 && planes == 1) {
                const int at = 1 + 3 * line[size_t(x)];
                Put(out + step * x, Byte(palette, at), Byte(palette, at + 1), Byte(palette, at + 2));
                continue;
            }
            if (!indexed) {
                Put(out + step * x, line[size_t(x)], line[size_t(lineBytes + x)], line[size_t(2 * lineBytes + x)]);
                if (alpha)
                    out[step * x + FI_RGBA_ALPHA] = line[size_t(3 * lineBytes + x)];
                continue;
            }
            // Each plane gives the index bits of its place (plane 0 the lowest),
            // the pixels of a byte from its high bits on.
            const qint64 bit = x * bits;
            int index = 0;
            for (int plane = 0; plane < planes; ++plane) {
                const int part = (line[size_t(plane * lineBytes + bit / 8)] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                index |= part << plane;
            }
            // One 1-bit plane is black and white whatever the header's colours
            // say: a set bit black (as ImageMagick shows it).
            if (planes == 1 && bits == 1) {
                const BYTE v = index ? 0 : 255;
                Put(out + step * x, v, v, v);
                continue;
            }
            Put(out + step * x, BYTE(Byte(h, 16 + 3 * index)), BYTE(Byte(h, 17 + 3 * index)), BYTE(Byte(h, 18 + 3 * index)));
        }
    }
    return Read(dib);
}

} // namespace formatparts
