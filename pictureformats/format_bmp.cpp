#include "pictureformats/format_bmp.h"
#include "pictureformats/format_png.h"

#include "pictureformats/tiledecode.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using formatparts::Le16;
using formatparts::Le32;

// Pixel x of row (bottom row first, as the codes count them) set to index;
// none outside the picture.
class Rows {
public:
    Rows(Dib dib, int bpp) : dib_(dib), bpp_(bpp), width_(DibWidth(dib)), height_(DibHeight(dib)) {}
    void Put(qint64 x, qint64 row, int index)
    {
        if (x < 0 || x >= width_ || row < 0 || row >= height_)
            return;
        BYTE* line = FreeImage_GetScanLine(dib_, int(row));
        if (bpp_ == 8) {
            line[x] = BYTE(index);
        } else {
            BYTE& pair = line[x / 2];
            pair = x % 2 ? BYTE((pair & 0xF0) | (index & 0x0F)) : BYTE((pair & 0x0F) | (index << 4));
        }
    }

private:
    Dib dib_;
    int bpp_;
    qint64 width_, height_;
};

}  // namespace

OwnReading ReadBmpRuns(QIODevice& file)
{
    if (!file.seek(0))
        return {};
    const QByteArray h = file.read(54);
    if (h.size() < 54 || !h.startsWith("BM") || Le32(h, 14) < 40)
        return {};
    const quint32 compression = Le32(h, 30);
    const int bpp = int(Le16(h, 28));
    if (!((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)))
        return {};
    const qint64 width = qint32(Le32(h, 18)), height = qint32(Le32(h, 22));
    // Run-length coded rows go bottom row first: a picture stored top row first
    // is no such file, and is left to the library (which refuses it).
    if (width < 1 || width > MaxPixelArraySide || height < 1 || height > MaxPixelArraySide)
        return {};
    const qint64 tableAt = 14 + qint64(Le32(h, 14)), start = Le32(h, 10);
    const int most = 1 << bpp;
    const quint32 used = Le32(h, 46);
    const int colours = used == 0 || used > quint32(most) ? most : int(used);
    // Cleared first: a pixel no code writes is the table's first colour.
    Dib dib = NewUnwrittenDib(int32_t(width), int32_t(height), bpp);
    if (!dib)
        return {true, nullptr};
    std::memset(FreeImage_GetBits(dib), 0, size_t(FreeImage_GetPitch(dib)) * size_t(height));
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    std::memset(palette, 0, sizeof(RGBQUAD) * size_t(most));
    if (!file.seek(tableAt))
        return formatparts::Refused(dib);
    const QByteArray table = file.read(qint64(colours) * 4);
    if (table.size() != colours * 4)
        return formatparts::Refused(dib);
    for (int i = 0; i < colours; ++i) {
        palette[i].rgbBlue = BYTE(table[4 * i]);
        palette[i].rgbGreen = BYTE(table[4 * i + 1]);
        palette[i].rgbRed = BYTE(table[4 * i + 2]);
    }
    Rows rows(dib, bpp);
    filebound::Bytes whole(file);
    filebound::ByteStream s(whole, start);
    qint64 x = 0, row = 0;
    // The codes, until the end code or the last row: a count and a value (a
    // run), or 0 and a code (the end of a row, the end, a move, or so many
    // pixels given one by one, padded to a 2-byte boundary).
    while (row < height) {
        const int count = s.Next(), code = s.Next();
        if (count < 0 || code < 0)
            return formatparts::Refused(dib);
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i, ++x)
                rows.Put(x, row, bpp == 8 ? code : (i % 2 ? code & 0x0F : code >> 4));
            continue;
        }
        if (code == 0) {
            x = 0;
            ++row;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            const int dx = s.Next(), dy = s.Next();
            if (dx < 0 || dy < 0)
                return formatparts::Refused(dib);
            x += dx;
            row += dy;
        } else {
            const int bytes = bpp == 8 ? code : (code + 1) / 2;
            int value = 0;
            for (int i = 0; i < code; ++i, ++x) {
                if (bpp == 8 || i % 2 == 0)
                    value = s.Next();
                if (value < 0)
                    return formatparts::Refused(dib);
                rows.Put(x, row, bpp == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
            }
            if (bytes % 2 && s.Next() < 0)
                return formatparts::Refused(dib);
        }
    }
    return {true, dib};
}

