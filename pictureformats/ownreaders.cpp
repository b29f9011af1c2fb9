#include "pictureformats/ownreaders.h"
#include "pictureformats/ownreaders_parts.h"

#include "pictureformats/bmpruns.h"
#include "pictureformats/formatbounds_parts.h"
#include "pictureformats/picturecheck.h"
#include "pictureformats/smallgif.h"
#include "platform/plainfile.h"

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace ownparts;
using filebound::Add;
using filebound::CeilDiv;
using filebound::Mul;

int Byte(const QByteArray& b, qint64 at) { return quint8(b[qsizetype(at)]); }
quint32 Be16(const QByteArray& b, qint64 at) { return qFromBigEndian<quint16>(b.constData() + at); }
quint32 Le16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 Le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// n bytes at at, or fewer where the file ends.
QByteArray At(QIODevice& file, qint64 at, qint64 n)
{
    if (at < 0 || n <= 0 || at >= file.size() || !file.seek(at))
        return {};
    return file.read(std::min(n, file.size() - at));
}

// The next n bytes into buffer; false when the file ends first.
bool ReadNext(QIODevice& file, std::vector<char>& buffer, qint64 n)
{
    buffer.resize(size_t(n));
    return n == 0 || file.read(buffer.data(), n) == n;
}

// A sample of 0 to most in 8 bits, rounded.
BYTE SampleOf(quint32 v, quint32 most)
{
    v = std::min(v, most);
    return BYTE((quint64(v) * 255 + most / 2) / most);
}

// Three colour masks of a 16-bit pixel, each colour widened to 8 bits by
// repeating its bits below them (5 bits of 31 give 255, not 248).
class BitFields {
public:
    BitFields(quint32 red, quint32 green, quint32 blue) : masks_{red, green, blue}
    {
        for (int k = 0; k < 3; ++k) {
            shift_[k] = masks_[k] ? std::countr_zero(masks_[k]) : 0;
            bits_[k] = std::popcount(masks_[k]);
        }
    }
    void Put(BYTE* px, quint32 pixel) const
    {
        ::Put(px, Widen(pixel, 0), Widen(pixel, 1), Widen(pixel, 2));
    }
    // Colour k (0 red, 1 green, 2 blue) of the pixel.
    int Widen(quint32 pixel, int k) const
    {
        const int bits = bits_[k];
        if (bits == 0)
            return 0;
        const quint32 v = (pixel & masks_[k]) >> shift_[k];
        if (bits >= 8)
            return int(v >> (bits - 8));
        quint32 out = 0;
        for (int at = 8 - bits; at > -bits; at -= bits)
            out |= at >= 0 ? v << at : v >> -at;
        return int(out & 0xFF);
    }

private:
    quint32 masks_[3];
    int shift_[3] = {}, bits_[3] = {};
};

// ---- DDS: surfaces of DXT blocks ----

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

// ---- PICT: a version 2 picture of one palette bit map ----

// The bytes of one row of PackBits runs unpacked into out (exactly its size);
// false when the runs make more or fewer.
bool UnpackBits(const char* in, qint64 n, std::vector<BYTE>& out)
{
    size_t made = 0;
    for (qint64 at = 0; at < n;) {
        const int flag = quint8(in[at++]);
        if (flag < 128) {
            const qint64 count = flag + 1;
            if (at + count > n || made + size_t(count) > out.size())
                return false;
            std::memcpy(out.data() + made, in + at, size_t(count));
            at += count;
            made += size_t(count);
        } else if (flag > 128) {
            const size_t count = size_t(257 - flag);
            if (at >= n || made + count > out.size())
                return false;
            std::memset(out.data() + made, quint8(in[at++]), count);
            made += count;
        }
    }
    return made == out.size();
}

// One row of a bit map from where the file stands into pixels: packed, after
// its length of countBytes, or as it is (countBytes 0), rowBytes long. False
// when the row is not whole.
bool ReadPictRow(QIODevice& file, qint64 countBytes, qint64 rowBytes, std::vector<BYTE>& pixels,
                 std::vector<char>& packed)
{
    if (countBytes == 0)
        return file.read(reinterpret_cast<char*>(pixels.data()), rowBytes) == rowBytes;
    char count[2];
    if (file.read(count, countBytes) != countBytes)
        return false;
    const qint64 n = countBytes == 2 ? qFromBigEndian<quint16>(count) : quint8(count[0]);
    return ReadNext(file, packed, n) && UnpackBits(packed.data(), n, pixels);
}

