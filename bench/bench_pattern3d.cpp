// The shaded 3-D view of the antenna pattern viewer: 65,341 gains and 64,800
// quadrilaterals of a directional pattern, with the antenna's rotation reused
// from the cache of AntennaGain against the rotation made anew for every gain.
// The quadrilaterals are only counted here; the window fills them.
#include "radio/antenna.h"
#include "radio/patternplot.h"
#include "radio/settings_vars.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

int LoadFixture()
{
    AntennaFolder = QStringLiteral(OVX_SOURCE_DIR "/radio/tests/data/");
    ResetAntennaPatternCache();
    return LoadAntennaPattern(QStringLiteral("cos2lobe.ant"));
}

void Surface(benchmark::State& state, const std::function<double(int, int)>& gain)
{
    int quads = 0;
    for (auto _ : state) {
        quads = 0;
        PatternSurface(497, 3, 20, 0xDCDC64, gain, [&](const PatternQuad&) { ++quads; }, [] {});
        benchmark::DoNotOptimize(quads);
    }
    state.counters["quads"] = quads;
    benchcheck::Check(state, quads == 64800, "the surface has not its 64,800 quadrilaterals");
}

void CachedRotation(benchmark::State& state)
{
    const int slot = LoadFixture();
    Surface(state, [&](int j, int i) { return AntennaGain(float(j), float(i), 60, 10, slot); });
}
BENCHMARK(CachedRotation)->Unit(benchmark::kMillisecond);

void RotationPerGain(benchmark::State& state)
{
    const int slot = LoadFixture();
    const AntennaPattern* pattern = &AntennaPatternCache.Patterns[size_t(slot)];
    Surface(state, [&](int j, int i) { return PatternGain(pattern, AntennaRotationFor(60, 10), float(j), float(i)); });
}
BENCHMARK(RotationPerGain)->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