Dib ReadSmallBmp(const QByteArray& bytes, QByteArray)
{
    const qint64 size = bytes.size();
    if (size < 54 || !bytes.startsWith("BM"))
        return nullptr;
    const quint32 info = Le32(bytes, 14), compression = Le32(bytes, 30);
    const qint64 width = qint32(Le32(bytes, 18)), stored = qint32(Le32(bytes, 22));
    const qint64 height = std::abs(stored);
    const int bpp = int(Le16(bytes, 28));
    if (info != 40 || Le16(bytes, 26) != 1 || width < 1 || width > kSmallPictureSide ||
        height < 1 || height > kSmallPictureSide || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    // Bit fields: 32 bits of blue, green and red bytes, as the bitmap holds
    // them; their masks follow the header.
    if (compression == 3) {
        if (bpp != 32 || size < 66 || Le32(bytes, 54) != FI_RGBA_RED_MASK || Le32(bytes, 58) != FI_RGBA_GREEN_MASK ||
            Le32(bytes, 62) != FI_RGBA_BLUE_MASK)
            return nullptr;
    } else if (compression != 0) {
        return nullptr;
    }
    const qint64 most = bpp <= 8 ? qint64(1) << bpp : 0, used = Le32(bytes, 46);
    const qint64 colours = bpp > 8 ? 0 : used == 0 ? most : used;
    const qint64 tableAt = 54 + (compression == 3 ? 12 : 0), start = Le32(bytes, 10);
    const qint64 pitch = (width * bpp + 31) / 32 * 4;
    if (colours > most || start < tableAt + colours * 4 || start + pitch * height > size)
        return nullptr;
    Dib dib = bpp >= 24 ? NewUnwrittenDib(int32_t(width), int32_t(height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                          FI_RGBA_BLUE_MASK)
                        : NewUnwrittenDib(int32_t(width), int32_t(height), bpp);
    if (!dib)
        return nullptr;
    if (colours > 0)
        std::memcpy(FreeImage_GetPalette(dib), bytes.constData() + tableAt, size_t(colours) * 4);
    // The bitmap's rows go bottom-up, as a BMP's do unless its height is negative.
    for (qint64 y = 0; y < height; ++y)
        std::memcpy(FreeImage_GetScanLine(dib, int(y)), bytes.constData() + start + (stored < 0 ? height - 1 - y : y) * pitch,
                    size_t(pitch));
    FreeImage_SetDotsPerMeterX(dib, Le32(bytes, 38));
    FreeImage_SetDotsPerMeterY(dib, Le32(bytes, 42));
    return dib;
}

Dib ReadMapBitmap(const QString& path, bool* unreadable)
{
    if (unreadable)
        *unreadable = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The file header (14 bytes) and the information header (at least 40).
    const QByteArray head = file.read(54);
    if (head.size() < 54 || !head.startsWith("BM"))
        return nullptr;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const quint32 offset = u32(10), infoBytes = u32(14), compression = u32(30);
    const qint64 width = qint32(u32(18)), height = qint32(u32(22));
    const int bpp = u16(28);
    if (infoBytes < 40 || offset < 14 + qint64(infoBytes) || u16(26) != 1 || (bpp != 24 && bpp != 32) || compression != 0)
        return nullptr;
    const qint64 rows = height < 0 ? -height : height;
    if (width < 1 || rows < 1 || width > MaxPixelArraySide || rows > MaxPixelArraySide)
        return nullptr;
    const qint64 stride = (width * bpp + 31) / 32 * 4;
    if (file.size() < qint64(offset) + stride * rows || !file.seek(offset))
        return nullptr;
    if (unreadable)
        *unreadable = false;
    Dib dib = NewWhiteDib(int32_t(width), int32_t(rows));
    if (!dib)
        return nullptr;
    std::vector<char> line(size_t(bpp == 32 ? stride : 0));
    for (qint64 r = 0; r < rows; ++r) {
        // The library's scan line 0 is the bottom row, as in a bottom-up file.
        BYTE* dst = FreeImage_GetScanLine(dib, int(height > 0 ? r : rows - 1 - r));
        bool ok = false;
        if (bpp == 24) {
            ok = file.read(reinterpret_cast<char*>(dst), stride) == stride;
        } else if (file.read(line.data(), stride) == stride) {
            ok = true;
            for (qint64 x = 0; x < width; ++x)
                std::memcpy(dst + 3 * x, line.data() + 4 * x, 3);
        }
        if (!ok) {
            FreeDib(dib);
            if (unreadable)
                *unreadable = true;
            return nullptr;
        }
    }
    return dib;
}

namespace formatparts {

// ---- the weighing ----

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
    // Indices of 1, 2, 4 or 8 bits fill whole bytes; no icon has any other
    // depth below 8 (nor 0).
    if (*bits == 0 || (*bits < 8 && 8 % *bits != 0))
        return true;
    const qint64 colours = *used != 0 ? qint64(*used) : (*bits <= 8 ? qint64(1) << *bits : 0);
    // The colour rows, then the mask (one bit a pixel); a 32-bit icon carries
    // its mask in its alpha, and some writers leave the other out.
    qint64 need = Add(Add(at + std::min<qint64>(*info, 40), Mul(colours, 4)), Mul(RowBytes(width, *bits, 4), rows));
    if (*bits < 32)
        need = Add(need, Mul(RowBytes(width, 1, 4), rows));
    if (b.Size() < need)
        return true;
    // A table of fewer colours than the indices reach: every pixel's index
    // within it (a pixel past it has no colour in the file; ImageMagick:
    // "invalid colormap index"). The library reads such a table whole, so
    // its bitmap cannot tell.
    if (*bits > 8 || colours >= (qint64(1) << *bits))
        return false;
    const qint64 rowBytes = RowBytes(width, *bits, 4), start = at + std::min<qint64>(*info, 40) + colours * 4;
    for (qint64 y = 0; y < rows; ++y) {
        const QByteArray row = b.At(start + y * rowBytes, rowBytes);
        for (qint64 x = 0; x < width && (x * *bits) / 8 < row.size(); ++x) {
            const qint64 bit = x * *bits;
            if (((quint8(row[qsizetype(bit / 8)]) >> (8 - *bits - bit % 8)) & ((1 << *bits) - 1)) >= colours)
                return true;
        }
    }
    return false;
}

namespace {

struct BmpHeader {
    qint64 start = 0, width = 0, height = 0, bits = 0, compression = 0, infoSize = 0;
};

// The header's figures; false when it is no BMP header this check reads.
bool BmpHeaderOf(const QByteArray& h, BmpHeader& b)
{
    if (h.size() < 26 || h[0] != 'B' || h[1] != 'M')
        return false;
    b.infoSize = Le32(h, 14);
    if (b.infoSize == 12) {   // the old core header: 16-bit sizes, no compression
        b.width = Le16(h, 18);
        b.height = Le16(h, 20);
        b.bits = Le16(h, 24);
    } else if (b.infoSize >= 40 && b.infoSize <= 4096 && h.size() >= 34) {
        b.width = qint32(Le32(h, 18));
        b.height = qint32(Le32(h, 22));   // negative: rows stored top-down
        b.bits = Le16(h, 28);
        b.compression = Le32(h, 30);
    } else {
        return false;
    }
    if (b.height < 0)
        b.height = -b.height;   // in 64 bits: -2^31 too
    b.start = std::max<qint64>(Le32(h, 10), 14 + b.infoSize);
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
    if (!BmpHeaderOf(h, b))
        return 0;
    const qint64 rowBits = BmpRowBits(b);
    if (rowBits <= 0)
        return rowBits < 0 && !padded ? kNoFileHolds : 0;
    const qint64 rowBytes = Mul(CeilDiv(rowBits, 32), 4);
    return Add(Add(b.start, Mul(rowBytes, b.height - 1)), padded ? rowBytes : CeilDiv(rowBits, 8));
}

// How a walk of a BMP's run-length codes ended.
enum class BmpWalkEnd { EndCode, AllRows, Cut, Stopped, PastRow };

// Follows the run-length codes (4 and 8 bits) from the pixels' start, row by
// row, until the end code, as many row ends and row moves as the picture has
// rows, or the file's end. Each index the codes give is handed to `index` with
// the pixels it stands for (a run's value with its count, a pixel byte given
// one by one with the pixels it holds); `index` answering true stops the walk.
// A run or pixels given one by one that go past the end of their row as it
// would be stored (some writers code the padding to 4 bytes too; a move may
// take the next one there) end it. `rows` is the row the walk ended on.
template <typename Index>
BmpWalkEnd WalkBmpRuns(Bytes& file, const BmpHeader& b, bool nibbles, qint64& rows, Index index)
{
    ByteStream s(file, b.start);
    qint64 x = 0;
    const qint64 rowEnd = RowBytes(b.width, nibbles ? 4 : 8, 4) * (nibbles ? 2 : 1);
    for (rows = 0; rows < b.height;) {
        const int count = s.Next(), code = s.Next();
        if (count < 0 || code < 0)
            return BmpWalkEnd::Cut;
        if (count > 0) {
            if ((x += count) > rowEnd)
                return BmpWalkEnd::PastRow;
            if (index(code, qint64(count)))
                return BmpWalkEnd::Stopped;
            continue;
        }
        if (code == 1)
            return BmpWalkEnd::EndCode;
        if (code == 0) {
            ++rows;
            x = 0;
        } else if (code == 2) {
            const int dx = s.Next(), dy = s.Next();
            if (dx < 0 || dy < 0)
                return BmpWalkEnd::Cut;
            rows += dy;
            x += dx;
        } else {
            if ((x += code) > rowEnd)
                return BmpWalkEnd::PastRow;
            // code pixels given one by one, padded to a 2-byte boundary
            const qint64 bytes = nibbles ? CeilDiv(code, 2) : code;
            for (qint64 i = 0; i < bytes; ++i) {
                const int value = s.Next();
                if (value < 0)
                    return BmpWalkEnd::Cut;
                if (index(value, nibbles ? std::min<qint64>(2, code - 2 * i) : 1))
                    return BmpWalkEnd::Stopped;
            }
            if ((bytes & 1) && s.Next() < 0)
                return BmpWalkEnd::Cut;
        }
    }
    return BmpWalkEnd::AllRows;
}

// Run-length coded rows (4 and 8 bits): the codes are followed until the end
// of the picture (as many row ends and row moves as it has rows, or its end
// code on its last row); false when the file ends first, or the end code comes
// before the last row (the rows after it would be made up).
bool BmpRunsEnd(Bytes& file, const QByteArray& h)
{
    BmpHeader b;
    if (!BmpHeaderOf(h, b) || b.infoSize < 40 || (b.compression != 1 && b.compression != 2))
        return true;
    if (b.width <= 0 || b.height == 0)
        return false;
    qint64 rows = 0;
    switch (WalkBmpRuns(file, b, b.compression == 2, rows, [](int, qint64) { return false; })) {
    case BmpWalkEnd::EndCode:
        return rows >= b.height - 1;   // the end of the picture
    case BmpWalkEnd::AllRows:
        return true;
    default:
        return false;
    }
}

// Whether an index a run or a code gives (a run of 4-bit pixels gives its two
// nibbles in turn) lies past the table's colours: a walk's `index`.
auto PastColours(qint64 bits, qint64 colours)
{
    return [bits, colours](int value, qint64 pixels) {
        if (bits == 8)
            return pixels > 0 && value >= colours;
        return (pixels > 0 && (value >> 4) >= colours) || (pixels > 1 && (value & 0x0F) >= colours);
    };
}

// Whether a pixel's index lies past the colours the header says the table
// holds (fewer than the indices reach), in rows stored whole or run-length
// coded, whatever the header's version: such a pixel has no colour in the
// file (ImageMagick: "invalid colormap index").
bool BmpIndexPastTable(Bytes& file, qint64 colours)
{
    BmpHeader b;
    const QByteArray h = file.At(0, 64);
    if (!BmpHeaderOf(h, b) || b.infoSize < 40 || b.width <= 0 || b.height == 0 || colours < 0)
        return false;
    const int bits = int(b.bits);
    if (b.compression == 0) {
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
            return false;
        const qint64 rowBytes = RowBytes(b.width, bits, 4);
        for (qint64 y = 0; y < b.height; ++y) {
            const QByteArray row = file.At(Add(b.start, Mul(y, rowBytes)), rowBytes);
            for (qint64 x = 0; x < b.width && (x * bits) / 8 < row.size(); ++x) {
                const qint64 bit = x * bits;
                if (((quint8(row[qsizetype(bit / 8)]) >> (8 - bits - bit % 8)) & ((1 << bits) - 1)) >= colours)
                    return true;
            }
        }
        return false;
    }
    if (!((b.compression == 1 && bits == 8) || (b.compression == 2 && bits == 4)))
        return false;
    qint64 rows = 0;
    return WalkBmpRuns(file, b, bits == 4, rows, PastColours(bits, colours)) == BmpWalkEnd::Stopped;
}

// ---- our reader of bit fields ----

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

}  // namespace

PictureDamage BmpDamage(Bytes& file)
{
    BmpHeader b;
    const QByteArray h = file.At(0, 64);
    if (!BmpHeaderOf(h, b) || b.infoSize < 40 || b.width <= 0 || b.height == 0)
        return PictureDamage::None;
    const bool runs = (b.compression == 1 && b.bits == 8) || (b.compression == 2 && b.bits == 4);
    if (!runs)
        return BmpIndexPastTable(file, BmpTableColours(file)) ? PictureDamage::IndexPastTable : PictureDamage::None;
    // Every index weighed where the table holds fewer colours than they reach.
    const qint64 colours = BmpTableColours(file);
    qint64 rows = 0;
    switch (WalkBmpRuns(file, b, b.bits == 4, rows, PastColours(b.bits, colours < 0 ? 256 : colours))) {
    case BmpWalkEnd::Cut: return PictureDamage::EndsEarly;
    case BmpWalkEnd::PastRow: return PictureDamage::RunPastRow;
    case BmpWalkEnd::Stopped: return PictureDamage::IndexPastTable;
    case BmpWalkEnd::EndCode: return rows >= b.height - 1 ? PictureDamage::None : PictureDamage::EndsEarly;
    case BmpWalkEnd::AllRows: break;
    }
    return PictureDamage::None;
}

QSize BmpFileSize(Bytes& b) { return b.At(0, 2) == "BM" ? BmpSize(b, 14) : QSize(); }

qint64 BmpLeastBytes(const QByteArray& head) { return BmpRowsEnd(head, false); }

bool BmpRunsCannotEnd(Bytes& b, const QByteArray& head) { return !BmpRunsEnd(b, head); }


int BmpBytesPerPixel(Bytes& b)
{
    const auto info = b.Le32(14);
    const auto bits = info && *info == 12 ? b.Le16(24) : b.Le16(28);
    if (!bits)
        return 0;
    // A BMP the library cannot decode is read by the toolkit's reader and
    // copied into a bitmap: both at once.
    return *bits <= 8 ? 1 + 3 : 4 + 4;
}

qint64 BmpTableColours(Bytes& b)
{
    const auto header = b.Le32(14), bits = b.Le16(28), used = b.Le32(46);
    if (!header || *header < 40 || !bits || *bits > 8 || !used)
        return -1;
    const qint64 most = qint64(1) << *bits;
    return *used == 0 || *used >= quint32(most) ? -1 : qint64(*used);
}

// ---- ICO: our reader of palette icons of fewer colours than their depth ----

OwnReading ReadIcoPalette(QIODevice& file)
{
    const QByteArray d = At(file, 0, 22);
    if (d.size() < 22 || Le16(d, 0) != 0 || (Le16(d, 2) != 1 && Le16(d, 2) != 2) || Le16(d, 4) == 0)
        return {};
    const qint64 at = Le32(d, 18);
    const QByteArray h = At(file, at, 40);
    if (h.size() < 40 || h.startsWith("\x89PNG"))
        return {};
    const qint64 info = Le32(h, 0), width = qint32(Le32(h, 4)), rows = qint32(Le32(h, 8)) / 2;
    const int bits = int(Le16(h, 14));
    const qint64 used = Le32(h, 32);
    // Only a table shorter than the indices reach: the library reads one of
    // 2^bits colours whatever the header says, and so takes the rows for
    // colours and the rows from the wrong place (a three-colour icon all
    // red). Every other icon is the library's.
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || used == 0 || used >= (qint64(1) << bits))
        return {};
    if (!SideFits(width) || !SideFits(rows))
        return Refused();
    // The table after the header (its length or 40 bytes, the less), blue,
    // green, red and a spare byte an entry, then the rows bottom-up, each to
    // 4 bytes; the mask after them is the library's to leave out too.
    const qint64 tableAt = at + std::min<qint64>(info, 40), rowBytes = RowBytes(width, bits, 4);
    const QByteArray table = At(file, tableAt, used * 4);
    if (table.size() != used * 4 || !file.seek(tableAt + used * 4))
        return Refused();
    Dib dib = NewWhiteDib(int32_t(width), int32_t(rows));
    if (!dib)
        return Refused();
    std::vector<char> row;
    const int mask = (1 << bits) - 1;
    for (qint64 y = 0; y < rows; ++y) {
        if (!ReadNext(file, row, rowBytes))
            return Refused(dib);
        BYTE* out = FreeImage_GetScanLine(dib, int(y));
        for (qint64 x = 0; x < width; ++x) {
            const qint64 bit = x * bits;
            const int index = (quint8(row[size_t(bit / 8)]) >> (8 - bits - bit % 8)) & mask;
            if (index >= used)
                return Refused(dib);   // no colour in the file
            const char* c = table.constData() + 4 * index;
            Put(out + 3 * x, quint8(c[2]), quint8(c[1]), quint8(c[0]));
        }
    }
    return Read(dib);
}

OwnReading ReadBmpOurs(QIODevice& file)
{
    if (OwnReading runs = ReadBmpRuns(file); runs.ours)
        return runs;
    return ReadBmpBitFields(file);
}

} // namespace formatparts

