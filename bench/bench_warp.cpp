// Warping pixel arrays: a 4000 x 4000 destination filled once by one full-size
// source and once by 256 tiles of 256 x 256 pixels, nearest against bilinear; and
// the folder merge of 20 pictures of 1000 x 1000 pixels into a 2000 x 2000 map
// picture. Pixels per second are reported; for ImageMagick on the same input run
//   convert src.png -distort BilinearReverse '0,0 0,0  3999,0 3999,0 ...' out.png
#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "picture/picdoc.h"
#include "picture/warp.h"
#include "render/keep.h"
#include "runtime/operation.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"
#include <random>

namespace {

// Whether the pixel (x, y) of dst (from 0) holds the source pixel at (sx, sy) or
// one of its neighbours up and to the left (nearest takes the pixel below a
// position that single precision may put a hair under a whole number); the warp
// writes the three colour bytes only.
bool FromSource(const PixelArray& dst, int x, int y, const PixelArray& src, int sx, int sy)
{
    const int32_t v = dst.data[size_t(y) * size_t(dst.width) + size_t(x)] & 0xFFFFFF;
    for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx)
            if (sx - dx >= 0 && sy - dy >= 0 && (src.data[size_t(sy - dy) * size_t(src.width) + size_t(sx - dx)] & 0xFFFFFF) == v)
                return true;
    return false;
}

PixelArray Noise(int w, int h)
{
    PixelArray a;
    AllocPixels(a, w, h);
    std::mt19937 rng(7);
    for (auto& v : a.data)
        v = int32_t(rng() & 0xFFFFFF);
    return a;
}

void BM_WarpWholeSource(benchmark::State& state)
{
    const bool nearest = state.range(0) != 0;
    const PixelArray src = Noise(4000, 4000);
    PixelArray dst;
    AllocPixels(dst, 4000, 4000);
    RunLevel = 10;
    std::fill(dst.data.begin(), dst.data.end(), -1);
    for (auto _ : state)
        WarpPixels(dst, 0, 0, 4000, 4000, src, 0, 0, 3999, 0, 3999, 3999, 0, 3999, 0, 1, 1, true, nearest, false);
    RunLevel = 0;
    benchcheck::Check(state, !nearest || FromSource(dst, 2345, 1234, src, 2345, 1234), "the warp did not copy the source");
    benchcheck::Check(state, std::count(dst.data.begin(), dst.data.end(), -1) == 0, "the warp left pixels unwritten");
    state.SetItemsProcessed(state.iterations() * int64_t(4000) * 4000);
    state.SetLabel(nearest ? "nearest" : "bilinear");
}
BENCHMARK(BM_WarpWholeSource)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Each tile laid into its own 256-pixel square of the destination: the positions
// of the destination's corners lie outside the tile, so each warp scans only the
// rows that meet its tile and ends after them.
void BM_WarpTiles(benchmark::State& state)
{
    const bool nearest = state.range(0) != 0;
    const PixelArray tile = Noise(256, 256);
    PixelArray dst;
    AllocPixels(dst, 4000, 4000);
    std::fill(dst.data.begin(), dst.data.end(), -1);
    RunLevel = 10;
    for (auto _ : state)
        for (int ty = 0; ty < 16; ++ty)
            for (int tx = 0; tx < 16; ++tx) {
                const float x0 = -float(tx) * 250, y0 = -float(ty) * 250;
                WarpPixels(dst, 0, 0, 4000, 4000, tile, x0, y0, x0 + 3999, y0, x0 + 3999, y0 + 3999, x0, y0 + 3999, 0,
                           1, 1, true, nearest, false);
            }
    RunLevel = 0;
    // Every tile lands in its own square: a pixel inside the last tile's is its.
    const int inside = 15 * 250 + 100;
    benchcheck::Check(state, dst.data[size_t(inside) * 4000 + size_t(inside)] != -1
                                 && (!nearest || FromSource(dst, inside, inside, tile, 100, 100)),
                      "the tiles were not laid into the destination");
    state.SetItemsProcessed(state.iterations() * int64_t(256) * 256 * 256);
    state.SetLabel(nearest ? "nearest" : "bilinear");
}
BENCHMARK(BM_WarpTiles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MergeFolderOfTwentyPictures(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 20; ++i) {
        QImage image(1000, 1000, QImage::Format_RGB32);
        image.fill(qRgb(i * 10, 100, 200 - i * 5));
        const QString name = dir.path() + QStringLiteral("/p%1").arg(i, 2, 10, QLatin1Char('0'));
        image.save(name + ".png");
        const float west = 10 + (i % 5) * 0.4f, north = 50 - (i / 5) * 0.5f;
        QFile f(name + ".dat");
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("2\r\n%1,%2\r\n%3,%2\r\n%3,%4\r\n%1,%4\r\n")
                    .arg(west).arg(north).arg(west + 0.4f).arg(north - 0.5f).toUtf8());
    }
    MergeFolder = dir.path();
    MergeFileFilter = QStringLiteral("*.png");
    long merged = 0;
    for (auto _ : state) {
        PicDoc* target = NewPictureDoc();
        target->WithFreeImage = true;
        target->dib = NewWhiteDib(2000, 2000);
        target->PicCls();
        target->Pictype = 2;
        target->lon1 = target->lon4 = 10;
        target->lon2 = target->lon3 = 12;
        target->lat1 = target->lat2 = 50;
        target->lat3 = target->lat4 = 48;
        KeepWithoutAsking = true;
        const QImage blank = target->Picture1->Image.copy();
        MergePictures(target, 0);
        merged = benchcheck::ChangedPixels(blank, target->Picture1->Image);
        target->CloseWindow(1);
    }
    benchcheck::Check(state, merged > 1000000, "the pictures were not merged into the map picture");
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_MergeFolderOfTwentyPictures)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