// The rows of a palette bit map from where the file stands into dib: packed
// rows, each after its length of countBytes (0: rows as they are, rowBytes
// each). False when a row is not whole.
bool ReadPictRows(QIODevice& file, Dib dib, qint64 countBytes, qint64 rowBytes, int pixelSize,
                  const std::vector<QRgb>& colours)
{
    const int width = DibWidth(dib), height = DibHeight(dib);
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes));
    std::vector<char> packed;
    for (int y = 0; y < height; ++y) {
        if (!ReadPictRow(file, countBytes, rowBytes, pixels, packed))
            return false;
        BYTE* out = TopRow(dib, y);
        const int perByte = 8 / pixelSize, mask = (1 << pixelSize) - 1;
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - pixelSize * (1 + x % perByte);
            const QRgb c = colours[size_t((pixels[size_t(x / perByte)] >> shift) & mask)];
            Put(out + 3 * x, qRed(c), qGreen(c), qBlue(c));
        }
    }
    return true;
}

// The bit map read into dib, where the file stands after it: the picture ends
// there (opcodes keep to even offsets); a picture that goes on drawing is left
// to the library.
OwnReading PictEnds(QIODevice& file, Dib dib)
{
    const QByteArray next = At(file, file.pos() + (file.pos() & 1), 2);
    if (next.size() == 2 && Be16(next, 0) != 0x00FF) {
        FreeDib(dib);
        return {};
    }
    return Read(dib);
}

// The pixels of a palette bit map (opcode 0x98 or 0x90) at at, past its opcode;
// not ours for any other layout.
OwnReading ReadPictPalette(QIODevice& file, qint64 at, quint32 op, QSize frame)
{
    const QByteArray map = At(file, at, 46);
    if (map.size() < 46 || (Be16(map, 0) & 0x8000) == 0)
        return {};   // a one-bit bit map without a colour table
    const qint64 rowBytes = Be16(map, 0) & 0x3FFF;
    const qint64 top = qint16(Be16(map, 2)), left = qint16(Be16(map, 4));
    const qint64 bottom = qint16(Be16(map, 6)), right = qint16(Be16(map, 8));
    const qint64 width = right - left, height = bottom - top;
    const int pixelSize = int(Be16(map, 10 + 18)), packType = int(Be16(map, 10 + 2));
    if (width != frame.width() || height != frame.height() || (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8) ||
        packType > 1 || rowBytes < CeilDiv(width * pixelSize, 8))
        return {};
    at += 46;
    const QByteArray table = At(file, at, 8);
    if (table.size() < 8)
        return Refused();
    const qint64 entries = qint64(Be16(table, 6)) + 1;
    const bool inOrder = (Be16(table, 4) & 0x8000) != 0;
    const QByteArray colourBytes = At(file, at + 8, entries * 8);
    if (colourBytes.size() < entries * 8)
        return Refused();
    std::vector<QRgb> colours(size_t(1) << pixelSize, qRgb(0, 0, 0));
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 index = inOrder ? i : Be16(colourBytes, i * 8) & 0xFF;
        // Each 16-bit component brought down to 8 bits as ImageMagick brings
        // it down (divided by 257, cut).
        const auto component = [&](int at) { return int(Be16(colourBytes, i * 8 + at) / 257); };
        if (index < qint64(colours.size()))
            colours[size_t(index)] = qRgb(component(2), component(4), component(6));
    }
    at += 8 + entries * 8 + 18;   // the table, the source and destination rectangles, the mode
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    const bool unpacked = op == 0x90 || rowBytes < 8 || packType == 1;
    // Rows of fewer than 8 bytes are stored as they are. Some writers pack
    // them all the same, so that what follows them is no opcode: they are
    // read as they are whatever follows, as ImageMagick reads them.
    if (rowBytes < 8) {
        if (file.seek(at) && ReadPictRows(file, dib, 0, rowBytes, pixelSize, colours))
            return Read(dib);
        return Refused(dib);
    }
    // Each packed row is preceded by its length: a byte for rows of up to 250
    // bytes, two beyond. Some writers take two from 201 on: for such rows the
    // reading that makes every row whole decides.
    for (const qint64 countBytes : {rowBytes > 250 ? 2 : 1, 2}) {
        if (file.seek(at) && ReadPictRows(file, dib, unpacked ? 0 : countBytes, rowBytes, pixelSize, colours))
            return PictEnds(file, dib);
        if (unpacked || rowBytes <= 200 || rowBytes > 250)
            break;
    }
    return Refused(dib);
}

