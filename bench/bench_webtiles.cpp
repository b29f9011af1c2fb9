// The web tile merge from a warm cache: 64 tiles of zoom 12 (8 x 8) into a
// 2048 x 2048 elevation-map picture, read from the cache only (save mode 2).
#include "imagery/settings_vars.h"
#include "imagery/tileaddress.h"
#include "imagery/webtiles.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "render/keep.h"
#include "runtime/settings_vars.h"

#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

void BM_MergeCachedTiles(benchmark::State& state)
{
    const int zoom = 12, first = 1200, n = 8;
    QTemporaryDir cache;
    QImage tile(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            tile.setPixel(x, y, qRgb(x, y, (x * y) & 255));
    for (int c = first; c < first + n; ++c) {
        QDir().mkpath(cache.path() + QStringLiteral("/%1/%2").arg(zoom).arg(c));
        for (int r = first; r < first + n; ++r)
            tile.save(cache.path() + QStringLiteral("/%1/%2/%3.png").arg(zoom).arg(c).arg(r));
    }
    InternetSettings.OpenStreetMapPath = cache.path();
    InternetSettings.OpenStreetMapSave = 2;
    // The picture covers the 8 x 8 tiles, a little inside their outer edges.
    float south = 0, dLat = 0, west = 0, dLon = 0, s2 = 0, d2 = 0, w2 = 0, dl2 = 0;
    TileRowEdges(first + n - 1, zoom, south, dLat);
    TileRowEdges(first, zoom, s2, d2);
    TileColumnEdges(first, zoom, west, dLon);
    TileColumnEdges(first + n - 1, zoom, w2, dl2);
    const float north = s2 + d2 - 0.001f, east = w2 + dl2 - 0.001f;
    south += 0.001f;
    west += 0.001f;
    long merged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PicDoc* d = NewPictureDoc();
        QImage white(2048, 2048, QImage::Format_RGB32);
        white.fill(Qt::white);
        d->WithFreeImage = true;
        d->dib = ImageToDib(white);
        d->PicCls();
        d->Pictype = 1;
        d->lon1 = d->lon4 = west;
        d->lon2 = d->lon3 = east;
        d->lat1 = d->lat2 = north;
        d->lat3 = d->lat4 = south;
        KeepWithoutAsking = true;
        const QImage blank = d->Picture1->Image.copy();
        state.ResumeTiming();
        MergeWebTiles(0, MapType::OpenStreetMap, d, zoom);
        state.PauseTiming();
        merged = benchcheck::ChangedPixels(blank, d->Picture1->Image);
        d->CloseWindow(1);
        state.ResumeTiming();
    }
    benchcheck::Check(state, merged > 2048 * 2048 / 2, "the tiles were not merged into the picture");
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_MergeCachedTiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
