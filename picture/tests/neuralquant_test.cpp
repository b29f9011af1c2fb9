// The neural-net palette reduction against the image library's own quantiser:
// the palette, every index and the resolution must be the same, for both builds
// of the competition and any number of mapping threads.
#include "picture/neuralquant.h"

#include <FreeImage.h>
#include <QImage>
#include <cmath>
#include <cstring>
#include <memory>
#include <functional>
#include <random>
#include <string>
#include <gtest/gtest.h>

namespace {

// Sole owner of one bitmap, unloaded when the scope ends. Copying is deleted because two owners
// would unload the same bitmap twice. Null may be held, so a refused quantisation can be stored
// and compared like any other result.
struct Dib {
    FIBITMAP* dib = nullptr;
    explicit Dib(FIBITMAP* d) : dib(d) {}
    ~Dib() { if (dib) FreeImage_Unload(dib); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
};

using Painter = std::function<void(unsigned x, unsigned y, BYTE* bgr)>;

// Calls paint once per pixel, row by row from scanline 0, which the image library keeps at the
// bottom of the picture. The caller owns the returned bitmap.
FIBITMAP* Paint(unsigned w, unsigned h, const Painter& paint)
{
    FIBITMAP* dib = FreeImage_Allocate(int(w), int(h), 24);
    for (unsigned y = 0; y < h; ++y) {
        // Each row is fetched afresh because scanlines are padded to four bytes: 101 pixels take
        // 303 bytes but occupy 304.
        BYTE* row = FreeImage_GetScanLine(dib, int(y));
        for (unsigned x = 0; x < w; ++x)
            paint(x, y, row + 3 * x);
    }
    return dib;
}

// Where the two 8-bit pictures differ, as a text; empty when they are the same.
std::string Difference(FIBITMAP* a, FIBITMAP* b, bool resolution = true)
{
    // Two nulls count as equal. This check comes first because everything below reads from both
    // bitmaps.
    if (!a || !b)
        return a == b ? "" : "one result is null";
    if (FreeImage_GetBPP(a) != 8 || FreeImage_GetBPP(b) != 8)
        return "not 8-bit";
    // Equal sizes are settled before the row loop, which takes its bounds from a alone and would
    // otherwise run past a smaller b.
    if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b))
        return "size";
    if (FreeImage_GetColorsUsed(a) != FreeImage_GetColorsUsed(b))
        return "colours used";
    if (resolution && (FreeImage_GetDotsPerMeterX(a) != FreeImage_GetDotsPerMeterX(b) ||
                       FreeImage_GetDotsPerMeterY(a) != FreeImage_GetDotsPerMeterY(b)))
        return "resolution";
    if (std::memcmp(FreeImage_GetPalette(a), FreeImage_GetPalette(b), 256 * sizeof(RGBQUAD)) != 0)
        return "palette";
    // Only the width in bytes is compared, one index per pixel, so the padding at a row's end
    // cannot cause a difference.
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetWidth(a)))
            return "row " + std::to_string(y);
    return "";
}

struct Case {
    const char* name;
    unsigned w, h;
    Painter paint;
};

