#include "pictureformats/format_tiff.h"
#include "pictureformats/format_jpeg.h"

#include <QBuffer>
#include <QStringList>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace formatparts {

namespace {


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
    bool Lab() const { return photometric == PHOTOMETRIC_CIELAB; }
};

// Sample i of a row of samples of bits each, as they are stored (the TIFF
// library gives 16-bit samples in this machine's order, others packed from
// the highest bit: a 24-bit sample's highest byte first, the library having
// turned those of a file of the other byte order round, as GDAL reads them
// and ImageMagick writes them).
quint32 PackedSample(const uint8_t* row, qint64 i, int bits)
{
    if (bits == 8)
        return row[i];
    if (bits == 16) {
        quint16 v = 0;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    }
    if (bits == 24) {
        const uint8_t* s = row + 3 * i;
        return quint32(s[0]) << 16 | quint32(s[1]) << 8 | s[2];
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

// Whether the samples are CIE L*a*b* read here: of 8 or 16 bits, the three
// of a pixel together (the library takes them for other colours).
bool TiffLabReadHere(const TiffLayout& l)
{
    return l.Lab() && (l.bits == 8 || l.bits == 16) && l.format != SAMPLEFORMAT_IEEEFP && l.samples >= 3 && !l.separate;
}

// A CIE L*a*b* colour in sRGB as ImageMagick converts it: L* from 0 to 100,
// a* and b* as the file holds them; to XYZ by the white of D65, to linear RGB
// by the sRGB primaries, each through the sRGB curve to 16 bits (the nearest,
// clipped), then to 8 by the one rule. ImageMagick itself reads a* and b*
// half a unit high (its 8 bits of a saturated colour near black in a channel
// then differ by up to some 20 levels, and its reading of its own 16-bit file
// by up to 34 from the picture it wrote): the file's values are kept here,
// which give that picture back.
QRgb LabColour(double L, double a, double b)
{
    constexpr double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const auto cube = [&](double f) { return f * f * f > epsilon ? f * f * f : (116.0 * f - 16.0) / kappa; };
    const double X = 0.950456 * cube(fx), Y = L > kappa * epsilon ? fy * fy * fy : L / kappa, Z = 1.088754 * cube(fz);
    const auto shown = [](double linear) {
        const double v = linear <= 0.0 ? 0.0 : SrgbFromLinear(std::min(linear, 1.0));
        return int(Sample16(quint32(v * 65535.0 + 0.5)));
    };
    return qRgb(shown(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z), shown(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z),
                shown(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z));
}

// The colour of a pixel of CIE L*a*b* samples of bits (8 or 16) as the TIFF
// library gives them: L* unsigned from 0 to 100, a* and b* signed (in
// 1/256ths at 16 bits).
QRgb LabPixel(const uint8_t* samples, int bits)
{
    if (bits == 8)
        return LabColour(samples[0] * 100.0 / 255.0, double(qint8(samples[1])), double(qint8(samples[2])));
    quint16 v[3];
    std::memcpy(v, samples, sizeof v);
    return LabColour(v[0] * 100.0 / 65535.0, qint16(v[1]) / 256.0, qint16(v[2]) / 256.0);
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
    return usualBits && !(l.tiled && l.separate) && !wideColour && !halfFloats && !fewColourBits && !widePalette &&
           !(l.Lab() && TiffLabReadHere(l));
}

// Whether the samples are of a kind read here: grey or RGB of integers of 1
// to 32 bits, or of 16-bit or 64-bit floats; palette indices of 1 to 16
// bits.
bool TiffSamplesReadHere(const TiffLayout& l)
{
    if (l.Lab())
        return TiffLabReadHere(l);
    if (l.Palette())
        return l.format == SAMPLEFORMAT_UINT && l.bits >= 1 && l.bits <= 16 && l.samples == 1;
    const bool kind = (l.format == SAMPLEFORMAT_UINT && l.bits >= 1 && l.bits <= 32) ||
                      (l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 64));
    return kind && (l.Grey() || l.photometric == PHOTOMETRIC_RGB) && l.samples >= (l.Grey() ? 1 : 3) && l.samples <= 8;
}

// The samples of a row as 8 bits: an integer of up to 31 bits to 16 bits (the
// nearest; ImageMagick reads a 24-bit one as a 32-bit one, the next sample's
// first byte with it, and shows no picture the file holds: the file's values
// are kept here, as GDAL reads them), one of 32 bits by its top 16; a float from 0 to 1 (clipped; what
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
            const quint64 most = (quint64(1) << bits_) - 1;
            wide = quint32((quint64(PackedSample(row, i, bits_)) * 65535 + most / 2) / most);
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

namespace {

// Colour of 8-bit samples with an associated (premultiplied) alpha, the
// samples of a pixel together: its colours divided by their alpha (to 16
// bits, rounded, then brought down), as ImageMagick and GDAL show them; the
// library shows them as stored, darkened by their alpha. A colour over an
// alpha of 0 is full, as ImageMagick takes it.
OwnReading ReadUnpremultiplied(TIFF* tif, uint32_t width, uint32_t height, int samples)
{
    if (!SideFits(width) || !SideFits(height))
        return Refused();
    Dib dib = NewUnwrittenDib(int32_t(width), int32_t(height), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                              FI_RGBA_BLUE_MASK);
    if (!dib)
        return Refused();
    const auto put = [&](const BYTE* row, uint32_t y, uint32_t x0, uint32_t n, int) {
        BYTE* out = TopRow(dib, int(y)) + 4 * qint64(x0);
        for (uint32_t x = 0; x < n; ++x, out += 4, row += samples) {
            const quint32 alpha = row[3];
            const auto colour = [alpha](quint32 c) {
                return alpha == 0 ? BYTE(c ? 255 : 0) : Sample16((c * 65535 + alpha / 2) / alpha);
            };
            Put(out, colour(row[0]), colour(row[1]), colour(row[2]));
            out[FI_RGBA_ALPHA] = BYTE(alpha);
        }
    };
    if (!ReadTiffRows(tif, width, height, 1, qint64(samples) * 8, put))
        return Refused(dib);
    return Read(dib);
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
    uint16_t extras = 0;
    uint16_t* extra = nullptr;
    if (bits == 8 && format == SAMPLEFORMAT_UINT && photometric == PHOTOMETRIC_RGB && samples >= 4 &&
        planar == PLANARCONFIG_CONTIG && TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &extra) &&
        extras >= 1 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA)
        return ReadUnpremultiplied(tif, width, height, samples);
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
    const bool grey = layout.Grey(), palette = layout.Palette(), lab = layout.Lab(), separate = layout.separate;
    const int shown = grey || palette ? 1 : 3;
    // Rows (or tiles) of one sample each when the planes are apart, of every
    // sample of a pixel together otherwise.
    const int perPixel = separate ? 1 : samples;
    const auto put = [&](const BYTE* row, uint32_t y, uint32_t x0, uint32_t n, int plane) {
        BYTE* out = TopRow(dib, int(y)) + 3 * x0;
        for (uint32_t x = 0; x < n; ++x, out += 3) {
            if (lab) {
                const QRgb c = LabPixel(row + qint64(x) * perPixel * (bits / 8), bits);
                Put(out, qRed(c), qGreen(c), qBlue(c));
                continue;
            }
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
        }
    };
    if (!ReadTiffRows(tif, width, height, separate ? shown : 1, qint64(perPixel) * bits, put))
        return Refused(dib);
    return Read(dib);
}

// ---- the first directory weighed ----

namespace {

// Most strips or tiles a directory is read with; more is no picture of at most
// 12000 x 12000 pixels in 4 planes.
constexpr quint64 kMostPieces = quint64(1) << 20;

// A TIFF file's numbers in its byte order, classic or big.
class TiffReader {
public:
    explicit TiffReader(QIODevice& file) : file_(file), size_(file.size()) {}
    // Reads the header; false when it is no TIFF header.
    bool Start(quint64& firstDirectory)
    {
        const QByteArray h = At(0, 16);
        if (h.size() < 8 || !(h.startsWith("II") || h.startsWith("MM")))
            return false;
        big_ = h[0] == 'M';
        const quint64 version = Number(h, 2, 2);
        if (version == 42) {
            firstDirectory = Number(h, 4, 4);
            return true;
        }
        if (version == 43 && h.size() >= 16 && Number(h, 4, 2) == 8) {
            wide_ = true;
            firstDirectory = Number(h, 8, 8);
            return true;
        }
        return false;
    }
    bool Wide() const { return wide_; }
    qint64 Size() const { return size_; }
    QByteArray At(quint64 at, quint64 n)
    {
        if (at >= quint64(size_) || !file_.seek(qint64(at)))
            return {};
        return file_.read(qint64(std::min<quint64>(n, quint64(size_) - at)));
    }
    quint64 Number(const QByteArray& b, int at, int bytes) const
    {
        if (at + bytes > b.size())
            return 0;
        const char* p = b.constData() + at;
        switch (bytes) {
        case 2: return big_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        case 4: return big_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
        case 8: return big_ ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
        default: return quint8(*p);
        }
    }

private:
    QIODevice& file_;
    qint64 size_;
    bool big_ = false, wide_ = false;
};

// One directory entry: its type's size, its count, and where its values lie.
struct Entry {
    int tag = 0, typeBytes = 0;
    quint64 count = 0;
    QByteArray inlineValue;
    quint64 offset = 0;
    bool inlined = false;
};

int TypeBytes(int type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // bytes, text
    case 3: case 8: return 2;                   // short
    case 4: case 9: case 11: case 13: return 4; // long, float, directory
    case 16: case 17: case 18: return 8;        // long8, directory8
    default: return 0;
    }
}

// Every value of an entry, as whole numbers (at most kMostPieces of them).
std::vector<quint64> Values(TiffReader& r, const Entry& e)
{
    std::vector<quint64> out;
    if (e.typeBytes != 2 && e.typeBytes != 4 && e.typeBytes != 8)
        return out;
    const quint64 count = std::min<quint64>(e.count, kMostPieces);
    const QByteArray data = e.inlined ? e.inlineValue : r.At(e.offset, count * quint64(e.typeBytes));
    const quint64 have = std::min<quint64>(count, quint64(data.size()) / quint64(e.typeBytes));
    out.reserve(have);
    for (quint64 i = 0; i < have; ++i)
        out.push_back(r.Number(data, int(i * quint64(e.typeBytes)), e.typeBytes));
    return out;
}

struct Directory {
    quint64 width = 0, height = 0, bits = 1, samples = 1, compression = 1, rowsPerStrip = ~quint64(0);
    quint64 tileWidth = 0, tileLength = 0, planar = 1;
    quint64 photometric = ~quint64(0);
    std::vector<quint64> offsets, counts;
    bool countsGiven = false;
    quint64 countsDeclared = 0;   // the count of the counts' entry, and the bytes of each
    int countBytes = 0;
    // The colour map's values: how many there are and where they end (0: in the entry).
    quint64 colourValues = 0, colourMapEnd = 0;
    // Where the JPEG tables the coded pixels need end (new style: one entry of
    // bytes; old style: a table at each offset); 0: none.
    quint64 jpegTablesEnd = 0;
    // The new-style tables' one entry: where its bytes stand, how many.
    quint64 jpegTablesAt = 0, jpegTablesBytes = 0;
};

// Where n bytes from at end, saturating.
quint64 EndOf(quint64 at, quint64 n)
{
    return quint64(Add(qint64(std::min(at, quint64(kNoFileHolds))), qint64(std::min(n, quint64(kNoFileHolds)))));
}

bool ReadDirectory(TiffReader& r, quint64 at, Directory& d)
{
    const int countBytes = r.Wide() ? 8 : 2, entryBytes = r.Wide() ? 20 : 12, valueBytes = r.Wide() ? 8 : 4;
    const quint64 entries = r.Number(r.At(at, quint64(countBytes)), 0, countBytes);
    if (entries == 0 || entries > 4096)
        return false;
    const QByteArray table = r.At(at + quint64(countBytes), entries * quint64(entryBytes));
    if (quint64(table.size()) < entries * quint64(entryBytes))
        return false;
    for (quint64 i = 0; i < entries; ++i) {
        const int base = int(i) * entryBytes;
        Entry e;
        e.tag = int(r.Number(table, base, 2));
        e.typeBytes = TypeBytes(int(r.Number(table, base + 2, 2)));
        e.count = r.Number(table, base + 4, valueBytes);
        e.inlined = e.typeBytes > 0 && e.count <= quint64(valueBytes / e.typeBytes);
        if (e.inlined)
            e.inlineValue = table.mid(base + 4 + valueBytes, valueBytes);
        else
            e.offset = r.Number(table, base + 4 + valueBytes, valueBytes);
        const std::vector<quint64> v = Values(r, e);
        const quint64 first = v.empty() ? 0 : v.front();
        switch (e.tag) {
        case 256: d.width = first; break;
        case 257: d.height = first; break;
        case 258: d.bits = first; break;
        case 262: d.photometric = first; break;
        case 320:
            d.colourValues = e.count;
            d.colourMapEnd = e.inlined ? 0 : Add(qint64(std::min(e.offset, quint64(kNoFileHolds))),
                                                 Mul(qint64(std::min(e.count, quint64(kNoFileHolds))), e.typeBytes));
            break;
        case 259: d.compression = first; break;
        case 273: case 324: d.offsets = v; break;
        case 277: d.samples = first; break;
        case 278: d.rowsPerStrip = first; break;
        case 279: case 325:
            d.counts = v;
            d.countsGiven = true;
            d.countsDeclared = e.count;
            d.countBytes = e.typeBytes;
            break;
        case 284: d.planar = first; break;
        case 347:
            if (!e.inlined) {
                d.jpegTablesEnd = std::max(d.jpegTablesEnd, EndOf(e.offset, e.count));
                d.jpegTablesAt = e.offset;
                d.jpegTablesBytes = e.count;
            }
            break;
        case 519: case 520: case 521:
            // Old-style quantisation tables of 64 bytes, Huffman tables of 16
            // counts and more.
            for (const quint64 at : v)
                d.jpegTablesEnd = std::max(d.jpegTablesEnd, EndOf(at, e.tag == 519 ? 64 : 16));
            break;
        case 322: d.tileWidth = first; break;
        case 323: d.tileLength = first; break;
        default: break;
        }
    }
    return true;
}

// How many bytes of pixels a byte of coded data gives at most, by the coding
// scheme; 0 when the scheme has no such limit (JPEG, fax codes and others).
qint64 MostPixelBytesPerCodedByte(quint64 compression)
{
    switch (compression) {
    case 1: return 1;               // none
    case 32773: return 64;          // PackBits: 2 bytes repeat one byte 128 times
    // LZW: a code of w bits (9 to 12) gives at most 2^w bytes, most for every
    // bit at 12 bits: 4096 bytes a code, 8192 for every 3 bytes.
    case 5: return 8192 / 3 + 1;
    case 8: case 32946: return 1040;   // Deflate: 258 bytes from a code of 2 bits or more
    default: return 0;
    }
}

// The first directory of the TIFF that r reads; false when there is none.
bool ReadFirstDirectory(TiffReader& r, Directory& d)
{
    quint64 at = 0;
    return r.Start(at) && ReadDirectory(r, at, d);
}

}  // namespace

