// The direction-finding bearings loop on a 1024 x 768 picture of a 100 km map,
// with the station off the picture and a range of 20,000 km, so the wedge never
// enters the picture and is followed step by step to its full range; against a
// bare loop of the two DestinationPoint calls each step makes. Reports steps per
// second (items). Run under valgrind --tool=callgrind for instructions per step.
#include "geo/corners.h"
#include "tools/overlaytools.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

PictureFrame HundredKmMap()
{
    // 100 km wide at 50 degrees north, 1024 x 768 pixels.
    PictureFrame f;
    f.Pictype = 1;
    f.ScaleWidth = 1024;
    f.ScaleHeight = 768;
    const float west = 30.0f, east = 30.0f + 1.398f, north = 50.3f, south = 50.3f - 0.674f;
    f.lon1 = f.lon4 = west;
    f.lon2 = f.lon3 = east;
    f.lat1 = f.lat2 = north;
    f.lat3 = f.lat4 = south;
    return f;
}

// The station 300 km south of the map, looking south: nothing is ever drawn.
constexpr double kLat = 47.0, kLon = 30.7, kRange = 20000;

void BM_BearingWedge(benchmark::State& state)
{
    const PictureFrame f = HundredKmMap();
    const double step = BearingStep(f);
    long steps = 0;
    for (auto _ : state) {
        bool white = false;
        const BearingWedge w = BearingWedgeOf(f, kLat, kLon, 180, 10, kRange, step, white);
        benchmark::DoNotOptimize(w.bands.size());
        steps += w.steps;
    }
    benchcheck::Check(state, steps > 0, "the bearing wedge took no step");
    state.SetItemsProcessed(steps);
    state.counters["step_km"] = step;
}
BENCHMARK(BM_BearingWedge)->Unit(benchmark::kMillisecond);

void BM_TwoDestinationPoints(benchmark::State& state)
{
    const double step = BearingStep(HundredKmMap());
    long steps = 0;
    for (auto _ : state) {
        float lat = 0, lon = 0, sum = 0;
        for (double d = step; d < kRange; d += step) {
            DestinationPoint(kLat, kLon, d, 175, lat, lon);
            sum += lon;
            DestinationPoint(kLat, kLon, d, 185, lat, lon);
            sum += lon;
            ++steps;
        }
        benchmark::DoNotOptimize(sum);
    }
    benchcheck::Check(state, steps > 0, "no destination point was computed");
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_TwoDestinationPoints)->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
