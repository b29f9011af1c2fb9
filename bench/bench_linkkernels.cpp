// Link kernels in the loops of the coverage computations: a full-length profile from
// the map in memory, the gain of one pointed pattern over every whole-degree
// direction (the rotation is made once), and the budget of one link.
#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/gridprofile.h"
#include "radio/linkbudget.h"
#include "radio/linkstate.h"
#include "radio/settings_vars.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <cmath>

namespace {

void TwoUnitsOnAMap()
{
    ElevationGrid.Redim(2100, 2100);
    for (int r = 0; r < 2100; ++r)
        for (int c = 0; c < 2100; ++c)
            ElevationGrid(c, r) = int16_t((c * 7 + r * 13) % 900);
    LandCoverGrid.Redim(2100, 2100);
    MapRecord = {};
    MapRecord.lon = 30;
    MapRecord.lat = 50;
    MapRecord.size = 60;
    ComputeMapCorners(MapRecord);
    InitNetData(1, 2, 1);
    Units(1).lon = MapCorners.lon4 + 0.01f;
    Units(1).lat = MapCorners.lat4 + 0.01f;
    Units(2).lon = MapCorners.lon2 - 0.01f;
    Units(2).lat = MapCorners.lat2 - 0.01f;
    MaxPflPts = 2000;
}

void BM_GridProfile2000(benchmark::State& state)
{
    TwoUnitsOnAMap();
    int16_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = GridProfile(1, 2));
    benchcheck::Check(state, n == 2000, "the profile has not the 2000 intervals expected");
    state.SetItemsProcessed(state.iterations() * 2001);
}
BENCHMARK(BM_GridProfile2000);

void BM_PatternGainAllDirections(benchmark::State& state)
{
    static QTemporaryDir dir;
    QFile f(dir.path() + "/b.ant");
    f.open(QIODevice::WriteOnly);
    for (int l = 0; l < 720; ++l)
        f.write(QByteArray::number(-std::fabs(std::remainder(l, 360.0)) / 9) + "\r\n");
    f.close();
    AntennaFolder = dir.path() + "/";
    ResetAntennaPatternCache();
    const int slot = LoadAntennaPattern(QStringLiteral("b.ant"));
    benchcheck::Check(state, slot > 0, "the antenna pattern did not load");
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int el = -90; el <= 90; ++el)
            for (int az = 0; az < 360; ++az)
                sum += AntennaGain(float(az), float(el), 45, 5, slot);
        benchmark::DoNotOptimize(sum);
    }
    benchcheck::Check(state, sum < 0, "the pattern gave no gain below its peak");
    state.SetItemsProcessed(state.iterations() * 181 * 360);
}
BENCHMARK(BM_PatternGainAllDirections);

void BM_LinkBudget(benchmark::State& state)
{
    TwoUnitsOnAMap();
    // The profile build leaves the azimuths (and the distance) the budget reads.
    benchcheck::Check(state, GridProfile(1, 2) > 0 && LinkResults.Distance > 0, "no profile for the link budget");
    // What the budget itself fills: the system gains and the input fields of the
    // parameter block. Cleared first, read only after the loop (a result handed to
    // DoNotOptimize by reference can come back stale from this compiler at -O3).
    LinkResults.SystemGainAB = LinkResults.SystemGainBA = 0;
    PropParams.Frequency = 0;
    for (auto _ : state) {
        LinkBudget(1, 2, 1);
        benchmark::ClobberMemory();
    }
    // Two default systems (10 W, -107 dBm, 0.5 dB line loss, 2 dBi) without a pattern:
    // 40 + 107 - 1 + 4 = 150 dB each way, on the mid frequency of the default net.
    benchcheck::Check(state,
                      std::fabs(LinkResults.SystemGainAB - 150) < 1e-4 && std::fabs(LinkResults.SystemGainBA - 150) < 1e-4
                          && PropParams.Frequency == 146,
                      "the link budget left no system gain or no parameter block");
}
BENCHMARK(BM_LinkBudget);

}  // namespace

OVX_BENCH_MAIN()