QSize TiffSize(Bytes& b)
{
    TiffReader r(b.File());
    Directory d;
    const quint64 most = quint64(kNoFileHolds);
    return ReadFirstDirectory(r, d) ? Sides(qint64(std::min(d.width, most)), qint64(std::min(d.height, most)))
                                    : QSize();
}

bool TiffJpegShort(Bytes& b, QByteArray*)
{
    TiffReader r(b.File());
    Directory d;
    if (!ReadFirstDirectory(r, d) || (d.compression != 6 && d.compression != 7) || d.countsDeclared == 0 ||
        d.countsDeclared > kMostPieces || (d.countBytes != 2 && d.countBytes != 4))
        return false;
    if (d.counts.size() < d.countsDeclared)
        return true;   // the counts are cut
    qint64 coded = 0;
    for (const quint64 count : d.counts)
        coded = Add(coded, qint64(count));
    const qint64 most = kNoFileHolds;
    return std::min(coded, r.Size()) < OneBitPerBlock(qint64(std::min<quint64>(d.width, most)),
                                                                   qint64(std::min<quint64>(d.height, most)));
}

bool TiffNotWhole(Bytes& b, const QByteArray&)
{
    TiffReader r(b.File());
    Directory d;
    if (!ReadFirstDirectory(r, d))
        return false;
    if (d.width == 0 || d.height == 0 || d.samples == 0 || d.bits == 0 || d.bits > 64 || d.samples > 64)
        return false;   // the library refuses these itself
    const quint64 most = quint64(kNoFileHolds);
    d.width = std::min(d.width, most);
    d.height = std::min(d.height, most);
    d.tileWidth = std::min(d.tileWidth, most);
    d.tileLength = std::min(d.tileLength, most);
    // The JPEG tables of JPEG-coded pixels, all in the file: without them the
    // pixels cannot be decoded (the library shows black).
    if (d.jpegTablesEnd > quint64(r.Size()))
        return true;
    // A palette picture's colours: 3 x 2^bits values, all in the file. Without
    // them every pixel's colour would be made up (the library shows grey).
    if (d.photometric == 3) {
        const quint64 colours = d.bits <= 16 ? quint64(3) << d.bits : ~quint64(0);
        if (d.colourValues < colours || d.colourMapEnd > quint64(r.Size()))
            return true;
    }
    const bool tiled = d.tileWidth > 0 && d.tileLength > 0;
    const quint64 planes = d.planar == 2 ? d.samples : 1;
    const quint64 rowsEach = tiled ? d.tileLength : std::clamp<quint64>(d.rowsPerStrip, 1, d.height);
    const quint64 across = tiled ? CeilDiv(qint64(d.width), qint64(d.tileWidth)) : 1;
    const quint64 needed = Mul(Mul(CeilDiv(qint64(d.height), qint64(rowsEach)), across), planes);
    // Every strip or tile the pixels need must be listed, and lie in the file.
    if (quint64(d.offsets.size()) < std::min<quint64>(needed, kMostPieces))
        return true;
    if (!d.countsGiven)
        return false;   // the library works the sizes out from the offsets
    if (d.counts.size() < d.offsets.size())
        return true;
    const qint64 bitsPerPixelPlane = Mul(qint64(d.bits), qint64(d.samples / planes));
    const qint64 rowBytes = CeilDiv(Mul(qint64(d.width), bitsPerPixelPlane), 8);
    // Strips stored as they are: the library reads a strip's rows from where
    // it starts, as many bytes as its rows take, whatever its count says (a
    // count a few bytes short, as some writers leave it, loses nothing while
    // the file holds the rows; past the file's end they are lost).
    const bool rawStrips = d.compression == 1 && !tiled;
    const quint64 stripsAPlane = std::max<quint64>(CeilDiv(qint64(d.height), qint64(rowsEach)), 1);
    qint64 coded = 0;
    for (size_t i = 0; i < d.offsets.size(); ++i) {
        quint64 reach = d.counts[i];
        if (rawStrips && i < needed) {
            const quint64 first = (i % stripsAPlane) * rowsEach;
            const quint64 rows = first < d.height ? std::min(rowsEach, d.height - first) : 0;
            reach = std::max(reach, quint64(Mul(qint64(rows), rowBytes)));
        }
        const quint64 end = d.offsets[i] + reach;
        if (end < d.offsets[i] || end > quint64(r.Size()))
            return true;
        coded = Add(coded, qint64(reach));
    }
    const qint64 ratio = MostPixelBytesPerCodedByte(d.compression);
    if (ratio == 0)
        return false;
    const qint64 pixelBytes = Mul(Mul(rowBytes, qint64(d.height)), qint64(planes));
    return Mul(coded, ratio) < pixelBytes;
}

