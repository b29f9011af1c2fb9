// The web tile merge from a warm cache: 64 tiles of zoom 12 (8 x 8) into a
// 2048 x 2048 elevation-map picture, read from the cache only (save mode 2).
// And the merge against the same merge with its tiles read by the image
// library's plain reading in the program's own process: the merge's time with
// its tile reading swapped for the plain one (both timed over the same tiles,
// side by side), the ratio checked against 1.05: PNG tiles (weighed and decoded
// in the program's own process) and GIF tiles (decoded in the program's own
// process by our own reader).
#include "imagery/settings_vars.h"
#include "imagery/tileaddress.h"
#include "imagery/webtiles.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "pictureread/readpicture.h"
#include "render/keep.h"
#include "runtime/settings_vars.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

const int zoom = 12, first = 1200, n = 8;

// The cache of 8 x 8 tiles, PNG or GIF (a server that sends GIF; the cache
// keeps the tile's bytes under its usual name).
void FillCache(const QTemporaryDir& cache, bool gif = false)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            tile.setPixel(x, y, qRgb(x, y, (x * y) & 255));
    for (int c = first; c < first + n; ++c) {
        QDir().mkpath(cache.path() + QStringLiteral("/%1/%2").arg(zoom).arg(c));
        for (int r = first; r < first + n; ++r) {
            const QString path = cache.path() + QStringLiteral("/%1/%2/%3.png").arg(zoom).arg(c).arg(r);
            if (!gif) {
                tile.save(path);
                continue;
            }
            Dib whole = ImageToDib(tile);
            FIBITMAP* rgb = whole ? FreeImage_ConvertTo24Bits(whole) : nullptr;
            FreeDib(whole);
            FIBITMAP* palette = rgb ? FreeImage_ColorQuantize(rgb, FIQ_WUQUANT) : nullptr;
            if (palette)
                FreeImage_Save(FIF_GIF, palette, QFile::encodeName(path).constData());
            FreeImage_Unload(palette);
            FreeImage_Unload(rgb);
        }
    }
}

// One merge of the cached tiles into a new picture: its time, and the pixels it
// changed.
qint64 MergeOnce(benchmark::State& state, long& merged)
{
    // The picture covers the 8 x 8 tiles, a little inside their outer edges.
    float south = 0, dLat = 0, west = 0, dLon = 0, s2 = 0, d2 = 0, w2 = 0, dl2 = 0;
    TileRowEdges(first + n - 1, zoom, south, dLat);
    TileRowEdges(first, zoom, s2, d2);
    TileColumnEdges(first, zoom, west, dLon);
    TileColumnEdges(first + n - 1, zoom, w2, dl2);
    const float north = s2 + d2 - 0.001f, east = w2 + dl2 - 0.001f;
    south += 0.001f;
    west += 0.001f;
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
    QElapsedTimer clock;
    clock.start();
    MergeWebTiles(0, MapType::OpenStreetMap, d, zoom);
    const qint64 took = clock.nsecsElapsed();
    state.PauseTiming();
    merged = benchcheck::ChangedPixels(blank, d->Picture1->Image);
    d->CloseWindow(1);
    state.ResumeTiming();
    return took;
}

void BM_MergeCachedTiles(benchmark::State& state)
{
    QTemporaryDir cache;
    FillCache(cache);
    InternetSettings.OpenStreetMapPath = cache.path();
    InternetSettings.OpenStreetMapSave = 2;
    long merged = 0;
    for (auto _ : state)
        MergeOnce(state, merged);
    benchcheck::Check(state, merged > 2048 * 2048 / 2, "the tiles were not merged into the picture");
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_MergeCachedTiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads every cached tile into pixels; answers the time taken and whether all came.
template <class Read>
qint64 ReadTiles(const QStringList& tiles, Read read, bool& whole)
{
    PixelArray px;
    QElapsedTimer clock;
    clock.start();
    for (const QString& t : tiles)
        whole = read(t, px) && px.width == 256 && whole;
    return clock.nsecsElapsed();
}

void BM_MergeCachedTilesRatio(benchmark::State& state)
{
    QTemporaryDir cache;
    FillCache(cache, state.range(0) == 1);
    InternetSettings.OpenStreetMapPath = cache.path();
    InternetSettings.OpenStreetMapSave = 2;
    QStringList tiles;
    for (QDirIterator it(cache.path(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        tiles << it.next();
    long merged = 0;
    bool whole = tiles.size() == n * n;
    std::vector<double> ratios;
    for (auto _ : state) {
        const qint64 merge = MergeOnce(state, merged);
        const qint64 ours = ReadTiles(tiles, [](const QString& t, PixelArray& px) { return ReadPictureToPixels(t, px); }, whole);
        const qint64 plain = ReadTiles(tiles, [](const QString& t, PixelArray& px) {
            Dib dib = LoadDibFromFile(t);
            const bool ok = dib && DibToPixels(dib, px, false);
            FreeDib(dib);
            return ok;
        }, whole);
        ratios.push_back(double(merge) / double(std::max<qint64>(merge - ours + plain, 1)));
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio"] = median;
    // Said also when the check fails (a failed case shows no counters).
    std::printf("64 %s tiles merged: %.3f times the merge with the plain reading\n", state.range(0) ? "GIF" : "PNG",
                median);
    benchcheck::Check(state, merged > 2048 * 2048 / 2 && whole, "the tiles were not merged into the picture");
    benchcheck::Check(state, median > 0 && median <= 1.05, "the merge takes more than 1.05 times the plain tile reading");
}
BENCHMARK(BM_MergeCachedTilesRatio)->ArgName("gif")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
