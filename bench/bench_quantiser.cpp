// The neural-net palette of the saved pictures: the image library's own
// quantiser against ours (vector competition, and the mapping on all threads),
// from a 24-bit bitmap and straight from a 32-bit picture, on map-like pictures
// of the job's sizes (24 and 50 km at 78 m cells). Each case also checks that
// both give the same palette and indices.
#include "picture/neuralquant.h"

#include <FreeImage.h>
#include <QImage>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"
#include <cmath>
#include <cstring>

namespace {

// Terrain shades, coverage bands and grid lines, as a saved coverage picture.
FIBITMAP* MapLike(int side)
{
    FIBITMAP* dib = FreeImage_Allocate(side, side, 24);
    for (int y = 0; y < side; ++y) {
        BYTE* p = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < side; ++x, p += 3) {
            const int shade = int(110 + 70 * std::sin(x * 0.021) * std::cos(y * 0.013) + (x * 7 + y * 3) % 11);
            const int ring = int(std::hypot(x - side / 2.0, y - side / 2.0)) / 37 % 7;
            static const BYTE bands[6][3] = {{0, 0, 255}, {0, 160, 255}, {0, 255, 255}, {0, 255, 0}, {255, 128, 0}, {255, 0, 255}};
            if (ring < 6 && (x + 2 * y) % 5 != 0) {
                p[0] = bands[ring][0], p[1] = bands[ring][1], p[2] = bands[ring][2];
            } else {
                p[0] = BYTE(shade * 3 / 4), p[1] = BYTE(shade), p[2] = BYTE(shade / 2 + 70);
            }
            if (x % 128 == 0 || y % 128 == 0)
                p[0] = p[1] = p[2] = 0;
        }
    }
    return dib;
}

bool Same(FIBITMAP* a, FIBITMAP* b)
{
    if (!a || !b || std::memcmp(FreeImage_GetPalette(a), FreeImage_GetPalette(b), 256 * sizeof(RGBQUAD)) != 0)
        return false;
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetWidth(a)) != 0)
            return false;
    return true;
}

QImage ImageOf(FIBITMAP* dib)
{
    const int w = int(FreeImage_GetWidth(dib)), h = int(FreeImage_GetHeight(dib));
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const BYTE* p = FreeImage_GetScanLine(dib, h - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, p += 3)
            out[x] = qRgb(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]);
    }
    return image;
}

// way: 0 the image library, 1 ours from the bitmap (one mapping thread),
// 2 ours from the bitmap (all threads), 3 ours from the 32-bit picture,
// 4 ours from the bitmap, one mapping thread, the eight-wide competition.
void BM_NeuralQuant(benchmark::State& state)
{
    const int side = int(state.range(0));
    const int way = int(state.range(1));
    FIBITMAP* source = MapLike(side);
    const QImage image = ImageOf(source);
    FIBITMAP* reference = FreeImage_ColorQuantize(source, FIQ_NNQUANT);
    bool same = true;
    for (auto _ : state) {
        FIBITMAP* out = nullptr;
        switch (way) {
        case 0: out = FreeImage_ColorQuantize(source, FIQ_NNQUANT); break;
        case 1: out = QuantizeNeuralNet(source, {NeuralQuantBuild::Avx512, 1}); break;
        case 4: out = QuantizeNeuralNet(source, {NeuralQuantBuild::Avx2, 1}); break;
        case 2: out = QuantizeNeuralNet(source); break;
        default: out = QuantizeNeuralNet(image); break;
        }
        same = same && out != nullptr && Same(reference, out);
        FreeImage_Unload(out);
    }
    state.counters["pixels"] = double(side) * side;
    state.counters["same"] = same ? 1 : 0;
    // The competition's width: 0 scalar, 8 or 16 neurons at once.
    const NeuralQuantBuild used = NeuralQuantBuildUsed(way == 4 ? NeuralQuantBuild::Avx2 : NeuralQuantBuild::Avx512);
    state.counters["vector"] = used == NeuralQuantBuild::Avx512 ? 16 : used == NeuralQuantBuild::Avx2 ? 8 : 0;
    state.SetLabel(way == 0   ? "image library"
                   : way == 1 ? "ours, 1 thread"
                   : way == 2 ? "ours"
                   : way == 3 ? "ours, from the picture"
                              : "ours, 1 thread, eight-wide");
    benchcheck::Check(state, reference != nullptr && same, "a palette or its indices differ from the image library's");
    FreeImage_Unload(reference);
    FreeImage_Unload(source);
}
BENCHMARK(BM_NeuralQuant)
    ->ArgsProduct({{615, 1283}, {0, 1, 2, 3, 4}})
    ->ArgNames({"side", "way"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

OVX_BENCH_MAIN()
