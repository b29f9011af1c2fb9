#include "picture/smallpng.h"

#include "picture/imagelibrary.h"
#include "picture/tiledecode.h"

#include <FreeImage.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using uchar = unsigned char;

quint32 Be32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

bool TypeIs(const uchar* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

bool TypeLetters(const uchar* t)
{
    for (int i = 0; i < 4; ++i)
        if (!((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z')))
            return false;
    return true;
}

// The ancillary chunks by which the library changes the samples or keeps
// something more in the bitmap (a profile), or that we leave to it
// (significant bits, histogram, suggested palettes).
bool LibraryChunk(const uchar* type)
{
    for (const char* name : {"iCCP", "sBIT", "hIST", "sPLT"})
        if (TypeIs(type, name))
            return true;
    return false;
}

struct Header {
    int width = 0, height = 0, depth = 0, colour = 0;
    bool interlaced = false;
    int channels = 0;
    int BitsPerPixel() const { return channels * depth; }
};

// The header when it is one of the kinds taken here (smallpng.h).
bool ReadHeader(const uchar* data, Header& h)
{
    const quint32 width = Be32(data), height = Be32(data + 4);
    if (width < 1 || height < 1 || width > quint32(kSmallPictureSide) || height > quint32(kSmallPictureSide))
        return false;
    h.width = int(width);
    h.height = int(height);
    h.depth = data[8];
    h.colour = data[9];
    if (data[10] != 0 || data[11] != 0 || data[12] > 1)
        return false;
    h.interlaced = data[12] == 1;
    switch (h.colour) {
    case 0: h.channels = 1; return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    case 2: h.channels = 3; return h.depth == 8;
    case 3: h.channels = 1; return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    case 4: h.channels = 2; return h.depth == 8;
    case 6: h.channels = 4; return h.depth == 8;
    default: return false;
    }
}

// The gamma values (in 100000ths) the library leaves the samples by: its
// correction, the file's gamma times 2.2, is within 5% of one for all of
// them, and it corrects nothing that close (found by its reading of every
// sample value under each). A colour space chunk (sRGB, cHRM) changes the
// samples only through the gamma it implies, 45455, so it is passed over.
constexpr quint32 kPlainGammaLow = 45000, kPlainGammaHigh = 46000;

// The seven passes of an interlaced picture: first column and row, steps.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

struct Pass {
    int x0 = 0, y0 = 0, dx = 1, dy = 1;
    int width = 0, height = 0;
    qint64 rowLength = 0;   // packed samples, without the filter byte
};

std::vector<Pass> Passes(const Header& h)
{
    std::vector<Pass> passes;
    auto add = [&](int x0, int y0, int dx, int dy) {
        Pass p{x0, y0, dx, dy, (h.width - x0 + dx - 1) / dx, (h.height - y0 + dy - 1) / dy, 0};
        if (p.width < 1 || p.height < 1)
            return;
        p.rowLength = (qint64(p.width) * h.BitsPerPixel() + 7) / 8;
        passes.push_back(p);
    };
    if (!h.interlaced)
        add(0, 0, 1, 1);
    else
        for (const auto& s : kAdam7)
            add(s[0], s[1], s[2], s[3]);
    return passes;
}

// The compressed rows inflated into a buffer of their size and one byte more:
// a stream that fills that byte runs on past its rows.
class RowStream {
public:
    explicit RowStream(qint64 rowBytes) : rows_(new (std::nothrow) uchar[size_t(rowBytes) + 1]), size_(rowBytes)
    {
        if (rows_ && inflateInit(&z_) == Z_OK) {
            ok_ = true;
            z_.next_out = rows_.get();
            z_.avail_out = uInt(rowBytes + 1);
        }
    }
    ~RowStream()
    {
        if (ok_)
            inflateEnd(&z_);
    }
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Feeds one image data chunk; false when the stream is damaged, gives
    // more than the rows, or has bytes after its end.
    bool Feed(const uchar* data, quint32 size)
    {
        if (!ok_)
            return false;
        if (size == 0)
            return true;
        if (ended_)
            return false;
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = size;
        while (z_.avail_in > 0) {
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out == 0)
                return false;   // past the rows' size
            if (rc == Z_STREAM_END) {
                ended_ = true;
                return z_.avail_in == 0;
            }
            if (rc != Z_OK)
                return false;
        }
        return true;
    }
    // The rows, when the stream ended with exactly their size.
    uchar* Rows() const { return ok_ && ended_ && z_.total_out == uLong(size_) ? rows_.get() : nullptr; }

private:
    std::unique_ptr<uchar[]> rows_;
    qint64 size_;
    z_stream z_{};
    bool ok_ = false, ended_ = false;
};

int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the filters of a pass's rows in place (each row after its filter
// byte); false for a filter the format does not have.
bool Unfilter(uchar* rows, const Pass& p, int pixelBytes)
{
    const qint64 length = p.rowLength;
    std::vector<uchar> zero(size_t(length), 0);
    const uchar* prior = zero.data();
    for (int y = 0; y < p.height; ++y) {
        uchar* row = rows + qint64(y) * (length + 1);
        const int filter = row[0];
        uchar* s = row + 1;
        switch (filter) {
        case 0: break;
        case 1:
            for (qint64 i = pixelBytes; i < length; ++i)
                s[i] = uchar(s[i] + s[i - pixelBytes]);
            break;
        case 2:
            for (qint64 i = 0; i < length; ++i)
                s[i] = uchar(s[i] + prior[i]);
            break;
        case 3:
            for (qint64 i = 0; i < pixelBytes && i < length; ++i)
                s[i] = uchar(s[i] + prior[i] / 2);
            for (qint64 i = pixelBytes; i < length; ++i)
                s[i] = uchar(s[i] + (s[i - pixelBytes] + prior[i]) / 2);
            break;
        case 4:
            for (qint64 i = 0; i < pixelBytes && i < length; ++i)
                s[i] = uchar(s[i] + prior[i]);   // Paeth with nothing to the left is the byte above
            for (qint64 i = pixelBytes; i < length; ++i)
                s[i] = uchar(s[i] + Paeth(s[i - pixelBytes], prior[i], prior[i - pixelBytes]));
            break;
        default: return false;
        }
        prior = s;
    }
    return true;
}

int Sample(const uchar* row, int x, int depth)
{
    if (depth == 8)
        return row[x];
    const int perByte = 8 / depth;
    const int shift = 8 - depth * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1 << depth) - 1);
}

void SetSample(uchar* row, int x, int depth, int value)
{
    const int perByte = 8 / depth;
    const int shift = 8 - depth * (x % perByte + 1);
    const int mask = ((1 << depth) - 1) << shift;
    uchar& b = row[x / perByte];
    b = uchar((b & ~mask) | (value << shift));
}

// The interlaced passes, unfiltered, laid into the rows of the whole picture
// (packed as a picture without interlacing), the filter bytes left out.
std::vector<uchar> Deinterlace(const uchar* rows, const std::vector<Pass>& passes, const Header& h)
{
    const int bits = h.BitsPerPixel();
    const qint64 length = (qint64(h.width) * bits + 7) / 8;
    std::vector<uchar> whole(size_t(length * h.height), 0);
    const int pixelBytes = bits / 8;
    for (const Pass& p : passes) {
        for (int py = 0; py < p.height; ++py) {
            const uchar* s = rows + 1;
            uchar* d = whole.data() + qint64(p.y0 + py * p.dy) * length;
            for (int px = 0; px < p.width; ++px) {
                const int x = p.x0 + px * p.dx;
                if (bits >= 8)
                    std::memcpy(d + qint64(x) * pixelBytes, s + qint64(px) * pixelBytes, size_t(pixelBytes));
                else
                    SetSample(d, x, h.depth, Sample(s, px, h.depth));
            }
            rows += p.rowLength + 1;
        }
    }
    return whole;
}

}  // namespace

