// Our own reader of the TIFF pictures the library reads wrong or not at all:
// samples of 12 bits (or any count the library does not read) and planes in
// tiles of their own, read through the TIFF library's rows and tiles.
#include "pictureformats/ownreaders_parts.h"
#include "pictureformats/picturecheck.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ownparts {

namespace {

using filebound::CeilDiv;

// What a TIFF's first directory says of its samples.
struct TiffLayout {
    int bits = 0;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool tiled = false;
    bool separate = false;   // planes apart

    bool Grey() const { return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE; }
    bool Palette() const { return photometric == PHOTOMETRIC_PALETTE; }
};

// Sample i of a row of samples of bits each, as they are stored (the TIFF
// library gives 16-bit samples in this machine's order, others packed from
// the highest bit).
quint32 PackedSample(const uint8_t* row, qint64 i, int bits)
{
    if (bits == 8)
        return row[i];
    if (bits == 16) {
        quint16 v = 0;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    }
    quint32 v = 0;
    for (qint64 bit = i * bits, end = bit + bits; bit < end; ++bit)
        v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
}

// A 16-bit float: a sign, 5 bits of exponent (biased by 15) and 10 of fraction.
double HalfFloat(quint32 h)
{
    const int exponent = int(h >> 10) & 31, fraction = int(h & 1023);
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    if (exponent == 31)
        return fraction ? std::nan("") : sign * HUGE_VAL;
    if (exponent == 0)   // subnormal
        return sign * std::ldexp(fraction, -24);
    return sign * std::ldexp(1024 + fraction, exponent - 25);
}

// Whether the library reads this layout itself as the outside readers do.
bool LibraryReadsTiff(const TiffLayout& l)
{
    // The usual depths, in strips or in tiles of all samples together, save
    // 2-bit samples, colour of fewer than 8 bits a sample, palette indices of
    // more than 8 bits and colour of 32-bit integers or 64-bit floats (it
    // refuses those) and 16-bit floats (it takes their bits for integers).
    const bool usualBits = l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16 || l.bits == 32 || l.bits == 64;
    const bool fewColourBits = l.photometric == PHOTOMETRIC_RGB && l.bits < 8;
    const bool widePalette = l.Palette() && l.bits > 8;
    const bool floats = l.format == SAMPLEFORMAT_IEEEFP;
    const bool wideColour = l.photometric == PHOTOMETRIC_RGB && ((l.format == SAMPLEFORMAT_UINT && l.bits == 32) ||
                                                                 (floats && l.bits == 64));
    const bool halfFloats = floats && l.bits == 16;
    return usualBits && !(l.tiled && l.separate) && !wideColour && !halfFloats && !fewColourBits && !widePalette;
}

// Whether the samples are of a kind read here: grey or RGB of integers of 1
// to 16 or 32 bits, or of 16-bit or 64-bit floats; palette indices of 1 to 16
// bits.
bool TiffSamplesReadHere(const TiffLayout& l)
{
    if (l.Palette())
        return l.format == SAMPLEFORMAT_UINT && l.bits >= 1 && l.bits <= 16 && l.samples == 1;
    const bool kind = (l.format == SAMPLEFORMAT_UINT && ((l.bits >= 1 && l.bits <= 16) || l.bits == 32)) ||
                      (l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 64));
    return kind && (l.Grey() || l.photometric == PHOTOMETRIC_RGB) && l.samples >= (l.Grey() ? 1 : 3) && l.samples <= 8;
}

