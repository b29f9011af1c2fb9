// Range rings reaching 100 km at steps of 10 km, 1 km and 100 m (points placed
// per second, and the longest wait between two event passes, which is how long a
// Stop may take to act), and the coordinate grid at one minute on a picture of
// 10 by 10 degrees with its labels. Offscreen, on pictures without windows.
#include "geo/cursorinfo.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "platform/clock.h"
#include "render/coordgrid.h"
#include "render/keep.h"
#include "render/rings.h"
#include "runtime/operation.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

// A white elevation map picture of width x height pixels over the box.
PicDoc* MapPicture(int width, int height, float west, float east, float south, float north)
{
    PicDoc* doc = NewPictureDoc();
    FreeDib(doc->dib);
    doc->dib = NewWhiteDib(width, height);
    doc->PicCls();
    doc->Pictype = 1;
    doc->lon1 = doc->lon4 = west;
    doc->lon2 = doc->lon3 = east;
    doc->lat1 = doc->lat2 = north;
    doc->lat3 = doc->lat4 = south;
    return doc;
}

// Records the longest time between two event passes of a drawing.
struct EventGaps {
    qint64 last = 0;
    qint64 longest = 0;
    void Install()
    {
        last = MonotonicMs();
        longest = 0;
        OperationHooks.ProcessEvents = [this] {
            const qint64 now = MonotonicMs();
            longest = std::max(longest, now - last);
            last = now;
        };
    }
};

void BM_RingsToHundredKm(benchmark::State& state)
{
    const float stepKm = float(state.range(0)) / 1000;
    InitNetData(1, 1, 1);
    CurrentUnit = 0;
    CursorPosition.lon = 30;
    CursorPosition.lat = 45;
    // About 1.3 degrees of latitude and 1.8 of longitude each way: the corners
    // lie beyond 100 km, the maximum cuts the rings there.
    PicDoc* pic = MapPicture(1400, 1400, 28.2f, 31.8f, 43.7f, 46.3f);
    EventGaps gaps;
    int64_t points = 0;
    const double rings = std::floor(100 / stepKm + 1e-9);
    const double radialPoints = 100.0 / std::min(stepKm / 2.0, 1.0) + 1;
    const QImage blank = pic->Picture1->Image.copy();
    for (auto _ : state) {
        gaps.Install();
        KeepWithoutAsking = true;
        DrawRings(pic, 2, stepKm, RingFlags::Rings | RingFlags::Radials | RingFlags::Labels, 0x0000FF, 100);
        points += int64_t(rings * 361 + 17 * radialPoints);
    }
    OperationHooks.ProcessEvents = nullptr;
    state.SetItemsProcessed(points);
    state.counters["longest_event_gap_ms"] = double(gaps.longest);
    benchcheck::Check(state, benchcheck::ChangedPixels(blank, pic->Picture1->Image) > 0, "no ring was drawn");
    pic->CloseWindow(1);
}
BENCHMARK(BM_RingsToHundredKm)->Arg(10000)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_GridOneMinuteTenDegrees(benchmark::State& state)
{
    PicDoc* pic = MapPicture(3000, 3000, 20, 30, 40, 50);
    EventGaps gaps;
    const QImage blank = pic->Picture1->Image.copy();
    for (auto _ : state) {
        gaps.Install();
        KeepWithoutAsking = true;
        DrawCoordinateGrid(pic, 3, 0xFF0000, GridOptions::Labels);
    }
    OperationHooks.ProcessEvents = nullptr;
    state.counters["longest_event_gap_ms"] = double(gaps.longest);
    benchcheck::Check(state, benchcheck::ChangedPixels(blank, pic->Picture1->Image) > 0, "no grid line was drawn");
    pic->CloseWindow(1);
}
BENCHMARK(BM_GridOneMinuteTenDegrees)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
