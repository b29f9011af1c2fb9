// Speed of the propagation engine: LRnew calls per second on a fixed hilly profile at
// 200 and 2000 intervals, far end only (EndPointIndex = n) and every point
// (EndPointIndex = 0), one thread, fresh (LRnew) and through one per-run context
// (LRnewInContext, as the coverage loops call it); then the engine timing test of the data
// parameters window with its table, the time per call at each n and the total.
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/lrnew.h"
#include "terrain/enginetiming.h"

namespace {

constexpr double kSpacing = 90.0;

struct Arrays {
    std::vector<double> heights = std::vector<double>(kEngineArrayEntries, 0.0);
    std::vector<double> pointLoss = std::vector<double>(kEngineArrayEntries, 0.0);
    std::vector<std::uint8_t> classes = std::vector<std::uint8_t>(kEngineArrayEntries, 0);
    double clutterHeight[kEngineClutterClasses] = {};
    double clutterFactor[kEngineClutterClasses] = {};
};

// z = 300 + 150 sin(x/2500) + 60 sin(x/700 + 1) + 20 cos(x/230) m at 90 m spacing.
Arrays HillyProfile(int n) {
    Arrays a;
    a.heights[1] = n;
    a.heights[2] = kSpacing;
    for (int i = 0; i <= n; ++i) {
        const double x = i * kSpacing;
        a.heights[i + 3] = 300 + 150 * std::sin(x / 2500) + 60 * std::sin(x / 700 + 1) + 20 * std::cos(x / 230);
    }
    return a;
}

PropParams FixedParams(int endPointIndex) {
    PropParams p{};
    p.Frequency = 450;
    p.Refractivity = 301;
    p.Permittivity = 15;
    p.Conductivity = 0.005;
    p.Polarization = 1;
    p.Climate = 5;
    p.VariabilityMode = 12;
    p.HeightA = 30;
    p.HeightB = 10;
    p.PctTime = p.PctLocation = p.PctSituation = 50;
    p.PropagationMode = 2;
    p.EndPointIndex = endPointIndex;
    return p;
}

template <bool kInContext>
void RunLRnew(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool everyPoint = state.range(1) != 0;
    Arrays a = HillyProfile(n);
    PropParams p = FixedParams(everyPoint ? 0 : n);
    LRnewContext* context = kInContext ? LRnewContextCreate() : nullptr;
    int last = -1;
    for (auto _ : state) {
        const int rc = kInContext ? LRnewInContext(context, a.heights.data(), a.pointLoss.data(), a.clutterHeight,
                                                   a.clutterFactor, a.classes.data(), &p)
                                  : LRnew(a.heights.data(), a.pointLoss.data(), a.clutterHeight, a.clutterFactor,
                                          a.classes.data(), &p);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
        last = rc;
    }
    // The results are read from the block and the array after the loop: handing a
    // result to DoNotOptimize by reference lets this compiler (GCC 12 at -O3) write a
    // stale copy back over it (the engine's answer was right, the check read
    // garbage). Every loss the engine writes is at least kMinLoss: the far end
    // always, and with EndPointIndex 0 every point after A too.
    const double loss = p.PathLoss;
    bool pointsDone = a.pointLoss[n + 3] == loss;
    for (int i = 1; everyPoint && i < n; ++i)
        pointsDone = pointsDone && a.pointLoss[i + 3] >= kMinLoss;
    benchcheck::Check(state, last == kLRnewOk && std::isfinite(loss) && loss >= kMinLoss,
                      "the engine answered an error or no path loss");
    benchcheck::Check(state, pointsDone, "the engine left a point of the profile without its loss");
    LRnewContextDestroy(context);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(everyPoint ? "EndPointIndex=0 (every point)" : "EndPointIndex=n (far end)");
}

void BM_LRnew(benchmark::State& state) { RunLRnew<false>(state); }
void BM_LRnewInContext(benchmark::State& state) { RunLRnew<true>(state); }

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "every"})
        ->Args({200, 0})
        ->Args({2000, 0})
        ->Args({200, 1})
        ->Args({2000, 1})
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_LRnew)->Apply(Cases);
BENCHMARK(BM_LRnewInContext)->Apply(Cases);

void PrintTimingTest() {
    Arrays a;
    PropParams p{};
    std::vector<EngineTimingStep> steps;
    const auto start = std::chrono::steady_clock::now();
    const QString text = RunEngineTimingTest(a.heights.data(), a.pointLoss.data(), a.classes.data(), a.clutterHeight,
                                             a.clutterFactor, p, LRnew, {}, &steps);
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchcheck::Check(!steps.empty() && !text.isEmpty(), "the engine timing test ran no step");
    std::printf("\nEngine timing test (5 calls per step, every point, 200 km flat path):\n");
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::printf("%s", shown.toUtf8().constData());
    std::printf("%-10s %-14s\n", "intervals", "ms per call");
    for (const auto& s : steps) std::printf("%-10d %-14.3f\n", s.intervals, 1000.0 * s.seconds / kTimingCallsPerStep);
    std::printf("total %.3f s (budget %.0f s)\n", total, kTimingBudgetSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int status = benchcheck::RunAndAnswer(argc, argv);
    PrintTimingTest();
    return status | benchcheck::ExitStatus();
}