// The pixels of a direct bit map (opcode 0x9A) at at, past its opcode: 32-bit
// pixels, their rows packed by components (red, green and blue planes of the
// row, after an alpha plane when there are four), or stored as they are; not
// ours for any other layout. The library reads rows of three components as if
// they had four.
OwnReading ReadPictDirect(QIODevice& file, qint64 at, QSize frame)
{
    const QByteArray map = At(file, at, 50 + 18);
    if (map.size() < 50 + 18)
        return Refused();
    const qint64 rowBytes = Be16(map, 4) & 0x3FFF;
    const qint64 top = qint16(Be16(map, 6)), left = qint16(Be16(map, 8));
    const qint64 bottom = qint16(Be16(map, 10)), right = qint16(Be16(map, 12));
    const qint64 width = right - left, height = bottom - top;
    const int packType = int(Be16(map, 16)), pixelSize = int(Be16(map, 32)), components = int(Be16(map, 34));
    if (pixelSize != 32 || width != frame.width() || height != frame.height())
        return {};
    if ((components != 3 && components != 4) || (packType != 4 && packType != 1 && rowBytes >= 8) ||
        rowBytes < width * 4)
        return Refused();
    at += 50 + 18;   // the bit map, the source and destination rectangles, the mode
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    const bool unpacked = packType == 1 || rowBytes < 8;
    const qint64 planeRow = width * components;
    std::vector<BYTE> pixels(static_cast<size_t>(unpacked ? rowBytes : planeRow));
    std::vector<char> packed;
    const auto readRows = [&](int countBytes) {
        if (!file.seek(at))
            return false;
        for (qint64 y = 0; y < height; ++y) {
            if (!ReadPictRow(file, unpacked ? 0 : countBytes, rowBytes, pixels, packed))
                return false;
            BYTE* out = TopRow(dib, int(y));
            for (qint64 x = 0; x < width; ++x) {
                if (unpacked)   // alpha (or nothing), red, green, blue
                    Put(out + 3 * x, pixels[size_t(4 * x + 1)], pixels[size_t(4 * x + 2)], pixels[size_t(4 * x + 3)]);
                else {
                    const qint64 red = (components - 3) * width;
                    Put(out + 3 * x, pixels[size_t(red + x)], pixels[size_t(red + width + x)], pixels[size_t(red + 2 * width + x)]);
                }
            }
        }
        return true;
    };
    // Each packed row is preceded by its length: a byte for rows of up to 250
    // bytes of components, two beyond; some writers go by the row's bytes.
    const int first = planeRow > 250 ? 2 : 1;
    if (!readRows(first) && (unpacked || first == 2 || rowBytes <= 250 || !readRows(2)))
        return Refused(dib);
    return PictEnds(file, dib);
}

