// The merge sources of files and data on disk, each into a 2000 x 2000 picture: an
// ADRG chart of 40 x 40 tiles (1600 engine calls, one warp), 20 CADRG frames (each
// decoded and warped), the land-cover picture over four one-degree blocks, and nine
// cached map sheets (3 x 3). The fixtures are made at start-up (the charts from the
// test charts).
#include "imagery/adrg.h"
#include "imagery/cadrg.h"
#include "imagery/landcovermap.h"
#include "imagery/ntssheets.h"
#include "imagery/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "render/keep.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

// Each of the four benchmarks builds its input files in a temporary folder, points the program's
// global settings at them and then times a single merge call per pass. A pass makes a new white
// picture and keeps a copy of its pixels with the clock stopped, runs the merge with the clock
// going, and counts the changed pixels with the clock stopped again. The count is checked at the
// end, so a merge that quietly did nothing fails instead of looking fast. The temporary folder has
// to live until the last pass, as the merges read from it.
const QString kTestData = QStringLiteral(OVX_SOURCE_DIR "/imagery/tests/data");

// An unreadable file gives an empty array, the same as an empty file.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Corners 1 to 4 run north-west, north-east, south-east, south-west. The picture starts all white,
// so whatever a merge leaves alone still equals the copy taken before it.
PicDoc* Target(float west, float east, float north, float south, int16_t kind = 1)
{
    PicDoc* d = NewPictureDoc();
    QImage white(2000, 2000, QImage::Format_RGB32);
    white.fill(Qt::white);
    d->WithFreeImage = true;
    d->dib = ImageToDib(white);
    d->PicCls();
    d->Pictype = kind;
    d->lon1 = d->lon4 = west;
    d->lon2 = d->lon3 = east;
    d->lat1 = d->lat2 = north;
    d->lat3 = d->lat4 = south;
    return d;
}

// Chart a of the tests grown to 40 x 40 tiles numbered in order (10 x 10 degrees
// from 76 W, 45.5 N): its headers edited, its image file's pixel field lengthened.
void MakeBigChart(const QString& dir)
{
    const QString src = kTestData + "/adrg/a";
    QDir().mkpath(dir + "/ABCDEF01");
    Write(dir + "/TRANSH01.THF", Read(src + "/TRANSH01.THF"));
    QByteArray gen = Read(src + "/ABCDEF01/ABCDEF01.GEN");
    // The search includes the 0x1E field terminator in front of the tag, and the + 1 steps over
    // it, so at is the offset of the G. The hex escape ends there because G is not a hex digit.
    const int at = int(gen.indexOf("\x1eGIN01")) + 1;
    // Three digits each for 40 and 40 tiles. This edit and the next replace text by text of the
    // same length, so no later offset in the header moves.
    gen.replace(at + 262, 6, "040040");
    gen.replace(at + 297, 1, "N");
    Write(dir + "/ABCDEF01/ABCDEF01.GEN", gen);
    const QByteArray img = Read(src + "/ABCDEF01/ABCDEF01.IMG");
    QByteArray head = img.left(2048);
    // The length goes from 294912 bytes, 6 tiles of 49152, to 78643200, which is 1600 tiles of
    // 49152 and the size of the pixel array below. It keeps its nine digits, so the pixels still
    // start at byte 2048.
    head.replace(head.indexOf("SCN000294912"), 12, "SCN078643200");
    QByteArray pixels(1600 * 49152, '\0');
    // The second term shifts the pattern by 31 per tile: tile 0 begins with 0, tile 1 with 31,
    // tile 2 with 62. The largest sum is about 550 million, within the range of int.
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char((i * 7 + i / 49152 * 31) & 255);
    Write(dir + "/ABCDEF01/ABCDEF01.IMG", head + pixels);
}

