#include "picture/tiffsamples.h"

#include <cmath>
#include <cstring>

namespace {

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

// A 16-bit colour component to the nearest 8 bits.
int Component(quint32 v) { return int((v * 255 + 32767) / 65535); }

}  // namespace

bool LibraryReadsTiff(const TiffLayout& l)
{
    // The usual depths, in strips or in tiles of all samples together, save
    // 2-bit samples and colour of 32-bit integers or 64-bit floats (it refuses
    // those) and 16-bit floats (it takes their bits for integers).
    const bool usualBits = l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16 || l.bits == 32 || l.bits == 64;
    const bool floats = l.format == SAMPLEFORMAT_IEEEFP;
    const bool wideColour = l.photometric == PHOTOMETRIC_RGB && ((l.format == SAMPLEFORMAT_UINT && l.bits == 32) ||
                                                                 (floats && l.bits == 64));
    const bool halfFloats = floats && l.bits == 16;
    return usualBits && !(l.tiled && l.separate) && !wideColour && !halfFloats;
}

bool TiffSamplesReadHere(const TiffLayout& l)
{
    if (l.Palette())
        return l.format == SAMPLEFORMAT_UINT && l.bits >= 1 && l.bits <= 16 && l.samples == 1;
    const bool kind = (l.format == SAMPLEFORMAT_UINT && ((l.bits >= 1 && l.bits <= 16) || l.bits == 32)) ||
                      (l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 64));
    return kind && (l.Grey() || l.photometric == PHOTOMETRIC_RGB) && l.samples >= (l.Grey() ? 1 : 3) && l.samples <= 8;
}

TiffSamples::TiffSamples(const TiffLayout& l, TIFF* tif)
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
        map_[i] = qRgb(Component(red[i]), Component(green[i]), Component(blue[i]));
}

uint8_t TiffSamples::Byte(const uint8_t* row, qint64 i) const
{
    quint32 wide = 0;
    if (floats_) {
        double f = 0;
        if (bits_ == 16) {
            f = HalfFloat(PackedSample(row, i, 16));
        } else {
            std::memcpy(&f, row + i * 8, 8);
        }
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

QRgb TiffSamples::Colour(const uint8_t* row, qint64 i) const
{
    const quint32 index = PackedSample(row, i, bits_);
    return index < map_.size() ? map_[index] : qRgb(0, 0, 0);
}
