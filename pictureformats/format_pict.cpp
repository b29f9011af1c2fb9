#include "pictureformats/format_pict.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace formatparts {

// ---- the weighing ----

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

// Where the opcode op whose data starts at at (just past it) ends: the
// offset of the next opcode; kNoFileHolds when its data runs past the file,
// -1 for an opcode not followed here (a bit map's pixels, patterns, text).
qint64 PictOpcodeEnd(Bytes& b, qint64 at, quint32 op)
{
    switch (op) {
    case 0x0000: case 0x001E: return at;
    case 0x0C00: return Add(at, 24);
    case 0x00A0: return Add(at, 2);
    case 0x0001: {
        const auto length = b.Be16(at);
        return length ? Add(at, *length) : kNoFileHolds;
    }
    case 0x00A1: {
        const auto length = b.Be16(at + 2);
        return length ? Add(at, 4 + *length) : kNoFileHolds;
    }
    default: break;
    }
    // The reserved opcodes' data: from 0x0100 two bytes for every 256, none
    // from 0x8000, and from 0x8100 a 32-bit length.
    if (op >= 0x8100) {
        const auto length = b.Be32(at);
        return length ? Add(at, Add(4, *length)) : kNoFileHolds;
    }
    if (op >= 0x0100 && op < 0x8000)
        return Add(at, 2 * qint64(op >> 8));
    if (op >= 0x8000)
        return at;
    const qint64 data = PictOpcodeData(b, at, op);
    if (data < 0 || data == kNoFileHolds)
        return data;
    return Add(at, data + (data & 1));   // opcodes start on even bytes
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
        case 0x0090: case 0x0091: case 0x0098: case 0x0099: case 0x009A: case 0x009B:
            return PictPixelsEnd(b, at, *op, s) > b.Size();
        case 0x00FF: return true;   // the end of the picture before its pixels
        default:
            // Walked past, the file must still reach its pixels (the
            // library's reader, at the end of the file, reads on for ever).
            at = PictOpcodeEnd(b, at, *op);
            if (at < 0)
                return false;   // an opcode not read here: the library decides
            if (at > b.Size())
                return true;
            break;
        }
    }
    return false;
}

// Whether the opcodes from at on, read as ImageMagick reads them to the
// picture's end (0x00FF) or the file's, may be what they say: a length of
// an opcode's data (a clip region's, or the 32-bit one of opcodes 0x00D0 to
// 0x00FE) that is more than the whole file holds is insufficient data, for
// which ImageMagick refuses the picture; of a reserved opcode from 0x8100 it
// reads the length's first 16 bits alone, weighs them so and skips that
// many bytes. Data that merely runs past the file's end is taken as its end.
bool PictOpcodesWhole(Bytes& b, qint64 at)
{
    for (int n = 0; n < 10000; ++n) {
        at += at & 1;
        const auto op = b.Be16(at);
        if (!op || *op == 0x00FF || (*op >= 0x0090 && *op <= 0x009B))
            return true;
        if (*op >= 0x8100) {
            const auto length = b.Be16(at + 2);
            if (!length)
                return true;
            if (qint64(*length) > b.Size())
                return false;
            at += 4 + *length;
            continue;
        }
        const bool longLength = *op >= 0x00D0 && *op <= 0x00FE;
        if (*op == 0x0001 || longLength) {
            const auto length = longLength ? b.Be32(at + 2) : b.Be16(at + 2);
            if (!length)
                return true;
            if (qint64(*length) > b.Size())
                return false;
        }
        at = PictOpcodeEnd(b, at + 2, *op);
        if (at < 0 || at > b.Size())
            return true;
    }
    return true;
}

// ---- our reader ----

namespace {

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
    // The table's entries: in order, or each at the index its first word
    // names (within the table's length: taken modulo it, as ImageMagick
    // takes it). An index past the table is coloured as the table's index 0,
    // as ImageMagick colours it (rows of fewer than 8 bytes that a writer
    // packed all the same read so: see below).
    std::vector<QRgb> colours(size_t(1) << pixelSize, qRgb(0, 0, 0));
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 index = inOrder ? i : Be16(colourBytes, i * 8) % entries;
        // Each 16-bit component brought down to 8 bits as ImageMagick brings
        // it down (divided by 257, cut).
        const auto component = [&](int at) { return int(Be16(colourBytes, i * 8 + at) / 257); };
        if (index < qint64(colours.size()))
            colours[size_t(index)] = qRgb(component(2), component(4), component(6));
    }
    for (size_t i = size_t(entries); i < colours.size(); ++i)
        colours[i] = colours[0];
    at += 8 + entries * 8 + 18;   // the table, the source and destination rectangles, the mode
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    const bool unpacked = op == 0x90 || rowBytes < 8 || packType == 1;
    // Rows of fewer than 8 bytes are stored as they are. Some writers pack
    // them all the same, so that what follows them is no opcode: they are
    // read as they are whatever follows, as ImageMagick reads them.
    // What follows such rows is then read as opcodes up to the picture's
    // end: where one's length is more than the file holds, ImageMagick
    // refuses the picture for insufficient data, and so does the program.
    if (rowBytes < 8) {
        Bytes whole(file);
        if (file.seek(at) && ReadPictRows(file, dib, 0, rowBytes, pixelSize, colours) &&
            PictOpcodesWhole(whole, file.pos()))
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

}  // namespace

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

} // namespace formatparts
