// Samples of types other than 8 bits a channel (16 and 32-bit integers, floats,
// 16-bit and float colours) brought down to the 8 bits a channel a window shows.
#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"

#include <FreeImage.h>

#include <algorithm>

namespace {

// Samples of every type are shown in 8 bits by their own values, never
// stretched between the picture's darkest and lightest: a sample is first
// taken to 16 bits (integers by their type's full range, floats from 0 to 1,
// what lies outside clipped), then its 8 bits are that divided by 257 and cut,
// as the outside readers bring 16-bit samples down.
BYTE Byte16(quint32 v) { return formatparts::Sample16(v); }

BYTE FloatSampleByte(double f)
{
    if (!(f > 0.0))   // what is no number is black
        return 0;
    if (f >= 1.0)
        return 255;
    return Byte16(quint32(f * 65535.0 + 0.5));
}

// A float colour sample of linear light: through the sRGB curve, then as above.
BYTE LinearFloatSampleByte(double f) { return FloatSampleByte(f > 0.0 && f < 1.0 ? formatparts::SrgbFromLinear(f) : f); }

// One sample of a bitmap of one channel, at x of row.
BYTE GreySampleByte(FREE_IMAGE_TYPE type, const BYTE* row, int x)
{
    switch (type) {
    case FIT_UINT16: return Byte16(reinterpret_cast<const quint16*>(row)[x]);
    // Signed 16-bit samples from their least (black) to their largest (white).
    case FIT_INT16: return Byte16(quint32(reinterpret_cast<const qint16*>(row)[x] + 32768));
    case FIT_UINT32: return Byte16(reinterpret_cast<const quint32*>(row)[x] / 65537u);
    // Signed 32-bit samples: below 0 is black.
    case FIT_INT32: return Byte16(quint32(std::max<qint32>(reinterpret_cast<const qint32*>(row)[x], 0)) / 65537u);
    case FIT_FLOAT: return FloatSampleByte(reinterpret_cast<const float*>(row)[x]);
    case FIT_DOUBLE: return FloatSampleByte(reinterpret_cast<const double*>(row)[x]);
    default: return 0;
    }
}

// A bitmap of one channel of 16 or 32 bits or floats as 8-bit grey; null when
// it cannot be made.
FIBITMAP* GreyTo8Bits(FIBITMAP* dib, int width, int height)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    FIBITMAP* out = NewUnwrittenDib(width, height, 8);
    if (!out)
        return nullptr;
    if (RGBQUAD* palette = FreeImage_GetPalette(out))
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    for (int y = 0; y < height; ++y) {
        const BYTE* src = FreeImage_GetScanLine(dib, y);
        BYTE* dst = FreeImage_GetScanLine(out, y);
        for (int x = 0; x < width; ++x)
            dst[x] = GreySampleByte(type, src, x);
    }
    return out;
}

// A bitmap of float or 16-bit colour samples (with or without alpha) as a 24-bit
// one, or a 32-bit one keeping the alpha of 16-bit samples (float colours of
// linear light through the sRGB curve); null when it cannot be made.
FIBITMAP* ColourTo8Bits(FIBITMAP* dib, int width, int height, bool linearLight)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    const bool floats = type == FIT_RGBF || type == FIT_RGBAF;
    const int channels = type == FIT_RGBAF || type == FIT_RGBA16 ? 4 : 3;
    const int outChannels = type == FIT_RGBA16 ? 4 : 3;
    static constexpr int kOrder[4] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};   // the samples' places in a pixel
    FIBITMAP* out = NewUnwrittenDib(width, height, 8 * outChannels);
    if (!out)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, y);
        BYTE* dst = FreeImage_GetScanLine(out, y);
        for (int x = 0; x < width; ++x, dst += outChannels)
            for (int k = 0; k < outChannels; ++k)
                dst[kOrder[k]] = !floats ? Byte16(reinterpret_cast<const quint16*>(row)[x * channels + k])
                                 : linearLight && k < 3 ? LinearFloatSampleByte(reinterpret_cast<const float*>(row)[x * channels + k])
                                                        : FloatSampleByte(reinterpret_cast<const float*>(row)[x * channels + k]);
    }
    return out;
}

}  // namespace

FIBITMAP* EightBitsAChannel(FIBITMAP* dib, int width, int height, bool linearLight)
{
    switch (FreeImage_GetImageType(dib)) {
    case FIT_UINT16: case FIT_INT16: case FIT_UINT32: case FIT_INT32: case FIT_FLOAT: case FIT_DOUBLE:
        return GreyTo8Bits(dib, width, height);
    case FIT_RGBF: case FIT_RGBAF: case FIT_RGB16: case FIT_RGBA16:
        return ColourTo8Bits(dib, width, height, linearLight);
    default:
        return FreeImage_ConvertToType(dib, FIT_BITMAP, TRUE);   // complex samples: their magnitude
    }
}
