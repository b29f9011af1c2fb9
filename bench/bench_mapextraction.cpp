// The map extraction of the map properties window from a local SRTM tile: a 2000 by
// 2000 map over the real tile N44W072 (grid fill, tile read, statistics through the
// engine, land cover off, no picture).
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/programfolder.h"
#include "runtime/unzip.h"
#include "terrain/mapproperties.h"
#include "terrain/settings_vars.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

// Times the map extraction on one real elevation tile, with its inputs set through global settings
// and a request record. The tile is unpacked once into a temporary folder that lasts for the whole
// run, and an empty path means the unpacking failed, which ends the benchmark before a setting is
// touched. The extraction leaves its result in the global grid and map record, and these are
// checked after the timed loop for size and relief.
QString TileFolder()
{
    static QTemporaryDir dir;
    static bool unpacked = UnzipFile(QStringLiteral(OVX_REFERENCE_DIR "/srtm/N44W072.hgt.zip"), dir.path());
    return unpacked ? dir.path() : QString();
}

void BM_MapExtraction2000(benchmark::State& state)
{
    const QString folder = TileFolder();
    if (!benchcheck::Check(state, !folder.isEmpty(), "real SRTM tile not available"))
        return;
    static QTemporaryDir settings;
    SettingsFilePath = settings.path() + "/ovx.ini";
    EngineFolder = QCoreApplication::applicationDirPath() + "/../bin";
    OperationHooks.ProcessEvents = [] {};
    SrtmInternet = 2;
    SrtmLocalPath = folder;
    LandCoverMode = false;
    MapExtractionRequest r;
    // A tile is named by its south-west corner, so N44W072 spans 44 to 45 north and 72 to 71 west,
    // and this point is its centre.
    r.record.lat = 44.5f;
    r.record.lon = -71.5f;
    r.record.size = 100;
    r.width = 2000;
    r.height = 2000;
    r.rows[0] = {SourceSrtm, folder};
    r.ignoreMissing = true;
    r.noData = -1;
    MapExtractionSteps steps;
    steps.loadLandCover = [] { return true; };
    for (auto _ : state) {
        const MapExtractionOutcome outcome = MapExtraction(r, steps);
        benchcheck::Check(state, outcome == MapExtractionOutcome::Done, "the extraction failed");
        benchmark::DoNotOptimize(ElevationGrid.data());
    }
    // A width of 2000 counted from 0 ends at index 1999.
    benchcheck::Check(state, ElevationGrid.UpperX() >= 1999 && MapRecord.hmax > MapRecord.hmin,
                      "the extracted map has no relief");
    state.SetLabel(QStringLiteral("hmin %1 hmax %2 hmoy %3")
                       .arg(MapRecord.hmin)
                       .arg(MapRecord.hmax)
                       .arg(MapRecord.hmoy)
                       .toStdString());
}
BENCHMARK(BM_MapExtraction2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the benchmark asks for applicationDirPath.
    QCoreApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
