// Opening and cancelling the network properties window on 100 nets and 2000 units:
// the working copies alone, and the whole window (offscreen).
#include "editors/nets/netedit.h"
#include "editors/nets/ui/frmnet.h"
#include "network/netmodel.h"
#include "terrain/settings_vars.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <QApplication>
#include <QPushButton>

// Times the network properties window on a large synthetic project, first its working copies alone
// and then the whole window built and cancelled. Both benchmarks fill the global network tables
// before their timed loop and work on them in place. A new set of copies or a new window is made
// in every turn, so construction and destruction are part of the measured time.
static void FillProject(int nets, int units)
{
    InitNetData(nets, units, 20);
    for (int n = 1; n <= nets; ++n)
        for (int u = 1; u <= units; ++u) {
            // A third of the units belong to each net: in net 1, unit 2 gets 0x82 and unit 3 gets
            // 0.
            NetMember(n, u) = uint8_t((u + n) % 3 == 0 ? 0x80 | (u % 3) : 0);
            // The value stays within 1 to 20, the third count given to InitNetData: unit 19 gets
            // 20 and unit 20 gets 1.
            NetMemberSystem(n, u) = int16_t(1 + u % 20);
            NetMemberAzimuth(n, u) = int16_t(u % 3600);
        }
    CurrentNet = 1;
    LandCoverMode = false;
}

static void BM_NetCopiesTakeAndRestore(benchmark::State& state)
{
    FillProject(100, int(state.range(0)));
    int slotCount = 0;
    for (auto _ : state) {
        NetWorkingCopies c;
        c.Create();
        for (int s = 1; s <= RadioSystems.Upper(); ++s)
            c.TakeSystem(s);
        for (int n = 1; n <= Nets.Upper(); ++n)
            c.TakeNet(n);
        c.Restore();
        benchmark::DoNotOptimize(slotCount = c.NetSlots());
    }
    benchcheck::Check(state, slotCount >= 100, "the working copies did not take every net");
}
BENCHMARK(BM_NetCopiesTakeAndRestore)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_OpenAndCancelNetWindow(benchmark::State& state)
{
    FillProject(100, int(state.range(0)));
    bool shown = false;
    for (auto _ : state) {
        frmNet w;
        shown = w.findChildren<QWidget*>().size() > 10;
        // click() runs the connected handlers before it returns, so the result can be read without
        // an event loop.
        w.Command3->click();
        benchmark::DoNotOptimize(w.result());
    }
    benchcheck::Check(state, shown, "the network window was not built");
}
BENCHMARK(BM_OpenAndCancelNetWindow)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