bool TiffWarningMeansMadeUp(const char* module, const QString& text)
{
    // Every warning of the PackBits decoder is of a run it cut short: one past
    // the rows it decodes (the rest of the run dropped, the rows after it out
    // of step), or one past the coded data.
    return (module && std::strcmp(module, "JPEGLib") == 0 && JpegDataEndedEarly(text)) ||
           (module && std::strcmp(module, "PackBitsDecode") == 0) ||
           text.contains(QLatin1String("Improper JPEG strip/tile size"));
}

namespace {

// Whether a PackBits run of a strip's or tile's coded bytes, decoded as the
// decoder decodes them, goes past the pieceBytes bytes its rows take (the
// decoder drops the rest of the run; a flipped run's length does that).
// Coded bytes past the last row's are passed over, as the decoder does.
bool PackBitsRunPastPiece(const QByteArray& coded, qint64 pieceBytes)
{
    qint64 out = 0;
    for (qsizetype at = 0; at < coded.size() && out < pieceBytes;) {
        const int n = qint8(coded[at++]);
        if (n == -128)
            continue;   // no run
        const qint64 run = n >= 0 ? n + 1 : 1 - n;
        if (out + run > pieceBytes)
            return true;
        out += run;
        at += n >= 0 ? qsizetype(run) : 1;
    }
    return false;
}

}  // namespace

