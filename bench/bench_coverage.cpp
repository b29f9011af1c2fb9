// Speed of the coverage computations with the real propagation engine on a
// deterministic synthetic 500 x 500 map (one picture pixel per grid cell):
// the combined coverage with 1 and with 4 stations (CombSize 1; frames, data file
// and signal file off) and the polar coverage of one station over the full circle
// at 1 degree out to the picture edge. One warm-up, then the median of 5.
#include <benchmark/benchmark.h>

#include "radio/linkmargin.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/studies/combined.h"
#include "engine/lrnew.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "terrain/gridcell.h"
#include "render/keep.h"
#include "runtime/programfolder.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kCells = 500;
constexpr float kMapKm = 50.0f;   // north-south extent: 100 m per cell

struct Scene {
    std::unique_ptr<PictureBox> box;
    PicValues values;
    QTemporaryDir folder;

    Scene()
    {
        ElevationGrid.Redim(kCells, kCells);
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                ElevationGrid(x, y) = int16_t(300 + 150 * std::sin(x / 40.0) * std::cos(y / 55.0) + 40 * std::sin((x + y) / 9.0));
        LandCoverGrid.Redim(1, 1);
        MapRecord = {};
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = kMapKm;
        ComputeMapCorners(MapRecord);
        box = std::make_unique<PictureBox>();
        box->Resize(kCells, kCells);
        box->Cls();
        values.Pictype = 1;
        values.lon1 = MapCorners.lon1; values.lat1 = MapCorners.lat1;
        values.lon2 = MapCorners.lon2; values.lat2 = MapCorners.lat2;
        values.lon3 = MapCorners.lon3; values.lat3 = MapCorners.lat3;
        values.lon4 = MapCorners.lon4; values.lat4 = MapCorners.lat4;
        values.Mapmode = 0;   // grey already: no question
        SetProgramFolder(folder.path());

        InitNetData(1, 6, 1);
        Nets(1).FreqMin = Nets(1).FreqMax = 450;
        RadioSystems(1) = SystemRecord{10, -107, 1, 2, 15, {}};
        const double pos[6][2] = {{250, 250}, {10, 10}, {120, 120}, {380, 120}, {120, 380}, {380, 380}};
        for (int u = 1; u <= 6; ++u) {
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
            Units(u).lon = float(MapCorners.lon1 + pos[u - 1][0] * (MapCorners.lon2 - MapCorners.lon1) / (kCells - 1));
            Units(u).lat = float(MapCorners.lat1 - pos[u - 1][1] * (MapCorners.lat1 - MapCorners.lat4) / (kCells - 1));
            Units(u).elevation = float(ElevationGrid(int(pos[u - 1][0]), kCells - 1 - int(pos[u - 1][1])));
            UnitAntennaFile(u) = QStringLiteral("omni.ant");
        }
        LinkMarginEngine = [] { return LRnewCall(&LRnew); };
        CurrentCoverageTarget = [this] {
            CoverageTarget t;
            t.box = box.get();
            t.values = &values;
            t.commit = [](const QString&) { return true; };
            return t;
        };
        std::printf("map %dx%d cells, %.0f km, 450 MHz, 10 W, -107 dBm, 15 m antennas; stations at (120,120) "
                    "(380,120) (120,380) (380,380), mobile at (10,10); polar centre (250,250); hardware threads %u\n",
                    kCells, kCells, double(kMapKm), std::thread::hardware_concurrency());
    }
};

Scene& TheScene()
{
    static Scene s;
    return s;
}

void BM_CombinedCoverage(benchmark::State& state)
{
    Scene& s = TheScene();
    const int stations = int(state.range(0));
    for (int u = 1; u <= 6; ++u)
        UnitSelected(u) = (u >= 3 && u < 3 + stations) ? 1 : 0;
    CombNet = 1;
    CombMobile = 2;
    CombSize = 1;
    CombThresholdMode = 1;
    CombThresholds(1) = -107;
    CombThresholds(5) = -57;
    UseSelection = 0;
    IntfSI = 0;
    PlotFlags = 0;
    for (auto _ : state) {
        s.box->Cls();
        benchmark::DoNotOptimize(CombinedCoverage());
    }
    const double links = double(stations) * kCells * kCells;
    state.counters["links_per_s"] = benchmark::Counter(links, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = 1;
}

void BM_PolarCoverage(benchmark::State& state)
{
    Scene& s = TheScene();
    PlotUnits = {1, 2, 1};
    AztMin = 0; AztMax = 360; AztInc = 1;
    DMax = 1000; DMin = 0.01f;
    CovDir = 0; CovAntDraw = 0;
    ThresholdMode = 1;
    CovLow = -107; CovHigh = -57;
    AreaStyle = 1; ColorArea = 0;
    PlotFlags = 0;
    PatternFile = QStringLiteral("omni.ant");
    for (auto _ : state) {
        s.box->Cls();
        benchmark::DoNotOptimize(PolarCoverage());
    }
    state.counters["threads"] = 1;
}

BENCHMARK(BM_CombinedCoverage)->Arg(1)->Arg(4)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PolarCoverage)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    TheScene();
    // Warm-up: one polar run (loads the engine paths and the caches).
    PlotUnits = {1, 2, 1};
    AztMin = 0; AztMax = 360; AztInc = 10;
    ThresholdMode = 1; CovLow = -107; CovHigh = -57; AreaStyle = 1; ColorArea = 0; PlotFlags = 0;
    DMax = 1000;
    PolarCoverage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
