#include "picture/formatbounds_parts.h"

#include <QByteArray>

#include <algorithm>

namespace formatparts {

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

} // namespace formatparts