PictureDamage TiffDamage(Bytes& b)
{
    TiffReader r(b.File());
    Directory d;
    if (!ReadFirstDirectory(r, d) || d.compression != 32773 || !d.countsGiven || d.width == 0 || d.height == 0 ||
        d.samples == 0 || d.bits == 0 || d.bits > 64 || d.samples > 64)
        return PictureDamage::None;
    const quint64 most = quint64(kNoFileHolds);
    const qint64 height = qint64(std::min(d.height, most));
    const bool tiled = d.tileWidth > 0 && d.tileLength > 0;
    const quint64 planes = d.planar == 2 ? d.samples : 1;
    const qint64 rowsEach = qint64(tiled ? std::min(d.tileLength, most)
                                         : std::clamp<quint64>(d.rowsPerStrip, 1, quint64(height)));
    const qint64 pieceWidth = qint64(std::min(tiled ? d.tileWidth : d.width, most));
    const qint64 rowBytes = CeilDiv(Mul(pieceWidth, Mul(qint64(d.bits), qint64(d.samples / planes))), 8);
    const qint64 stripsAPlane = std::max<qint64>(CeilDiv(height, rowsEach), 1);
    for (size_t i = 0; i < std::min(d.offsets.size(), d.counts.size()); ++i) {
        // A strip's rows: the last of a plane's strips holds what is left.
        const qint64 first = qint64(i % quint64(stripsAPlane)) * rowsEach;
        const qint64 rows = tiled ? rowsEach : std::clamp<qint64>(height - first, 0, rowsEach);
        if (PackBitsRunPastPiece(r.At(d.offsets[i], d.counts[i]), Mul(rows, rowBytes)))
            return PictureDamage::CodedData;
    }
    return PictureDamage::None;
}