void BM_ImportAdrg40x40Tiles(benchmark::State& state)
{
    QTemporaryDir dir;
    MakeBigChart(dir.path());
    AdrgFolder = dir.path();
    EngineFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    // Comes after the folder is set, so that an engine loaded earlier from elsewhere is not kept.
    EngineUnload();
    long changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Exactly the 10 x 10 degrees of the enlarged chart.
        PicDoc* d = Target(-76.0f, -66.0f, 45.5f, 35.5f);
        KeepWithoutAsking = true;
        const QImage blank = d->Picture1->Image.copy();
        state.ResumeTiming();
        ImportAdrgMap(0, d);
        state.PauseTiming();
        changed = benchcheck::ChangedPixels(blank, d->Picture1->Image);
        d->CloseWindow(1);
        state.ResumeTiming();
    }
    benchcheck::Check(state, changed > 100000, "the chart was not imported");
    // Items are tiles, 40 x 40 a pass.
    state.SetItemsProcessed(state.iterations() * 1600);
}
BENCHMARK(BM_ImportAdrg40x40Tiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// One encoded frame copied 20 times with its corners moved: a 5 x 4 block of
// 0.5-degree frames under the picture.
void BM_MergeCadrg20Frames(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString first = dir.path() + "/f.ntf";
    // execute returns 0 only if python3 started and the script succeeded, so a failing script
    // stops the benchmark here as well.
    if (!benchcheck::Check(state, QProcess::execute("python3", {kTestData + "/cadrg/encode_frame.py", first}) == 0,
                           "python3 is needed for the frame encoder"))
        return;
    const QByteArray frame = Read(first);
    // Otherwise the frame with its original corners would lie in the chart folder as a
    // twenty-first.
    QFile::remove(first);
    for (int i = 0; i < 20; ++i) {
        // Frame 7 is row 1, column 2: its north-west corner is 45.5 N 75 W, written
        // "453000N0750000W".
        const int row = i / 5, column = i % 5;
        // "ddmmssNdddmmssW" (printf-style: a QString "%200N" would read as place marker 20).
        const auto corner = [](double lat, double lon) {
            // Adding 0.5 before the cut to int rounds to the nearest minute, which works for
            // positive values only; hence the sign change of the longitude. The letters are fixed,
            // so corners must be north and west.
            const int la = int(lat * 60 + 0.5), lo = int(-lon * 60 + 0.5);
            return QString::asprintf("%02d%02d00N%03d%02d00W", la / 60, la % 60, lo / 60, lo % 60).toLatin1();
        };
        const double north = 46 - 0.5 * row, south = north - 0.5, west = -76 + 0.5 * column, east = west + 0.5;
        const QByteArray corners = corner(north, west) + corner(north, east) + corner(south, east) + corner(south, west);
        // The 60 characters overwrite 60 bytes in place; any other length would shift the rest of
        // the frame.
        if (!benchcheck::Check(state, corners.size() == 60, "the frame corners are not 4 x 15 characters"))
            return;
        QByteArray f = frame;
        f.replace(400 + 372, 60, corners);
        Write(dir.path() + QStringLiteral("/f%1.ntf").arg(i, 2, 10, QChar('0')), f);
    }
    AdrgFolder = dir.path();
    long changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Lies 0.01 degree inside the block of frames (76 to 73.5 W, 46 to 44 N) on each side, so
        // no edge pixel is without a frame. The 99 % check below relies on this.
        PicDoc* d = Target(-75.99f, -73.51f, 45.99f, 44.01f);
        KeepWithoutAsking = true;
        const QImage blank = d->Picture1->Image.copy();
        state.ResumeTiming();
        MergeCadrg(0, d);
        state.PauseTiming();
        changed = benchcheck::ChangedPixels(blank, d->Picture1->Image);
        d->CloseWindow(1);
        state.ResumeTiming();
    }
    // The frames cover the whole picture, the smallest share of it (the corner
    // frame's) about 5 %: a frame left out leaves its share white.
    benchcheck::Check(state, changed > 2000L * 2000 * 99 / 100, "the frames were not merged");
    state.counters["changed"] = double(changed);
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_MergeCadrg20Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LandCoverPictureFourBlocks(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int lat : {44, 45})
        for (int lon : {74, 75}) {
            QByteArray cells(121 * 121, Qt::Uninitialized);
            // Values 0 to 14 in runs of seven cells. Adding lat and lon shifts the start: N44W074
            // begins with 118 % 15 = 13, N45W075 with 0.
            for (int i = 0; i < cells.size(); ++i)
                cells[i] = char((i / 7 + lat + lon) % 15);
            QFile f(dir.path() + QStringLiteral("/N%1W0%2.lcv").arg(lat).arg(lon));
            if (f.open(QIODevice::WriteOnly))
                f.write(cells);
        }
    LandCoverFile = dir.path() + "/N45W074.lcv";
    LcvInternet = 2;
    long changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Centred on 45 N 74 W, where the four blocks meet, so each one is needed for a quarter of
        // the picture.
        PicDoc* d = Target(-74.5f, -73.5f, 45.5f, 44.5f, 2);
        KeepWithoutAsking = true;
        const QImage blank = d->Picture1->Image.copy();
        state.ResumeTiming();
        DrawLandCoverMap(0, d, 3);
        state.PauseTiming();
        changed = benchcheck::ChangedPixels(blank, d->Picture1->Image);
        d->CloseWindow(1);
        // Closes the land-cover file between passes, off the clock, so that no pass profits from a
        // file the one before left open.
        CloseTileFile(TileSlotLandCover);
        state.ResumeTiming();
    }
    benchcheck::Check(state, changed > 100000, "the land-cover picture was not drawn");
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_LandCoverPictureFourBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NineCachedSheets(benchmark::State& state)
{
    QTemporaryDir cache;
    QImage sheet(1200, 600, QImage::Format_RGB32);
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            sheet.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    for (double lat : {45.25, 45.5, 45.75})
        for (double lon : {-76.0, -75.5, -75.0}) {
            QString image, scale, band;
            // Returns the file name and fills image, scale and band, from which the folder path
            // below is built, so the call has to come first.
            const QString name = NtsSheetName(lat, lon, 1, image, scale, band);
            const QString folder = cache.path() + '/' + image + '/' + scale + '/' + band;
            QDir().mkpath(folder);
            sheet.save(folder + '/' + name, "PNG");   // the loader goes by content
        }
    InternetSettings.ToporamaPath = cache.path();
    InternetSettings.ToporamaSave = 2;
    long changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Just inside the nine sheets, each 0.5 degree wide and 0.25 high, which together span 76
        // to 74.5 W and 45.25 to 46 N.
        PicDoc* d = Target(-75.99f, -74.51f, 45.99f, 45.26f, 2);
        KeepWithoutAsking = true;
        const QImage blank = d->Picture1->Image.copy();
        state.ResumeTiming();
        FetchNtsMaps(0, 1, d);
        state.PauseTiming();
        changed = benchcheck::ChangedPixels(blank, d->Picture1->Image);
        d->CloseWindow(1);
        state.ResumeTiming();
    }
    benchcheck::Check(state, changed > 100000, "the sheets were not merged");
    state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_NineCachedSheets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object exists, as its constructor picks the platform
    // plugin. With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
