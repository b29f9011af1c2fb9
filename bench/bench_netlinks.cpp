// The network link computation over many units (the link stage itself is a fixed
// answer, so the pair loop and the relay levels are what is timed), the network
// drawing of 500 and 1000 units on two map pictures (the link computation of its
// two nets included), and the memory LinkCache takes.
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturehost.h"
#include "radio/netlinks.h"
#include "runtime/operation.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <cmath>
#include <random>

namespace {

// units enabled units spread over a 1 degree square, every unit a member of every
// net; nets alternate voice and cluster (3 relays), all shown.
void Project(int nets, int units)
{
    InitNetData(nets, units, 1);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(0.01f, 0.99f);
    for (int u = 1; u <= units; ++u) {
        Units(u).flags = 1;
        Units(u).lon = 10 + pos(rng);
        Units(u).lat = 49 + pos(rng);
        for (int k = 1; k <= nets; ++k)
            NetMember(k, u) = uint8_t(0x80 | (rng() % 3));
    }
    for (int k = 1; k <= nets; ++k) {
        Nets(k).Topology = int16_t(256 + ((k % 2) ? 0 : 2));
        Nets(k).MaxRelays = 3;
    }
    // A margin falling with the distance between the units, in dB.
    NetLinkStage.profile = [](int, int, int) { return 10; };
    NetLinkStage.margin = [](int i, int j, int) {
        const float dx = Units(i).lon - Units(j).lon, dy = Units(i).lat - Units(j).lat;
        return 20.0 - 60.0 * std::sqrt(double(dx * dx + dy * dy));
    };
    OperationHooks.ProcessEvents = [] {};
}

void BM_ComputeNetLinks(benchmark::State& state)
{
    const int units = int(state.range(0)), nets = int(state.range(1));
    Project(nets, units);
    for (auto _ : state) {
        ComputeNetLinks(0);
        EndOperation();
    }
    long links = 0;
    for (int k = 1; k <= nets; ++k)
        for (int b = 1; b <= units; ++b)
            for (int a = 1; a <= units; ++a)
                links += LinkCache.Get(k, a, b) != 0;
    benchcheck::Check(state, links > 0, "the link computation left no link in the cache");
    state.counters["links"] = double(links);
    state.counters["LinkCacheMB"] = double(nets) * units * units / 1e6;
    LinkCache.Redim(1, 1);
}
BENCHMARK(BM_ComputeNetLinks)
    ->Args({50, 1})->Args({50, 5})->Args({200, 1})->Args({200, 5})->Args({1000, 1})->Args({1000, 5})
    ->Unit(benchmark::kMillisecond);

void BM_LinkCacheDense50x2000(benchmark::State& state)
{
    for (auto _ : state) {
        LinkCache.Redim(50, 2000);
        benchmark::DoNotOptimize(LinkCache.Get(50, 2000, 1999));
    }
    benchcheck::Check(state, LinkCache.UpperNet() == 50 && LinkCache.UpperUnit() == 2000, "the cache was not sized");
    state.counters["MB"] = 50.0 * 2000 * 2000 / 1e6;
    LinkCache.Redim(1, 1);
}
BENCHMARK(BM_LinkCacheDense50x2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawNetworks(benchmark::State& state)
{
    Project(2, int(state.range(0)));
    BindNetLinks();
    PictureHost.unitUpperBound = [] { return Units.Upper(); };
    PicDoc* pictures[2];
    for (PicDoc*& w : pictures) {
        w = NewPictureDoc();
        w->Pictype = 1;
        w->lon1 = w->lon4 = 10;
        w->lon2 = w->lon3 = 11;
        w->lat1 = w->lat2 = 50;
        w->lat3 = w->lat4 = 49;
        w->Picture1->Resize(1000, 1000);
        w->Picture1->Cls();
        w->WithFreeImage = true;
        w->dib = ImageToDib(w->Picture1->Image);
    }
    const QImage blank = pictures[0]->Picture1->Image.copy();
    for (auto _ : state)
        DrawNetworks(0);
    for (PicDoc* w : pictures)
        benchcheck::Check(state, benchcheck::ChangedPixels(blank, w->Picture1->Image) > 0, "the networks were not drawn");
    for (PicDoc* w : pictures)
        delete w;
}
BENCHMARK(BM_DrawNetworks)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
