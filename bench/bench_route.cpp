// Route reading: an NMEA log of the largest record count (99,999 records; a longer
// file is refused as a whole), "$GPRMC" every 5 m or so heading
// north-east) read and resampled at a 10 m step, every point inside the picture.
#include "radio/linkmargin.h"   // first: the engine's PropParams type
#include "engine/lrnew.h"
#include "network/netmodel.h"
#include "radio/linkbudget.h"
#include "radio/linkstate.h"
#include "route/routejob.h"
#include "route/routereader.h"
#include "runtime/operation.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <cmath>

namespace {

QString NmeaLog()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/log.txt");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        double lat = 48.0, lon = 11.0;
        for (int i = 0; i < kMaxRouteRecords; ++i) {
            const double latMin = (lat - std::floor(lat)) * 60, lonMin = (lon - std::floor(lon)) * 60;
            f.write(QStringLiteral("$GPRMC,%1,A,%2%3,N,%4%5,E,0.0,0.0,010126,,*00\r\n")
                        .arg(i)
                        .arg(int(lat), 2, 10, QLatin1Char('0'))
                        .arg(latMin, 6, 'f', 3, QLatin1Char('0'))
                        .arg(int(lon), 3, 10, QLatin1Char('0'))
                        .arg(lonMin, 6, 'f', 3, QLatin1Char('0'))
                        .toLatin1());
            lat += 0.00005;
            lon += 0.00004;
        }
    }
    return path;
}

void BM_ReadNmeaLog99999(benchmark::State& state)
{
    const QString path = NmeaLog();
    RunLevel = 1;
    RoutePoints points;
    RouteReadResult r;
    for (auto _ : state) {
        int16_t heights = 1;
        r = ReadRoute(path, 10, [](float, float) { return true; }, points, heights);
        benchmark::DoNotOptimize(r);
    }
    benchcheck::Check(state, !r.fault && r.recordCount == kMaxRouteRecords && points.Count() > 1000,
                      "the log was not read whole");
    state.counters["points"] = double(points.Count());
    RunLevel = 0;
}
BENCHMARK(BM_ReadNmeaLog99999)->Unit(benchmark::kMillisecond);

// A 1000 x 1000 grid of 100 km with rolling hills, the central station in its
// middle and the mobile one moved along a 20 km leg.
void SetUpScene()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ElevationGrid.Redim(1000, 1000);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            ElevationGrid(x, y) = int16_t(200 + 80 * std::sin(x / 37.0) * std::cos(y / 53.0));
    MapRecord = {};
    MapRecord.lon = 30;
    MapRecord.lat = 50;
    MapRecord.size = 100;
    MapRecord.Mapmode = 1;
    ComputeMapCorners(MapRecord);
    InitNetData(1, 2, 1);
    Nets(1).FreqMin = Nets(1).FreqMax = 450;
    RadioSystems(1) = SystemRecord{10, -107, 0, 0, 10, {}};
    for (int u = 1; u <= 2; ++u) {
        NetMember(1, u) = 0x80;
        NetMemberSystem(1, u) = 1;
        Units(u).flags = 1;
        Units(u).lon = 30;
        Units(u).lat = 50;
    }
    LinkBudget(1, 2, 1);
}

// Milliseconds per route point along a 20 km leg at the given step: the free-space
// seam (state.range(1) == 0) or the linked propagation model.
void BM_RoutePoint(benchmark::State& state)
{
    SetUpScene();
    const double step = double(state.range(0));
    if (state.range(1) == 0)
        LinkMarginEngine = [] {
            return LRnewCall([](const double* h, double* loss, const double*, const double*, const std::uint8_t*,
                                PropParamsBlock* p) {
                p->PathLoss = 32.45 + 20 * std::log10(p->Frequency) + 20 * std::log10(std::max(0.001, h[1] * h[2] / 1000));
                (void)loss;
                return 0;
            });
        };
    else
        LinkMarginEngine = [] { return LRnewCall(&LRnew); };
    RoutePointSetup setup;
    setup.unitA = 1;
    setup.unitB = 2;
    setup.net = 1;
    const int points = int(20000 / step);
    int i = 0;
    bool computed = true;
    for (auto _ : state) {
        Units(2).lat = float(50 + 0.01 + (i % points) * step / 111000.0);
        const RoutePointResult r = ComputeRoutePoint(setup);
        benchmark::DoNotOptimize(r);
        computed = computed && r.intervals > 0;
        ++i;
    }
    benchcheck::Check(state, computed, "a route point had no profile");
    LinkMarginEngine = nullptr;
}
BENCHMARK(BM_RoutePoint)->Args({100, 0})->Args({10, 0})->Args({100, 1})->Args({10, 1})->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
