// Sorting 2000 units of 50 nets by name, with every per-unit table moved along.
#include "editors/units/unitarrange.h"
#include "network/netmodel.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <random>

// Each iteration rebuilds the project with the clock paused, because a sorted project would give
// the next sort nothing to move. Only ArrangeUnitData is timed. The generator's fixed seed yields
// the same names on every run, so results can be compared.
static void FillProject(int units, int nets)
{
    InitNetData(nets, units, 4);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter(0, 25);
    for (int u = 1; u <= units; ++u) {
        QString name;
        for (int k = 0; k < 8; ++k)
            name += QChar(u'a' + letter(rng));
        // Every 50th unit has an empty name, 40 of 2000, so the sort also meets equal keys.
        Units(u).name = FixedText(u % 50 == 0 ? QString() : name, kUnitNameLength);
        UnitNote(u) = QStringLiteral("note %1").arg(u);
        for (int n = 1; n <= nets; ++n)
            NetMemberAzimuth(n, u) = int16_t(u % 3 == 0 ? 10000 + (u % units) + 1 : u % 3600);
    }
    LinkCache.Redim(nets, 10);
}

static void BM_SortUnits(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FillProject(int(state.range(0)), 50);
        state.ResumeTiming();
        const unitarrange::Permutation p = unitarrange::ArrangeUnitData(unitarrange::Sort);
        benchmark::DoNotOptimize(p.order.data());
        // Units count from 1, hence one entry more than there are units.
        benchcheck::Check(state, p.Moved() && p.order.size() == size_t(state.range(0)) + 1,
                          "the sort moved no unit");
    }
}
BENCHMARK(BM_SortUnits)->Arg(2000)->Unit(benchmark::kMillisecond);

OVX_BENCH_MAIN()
