// Pixel arrays at the largest size the picture code accepts (12000 x 12000,
// 576 MB per array), and whole-picture transfers between a picture box, a
// bitmap and an array.
#include "picture/bitmaps.h"
#include "picture/picturebox.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

void BM_AllocPixelsLargest(benchmark::State& state)
{
    for (auto _ : state) {
        PixelArray pixels;
        bool ok = AllocPixels(pixels, MaxPixelArraySide, MaxPixelArraySide);
        benchcheck::Check(state, ok && pixels.data.size() == size_t(MaxPixelArraySide) * MaxPixelArraySide,
                          "12000 x 12000 pixels could not be allocated");
        benchmark::DoNotOptimize(pixels.data.data());
    }
}
BENCHMARK(BM_AllocPixelsLargest)->Unit(benchmark::kMillisecond)->Iterations(2);

// The yardstick of the allocation: a plain zeroed vector of the same size.
void BM_ZeroedVectorLargest(benchmark::State& state)
{
    const size_t count = size_t(MaxPixelArraySide) * MaxPixelArraySide;
    for (auto _ : state) {
        std::vector<int32_t> v(count, 0);
        benchmark::DoNotOptimize(v.data());
        benchcheck::Check(state, v.size() == count && v[count / 2] == 0, "the vector was not allocated");
    }
}
BENCHMARK(BM_ZeroedVectorLargest)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PictureDibPixelsRoundTrip(benchmark::State& state)
{
    const int side = int(state.range(0));
    PictureBox box;
    box.Resize(side, side);
    box.Cls();
    box.Line(0, 0, side, side, 0x0000FF);
    const QImage drawn = box.Image.copy();
    PixelArray pixels;
    bool ok = true;
    for (auto _ : state) {
        Dib dib = PictureToDib(box, nullptr, 0, 0, 0, 0);
        ok = ok && dib != nullptr;
        ok = DibToPixels(dib, pixels, false) && ok;
        ok = PixelsToPicture(box, pixels, 0) && ok;
        FreeDib(dib);
    }
    benchcheck::Check(state, ok && benchcheck::ChangedPixels(drawn, box.Image) == 0,
                      "the round trip failed or changed the picture");
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_PictureDibPixelsRoundTrip)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
