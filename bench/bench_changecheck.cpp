// The unsaved-change check of an edit span (what opening and closing the unit
// window adds): the copy of the project the span keeps when it begins and the
// comparison when it ends, on 100 nets x 1,000 units and 1,000 nets x 4,000 units.
#include "network/netmodel.h"
#include "network/projectedit.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

void FillProject(int nets, int units)
{
    InitNetData(nets, units, 20);
    for (int u = 1; u <= units; ++u) {
        Units(u).name = FixedText(QStringLiteral("Станція %1").arg(u), kUnitNameLength);
        Units(u).lat = 48 + u * 1e-4f;
        UnitNote(u) = QStringLiteral("примітка %1").arg(u);
        for (int n = 1; n <= nets; ++n) {
            NetMember(n, u) = uint8_t((u + n) % 3 == 0 ? 0x80 | (u % 3) : 0);
            NetMemberSystem(n, u) = int16_t(1 + u % 20);
            NetMemberHeight(n, u) = float(u % 30);
            NetMemberAzimuth(n, u) = int16_t(u % 3600);
        }
    }
}

// A span over a window that changes nothing: no mark.
void BM_EditSpanUnchanged(benchmark::State& state)
{
    FillProject(int(state.range(0)), int(state.range(1)));
    NetModified = false;
    for (auto _ : state) {
        const ProjectEdit edit;
    }
    benchcheck::Check(state, !NetModified, "an unchanged project was marked");
}
BENCHMARK(BM_EditSpanUnchanged)->Args({100, 1000})->Args({1000, 4000})->Unit(benchmark::kMillisecond);

// A span in which the last cell of the largest table changes: marked.
void BM_EditSpanWithAChange(benchmark::State& state)
{
    const int nets = int(state.range(0)), units = int(state.range(1));
    FillProject(nets, units);
    bool marked = true;
    for (auto _ : state) {
        NetModified = false;
        {
            const ProjectEdit edit;
            NetMemberHeight(nets, units) += 1;
        }
        marked = marked && NetModified;
    }
    benchcheck::Check(state, marked, "a change was not marked");
}
BENCHMARK(BM_EditSpanWithAChange)->Args({100, 1000})->Args({1000, 4000})->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
