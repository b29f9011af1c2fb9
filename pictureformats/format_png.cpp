#include "pictureformats/format_png.h"

#include "pictureformats/imagelibrary.h"
#include "pictureformats/tiledecode.h"

#include <FreeImage.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

using uchar = unsigned char;

quint32 Be32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The ancillary chunks by which the library changes the samples or keeps
// something more in the bitmap (a profile), or that we leave to it
// (significant bits, histogram, suggested palettes).
bool LibraryChunk(const char* type)
{
    for (const char* name : {"iCCP", "sBIT", "hIST", "sPLT"})
        if (std::memcmp(type, name, 4) == 0)
            return true;
    return false;
}

using Header = PngHeaderFields;


inline int Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the filter of one row in place (s: its length samples' bytes after
// the filter byte; prior: the row above, unfiltered, or zeros); false for a
// filter the format does not have.
bool UnfilterRow(uchar* s, const uchar* prior, qint64 length, int pixelBytes, int filter)
{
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
    return true;
}

// Undoes the filters of a pass's rows in place (each row after its filter
// byte); false for a filter the format does not have.
bool Unfilter(uchar* rows, const PngPass& p, int pixelBytes)
{
    const qint64 length = p.rowLength;
    std::vector<uchar> zero(size_t(length), 0);
    const uchar* prior = zero.data();
    for (int y = 0; y < p.height; ++y) {
        uchar* row = rows + qint64(y) * (length + 1);
        if (!UnfilterRow(row + 1, prior, length, pixelBytes, row[0]))
            return false;
        prior = row + 1;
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
std::vector<uchar> Deinterlace(const uchar* rows, const std::vector<PngPass>& passes, const Header& h)
{
    const int bits = h.BitsPerPixel();
    const qint64 length = (qint64(h.width) * bits + 7) / 8;
    std::vector<uchar> whole(size_t(length * h.height), 0);
    const int pixelBytes = bits / 8;
    for (const PngPass& p : passes) {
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

// What the chunks of a small PNG gave: its header, its rows (inflated into a
// buffer of their size) and the chunks the bitmap takes beside them, each
// pointing into the file's bytes.
struct SmallPng {
    Header h;
    std::vector<PngPass> passes;
    QByteArray rows;                          // the rows' buffer, or the rows given inflated
    bool rowsGiven = false;                   // inflated already: nothing more to inflate
    std::unique_ptr<RowsInflater> inflater;   // else their inflating
    qint64 rowBytes = 0;
    const uchar* palette = nullptr;
    int colours = 0;
    const uchar* transparency = nullptr;
    int transparent = 0;
    const uchar* resolution = nullptr;
    const uchar* background = nullptr;
};

// The header chunk, first: one of the kinds taken here; the rows' buffer made.
bool TakeHeader(const PngChunk& c, const uchar* data, SmallPng& png)
{
    if (!c.Is("IHDR") || c.length != 13 || !ReadSmallPngHeader(data, png.h))
        return false;
    png.passes = PngPasses(png.h.width, png.h.height, png.h.BitsPerPixel(), png.h.interlaced);
    for (const PngPass& p : png.passes)
        png.rowBytes += p.Bytes();
    if (png.rows.size() == png.rowBytes) {
        png.rowsGiven = true;
        return true;
    }
    try {
        png.rows = QByteArray(qsizetype(png.rowBytes + 1), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return false;
    }
    png.inflater = std::make_unique<RowsInflater>(png.rowBytes, reinterpret_cast<uchar*>(png.rows.data()));
    return true;
}

// A chunk before the image data that the bitmap takes (palette,
// transparency, background, resolution) or that changes nothing in it (a
// gamma), each once and in its place; false for one out of its
// place, not fitting the picture, of a kind left to the library, or an
// unknown critical chunk. Any other ancillary chunk (text, time, Exif...) is
// passed over unread.
bool TakeBeside(const PngChunk& c, const uchar* data, bool afterData, SmallPng& png)
{
    const Header& h = png.h;
    const quint32 length = c.length;
    if (c.Is("PLTE")) {
        // The palette of a palette picture: of 1 up to 2^depth colours.
        if (h.colour != 3 || png.palette || afterData || length % 3 != 0 || length == 0 || length / 3 > (1u << h.depth))
            return false;
        png.palette = data;
        png.colours = int(length / 3);
    } else if (c.Is("tRNS")) {
        // A palette's after it and no longer; the one grey level of 8-bit
        // grey (a byte's range), the one colour of 8-bit RGB.
        const bool fits = h.colour == 3   ? png.palette && length >= 1 && length <= quint32(png.colours)
                          : h.colour == 0 ? h.depth == 8 && length == 2 && data[0] == 0
                          : h.colour == 2 ? h.depth == 8 && length == 6
                                          : false;
        if (!fits || png.transparency || afterData)
            return false;
        png.transparency = data;
        png.transparent = int(length);
    } else if (c.Is("bKGD")) {
        // A palette's index (after the palette), a grey level or an RGB
        // colour, each within the samples' range.
        const int most = (1 << h.depth) - 1;
        const bool fits = h.colour == 3                   ? png.palette && length == 1 && data[0] < png.colours
                          : h.colour == 0 || h.colour == 4 ? length == 2 && (data[0] << 8 | data[1]) <= most
                                                           : length == 6 && (h.depth == 16 || (data[0] == 0 && data[2] == 0 && data[4] == 0));
        if (!fits || png.background || afterData)
            return false;
        png.background = data;
    } else if (c.Is("pHYs")) {
        if (png.resolution || afterData || length != 9)
            return false;
        png.resolution = data;
    } else if (c.Is("gAMA")) {
        // The samples are read as they are stored, whatever gamma the file
        // gives them (as ImageMagick and GDAL read them; the library is told
        // so too, PictureLoadFlags): the chunk changes nothing.
        return length == 4;
    } else if (c.Critical() || LibraryChunk(c.type)) {
        return false;
    }
    return true;
}

// Walks the chunks from the signature to the end chunk, each whole and with
// its right checksum, the rows inflated on the way; false for a file not
// taken here.
bool ReadChunks(const QByteArray& bytes, SmallPng& png)
{
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    PngMemory memory(bytes);
    PngChunks<PngMemory> chunks(memory);
    bool header = false;
    while (const auto c = chunks.Next()) {
        if (c->cut)
            return false;
        const uchar* data = in + c->DataAt();
        // The chunks taken carry their right checksums; those passed over
        // are not read.
        const bool taken = !header || c->Is("IDAT") || c->Is("IEND") || c->Is("PLTE") || c->Is("tRNS") ||
                           c->Is("bKGD") || c->Is("pHYs");
        if (taken && crc32(crc32(0, nullptr, 0), data - 4, uInt(c->length + 4)) != Be32(data + c->length))
            return false;
        if (!header) {
            if (!TakeHeader(*c, data, png))
                return false;
            header = true;
        } else if (c->Is("IDAT")) {
            if (chunks.SecondDataRun() || (png.h.colour == 3 && !png.palette) ||
                (png.inflater && !png.inflater->Feed(data, c->length)))
                return false;
        } else if (c->Is("IEND")) {
            if (c->length != 0 || !chunks.DataDone())
                return false;
        } else if (!TakeBeside(*c, data, chunks.DataDone() || chunks.SecondDataRun(), png)) {
            return false;
        }
    }
    // The compressed rows ended with exactly their size (as the ones given did).
    if (!chunks.Ended())
        return false;
    return png.rowsGiven || (png.inflater && png.inflater->Ended() && png.inflater->Given() == png.rowBytes);
}

// The bitmap's layout as the library makes it: BGR(A) for colour, the
// samples as they are for grey and palette pictures, 2-bit palettes and
// transparent palettes under 8 bits widened to a byte an index, 2-bit grey
// widened to 8-bit grey (each level 85 apart).
struct Layout {
    int bpp = 0;
    bool widen = false;
    int scale = 1;
};

Layout LayoutOf(const SmallPng& png)
{
    const Header& h = png.h;
    Layout l;
    switch (h.colour) {
    case 2: l.bpp = png.transparency ? 32 : 24; break;   // the one transparent colour: an alpha channel
    case 4:
    case 6: l.bpp = 32; break;
    case 0:
        if (h.depth == 16) {
            l.bpp = 8;
            break;
        }
        l.widen = h.depth == 2;
        l.scale = l.widen ? 85 : 1;
        l.bpp = l.widen ? 8 : h.depth;
        break;
    case 3:
        l.widen = h.depth == 2 || (h.depth < 8 && png.transparency);
        l.bpp = l.widen ? 8 : h.depth;
        break;
    default: break;
    }
    return l;
}

// The bytes a pixel of 16-bit samples takes brought down: 8-bit grey, 24-bit
// RGB, 32-bit with alpha (grey or RGB with a transparent colour, key, made
// RGB with an alpha, as the library reads them).
int Bytes16(const Header& h, const uchar* key)
{
    return key ? 4 : h.colour == 0 ? 1 : h.colour == 2 ? 3 : 4;
}

// 16-bit samples in 8 bits as the program brings them down: divided by 257
// and cut. key: the transparent colour's samples (tRNS, as stored) of grey or
// RGB, whose pixels are transparent where every 16-bit sample is the key's
// and opaque elsewhere (null: none).
void PutRow16(const Header& h, const uchar* s, BYTE* d, const uchar* key = nullptr)
{
    const int out = Bytes16(h, key);
    const int keyBytes = 2 * h.channels;
    for (int x = 0; x < h.width; ++x, s += 2 * h.channels, d += out) {
        BYTE v[4];
        for (int k = 0; k < h.channels; ++k)
            v[k] = BYTE((s[2 * k] << 8 | s[2 * k + 1]) / 257);
        if (out == 1) {
            d[0] = v[0];
            continue;
        }
        const bool grey = h.colour == 4 || h.colour == 0;
        d[FI_RGBA_RED] = v[0];
        d[FI_RGBA_GREEN] = v[grey ? 0 : 1];
        d[FI_RGBA_BLUE] = v[grey ? 0 : 2];
        if (key)
            d[FI_RGBA_ALPHA] = std::memcmp(s, key, size_t(keyBytes)) == 0 ? 0 : 0xFF;
        else if (out == 4)
            d[FI_RGBA_ALPHA] = v[grey ? 1 : 3];
    }
}

// One row of the picture (s: its unfiltered samples) into the bitmap's row d.
void PutRow(const SmallPng& png, const Layout& l, const uchar* s, BYTE* d)
{
    const Header& h = png.h;
    const uchar* t = png.transparency;
    if (h.depth == 16)
        return PutRow16(h, s, d);
    switch (h.colour) {
    case 2:
        for (int x = 0; x < h.width; ++x, s += 3, d += t ? 4 : 3) {
            d[FI_RGBA_RED] = s[0];
            d[FI_RGBA_GREEN] = s[1];
            d[FI_RGBA_BLUE] = s[2];
            // Transparent where the samples are the low bytes of the chunk's.
            if (t)
                d[FI_RGBA_ALPHA] = s[0] == t[1] && s[1] == t[3] && s[2] == t[5] ? 0 : 0xFF;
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
        if (l.widen) {
            for (int x = 0; x < h.width; ++x)
                d[x] = BYTE(Sample(s, x, h.depth) * l.scale);
        } else {
            // The bits past the last pixel of a packed row stay clear,
            // whatever the file has there.
            const qint64 rowLength = (qint64(h.width) * h.depth + 7) / 8;
            std::memcpy(d, s, size_t(rowLength));
            if (const int used = int(qint64(h.width) * h.depth % 8))
                d[rowLength - 1] = BYTE(d[rowLength - 1] & (0xFF00 >> used));
        }
        break;
    }
}

RGBQUAD Quad(uchar red, uchar green, uchar blue)
{
    RGBQUAD q{};
    q.rgbRed = red;
    q.rgbGreen = green;
    q.rgbBlue = blue;
    return q;
}

// The colour table, transparency, background colour and resolution, as the
// library sets them (none but the grey table for 16-bit samples: the bitmap
// they are brought down into has none).
void SetBeside(Dib dib, const SmallPng& png, const Layout& l)
{
    const Header& h = png.h;
    if (RGBQUAD* table = FreeImage_GetPalette(dib)) {
        if (h.colour == 0) {
            const int levels = 1 << l.bpp;
            for (int i = 0; i < levels; ++i) {
                const BYTE v = BYTE(i * 255 / (levels - 1));
                table[i] = RGBQUAD{v, v, v, 0};
            }
        } else if (h.colour == 3) {
            for (int i = 0; i < png.colours; ++i)
                table[i] = Quad(png.palette[3 * i], png.palette[3 * i + 1], png.palette[3 * i + 2]);
        }
    }
    if (png.transparency && h.colour == 3) {
        FreeImage_SetTransparencyTable(dib, const_cast<BYTE*>(png.transparency), png.transparent);
    } else if (png.transparency && h.colour == 0) {
        // 8-bit grey: its one transparent level in a table of all 256.
        BYTE table[256];
        std::memset(table, 0xFF, sizeof table);
        table[png.transparency[1]] = 0;
        FreeImage_SetTransparencyTable(dib, table, 256);
    }
    if (h.depth == 16)
        return;
    if (const uchar* b = png.background) {
        // As the library keeps it: a grey level as it is in the file (not
        // widened), a palette index as its colour.
        RGBQUAD colour{};
        if (h.colour == 3)
            colour = Quad(png.palette[3 * b[0]], png.palette[3 * b[0] + 1], png.palette[3 * b[0] + 2]);
        else if (h.colour == 0 || h.colour == 4)
            colour = Quad(b[1], b[1], b[1]);
        else
            colour = Quad(b[1], b[3], b[5]);
        FreeImage_SetBackgroundColor(dib, &colour);
    }
    if (png.resolution && png.resolution[8] == 1) {
        FreeImage_SetDotsPerMeterX(dib, Be32(png.resolution));
        FreeImage_SetDotsPerMeterY(dib, Be32(png.resolution + 4));
    }
}

}  // namespace

bool ReadSmallPngHeader(const unsigned char* data, PngHeaderFields& h)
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
    case 0: h.channels = 1; return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
    case 2: h.channels = 3; return h.depth == 8 || h.depth == 16;
    case 3: h.channels = 1; return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    case 4: h.channels = 2; return h.depth == 8 || h.depth == 16;
    case 6: h.channels = 4; return h.depth == 8 || h.depth == 16;
    default: return false;
    }
}

Dib ReadSmallPng(const QByteArray& bytes, QByteArray inflatedRows)
{
    if (bytes.size() < 8 + 25 || bytes.size() > kSmallPictureBytes || !bytes.startsWith(QByteArray(kPngSignature, 8)))
        return nullptr;
    SmallPng png;
    png.rows = std::move(inflatedRows);
    if (!ReadChunks(bytes, png))
        return nullptr;
    const Header& h = png.h;
    uchar* rows = reinterpret_cast<uchar*>(png.rows.data());
    const int pixelBytes = std::max(1, h.BitsPerPixel() / 8);
    uchar* passRows = rows;
    for (const PngPass& p : png.passes) {
        if (!Unfilter(passRows, p, pixelBytes))
            return nullptr;
        passRows += p.Bytes();
    }
    // The picture's rows, top-down: in place when not interlaced.
    const qint64 rowLength = (qint64(h.width) * h.BitsPerPixel() + 7) / 8;
    std::vector<uchar> whole;
    const uchar* top = rows + 1;
    qint64 stride = rowLength + 1;
    if (h.interlaced) {
        whole = Deinterlace(rows, png.passes, h);
        top = whole.data();
        stride = rowLength;
    }
    const Layout l = LayoutOf(png);
    if (l.bpp == 0 || !ImageLibraryLoaded())
        return nullptr;
    Dib dib = l.bpp >= 24 ? NewUnwrittenDib(h.width, h.height, l.bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                          : NewUnwrittenDib(h.width, h.height, l.bpp);
    if (!dib)
        return nullptr;
    for (int y = 0; y < h.height; ++y)
        PutRow(png, l, top + qint64(y) * stride, FreeImage_GetScanLine(dib, h.height - 1 - y));
    SetBeside(dib, png, l);
    return dib;
}

namespace {

// The rows of a 16-bit PNG as they inflate, row after row, each unfiltered
// and brought down to 8 bits a sample into its place in the bitmap: the
// samples as stored are never held whole.
class WideRows {
public:
    // key: the transparent colour's samples (null: none), PutRow16.
    WideRows(const Header& h, Dib dib, const uchar* key)
        : h_(h), dib_(dib), key_(key), passes_(PngPasses(h.width, h.height, h.BitsPerPixel(), h.interlaced))
    {
        ok_ = inflateInit(&z_) == Z_OK;
        Begin();
    }
    ~WideRows()
    {
        if (ok_)
            inflateEnd(&z_);
    }
    WideRows(const WideRows&) = delete;
    WideRows& operator=(const WideRows&) = delete;

    // Feeds the compressed rows' next bytes; false once they are damaged or
    // run on past the last row.
    bool Feed(const uchar* data, qint64 size)
    {
        if (!ok_)
            return false;
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = uInt(size);
        while (z_.avail_in > 0) {
            uchar spare;
            const bool done = pass_ >= passes_.size();
            z_.next_out = done ? &spare : row_.data() + filled_;
            z_.avail_out = done ? 1u : uInt(row_.size() - filled_);
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (done && z_.avail_out == 0)
                return ok_ = false;   // more than its rows
            filled_ = row_.size() - z_.avail_out;
            if (!done && filled_ == row_.size() && !TakeRow())
                return ok_ = false;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                return ok_ = z_.avail_in == 0 && pass_ >= passes_.size();
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return ok_ = false;
            if (rc == Z_BUF_ERROR && z_.avail_in > 0 && z_.avail_out > 0)
                return ok_ = false;
        }
        return true;
    }
    // Every row came, and the stream ended with the last.
    bool Whole() const { return ok_ && ended_ && pass_ >= passes_.size(); }

private:
    // The next pass that holds rows, its buffers made.
    void Begin()
    {
        while (pass_ < passes_.size() && (passes_[pass_].width == 0 || passes_[pass_].height == 0))
            ++pass_;
        if (pass_ >= passes_.size())
            return;
        const PngPass& p = passes_[pass_];
        row_.assign(size_t(p.rowLength + 1), 0);
        prior_.assign(size_t(p.rowLength), 0);
        out_.assign(size_t(p.width) * 4, 0);
        y_ = 0;
        filled_ = 0;
    }
    // The row now whole, unfiltered and put into the bitmap.
    bool TakeRow()
    {
        const PngPass& p = passes_[pass_];
        uchar* s = row_.data() + 1;
        if (!UnfilterRow(s, prior_.data(), p.rowLength, h_.BitsPerPixel() / 8, row_[0]))
            return false;
        const int y = p.y0 + y_ * p.dy;
        BYTE* line = FreeImage_GetScanLine(dib_, h_.height - 1 - y);
        if (!h_.interlaced) {
            PutRow16(h_, s, line, key_);
        } else {
            // The pass's pixels, brought down, then laid into their places.
            Header passHeader = h_;
            passHeader.width = int(p.width);
            PutRow16(passHeader, s, out_.data(), key_);
            const int bytes = Bytes16(h_, key_);
            for (qint64 k = 0; k < p.width; ++k)
                std::memcpy(line + (p.x0 + k * p.dx) * bytes, out_.data() + k * bytes, size_t(bytes));
        }
        std::memcpy(prior_.data(), s, prior_.size());
        filled_ = 0;
        if (++y_ >= p.height) {
            ++pass_;
            Begin();
        }
        return true;
    }

    const Header& h_;
    Dib dib_;
    const uchar* key_;
    std::vector<PngPass> passes_;
    z_stream z_{};
    bool ok_ = false, ended_ = false;
    size_t pass_ = 0;
    qint64 y_ = 0;
    size_t filled_ = 0;
    std::vector<uchar> row_, prior_, out_;
};

// A chunk's data and checksum read whole (a small chunk only, head its 8
// bytes before): its data, nothing when the file ends first or the checksum
// is wrong.
std::optional<QByteArray> ChunkRead(QIODevice& file, const char* head, quint32 length)
{
    const QByteArray rest = file.read(qint64(length) + 4);
    if (rest.size() != qint64(length) + 4)
        return std::nullopt;
    const auto* d = reinterpret_cast<const uchar*>(rest.constData());
    const uLong crc = crc32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const uchar*>(head) + 4, 4), d, uInt(length));
    if (crc != Be32(d + length))
        return std::nullopt;
    return rest.left(length);
}

}  // namespace

OwnReading ReadWidePng(QIODevice& file)
{
    // Signature, then the header chunk: a picture of 16-bit samples alone.
    if (!file.seek(0))
        return {};
    const QByteArray start = file.read(8 + 8);
    if (start.size() != 16 || !start.startsWith(QByteArray(kPngSignature, 8)) || start.mid(8, 8) != QByteArray("\0\0\0\x0dIHDR", 8))
        return {};
    const std::optional<QByteArray> ihdr = ChunkRead(file, start.constData() + 8, 13);
    if (!ihdr)
        return {};
    const auto* d = reinterpret_cast<const uchar*>(ihdr->constData());
    Header h;
    const quint32 width = Be32(d), height = Be32(d + 4);
    h.depth = d[8];
    h.colour = d[9];
    h.channels = h.colour == 0 ? 1 : h.colour == 2 ? 3 : h.colour == 4 ? 2 : h.colour == 6 ? 4 : 0;
    if (h.depth != 16 || h.channels == 0 || width < 1 || height < 1 || width > quint32(MaxPixelArraySide) ||
        height > quint32(MaxPixelArraySide) || d[10] != 0 || d[11] != 0 || d[12] > 1 || !ImageLibraryLoaded())
        return {};
    h.width = int(width);
    h.height = int(height);
    h.interlaced = d[12] == 1;
    // The bitmap the library's 16-bit bitmap is brought down to: 8-bit grey
    // over a grey table, 24-bit RGB, 32-bit with alpha (grey and RGB with a
    // transparent colour too, known before the rows).
    std::optional<QByteArray> key;
    const auto bpp = [&h, &key] { return key ? 32 : h.colour == 0 ? 8 : h.colour == 2 ? 24 : 32; };
    Dib dib = nullptr;
    std::unique_ptr<WideRows> rows;
    const auto notOurs = [&dib] {
        FreeDib(dib);
        return OwnReading{};
    };
    bool dataDone = false;
    std::vector<uchar> piece;
    for (;;) {
        char head[8];
        if (file.read(head, 8) != 8)
            return notOurs();
        const quint32 length = Be32(reinterpret_cast<const uchar*>(head));
        const QByteArray type(head + 4, 4);
        if (length > 0x7FFFFFFFu || !PngTypeLetters(head + 4))
            return notOurs();
        if (type == "IDAT") {
            if (dataDone)
                return notOurs();   // a second run of image data
            if (!dib) {
                dib = bpp() >= 24 ? NewUnwrittenDib(h.width, h.height, bpp(), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                                  : NewUnwrittenDib(h.width, h.height, bpp());
                if (!dib)
                    return notOurs();
                rows = std::make_unique<WideRows>(h, dib, key ? reinterpret_cast<const uchar*>(key->constData()) : nullptr);
                piece.resize(size_t(1) << 20);
            }
            uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const uchar*>(head) + 4, 4);
            for (quint32 left = length; left > 0;) {
                const qint64 n = file.read(reinterpret_cast<char*>(piece.data()), std::min<qint64>(left, qint64(piece.size())));
                if (n <= 0)
                    return notOurs();
                crc = crc32(crc, piece.data(), uInt(n));
                if (!rows->Feed(piece.data(), n))
                    return notOurs();
                left -= quint32(n);
            }
            uchar sum[4];
            if (file.read(reinterpret_cast<char*>(sum), 4) != 4 || Be32(sum) != crc)
                return notOurs();
            continue;
        }
        dataDone = dataDone || dib != nullptr;
        if (type == "IEND") {
            // The end, whole, after rows that came whole.
            if (length != 0 || !ChunkRead(file, head, 0) || !rows || !rows->Whole())
                return notOurs();
            break;
        }
        // The one transparent colour of grey or RGB, once, before the rows,
        // of the samples' own length.
        if (type == "tRNS" && (h.colour == 0 || h.colour == 2) && !key && !dib && length == quint32(2 * h.channels)) {
            key = ChunkRead(file, head, length);
            if (!key)
                return notOurs();
            continue;
        }
        // A transparency of another kind, a palette, a chunk that sets the
        // samples' meaning for the library, or a critical chunk of another
        // kind: the library's to read.
        if (type == "tRNS" || type == "PLTE" || type[0] <= 'Z' || LibraryChunk(head + 4))
            return notOurs();
        // Any other (text, time, gamma, background, resolution) is passed over unread.
        if (!file.seek(file.pos() + qint64(length) + 4))
            return notOurs();
    }
    if (RGBQUAD* table = FreeImage_GetPalette(dib))
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    return OwnReading{true, dib};
}

// ---- the parts every reader of a PNG reads ----
bool PngTypeLetters(const char* type)
{
    for (int i = 0; i < 4; ++i) {
        const char c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

std::vector<PngPass> PngPasses(qint64 width, qint64 height, int bitsPerPixel, bool interlaced)
{
    std::vector<PngPass> passes;
    const auto add = [&](int x0, int y0, int dx, int dy) {
        PngPass p{x0, y0, dx, dy, (width - x0 + dx - 1) / dx, (height - y0 + dy - 1) / dy, 0};
        if (p.width < 1 || p.height < 1)
            return;
        p.rowLength = (p.width * bitsPerPixel + 7) / 8;
        passes.push_back(p);
    };
    if (!interlaced)
        add(0, 0, 1, 1);
    else
        for (const auto& s : kAdam7)
            add(s[0], s[1], s[2], s[3]);
    return passes;
}

qint64 PngRowsBytes(qint64 width, qint64 height, int bitsPerPixel, bool interlaced)
{
    // Saturating: a header's sides (up to 2^32 - 1) may declare more than any
    // count of bytes holds.
    qint64 bytes = 0;
    for (const PngPass& p : PngPasses(width, height, bitsPerPixel, interlaced))
        bytes = filebound::Add(bytes, filebound::Mul(p.height, p.rowLength + 1));
    return bytes;
}

namespace {
constexpr qint64 kScratchBytes = qint64(1) << 15;
}

RowsInflater::RowsInflater(qint64 most, unsigned char* out) : most_(most), out_(out)
{
    if (!out_)
        scratch_.reset(new (std::nothrow) unsigned char[size_t(kScratchBytes)]);
    ok_ = (out_ || scratch_) && inflateInit(&z_) == Z_OK;
    damaged_ = !ok_;
}

RowsInflater::~RowsInflater()
{
    if (ok_)
        inflateEnd(&z_);
}

bool RowsInflater::Feed(const unsigned char* data, qint64 size)
{
    if (size > 0 && ended_)
        trailing_ = true;
    if (!ok_ || ended_ || damaged_ || longer_ || size <= 0)
        return !(damaged_ || longer_ || trailing_);
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = uInt(size);
    while (z_.avail_in > 0) {
        const qint64 room = most_ + 1 - given_;
        if (room <= 0) {
            longer_ = true;
            break;
        }
        unsigned char* to = out_ ? out_ + given_ : scratch_.get();
        z_.next_out = to;
        z_.avail_out = uInt(std::min<qint64>(room, out_ ? qint64(UINT_MAX) : kScratchBytes));
        const int rc = inflate(&z_, Z_NO_FLUSH);
        given_ += qint64(z_.next_out - to);
        if (given_ > most_)
            longer_ = true;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            trailing_ = z_.avail_in > 0;
            break;
        }
        if (rc != Z_OK) {
            damaged_ = true;   // or wants a dictionary: no PNG's
            failedCheck_ = rc == Z_DATA_ERROR && z_.msg && std::strcmp(z_.msg, "incorrect data check") == 0;
            break;
        }
        if (longer_)
            break;
    }
    return !(damaged_ || longer_ || trailing_);
}
