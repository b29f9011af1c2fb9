// The land-cover picture of a 2000 x 2000 picture over four one-degree blocks, and
// nine cached map sheets (3 x 3) merged into a 2000 x 2000 picture.
#include "imagery/landcovermap.h"
#include "imagery/ntssheets.h"
#include "imagery/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "render/keep.h"
#include "runtime/settings_vars.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times two ways of filling a georeferenced 2000 x 2000 picture from local files: land-cover
// blocks and cached map sheets. Each benchmark first writes its own synthetic files into a
// temporary folder and points the global settings there. Every turn then gets a new white picture,
// and its making and closing are kept out of the timing, so that one turn never draws over the
// result of the last.
PicDoc* Target(float west, float east, float north, float south)
{
    PicDoc* d = NewPictureDoc();
    QImage white(2000, 2000, QImage::Format_RGB32);
    white.fill(Qt::white);
    d->WithFreeImage = true;
    d->dib = ImageToDib(white);
    d->PicCls();
    d->Pictype = 2;
    // The corners run clockwise from the north-west: 1 and 2 are the north edge, 3 and 4 the south
    // edge.
    d->lon1 = d->lon4 = west;
    d->lon2 = d->lon3 = east;
    d->lat1 = d->lat2 = north;
    d->lat3 = d->lat4 = south;
    return d;
}

void BM_LandCoverPictureFourBlocks(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int lat : {44, 45})
        for (int lon : {74, 75}) {
            QByteArray cells(121 * 121, Qt::Uninitialized);
            // Runs of seven cells share a value from 0 to 14, shifted from block to block: cell 7
            // of N44W074 gets (1 + 44 + 74) % 15 = 14.
            for (int i = 0; i < cells.size(); ++i)
                cells[i] = char((i / 7 + lat + lon) % 15);
            QFile f(dir.path() + QStringLiteral("/N%1W0%2.lcv").arg(lat).arg(lon));
            if (f.open(QIODevice::WriteOnly))
                f.write(cells);
        }
    LandCoverFile = dir.path() + "/N45W074.lcv";
    LcvInternet = 2;
    for (auto _ : state) {
        state.PauseTiming();
        // The picture is centred on 45 north, 74 west, where the four blocks meet, so it takes a
        // quarter of its area from each.
        PicDoc* d = Target(-74.5f, -73.5f, 45.5f, 44.5f);
        KeepWithoutAsking = true;
        state.ResumeTiming();
        DrawLandCoverMap(0, d, 3);
        state.PauseTiming();
        d->CloseWindow(1);
        // The tile slot is closed as well as the picture, so that no turn starts with the file
        // left open by the one before.
        CloseTileFile(TileSlotLandCover);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_LandCoverPictureFourBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NineCachedSheets(benchmark::State& state)
{
    QTemporaryDir cache;
    QImage sheet(1200, 600, QImage::Format_RGB32);
    // The pattern changes from pixel to pixel, so the PNG holds no large flat areas: pixel (300,
    // 5) gets red 44, green 5 and blue 41.
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            sheet.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    for (double lat : {45.25, 45.5, 45.75})
        for (double lon : {-76.0, -75.5, -75.0}) {
            QString image, scale, band;
            // The call returns the file name and fills in the three folder parts, which must be
            // nested in this order below the cache folder.
            const QString name = NtsSheetName(lat, lon, 1, image, scale, band);
            const QString folder = cache.path() + '/' + image + '/' + scale + '/' + band;
            QDir().mkpath(folder);
            sheet.save(folder + '/' + name, "PNG");   // the loader goes by content
        }
    InternetSettings.ToporamaPath = cache.path();
    InternetSettings.ToporamaSave = 2;
    for (auto _ : state) {
        state.PauseTiming();
        // The sheets step by 0.5 degree in longitude and 0.25 in latitude, covering 76 to 74.5
        // west and 45.25 to 46 north. The edges stay 0.01 degree inside that, so no tenth sheet is
        // touched.
        PicDoc* d = Target(-75.99f, -74.51f, 45.99f, 45.26f);
        KeepWithoutAsking = true;
        state.ResumeTiming();
        FetchNtsMaps(0, 1, d);
        state.PauseTiming();
        d->CloseWindow(1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_NineCachedSheets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