std::vector<Case> Cases()
{
    // The generator is held by shared pointer because std::function copies its painter; all copies
    // continue one sequence. Painting the same case twice would therefore give different pixels,
    // while a new call of Cases() starts again from the seed.
    auto noise = [](unsigned seed) {
        auto gen = std::make_shared<std::mt19937>(seed);
        return [gen](unsigned, unsigned, BYTE* p) {
            const uint32_t v = (*gen)();
            p[0] = BYTE(v), p[1] = BYTE(v >> 8), p[2] = BYTE(v >> 16);
        };
    };
    // A map-like picture: smooth terrain shades, flat coverage bands and thin
    // black lines, the kind of picture the program saves.
    auto map = [](unsigned x, unsigned y, BYTE* p) {
        // The shade stays within 16 to 176, so the channels derived from it below reach at most
        // 176 and fit a byte.
        const int shade = int(96 + 80 * std::sin(x * 0.031) * std::cos(y * 0.017));
        // Rings 40 pixels wide around (300, 200), repeating every 240. At distance 100 the ring is
        // 2, the third band; ring 5 is left as terrain.
        const unsigned ring = (unsigned(std::hypot(double(x) - 300, double(y) - 200)) / 40) % 6;
        static const BYTE bands[6][3] = {{0, 0, 255}, {0, 160, 255}, {0, 255, 255}, {0, 255, 0}, {255, 128, 0}, {0, 0, 0}};
        // Every third diagonal keeps the terrain colour, so it shows through the bands.
        if (ring < 5 && (x + y) % 3 != 0) {
            p[0] = bands[ring][0], p[1] = bands[ring][1], p[2] = bands[ring][2];
        } else {
            p[0] = BYTE(shade * 3 / 4), p[1] = BYTE(shade), p[2] = BYTE(shade / 2 + 60);
        }
        if (x % 97 == 0 || y % 53 == 0)
            p[0] = p[1] = p[2] = 0;
    };
    return {
        {"one pixel", 1, 1, [](unsigned, unsigned, BYTE* p) { p[0] = 10, p[1] = 200, p[2] = 30; }},
        {"smaller than the learning steps", 7, 9, noise(1)},
        {"odd width with row padding", 101, 37, noise(2)},
        {"flat grey, every distance tied", 64, 64, [](unsigned, unsigned, BYTE* p) { p[0] = p[1] = p[2] = 128; }},
        {"grey ramp", 256, 40, [](unsigned x, unsigned, BYTE* p) { p[0] = p[1] = p[2] = BYTE(x); }},
        {"colour cube slices", 256, 256, [](unsigned x, unsigned y, BYTE* p) {
             p[0] = BYTE(x), p[1] = BYTE(y), p[2] = BYTE((x * 7 + y * 3) & 255);
         }},
        // Picture lengths divisible by the first prime, by the first two: the
        // presentation step moves to the next prime.
        {"length divisible by 499", 499, 3, noise(3)},
        {"length divisible by 499 and 491", 499, 491, noise(4)},
        {"map-like picture", 613, 401, map},
        {"extremes only", 50, 50, [](unsigned x, unsigned y, BYTE* p) {
             // The parity of x and y makes a checkerboard of two colours, (255, 0, 255) and (0,
             // 255, 0).
             const BYTE v = ((x ^ y) & 1) ? 255 : 0;
             p[0] = v, p[1] = BYTE(255 - v), p[2] = v;
         }},
    };
}

TEST(NeuralQuant, SameAsTheImageLibraryForEveryBuildAndThreadCount)
{
    FreeImage_Initialise(FALSE);
    for (const Case& c : Cases()) {
        Dib source(Paint(c.w, c.h, c.paint));
        // The two axes get different values, so a result that swapped them would be reported.
        FreeImage_SetDotsPerMeterX(source.dib, 3780);
        FreeImage_SetDotsPerMeterY(source.dib, 1181);
        Dib expected(FreeImage_ColorQuantize(source.dib, FIQ_NNQUANT));
        ASSERT_NE(expected.dib, nullptr) << c.name;
        // The same picture as a 32-bit image, top row first, alpha varying.
        QImage image(int(c.w), int(c.h), QImage::Format_RGB32);
        for (unsigned y = 0; y < c.h; ++y) {
            // Image rows count from the top and scanlines from the bottom: with height 9, row 0
            // reads scanline 8.
            const BYTE* p = FreeImage_GetScanLine(source.dib, int(c.h - 1 - y));
            for (unsigned x = 0; x < c.w; ++x, p += 3)
                image.setPixel(int(x), int(y), qRgba(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], int(x * 37 % 256)));
        }
        for (NeuralQuantBuild build : {NeuralQuantBuild::Scalar, NeuralQuantBuild::Avx2, NeuralQuantBuild::Avx512}) {
            for (int threads : {1, 3, 8}) {
                Dib ours(QuantizeNeuralNet(source.dib, {build, threads}));
                EXPECT_EQ(Difference(expected.dib, ours.dib), "")
                    << c.name << ", build " << int(build) << ", " << threads << " threads";
                Dib fromImage(QuantizeNeuralNet(image, {build, threads}));
                // The resolution is left out here because the source's values were never set on
                // the image.
                EXPECT_EQ(Difference(expected.dib, fromImage.dib, false), "")
                    << c.name << " from the image, build " << int(build) << ", " << threads << " threads";
            }
        }
    }
}

TEST(NeuralQuant, RefusesWhatIsNotA24BitPicture)
{
    EXPECT_EQ(QuantizeNeuralNet(QImage()), nullptr);
    // This format also has 24 bits per pixel, yet it is refused; the image accepted in the test
    // above is Format_RGB32.
    EXPECT_EQ(QuantizeNeuralNet(QImage(4, 4, QImage::Format_RGB888)), nullptr);
    EXPECT_EQ(QuantizeNeuralNet(nullptr), nullptr);
    Dib grey(FreeImage_Allocate(8, 8, 8));
    EXPECT_EQ(QuantizeNeuralNet(grey.dib), nullptr);
    Dib rgba(FreeImage_Allocate(8, 8, 32));
    EXPECT_EQ(QuantizeNeuralNet(rgba.dib), nullptr);
}

}  // namespace
