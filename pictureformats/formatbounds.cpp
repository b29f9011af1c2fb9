#include "pictureformats/formatbounds.h"
#include "pictureformats/formatbounds_parts.h"
#include "pictureformats/gifblocks.h"
#include "pictureformats/ownreaders.h"
#include "pictureformats/picturecheck.h"

#include <QByteArray>

#include <algorithm>
#include <climits>
#include <optional>

namespace formatparts {

QSize Sides(qint64 w, qint64 h)
{
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return {};
    return QSize(int(w), int(h));
}

qint64 RowBytes(qint64 w, qint64 bits, qint64 padBytes)
{
    return Mul(CeilDiv(CeilDiv(Mul(w, bits), 8), padBytes), padBytes);
}

qint64 OneBitPerBlock(qint64 w, qint64 h)
{
    return CeilDiv(Mul(CeilDiv(w, 8), CeilDiv(h, 8)), 8);
}

} // namespace formatparts

using namespace formatparts;

namespace {

// The sides of the headers that picturecheck.cpp reads.
QSize HeaderSize(FREE_IMAGE_FORMAT fif, Bytes& b)
{
    qint64 sides[2] = {0, 0};
    return HeaderSides(fif, b.At(0, 4096), sides) ? Sides(sides[0], sides[1]) : QSize();
}

QSize WebpSize(Bytes& b)
{
    if (b.At(0, 4) != "RIFF" || b.At(8, 4) != "WEBP")
        return {};
    const QByteArray kind = b.At(12, 4);
    if (kind == "VP8 ") {
        const auto w = b.Le16(26), h = b.Le16(28);
        return w && h ? Sides(*w & 0x3FFF, *h & 0x3FFF) : QSize();
    }
    if (kind == "VP8L") {
        const auto bits = b.Le32(21);
        return bits ? Sides((*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1) : QSize();
    }
    if (kind == "VP8X") {
        const QByteArray c = b.At(24, 6);
        if (c.size() != 6)
            return {};
        auto u24 = [&](int at) { return qint64(quint8(c[at])) | qint64(quint8(c[at + 1])) << 8 | qint64(quint8(c[at + 2])) << 16; };
        return Sides(u24(0) + 1, u24(3) + 1);
    }
    return {};
}

// The most bytes one pixel of a picture of format fif may take once decoded by
// the image library (float and 16-bit samples take more than 4).
int MostBytesPerDecodedPixel(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_HDR:
    case FIF_PFM:
    case FIF_EXR:
    case FIF_TIFF: return 16;   // float colour and alpha
    case FIF_PNG:
    case FIF_PSD:
    case FIF_SGI:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_RAW:
    case FIF_JXR:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: return 8;   // 16-bit colour and alpha
    default: return 4;
    }
}

// ---- GIF: the first picture's coded pixels ----

// What a GIF image's coded data gives: every pixel of its frame, fewer (the
// data ends, or its end code comes, first), or a code its table does not hold
// yet: what any reader draws for it is made up.
enum class GifCodes { Fill, Short, Damaged };

// Follows the codes as a decoder does, counting the pixels each gives (the
// length of its string) without making them, up to the frame's pixels. The
// work is a step a code, so at most the data's bits over the narrowest code.
GifCodes CountGifCodes(GifCodeReader<ByteStream>& codes, int codeSize, qint64 pixels)
{
    GifCodeTable table(codeSize);
    for (qint64 given = 0; given < pixels;) {
        const int code = codes.Next(table.Width());
        if (code < 0)
            return GifCodes::Short;
        switch (table.Take(code)) {
        case GifCodeTable::Code::Colours: given += table.Length(); break;
        case GifCodeTable::Code::Clear: break;
        case GifCodeTable::Code::End: return GifCodes::Short;
        case GifCodeTable::Code::NotHeld: return GifCodes::Damaged;
        }
    }
    return GifCodes::Fill;
}

// Whether the first image of a GIF, the one shown, cannot give its frame's
// pixels: a frame of no pixels, coded data that ends before the last pixel
// (a stream of nothing but clear codes among them), or a code its table does
// not hold, or a code size no coder uses. The library draws such a picture
// anyway, the missing pixels in one colour; other readers refuse it as
// corrupt.
bool GifCannotHold(Bytes& b)
{
    ByteStream s(b, 13);
    GifImage first;
    const GifBlocks g = WalkGifBlocks(b.At(0, 13), s, [&](const GifImage& image) {
        first = image;
        return false;
    });
    if (!g.gif || first.index != 0 || first.fields < 0 || first.codeSizeAt < 0)
        return false;
    if (first.width == 0 || first.height == 0)
        return true;
    // A code size of 0, or one whose first codes would be wider than 12 bits,
    // codes nothing.
    const auto codeSize = b.U8(first.codeSizeAt);
    if (!codeSize)
        return false;
    if (*codeSize == 0 || *codeSize > kGifLargestCodeSize)
        return true;
    ByteStream data(b, first.codeSizeAt + 1);
    GifCodeReader<ByteStream> codes(data);
    return CountGifCodes(codes, int(*codeSize), qint64(first.width) * first.height) != GifCodes::Fill;
}

} // namespace

