// Opening a picture file as the program does (its header read and weighed, then
// decoded in the decoder process) against the image library's reading in the
// program's own process: what the isolation costs a web tile (256 x 256 PNG) and
// a large map picture (4000 x 3000 JPEG).
#include "picture/bitmaps.h"
#include "picture/picturedecoder.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

QString Picture(const QTemporaryDir& dir, int w, int h, const char* format)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
    const QString path = dir.path() + QStringLiteral("/picture.") + QLatin1String(format);
    img.save(path, format);
    return path;
}

template <bool Isolated>
void BM_Open(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool tile = state.range(0) == 0;
    const QString path = tile ? Picture(dir, 256, 256, "png") : Picture(dir, 4000, 3000, "jpg");
    int width = 0;
    for (auto _ : state) {
        Dib dib = Isolated ? OpenPictureFile(path) : LoadDibFromFile(path);
        width = DibWidth(dib);
        FreeDib(dib);
    }
    benchcheck::Check(state, width == (tile ? 256 : 4000), "the picture was not opened");
}
BENCHMARK(BM_Open<true>)->Name("BM_OpenThroughDecoder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open<false>)->Name("BM_OpenInProcess")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
