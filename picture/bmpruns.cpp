#include "picture/bmpruns.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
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