OwnReading ReadPict(QIODevice& file)
{
    const QByteArray h = At(file, 512, 14);
    if (h.size() < 14 || Be16(h, 10) != 0x0011 || Be16(h, 12) != 0x02FF)
        return {};
    const QSize frame(int(qint16(Be16(h, 8))) - qint16(Be16(h, 4)), int(qint16(Be16(h, 6))) - qint16(Be16(h, 2)));
    if (!SideFits(frame.width()) || !SideFits(frame.height()))
        return {};
    // The opcodes before the bit map: those that draw nothing.
    qint64 at = 526;
    for (int n = 0; n < 1000; ++n) {
        const QByteArray o = At(file, at, 6);
        if (o.size() < 2)
            return {};
        const quint32 op = Be16(o, 0);
        at += 2;
        switch (op) {
        case 0x0000: case 0x001E: break;
        case 0x0C00: at += 24; break;
        case 0x00A0: at += 2; break;
        case 0x0001:
            if (o.size() < 4)
                return {};
            at += Be16(o, 2);
            break;
        case 0x00A1:
            if (o.size() < 6)
                return {};
            at += 4 + Be16(o, 4);
            at += at & 1;
            break;
        case 0x0090: case 0x0098: return ReadPictPalette(file, at, op, frame);
        case 0x009A: return ReadPictDirect(file, at, frame);
        default: return {};
        }
    }
    return {};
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
                if (length > (width + 2) * 4 || !file.seek(start) || !ReadNext(file, bytes, length))
                    return Refused(dib);
                // Runs of 16-bit values: a count (low 7 bits; 0 ends the row),
                // its high bit set for that many values as they are, clear for
                // one value repeated.
                qint64 x = 0, at = 0;
                for (;;) {
                    if (at + 2 > length)
                        return Refused(dib);
                    const quint32 head = qFromBigEndian<quint16>(bytes.data() + at);
                    at += 2;
                    const qint64 count = head & 0x7F, values = (head & 0x80) ? count : 1;
                    if (count == 0)
                        break;
                    if (x + count > width || at + 2 * values > length)
                        return Refused(dib);
                    for (qint64 i = 0; i < count; ++i)
                        samples[size_t(x++)] = qFromBigEndian<quint16>(bytes.data() + at + 2 * (i % values));
                    at += 2 * values;
                }
                if (x != width)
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

// ---- PCX: four 8-bit planes (red, green, blue, alpha), or four 1-bit planes
// (the bits of an index into the header's 16 colours) ----

OwnReading ReadPcxFourPlanes(QIODevice& file)
{
    const QByteArray h = At(file, 0, 128);
    if (h.size() < 128 || Byte(h, 0) != 0x0A || (Byte(h, 3) != 8 && Byte(h, 3) != 1) || Byte(h, 65) != 4)
        return {};
    const bool indexed = Byte(h, 3) == 1;
    const qint64 width = qint64(Le16(h, 8)) - Le16(h, 4) + 1, height = qint64(Le16(h, 10)) - Le16(h, 6) + 1;
    const qint64 lineBytes = Le16(h, 66);
    if (!SideFits(width) || !SideFits(height) || lineBytes < (indexed ? (width + 7) / 8 : width) || Byte(h, 2) > 1)
        return Refused();
    // Four 8-bit planes: the fourth is the alpha, kept as the library keeps an
    // alpha (a bitmap of 32 bits a pixel).
    const int step = indexed ? 3 : 4;
    Dib dib = indexed ? NewWhiteDib(int32_t(width), int32_t(height)) : NewUnwrittenDib(int32_t(width), int32_t(height), 32);
    if (!dib)
        return Refused();
    // A run (a count byte of 0xC0 and above, then its value) may go on from one
    // line into the next.
    const bool runs = Byte(h, 2) == 1;
    std::vector<BYTE> line(static_cast<size_t>(lineBytes * 4));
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
            if (!indexed) {
                Put(out + step * x, line[size_t(x)], line[size_t(lineBytes + x)], line[size_t(2 * lineBytes + x)]);
                out[step * x + FI_RGBA_ALPHA] = line[size_t(3 * lineBytes + x)];
                continue;
            }
            int index = 0;
            for (int plane = 0; plane < 4; ++plane)
                index |= ((line[size_t(plane * lineBytes + x / 8)] >> (7 - x % 8)) & 1) << plane;
            Put(out + step * x, BYTE(Byte(h, 16 + 3 * index)), BYTE(Byte(h, 17 + 3 * index)), BYTE(Byte(h, 18 + 3 * index)));
        }
    }
    return Read(dib);
}

// ---- bit fields (BMP) ----