Dib ReadSmallPng(const QByteArray& bytes)
{
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 8 + 25 || n > kSmallPictureBytes || std::memcmp(in, "\x89PNG\r\n\x1a\n", 8) != 0)
        return nullptr;

    Header h;
    std::vector<Pass> passes;
    std::unique_ptr<RowStream> stream;
    const uchar* palette = nullptr;
    int colours = 0;
    const uchar* transparency = nullptr;
    int transparent = 0;
    const uchar* resolution = nullptr;
    const uchar* background = nullptr;
    bool header = false, inData = false, dataDone = false, end = false;
    for (qsizetype at = 8; !end;) {
        if (n - at < 12)
            return nullptr;   // cut short, or no end chunk
        const quint32 length = Be32(in + at);
        const uchar* type = in + at + 4;
        const uchar* data = type + 4;
        if (length > 0x7FFFFFFFu || qint64(length) > n - at - 12 || !TypeLetters(type))
            return nullptr;
        const bool critical = type[0] <= 'Z';
        auto crcHolds = [&] {
            return crc32(crc32(0, nullptr, 0), type, uInt(length + 4)) == Be32(data + length);
        };
        const bool isData = TypeIs(type, "IDAT");
        if (inData && !isData) {
            inData = false;
            dataDone = true;
        }
        if (!header) {
            if (!TypeIs(type, "IHDR") || length != 13 || !crcHolds() || !ReadHeader(data, h))
                return nullptr;
            header = true;
            passes = Passes(h);
            qint64 rowBytes = 0;
            for (const Pass& p : passes)
                rowBytes += p.height * (p.rowLength + 1);
            stream = std::make_unique<RowStream>(rowBytes);
        } else if (isData) {
            if (dataDone || (h.colour == 3 && !palette) || !crcHolds() || !stream->Feed(data, length))
                return nullptr;
            inData = true;
        } else if (TypeIs(type, "IEND")) {
            if (length != 0 || !crcHolds() || !dataDone)
                return nullptr;
            end = true;
        } else if (TypeIs(type, "PLTE")) {
            // The palette of a palette picture, before its data: of 1 up to
            // 2^depth colours.
            if (h.colour != 3 || palette || inData || dataDone || length % 3 != 0 || length == 0 ||
                length / 3 > (1u << h.depth) || !crcHolds())
                return nullptr;
            palette = data;
            colours = int(length / 3);
        } else if (TypeIs(type, "tRNS")) {
            // Before the data, once: a palette's after it and no longer; the
            // one grey level of 8-bit grey (a byte's range), the one colour of
            // 8-bit RGB.
            const bool fits = h.colour == 3   ? palette && length >= 1 && length <= quint32(colours)
                              : h.colour == 0 ? h.depth == 8 && length == 2 && data[0] == 0
                              : h.colour == 2 ? length == 6
                                              : false;
            if (!fits || transparency || inData || dataDone || !crcHolds())
                return nullptr;
            transparency = data;
            transparent = int(length);
        } else if (TypeIs(type, "bKGD")) {
            // Before the data, once: a palette's index (after the palette), a
            // grey level or an RGB colour, each within the samples' range.
            const int most = (1 << h.depth) - 1;
            const bool fits = h.colour == 3 ? palette && length == 1 && data[0] < colours
                              : h.colour == 0 || h.colour == 4
                                  ? length == 2 && (data[0] << 8 | data[1]) <= most
                                  : length == 6 && data[0] == 0 && data[2] == 0 && data[4] == 0;
            if (!fits || background || inData || dataDone || !crcHolds())
                return nullptr;
            background = data;
        } else if (TypeIs(type, "pHYs")) {
            if (resolution || inData || dataDone || length != 9 || !crcHolds())
                return nullptr;
            resolution = data;
        } else if (TypeIs(type, "gAMA")) {
            // The library corrects the samples by a gamma that differs enough
            // from its display's (2.2): one of about 1/2.2 (the usual 45455,
            // which sRGB implies too) leaves them as they are, whether it is
            // taken or, out of its place, passed over.
            if (length != 4 || Be32(data) < kPlainGammaLow || Be32(data) > kPlainGammaHigh)
                return nullptr;
        } else if (critical || LibraryChunk(type)) {
            return nullptr;
        }
        // Any other ancillary chunk (text, time, Exif...) is passed over unread.
        at += 12 + qsizetype(length);
    }
    uchar* rows = stream ? stream->Rows() : nullptr;
    if (!rows)
        return nullptr;
    const int pixelBytes = std::max(1, h.BitsPerPixel() / 8);
    {
        uchar* passRows = rows;
        for (const Pass& p : passes) {
            if (!Unfilter(passRows, p, pixelBytes))
                return nullptr;
            passRows += p.height * (p.rowLength + 1);
        }
    }
    // The picture's rows, top-down: in place when not interlaced.
    const qint64 rowLength = (qint64(h.width) * h.BitsPerPixel() + 7) / 8;
    std::vector<uchar> whole;
    const uchar* top = rows + 1;
    qint64 stride = rowLength + 1;
    if (h.interlaced) {
        whole = Deinterlace(rows, passes, h);
        top = whole.data();
        stride = rowLength;
    }

    // The bitmap as the library lays it out: BGR(A) for colour, the samples
    // as they are for grey and palette pictures, 2-bit palettes and
    // transparent palettes under 8 bits widened to a byte an index, 2-bit grey
    // widened to 8-bit grey (each level 85 apart).
    int bpp = 0;
    bool widen = false;
    int scale = 1;
    switch (h.colour) {
    case 2: bpp = transparency ? 32 : 24; break;   // the one transparent colour: an alpha channel
    case 4:
    case 6: bpp = 32; break;
    case 0:
        widen = h.depth == 2;
        scale = widen ? 85 : 1;
        bpp = widen ? 8 : h.depth;
        break;
    case 3:
        widen = h.depth == 2 || (h.depth < 8 && transparency);
        bpp = widen ? 8 : h.depth;
        break;
    default: return nullptr;
    }
    if (!ImageLibraryLoaded())
        return nullptr;
    Dib dib = bpp >= 24 ? FreeImage_Allocate(h.width, h.height, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                        : FreeImage_Allocate(h.width, h.height, bpp);
    if (!dib)
        return nullptr;
    for (int y = 0; y < h.height; ++y) {
        const uchar* s = top + qint64(y) * stride;
        BYTE* d = FreeImage_GetScanLine(dib, h.height - 1 - y);
        switch (h.colour) {
        case 2:
            if (!transparency) {
                for (int x = 0; x < h.width; ++x, s += 3, d += 3) {
                    d[FI_RGBA_RED] = s[0];
                    d[FI_RGBA_GREEN] = s[1];
                    d[FI_RGBA_BLUE] = s[2];
                }
                break;
            }
            // Transparent where the samples are the low bytes of the chunk's.
            for (int x = 0; x < h.width; ++x, s += 3, d += 4) {
                d[FI_RGBA_RED] = s[0];
                d[FI_RGBA_GREEN] = s[1];
                d[FI_RGBA_BLUE] = s[2];
                d[FI_RGBA_ALPHA] =
                    s[0] == transparency[1] && s[1] == transparency[3] && s[2] == transparency[5] ? 0 : 0xFF;
            }
            break;
        case 6:
            for (int x = 0; x < h.width; ++x, s += 4, d += 4) {
                d[FI_RGBA_RED] = s[0];
                d[FI_RGBA_GREEN] = s[1];
                d[FI_RGBA_BLUE] = s[2];
                d[FI_RGBA_ALPHA] = s[3];
            }
            break;
        case 4:
            for (int x = 0; x < h.width; ++x, s += 2, d += 4) {
                d[FI_RGBA_RED] = d[FI_RGBA_GREEN] = d[FI_RGBA_BLUE] = s[0];
                d[FI_RGBA_ALPHA] = s[1];
            }
            break;
        default:
            if (widen)
                for (int x = 0; x < h.width; ++x)
                    d[x] = BYTE(Sample(s, x, h.depth) * scale);
            else {
                // The bits past the last pixel of a packed row stay clear,
                // whatever the file has there.
                std::memcpy(d, s, size_t(rowLength));
                if (const int used = int(qint64(h.width) * h.depth % 8))
                    d[rowLength - 1] = BYTE(d[rowLength - 1] & (0xFF00 >> used));
            }
            break;
        }
    }
    if (RGBQUAD* table = FreeImage_GetPalette(dib)) {
        if (h.colour == 0) {
            const int levels = 1 << bpp;
            for (int i = 0; i < levels; ++i) {
                const BYTE v = BYTE(i * 255 / (levels - 1));
                table[i] = RGBQUAD{v, v, v, 0};
            }
        } else if (h.colour == 3) {
            for (int i = 0; i < colours; ++i) {
                table[i].rgbRed = palette[3 * i];
                table[i].rgbGreen = palette[3 * i + 1];
                table[i].rgbBlue = palette[3 * i + 2];
                table[i].rgbReserved = 0;
            }
        }
    }
    if (transparency && h.colour == 3) {
        FreeImage_SetTransparencyTable(dib, const_cast<BYTE*>(transparency), transparent);
    } else if (transparency && h.colour == 0) {
        // 8-bit grey: its one transparent level in a table of all 256.
        BYTE table[256];
        std::memset(table, 0xFF, sizeof table);
        table[transparency[1]] = 0;
        FreeImage_SetTransparencyTable(dib, table, 256);
    }
    if (background) {
        // As the library keeps it: a grey level as it is in the file (not
        // widened), a palette index as its colour.
        RGBQUAD colour{};
        if (h.colour == 3) {
            colour.rgbRed = palette[3 * background[0]];
            colour.rgbGreen = palette[3 * background[0] + 1];
            colour.rgbBlue = palette[3 * background[0] + 2];
        } else if (h.colour == 0 || h.colour == 4) {
            colour.rgbRed = colour.rgbGreen = colour.rgbBlue = background[1];
        } else {
            colour.rgbRed = background[1];
            colour.rgbGreen = background[3];
            colour.rgbBlue = background[5];
        }
        FreeImage_SetBackgroundColor(dib, &colour);
    }
    if (resolution && resolution[8] == 1) {
        FreeImage_SetDotsPerMeterX(dib, Be32(resolution));
        FreeImage_SetDotsPerMeterY(dib, Be32(resolution + 4));
    }
    return dib;
}