// The samples of a row as 8 bits: an integer of up to 16 bits to 16 bits (the
// nearest), one of 32 bits by its top 16; a float from 0 to 1 (clipped; what
// is no number is black) to 16 bits; then its top 8 as 16 bits are brought
// down (divided by 257); grey stored white-first turned round. A palette
// index names its colour in the map, each of its 16-bit components brought
// down to the nearest 8 bits; an index past the map is black.
class TiffSamples {
public:
    // For a palette picture, its colour map is read from tif.
    TiffSamples(const TiffLayout& l, TIFF* tif)
        : bits_(l.bits), floats_(l.format == SAMPLEFORMAT_IEEEFP), minIsWhite_(l.photometric == PHOTOMETRIC_MINISWHITE)
    {
        if (!l.Palette())
            return;
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        ready_ = l.bits >= 1 && l.bits <= 16 && TIFFGetFieldDefaulted(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue;
        if (!ready_)
            return;
        // The TIFF library gives a map of 2^bits entries (a short one is refused
        // when the directory is read).
        map_.resize(size_t(1) << l.bits);
        for (size_t i = 0; i < map_.size(); ++i)
            map_[i] = qRgb(Sample16(red[i]), Sample16(green[i]), Sample16(blue[i]));
    }
    // False for a palette picture without its colour map.
    bool Ready() const { return ready_; }
    // Sample i of a row (as the TIFF library gives it) in 8 bits.
    uint8_t Byte(const uint8_t* row, qint64 i) const
    {
        quint32 wide = 0;
        if (floats_) {
            double f = 0;
            if (bits_ == 16)
                f = HalfFloat(PackedSample(row, i, 16));
            else
                std::memcpy(&f, row + i * 8, 8);
            wide = !(f > 0.0) ? 0 : f >= 1.0 ? 65535 : quint32(f * 65535.0 + 0.5);
        } else if (bits_ == 32) {
            quint32 v = 0;
            std::memcpy(&v, row + i * 4, 4);
            wide = v / 65537u;
        } else {
            const quint32 most = (quint32(1) << bits_) - 1;
            wide = (PackedSample(row, i, bits_) * 65535 + most / 2) / most;
        }
        return uint8_t(minIsWhite_ ? 255 - wide / 257 : wide / 257);
    }
    // The colour that sample i of a palette picture's row names.
    QRgb Colour(const uint8_t* row, qint64 i) const
    {
        const quint32 index = PackedSample(row, i, bits_);
        return index < map_.size() ? map_[index] : qRgb(0, 0, 0);
    }

private:
    int bits_ = 0;
    bool floats_ = false, minIsWhite_ = false, ready_ = true;
    std::vector<QRgb> map_;
};

// The file as the TIFF library reads it: through the device, never mapped.
struct TiffDevice {
    static tmsize_t Read(thandle_t h, void* buf, tmsize_t size)
    {
        return static_cast<QIODevice*>(h)->read(static_cast<char*>(buf), size);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t Seek(thandle_t h, toff_t off, int whence)
    {
        auto* file = static_cast<QIODevice*>(h);
        const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
        const qint64 to = base + qint64(off);
        return to >= 0 && file->seek(to) ? toff_t(to) : toff_t(-1);
    }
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
        const qint64 tileRow = CeilDiv(qint64(tileW) * rowBits, 8);
        if (tileW == 0 || tileH == 0 || tileBytes <= 0 || tileRow * tileH > tileBytes)
            return false;
        std::vector<BYTE> tile(static_cast<size_t>(tileBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t ty = 0; ty < height; ty += tileH)
                for (uint32_t tx = 0; tx < width; tx += tileW) {
                    if (TIFFReadTile(tif, tile.data(), tx, ty, 0, uint16_t(plane)) < 0)
                        return false;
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
            if (TIFFReadScanline(tif, row.data(), y, uint16_t(plane)) < 0)
                return false;
            put(row.data(), y, 0, width, plane);
        }
    return true;
}

}  // namespace

OwnReading ReadTiffLayouts(QIODevice& file)
{
    if (!file.seek(0))
        return {};
    TIFF* tif = TIFFClientOpen("picture", "rm", static_cast<thandle_t>(&file), TiffDevice::Read, TiffDevice::Write,
                               TiffDevice::Seek, TiffDevice::Close, TiffDevice::Size, TiffDevice::Map, TiffDevice::Unmap);
    if (!tif)
        return {};
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tif};
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, format = 0;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) || !TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format))
        return {};
    const TiffLayout layout{bits, format, samples, photometric, TIFFIsTiled(tif) != 0, planar == PLANARCONFIG_SEPARATE};
    if (LibraryReadsTiff(layout) || !TiffSamplesReadHere(layout))
        return {};
    if (!SideFits(width) || !SideFits(height))
        return Refused();
    const TiffSamples sample(layout, tif);
    if (!sample.Ready())
        return Refused();
    Dib dib = NewWhiteDib(int32_t(width), int32_t(height));
    if (!dib)
        return Refused();
    const bool grey = layout.Grey(), palette = layout.Palette(), separate = layout.separate;
    const int shown = grey || palette ? 1 : 3;
    // Rows (or tiles) of one sample each when the planes are apart, of every
    // sample of a pixel together otherwise.
    const int perPixel = separate ? 1 : samples;
    const auto put = [&](const BYTE* row, uint32_t y, uint32_t x0, uint32_t n, int plane) {
        BYTE* out = TopRow(dib, int(y)) + 3 * x0;
        for (uint32_t x = 0; x < n; ++x, out += 3)
            for (int k = 0; k < shown; ++k) {
                if (separate && k != plane)
                    continue;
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
    if (!ReadTiffRows(tif, width, height, separate ? shown : 1, qint64(perPixel) * bits, put))
        return Refused(dib);
    return Read(dib);
}

}  // namespace ownparts