// One colour of a BMP's bit-field pixels, widened to 8 bits as ImageMagick
// widens it: its bits put at the top of 16 (the mask's highest bit the 16th),
// in a 16-bit pixel 5 bits (and the green's 6) repeated below them and up to
// 8 bits repeated into the low byte, in a 32-bit pixel 8 bits repeated; then
// the 16 bits brought down to 8 (divided by 257). A mask's bits must be
// contiguous (IsField).
class BmpField {
public:
    BmpField(quint32 mask, int pixelBits, bool green) : mask_(mask)
    {
        shift_ = mask ? std::countl_zero(mask) : 0;
        bits_ = std::popcount(mask);
        sixteen_ = pixelBits == 16;
        green_ = green;
    }
    static bool IsField(quint32 mask) { return mask && std::has_single_bit((mask >> std::countr_zero(mask)) + 1); }
    BYTE Of(quint32 pixel) const
    {
        quint32 v = quint32((quint64(pixel & mask_) << shift_) & 0xFFFFFFFFu) >> 16;
        if (sixteen_) {
            if (bits_ == 5)
                v |= (v & 0xE000) >> 5;
            if (green_ && bits_ == 6)
                v |= (v & 0xC000) >> 6;
            if (bits_ <= 8)
                v |= (v & 0xFF00) >> 8;
        } else if (bits_ == 8) {
            v |= v >> 8;
        }
        return BYTE(v / 257);
    }

private:
    quint32 mask_;
    int shift_ = 0, bits_ = 0;
    bool sixteen_ = false, green_ = false;
};

// A BMP of bit-field pixels: 16-bit ones (5 bits a colour without masks, or
// the masks given), and 32-bit ones whose masks are not the blue, green and
// red bytes the library reads (its reading of other masks swaps or mixes the
// colours). The masks follow a header of 40 bytes, or lie within a longer one
// at the same place, the alpha's after them (a longer header, or the
// compression that says it is there); with an alpha the bitmap keeps it (32
// bits a pixel). Each colour's mask is one run of bits (a file of other masks
// is left to the library).
OwnReading ReadBmpBitFields(QIODevice& file)
{
    const QByteArray h = At(file, 0, 70);
    if (h.size() < 54 || !h.startsWith("BM") || Le32(h, 14) < 40)
        return {};
    const int bits = int(Le16(h, 28));
    const quint32 compression = Le32(h, 30), headerBytes = Le32(h, 14);
    const bool masked = compression == 3 || compression == 6;
    if ((bits != 16 && bits != 32) || (!masked && (compression != 0 || bits != 16)))
        return {};
    quint32 masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (masked) {
        const bool alpha = compression == 6 || headerBytes >= 56;
        if (h.size() < (alpha ? 70 : 66))
            return Refused();
        for (int k = 0; k < (alpha ? 4 : 3); ++k)
            masks[k] = Le32(h, 54 + 4 * k) & (bits == 16 ? 0xFFFFu : 0xFFFFFFFFu);
        for (int k = 0; k < 3; ++k)
            if (!BmpField::IsField(masks[k]))
                return {};
        if (masks[3] && !BmpField::IsField(masks[3]))
            return {};
        if (bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
            return {};
    }
    const qint64 start = Le32(h, 10), width = qint32(Le32(h, 18)), stored = qint32(Le32(h, 22));
    const qint64 height = stored < 0 ? -stored : stored;
    if (!SideFits(width) || !SideFits(height))
        return Refused();
    const BmpField red(masks[0], bits, false), green(masks[1], bits, true), blue(masks[2], bits, false);
    const BmpField alpha(masks[3], bits, false);
    const int step = masks[3] ? 4 : 3;
    Dib dib = step == 4 ? NewUnwrittenDib(int32_t(width), int32_t(height), 32) : NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    // Rows of whole 4-byte words, bottom row first unless the height is
    // negative; the last one may lack its padding.
    const qint64 pixelBytes = bits / 8, pitch = CeilDiv(width * pixelBytes, 4) * 4;
    std::vector<char> row;
    for (qint64 r = 0; r < height; ++r) {
        if (!file.seek(start + r * pitch) || !ReadNext(file, row, width * pixelBytes))
            return Refused(dib);
        BYTE* out = FreeImage_GetScanLine(dib, int(stored < 0 ? height - 1 - r : r));
        for (qint64 x = 0; x < width; ++x, out += step) {
            const char* at = row.data() + pixelBytes * x;
            const quint32 pixel = bits == 16 ? qFromLittleEndian<quint16>(at) : qFromLittleEndian<quint32>(at);
            Put(out, red.Of(pixel), green.Of(pixel), blue.Of(pixel));
            if (step == 4)
                out[FI_RGBA_ALPHA] = alpha.Of(pixel);
        }
    }
    return Read(dib);
}

// ---- PAM: portable arbitrary map ----

struct PamHeader {
    qint64 width = 0, height = 0, depth = 0, maxval = 0;
    qint64 dataStart = 0;   // 0: no end of the header
};

// The header's fields (each a name and a number on a line of its own; lines of
// comments; TUPLTYPE names what the depth already tells); nullopt for no "P7".
std::optional<PamHeader> PamHeaderOf(QIODevice& file)
{
    const QByteArray head = At(file, 0, 4096);
    if (head.size() < 3 || !head.startsWith("P7") || (head[2] != '\n' && head[2] != '\r'))
        return std::nullopt;
    PamHeader p;
    qint64 at = 3;
    while (at < head.size()) {
        const qint64 end = head.indexOf('\n', qsizetype(at));
        if (end < 0)
            break;
        const QByteArray line = head.mid(qsizetype(at), qsizetype(end - at)).trimmed();
        at = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line == "ENDHDR") {
            p.dataStart = at;
            break;
        }
        const QList<QByteArray> words = line.simplified().split(' ');
        qint64* field = words[0] == "WIDTH" ? &p.width : words[0] == "HEIGHT" ? &p.height
                      : words[0] == "DEPTH" ? &p.depth : words[0] == "MAXVAL" ? &p.maxval : nullptr;
        if (!field)
            continue;
        bool ok = words.size() == 2 && words[1].size() <= 10;
        for (char c : words.value(1))
            ok = ok && c >= '0' && c <= '9';
        *field = ok ? words[1].toLongLong() : -1;
    }
    return p;
}