QSize DeclaredPictureSize(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    // A width and height of a fixed place in the header.
    const auto fixed = [](std::optional<quint32> w, std::optional<quint32> h) { return w && h ? Sides(*w, *h) : QSize(); };
    switch (fif) {
    case FIF_BMP: return b.At(0, 2) == "BM" ? BmpSize(b, 14) : QSize();
    case FIF_ICO: return IcoSize(b);
    case FIF_JPEG: return JpegSize(b);
    case FIF_PNG: return IsPngAt(b, 0) ? PngSizeAt(b, 0) : QSize();
    case FIF_GIF: {
        // The first image's size.
        const QSize s = GifPictureSize(file);
        return Sides(s.width(), s.height());
    }
    case FIF_TIFF: return TiffPictureSize(file);   // classic or big
    case FIF_PSD: return PsdSize(b);
    case FIF_LBM: return IffSize(b);
    case FIF_PICT: return PictSize(b);
    case FIF_DDS: return DdsSize(b);
    case FIF_RAS: return RasterSize(b);
    case FIF_XBM: return XbmSize(b);
    case FIF_XPM: return XpmSize(b);
    case FIF_HDR: return HdrSize(b);
    case FIF_WEBP: return WebpSize(b);
    case FIF_J2K:
    case FIF_JP2: return J2kSize(b);
    case FIF_TARGA: return fixed(b.Le16(12), b.Le16(14));
    case FIF_PCX: {
        const auto x0 = b.Le16(4), y0 = b.Le16(6), x1 = b.Le16(8), y1 = b.Le16(10);
        return x0 && y0 && x1 && y1 ? Sides(qint64(*x1) - *x0 + 1, qint64(*y1) - *y0 + 1) : QSize();
    }
    case FIF_SGI: return fixed(b.Be16(6), b.Be16(8));
    case FIF_CUT: return fixed(b.Le16(0), b.Le16(2));
    case FIF_KOALA: return QSize(320, 200);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PFM:
    case FIF_WBMP: return HeaderSize(fif, b);
    case kFifPam: return PamDeclaredSize(file);
    default: return {};
    }
}

bool SizeIsReadFromHeader(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_BMP: case FIF_ICO: case FIF_JPEG: case FIF_PNG: case FIF_GIF: case FIF_TIFF: case FIF_PSD:
    case FIF_LBM: case FIF_PICT: case FIF_DDS: case FIF_RAS: case FIF_XBM: case FIF_XPM: case FIF_HDR:
    case FIF_WEBP: case FIF_J2K: case FIF_JP2: case FIF_TARGA: case FIF_PCX: case FIF_SGI: case FIF_CUT:
    case FIF_KOALA: case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW: case FIF_PPM:
    case FIF_PPMRAW: case FIF_PFM: case FIF_WBMP: case kFifPam: return true;
    default: return false;
    }
}

int DecodingBytesPerPixel(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    switch (fif) {
    case FIF_PNG: {
        // Grey and colour with a transparent colour are widened to an alpha.
        const auto header = PngHeaderOf(b);
        if (!header)
            break;
        if (header->colour == 3)
            return 1;
        return header->depth == 16 ? 8 + 4 : 4;   // 16-bit samples brought down to 8 beside
    }
    case FIF_JPEG: {
        // The pixels, and the coefficients of a file of several scans (2
        // bytes a sample) that the decoder keeps whole.
        const auto frame = JpegFrameOf(b);
        if (!frame || frame->components < 1 || frame->components > 4)
            break;
        return int(std::max<qint64>(frame->components, 3) + frame->components * 2);
    }
    case FIF_BMP: {
        const auto info = b.Le32(14);
        const auto bits = info && *info == 12 ? b.Le16(24) : b.Le16(28);
        if (!bits)
            break;
        // A BMP the library cannot decode is read by the toolkit's reader and
        // copied into a bitmap: both at once.
        return *bits <= 8 ? 1 + 3 : 4 + 4;
    }
    case FIF_GIF: return 1;
    default: break;
    }
    // What each reader holds beside the bitmap it makes, a pixel at a time.
    int beside = 0;
    switch (fif) {
    case FIF_J2K:
    case FIF_JP2: beside = 16; break;   // the decoded image: 4 components of 32 bits
    case FIF_JPEG: beside = 8; break;   // the coefficients of several scans: 4 of 16 bits
    case FIF_PSD: beside = 8; break;    // the channels as stored, read whole
    case FIF_TIFF: beside = 4; break;   // the 32-bit picture of the general reading path
    case FIF_RAW: beside = 8; break;    // the sensor's 4 samples of 16 bits
    case FIF_EXR: beside = 8; break;    // the 16-bit float channels
    case FIF_WEBP: beside = 4; break;   // the decoded 32-bit picture
    case FIF_BMP: beside = 4; break;    // the toolkit's reading of a BMP the library cannot decode
    case FIF_ICO: beside = 4; break;    // the icon's picture and its mask made one 32-bit copy
    default: break;
    }
    // Samples of 16 bits or floats are brought down to 8 bits a channel in a
    // bitmap of their own.
    if (MostBytesPerDecodedPixel(fif) > 4)
        beside += 4;
    return MostBytesPerDecodedPixel(fif) + beside;
}

bool FileCannotHoldPicture(FREE_IMAGE_FORMAT fif, QIODevice& file, QByteArray* rows)
{
    Bytes b(file);
    switch (fif) {
    case FIF_ICO: return IcoCannotHold(b);
    case FIF_JPEG: return JpegCannotHold(b);
    case FIF_PNG: return PngCannotHold(b, rows);
    case FIF_GIF: return GifCannotHold(b);
    case FIF_TIFF: return TiffJpegCannotHold(file);
    case FIF_PSD: return PsdCannotHold(b);
    case FIF_LBM: return IffCannotHold(b);
    case FIF_PICT: return PictCannotHold(b);
    case FIF_DDS: return DdsCannotHold(b);
    case FIF_RAS: return RasterCannotHold(b);
    case FIF_XBM: return XbmCannotHold(b);
    case FIF_XPM: return XpmCannotHold(b);
    case FIF_HDR: return HdrCannotHold(b);
    case kFifPam: return PamCannotBeWhole(file);
    case FIF_J2K:
    case FIF_JP2: return J2kCannotHold(b);
    default: return false;
    }
}
