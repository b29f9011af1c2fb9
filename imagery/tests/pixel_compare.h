// Pixel comparisons of the internet merge tests.
#pragma once
#include "picture/bitmaps.h"

#include <QImage>
#include <cmath>

// Root-mean-square difference of the colour channels of a pixel array and an
// image at least as large.
inline double Rmse(const PixelArray& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const int32_t v = a.data[size_t(y) * a.width + x];
            const QRgb r = b.pixel(x, y);
            const double d[3] = {double((v >> 16) & 255) - qRed(r), double((v >> 8) & 255) - qGreen(r),
                                 double(v & 255) - qBlue(r)};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    return std::sqrt(sum / (3.0 * a.width * a.height));
}

// The colour (0xRRGGBB) of pixel (x, y), counted from 0.
inline int32_t At(const PixelArray& p, int x, int y) { return p.data[size_t(y) * p.width + x] & 0xFFFFFF; }