bool TiffCannotHold(Bytes& b, QByteArray*)
{
    return TiffJpegShort(b) || TiffDamage(b) != PictureDamage::None;
}

PictureDamage TiffMessageDamage(const QString& text)
{
    // The JPEG library's warnings on a strip's or tile's picture, passed on
    // with the module name the TIFF library gives them ("JPEGLib"): judged by
    // their code in the JPEG library loaded, as a JPEG file's are, and its
    // data ending before the piece's end marker. Bytes it passed over before
    // a marker are a writer's padding as often as a scan decoded out of step:
    // TiffRemarkedDamage tells. The TIFF library's own messages (a fax
    // line's) are text only.
    if (text.startsWith(QLatin1String("JPEGLib: ")))
        return JpegDataEndedEarly(text) ? PictureDamage::EndsEarly : JpegMessageDamage(text);
    if (text.contains(QLatin1String("Premature EOF")))
        return PictureDamage::EndsEarly;
    if (text.contains(QLatin1String("Line length mismatch")) || text.contains(QLatin1String("Premature EOL")))
        return PictureDamage::LineLength;
    if (text.contains(QLatin1String("Bad code word")))
        return PictureDamage::CodedData;
    return PictureDamage::None;
}

PictureDamage TiffRemarkedDamage(QIODevice& file, const QStringList& remarks)
{
    if (std::none_of(remarks.begin(), remarks.end(), JpegPassedOverScanBytes) || !file.seek(0))
        return PictureDamage::None;
    TiffReader r(file);
    Directory d;
    if (!ReadFirstDirectory(r, d))
        return PictureDamage::None;
    // Old-style JPEG pictures are not walked: bytes passed over there stay
    // refused, as a scan decoded out of step.
    if (d.compression != 7)
        return PictureDamage::BytesPastScan;
    // Each strip's or tile's picture is judged as a JPEG file of its own is:
    // the file's tables (without their end marker) and the piece's segments
    // (without its start marker) make one stream.
    QByteArray tables = d.jpegTablesBytes >= 4 ? r.At(d.jpegTablesAt, d.jpegTablesBytes) : QByteArray();
    if (!tables.startsWith("\xFF\xD8") || !tables.endsWith("\xFF\xD9"))
        tables.clear();
    for (size_t i = 0; i < std::min(d.offsets.size(), d.counts.size()); ++i) {
        QByteArray piece = r.At(d.offsets[i], d.counts[i]);
        if (!tables.isEmpty() && piece.startsWith("\xFF\xD8"))
            piece = tables.left(tables.size() - 2) + piece.mid(2);
        QBuffer stream(&piece);
        stream.open(QIODevice::ReadOnly);
        if (const PictureDamage found = JpegRemarkedDamage(stream, {}); found != PictureDamage::None)
            return found;
    }
    return PictureDamage::None;
}

bool TiffErrorMeansMadeUp(const char* module) { return !(module && std::strcmp(module, "TIFFFieldWithTag") == 0); }

}  // namespace formatparts
