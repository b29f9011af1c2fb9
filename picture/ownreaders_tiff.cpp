// Our own reader of the TIFF pictures the library reads wrong or not at all:
// samples of 12 bits (or any count the library does not read) and planes in
// tiles of their own, read through the TIFF library's rows and tiles.
#include "picture/ownreaders_parts.h"
#include "picture/picturecheck.h"
#include "picture/tiffsamples.h"

#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace ownparts {

namespace {

using filebound::CeilDiv;

// The file as the TIFF library reads it: through the device, never mapped.
struct TiffDevice {
    // The handle is the caller's QIODevice, passed as it is to TIFFClientOpen. A short read or a
    // -1 goes back unchanged for the library to judge.
    static tmsize_t Read(thandle_t h, void* buf, tmsize_t size)
    {
        return static_cast<QIODevice*>(h)->read(static_cast<char*>(buf), size);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
    // The offset arrives unsigned, so a step back comes as a huge number; the cast to qint64 makes
    // it negative again (from 100, an offset of -4 gives 96). A target before the start answers -1
    // and leaves the device where it was.
    static toff_t Seek(thandle_t h, toff_t off, int whence)
    {
        auto* file = static_cast<QIODevice*>(h);
        const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
        const qint64 to = base + qint64(off);
        return to >= 0 && file->seek(to) ? toff_t(to) : toff_t(-1);
    }
    // The device belongs to the caller of ReadTiffLayouts, so TIFFClose must not close it.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return toff_t(static_cast<QIODevice*>(h)->size()); }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

// The TIFF's samples, rows or tiles, through put(row, y, x0, n, plane).
template <class Put>
bool ReadTiffRows(TIFF* tif, uint32_t width, uint32_t height, int planes, qint64 rowBits, const Put& put)
{
    if (TIFFIsTiled(tif)) {
        uint32_t tileW = 0, tileH = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_TILEWIDTH, &tileW);
        TIFFGetFieldDefaulted(tif, TIFFTAG_TILELENGTH, &tileH);
        const tmsize_t tileBytes = TIFFTileSize(tif);
        // Rows start on whole bytes: a tile 10 pixels wide at 36 bits each has 360 bits, so 45
        // bytes.
        const qint64 tileRow = CeilDiv(qint64(tileW) * rowBits, 8);
        // A zero tile side would keep the loops below from ever advancing, and a tile shorter than
        // its rows would let put read past the buffer.
        if (tileW == 0 || tileH == 0 || tileBytes <= 0 || tileRow * tileH > tileBytes)
            return false;
        std::vector<BYTE> tile(static_cast<size_t>(tileBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t ty = 0; ty < height; ty += tileH)
                for (uint32_t tx = 0; tx < width; tx += tileW) {
                    if (TIFFReadTile(tif, tile.data(), tx, ty, 0, uint16_t(plane)) < 0)
                        return false;
                    // Tiles at the right and bottom edges are stored whole, so only their part
                    // inside the picture is passed on: with a width of 100 and tiles of 64, the
                    // second tile gives 36 pixels.
                    for (uint32_t r = 0; r < tileH && ty + r < height; ++r)
                        put(tile.data() + tileRow * r, ty + r, tx, std::min(tileW, width - tx), plane);
                }
        return true;
    }
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes <= 0 || rowBytes < CeilDiv(qint64(width) * rowBits, 8))
        return false;
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; ++y) {
            // Rows are asked for in rising order, one plane after another, because compressed data
            // is decoded forward.
            if (TIFFReadScanline(tif, row.data(), y, uint16_t(plane)) < 0)
                return false;
            put(row.data(), y, 0, width, plane);
        }
    return true;
}

}  // namespace

// Answers empty while the file may still be another reader's (no TIFF, a needed tag absent, a
// layout not handled here), and Refused once the layout is this reader's but cannot be read.
OwnReading ReadTiffLayouts(QIODevice& file)
{
    if (!file.seek(0))
        return {};
    TIFF* tif = TIFFClientOpen("picture", "rm", static_cast<thandle_t>(&file), TiffDevice::Read, TiffDevice::Write,
                               TiffDevice::Seek, TiffDevice::Close, TiffDevice::Size, TiffDevice::Map, TiffDevice::Unmap);
    if (!tif)
        return {};
    // Closes the TIFF on every return below; sample, declared later, is destroyed before it.
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tif};
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, format = 0;
    // Bits and samples have defaults when their tags are absent; width, height and photometric
    // have none, so without them the answer is empty.
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) || !TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format))
        return {};
    const TiffLayout layout{bits, format, samples, photometric, TIFFIsTiled(tif) != 0, planar == PLANARCONFIG_SEPARATE};
    if (LibraryReadsTiff(layout) || !TiffSamplesReadHere(layout))
        return {};
    // Checked before the sides are narrowed to int32_t and a bitmap of that size is made.
    if (!SideFits(width) || !SideFits(height))
        return Refused();
    const TiffSamples sample(layout, tif);
    if (!sample.Ready())
        return Refused();
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    const bool grey = layout.Grey(), palette = layout.Palette(), separate = layout.separate;
    // Samples past the shown ones, such as alpha, are passed over.
    const int shown = grey || palette ? 1 : 3;
    // Rows (or tiles) of one sample each when the planes are apart, of every
    // sample of a pixel together otherwise.
    const int perPixel = separate ? 1 : samples;
    const auto put = [&](const BYTE* row, uint32_t y, uint32_t x0, uint32_t n, int plane) {
        BYTE* out = TopRow(dib, int(y)) + 3 * x0;
        for (uint32_t x = 0; x < n; ++x, out += 3)
            for (int k = 0; k < shown; ++k) {
                // With separate planes each pass fills one colour byte of the pixel, and three
                // passes complete it.
                if (separate && k != plane)
                    continue;
                // Counted in samples, not bytes: for pixel 2, green, of four interleaved samples
                // it is 2 * 4 + 1 = 9; in a plane of its own it is 2.
                const qint64 at = qint64(x) * perPixel + (separate ? 0 : k);
                if (palette) {
                    const QRgb c = sample.Colour(row, at);
                    Put(out, qRed(c), qGreen(c), qBlue(c));
                    continue;
                }
                const BYTE v = sample.Byte(row, at);
                if (grey)
                    Put(out, v, v, v);
                else
                    out[k == 0 ? FI_RGBA_RED : k == 1 ? FI_RGBA_GREEN : FI_RGBA_BLUE] = v;
            }
    };
    // For RGB of 12 bits a pixel takes 36 bits of a row when interleaved, 12 when the planes are
    // apart. A failure midway gives up the partly filled bitmap.
    if (!ReadTiffRows(tif, width, height, separate ? shown : 1, qint64(perPixel) * bits, put))
        return Refused(dib);
    return Read(dib);
}

}  // namespace ownparts