bool PamWhole(const PamHeader& p, qint64 fileBytes)
{
    if (p.dataStart == 0 || p.width < 1 || p.height < 1 || p.depth < 1 || p.depth > 4 || p.maxval < 1 || p.maxval > 65535)
        return false;
    return fileBytes >= Add(p.dataStart, Mul(Mul(Mul(p.width, p.height), p.depth), p.maxval > 255 ? 2 : 1));
}

OwnReading ReadPam(QIODevice& file)
{
    const auto p = PamHeaderOf(file);
    if (!p)
        return {};
    if (!PamWhole(*p, file.size()) || !SideFits(p->width) || !SideFits(p->height) || !file.seek(p->dataStart))
        return Refused();
    Dib dib = NewWhiteDib(int32_t(p->width), int32_t(p->height));
    if (!dib)
        return Refused();
    const qint64 sampleBytes = p->maxval > 255 ? 2 : 1;
    const quint32 most = quint32(p->maxval);
    std::vector<char> row;
    for (qint64 y = 0; y < p->height; ++y) {
        if (!ReadNext(file, row, p->width * p->depth * sampleBytes))
            return Refused(dib);
        BYTE* out = TopRow(dib, int(y));
        const auto sample = [&](qint64 i) {
            return SampleOf(sampleBytes == 2 ? qFromBigEndian<quint16>(row.data() + 2 * i) : quint8(row[size_t(i)]), most);
        };
        for (qint64 x = 0; x < p->width; ++x) {
            const qint64 first = x * p->depth;
            // Grey (and alpha), or red, green and blue (and alpha): alpha is not shown.
            if (p->depth < 3)
                Put(out + 3 * x, sample(first), sample(first), sample(first));
            else
                Put(out + 3 * x, sample(first), sample(first + 1), sample(first + 2));
        }
    }
    return Read(dib);
}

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
// the canvas transparent), as the animation shows it first.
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

// An XBM whose "#define" lines come after C comments (the library tells an
// XBM only by a first line that is one of them).
bool XbmAfterComments(QIODevice& file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(4096);
    qsizetype at = 0;
    bool comments = false;
    for (;;) {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
            ++at;
        if (head.mid(at, 2) != "/*")
            break;
        const qsizetype end = head.indexOf("*/", at + 2);
        if (end < 0)
            return false;
        at = end + 2;
        comments = true;
    }
    return comments && head.mid(at, 8) == "#define ";
}

}  // namespace

