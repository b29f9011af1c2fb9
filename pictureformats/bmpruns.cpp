#include "pictureformats/bmpruns.h"

#include "pictureformats/tiledecode.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

quint32 Le16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 Le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// The file's bytes one at a time from a place, read in blocks: -1 past its end.
class Bytes {
public:
    Bytes(QIODevice& file, qint64 at) : file_(file) { ok_ = at >= 0 && file.seek(at); }
    int Next()
    {
        if (next_ == block_.size()) {
            if (!ok_)
                return -1;
            block_.resize(64 * 1024);
            const qint64 got = file_.read(block_.data(), qint64(block_.size()));
            block_.resize(size_t(std::max<qint64>(got, 0)));
            next_ = 0;
            if (block_.empty()) {
                ok_ = false;
                return -1;
            }
        }
        return quint8(block_[next_++]);
    }

private:
    QIODevice& file_;
    std::vector<char> block_;
    size_t next_ = 0;
    bool ok_ = false;
};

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
        return FreeDib(dib), OwnReading{true, nullptr};
    const QByteArray table = file.read(qint64(colours) * 4);
    if (table.size() != colours * 4)
        return FreeDib(dib), OwnReading{true, nullptr};
    for (int i = 0; i < colours; ++i) {
        palette[i].rgbBlue = BYTE(table[4 * i]);
        palette[i].rgbGreen = BYTE(table[4 * i + 1]);
        palette[i].rgbRed = BYTE(table[4 * i + 2]);
    }
    Rows rows(dib, bpp);
    Bytes s(file, start);
    qint64 x = 0, row = 0;
    // The codes, until the end code or the last row: a count and a value (a
    // run), or 0 and a code (the end of a row, the end, a move, or so many
    // pixels given one by one, padded to a 2-byte boundary).
    while (row < height) {
        const int count = s.Next(), code = s.Next();
        if (count < 0 || code < 0)
            return FreeDib(dib), OwnReading{true, nullptr};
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
                return FreeDib(dib), OwnReading{true, nullptr};
            x += dx;
            row += dy;
        } else {
            const int bytes = bpp == 8 ? code : (code + 1) / 2;
            int value = 0;
            for (int i = 0; i < code; ++i, ++x) {
                if (bpp == 8 || i % 2 == 0)
                    value = s.Next();
                if (value < 0)
                    return FreeDib(dib), OwnReading{true, nullptr};
                rows.Put(x, row, bpp == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
            }
            if (bytes % 2 && s.Next() < 0)
                return FreeDib(dib), OwnReading{true, nullptr};
        }
    }
    return {true, dib};
}

Dib ReadSmallBmp(const QByteArray& bytes)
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
    Dib dib = bpp >= 24 ? FreeImage_Allocate(int(width), int(height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                             FI_RGBA_BLUE_MASK)
                        : FreeImage_Allocate(int(width), int(height), bpp);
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