// ---- BMP: the toolkit's reading of what the library cannot decode ----

namespace {

// A file read as if it went on with zero bytes up to a given length: the
// padding a writer left off after the last row of a BMP. Bytes the file
// should have but cannot give are an error, never zeros.
class PaddedFile : public QIODevice {
public:
    PaddedFile(QIODevice& file, qint64 length) : file_(file), length_(length) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return length_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 at = pos();
        most = std::min(most, length_ - at);
        if (most <= 0)
            return 0;
        const qint64 inFile = std::clamp<qint64>(file_.size() - at, 0, most);
        if (inFile > 0 && (!file_.seek(at) || file_.read(data, inFile) != inFile))
            return -1;
        std::memset(data + inFile, 0, size_t(most - inFile));
        return most;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& file_;
    qint64 length_;
};

// A file read through as it is, telling whether a reader ever asked it for
// bytes it did not have.
class ReadsWatched : public QIODevice {
public:
    explicit ReadsWatched(QIODevice& file) : file_(file) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool RanOut() const { return ranOut_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        // (The toolkit's reader of run-length rows asks a byte at a time.)
        const qint64 got = file_.pos() == pos() || file_.seek(pos()) ? file_.read(data, most) : -1;
        ranOut_ = ranOut_ || got < most;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& file_;
    bool ranOut_ = false;
};

// The toolkit's reading of the BMP at file (read from its start). Its reader
// answers a picture whose rows it could not read (the file ran out) with
// them as its memory held them: it is given an image cleared here, which it
// writes into, and a reading that asked for a byte the file did not have, or
// that made an image of its own, is refused.
QImage ToolkitReadingOf(QIODevice& file)
{
    ReadsWatched watched(file);
    if (!watched.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QImageReader reader(&watched, "bmp");
    QImage image = NewUnwrittenImage(reader.size(), reader.imageFormat());
    const uchar* cleared = image.constBits();
    if (image.isNull() || !reader.read(&image) || watched.RanOut() || image.constBits() != cleared)
        return {};
    return image;
}

// The toolkit's reading of the BMP open at file; a file that lacks only the
// padding after its last row is read as if it had it (the toolkit's reader
// would leave that row out).
QImage ToolkitReading(QIODevice& file)
{
    if (file.seek(0)) {
        const qint64 rowsEnd = BmpPaddedRowsEnd(file.read(4096));
        // Less than one padding (3 bytes) short: the pixels are all there
        // (PictureCannotBeWhole has refused a file shorter than them).
        if (rowsEnd > file.size() && rowsEnd - file.size() <= 3) {
            PaddedFile padded(file, rowsEnd);
            padded.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            return ToolkitReadingOf(padded);
        }
    }
    return file.seek(0) ? ToolkitReadingOf(file) : QImage();
}

}  // namespace

Dib ReadBmpWithToolkit(QIODevice& file)
{
    const QImage image = ToolkitReading(file);
    return image.isNull() ? nullptr : ImageToDib(image);
}

qint64 BmpPaddedRowsEnd(const QByteArray& head) { return formatparts::BmpRowsEnd(head, true); }

Dib WidenBitFields(Dib dib)
{
    if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 16)
        return dib;
    const int width = DibWidth(dib), height = DibHeight(dib);
    Dib wide = NewWhiteDib(width, height);
    if (!wide)
        return nullptr;
    const formatparts::BitFields fields(FreeImage_GetRedMask(dib), FreeImage_GetGreenMask(dib), FreeImage_GetBlueMask(dib));
    for (int y = 0; y < height; ++y) {
        const BYTE* in = FreeImage_GetScanLine(dib, y);
        BYTE* out = FreeImage_GetScanLine(wide, y);
        for (int x = 0; x < width; ++x) {
            fields.Put(out + 3 * x, qFromLittleEndian<quint16>(in + 2 * x));
        }
    }
    return wide;
}