FREE_IMAGE_FORMAT PictureTypeWithoutMagic(QIODevice& file, const QString& name)
{
    if (PamHeaderOf(file))
        return kFifPam;
    if (XbmAfterComments(file))
        return FIF_XBM;
    const bool byName = name.isEmpty() || QFileInfo(name).suffix().compare(QLatin1String("wbmp"), Qt::CaseInsensitive) == 0;
    if (byName && file.seek(0)) {
        // No magic number: the header (type 0, no extension headers, the sizes)
        // and rows that end exactly where the file does.
        const QByteArray head = file.read(16);
        const qint64 bytes = LeastPictureFileBytes(FIF_WBMP, head);
        if (bytes > 0 && bytes == file.size())
            return FIF_WBMP;
    }
    return FIF_UNKNOWN;
}

FREE_IMAGE_FORMAT PictureBytesType(const QByteArray& bytes, const QString& name)
{
    // The bytes read as the file would be: what the library's tests read of
    // them is what they would read of the file.
    QBuffer file;
    file.setData(bytes);
    return file.open(QIODevice::ReadOnly) ? PictureOpenFileType(file, name) : FIF_UNKNOWN;
}

OwnReading ReadWithOwnReader(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    if (!file.isOpen())
        return {};
    switch (fif) {
    case FIF_BMP:
        if (OwnReading runs = ReadBmpRuns(file); runs.ours)
            return runs;
        return ReadBmpBitFields(file);
    case FIF_DDS: return ReadDxt(file);
    case FIF_GIF: return ReadShortInterlacedGif(file);
    case FIF_PICT: return ReadPict(file);
    case FIF_SGI: return ReadSgi16(file);
    case FIF_PCX: return ReadPcxFourPlanes(file);
    case kFifPam: return ReadPam(file);
    case FIF_WEBP: return ReadWebpFirstFrame(file);
    case FIF_TIFF: return ReadTiffLayouts(file);
    default: return {};
    }
}

QSize PamDeclaredSize(QIODevice& file)
{
    return formatparts::SidesOf(PamHeaderOf(file));
}

bool PamCannotBeWhole(QIODevice& file)
{
    const auto p = PamHeaderOf(file);
    return p && !PamWhole(*p, file.size());
}

Dib WidenBitFields(Dib dib)
{
    if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 16)
        return dib;
    const int width = DibWidth(dib), height = DibHeight(dib);
    Dib wide = NewWhiteDib(width, height);
    if (!wide)
        return nullptr;
    const BitFields fields(FreeImage_GetRedMask(dib), FreeImage_GetGreenMask(dib), FreeImage_GetBlueMask(dib));
    for (int y = 0; y < height; ++y) {
        const BYTE* in = FreeImage_GetScanLine(dib, y);
        BYTE* out = FreeImage_GetScanLine(wide, y);
        for (int x = 0; x < width; ++x) {
            fields.Put(out + 3 * x, qFromLittleEndian<quint16>(in + 2 * x));
        }
    }
    return wide;
}

namespace {

// The image library's reading of a file open at a device.
unsigned DeviceRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* file = static_cast<QIODevice*>(handle);
    if (size == 0)
        return 0;
    const qint64 got = file->read(static_cast<char*>(buffer), qint64(size) * count);
    return got <= 0 ? 0 : unsigned(got / size);
}

unsigned DeviceWrite(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DeviceSeek(fi_handle handle, long offset, int origin)
{
    auto* file = static_cast<QIODevice*>(handle);
    const qint64 base = origin == SEEK_CUR ? file->pos() : origin == SEEK_END ? file->size() : 0;
    return file->seek(base + offset) ? 0 : -1;
}

long DeviceTell(fi_handle handle)
{
    return long(static_cast<QIODevice*>(handle)->pos());
}

}  // namespace

FREE_IMAGE_FORMAT PictureFileType(const QString& path, const QString& name)
{
    QFile file;
    if (!OpenPlainFileNoWait(path, file))
        return FIF_UNKNOWN;
    return PictureOpenFileType(file, name);
}

FREE_IMAGE_FORMAT PictureOpenFileType(QIODevice& file, const QString& name)
{
    if (!file.seek(0))
        return FIF_UNKNOWN;
    FreeImageIO io{DeviceRead, DeviceWrite, DeviceSeek, DeviceTell};
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(&io, &file, 16);
    if (fif != FIF_UNKNOWN)
        return fif;
    return PictureTypeWithoutMagic(file, name);
}
