// Point elevation and the map file: a lookup in the tile already open (two reads of
// 4 bytes), a lookup that changes tile each time (name search and open), and the
// save and open of a 600 by 400 map with land cover.
#include "runtime/unzip.h"
#include "terrain/mapmodel.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {

// The real tile N44W072, unpacked into a temporary folder once.
QString TileFolder()
{
    // Both statics are set on the first call, so the tile is unpacked once and the folder lasts
    // until the program exits. A failed unpack is remembered too: each later call returns an empty
    // string, which the callers check before timing.
    static QTemporaryDir dir;
    static bool unpacked = UnzipFile(QStringLiteral(OVX_REFERENCE_DIR "/srtm/N44W072.hgt.zip"), dir.path());
    return unpacked ? dir.path() : QString();
}

void BM_LookupInOpenTile(benchmark::State& state)
{
    const QString folder = TileFolder();
    if (!benchcheck::Check(state, !folder.isEmpty(), "real SRTM tile not available"))
        return;
    float e = 0;
    double lat = 44.3, lon = -71.3;
    bool found = true;
    for (auto _ : state) {
        // The lookup stands left of && so that it still runs after an earlier failure.
        found = GetSrtmElevation(lat, lon, e, folder) && found;
        // The walk starts at 44.3 and wraps from 44.99 to 44.01, so with the longitude fixed at
        // -71.3 each point stays inside N44W072 and the tile need not change.
        lat += 0.000137;
        if (lat >= 44.99)
            lat = 44.01;
    }
    benchcheck::Check(state, found && e > 0, "a lookup found no elevation");
}
BENCHMARK(BM_LookupInOpenTile);

void BM_LookupReopeningTheTile(benchmark::State& state)
{
    const QString folder = TileFolder();
    if (!benchcheck::Check(state, !folder.isEmpty(), "real SRTM tile not available"))
        return;
    float e = 0;
    bool found = true;
    for (auto _ : state) {
        // Closing the slot inside the timed loop forces the next lookup to open the tile again;
        // without it this would measure the open-tile case.
        CloseTileFile(TileSlotSrtm);
        found = GetSrtmElevation(44.5, -71.5, e, folder) && found;
    }
    benchcheck::Check(state, found && e > 0, "a lookup found no elevation");
}
BENCHMARK(BM_LookupReopeningTheTile);

// Fills the global grids and map record that SaveMapFile writes, for both map benchmarks.
void MakeMap()
{
    ElevationGrid.Redim(600, 400);
    LandCoverGrid.Redim(600, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            // The largest value, 599 * 3 + 399 = 2196, fits in int16_t.
            ElevationGrid(x, y) = static_cast<int16_t>(x * 3 + y);
            LandCoverGrid(x, y) = static_cast<uint8_t>((x + y) % 15);
        }
    MapRecord.size = 50;
    MapRecord.lat = 45;
    ComputeMapCorners(MapRecord);
}

void BM_SaveMap600x400(benchmark::State& state)
{
    QTemporaryDir dir;
    MakeMap();
    const QString path = dir.path() + QStringLiteral("/bench.map");
    bool saved = true;
    for (auto _ : state)
        saved = SaveMapFile(path) && saved;
    // Elevations alone take 600 * 400 * 2 = 480,000 bytes, so the file must be larger than that.
    benchcheck::Check(state, saved && QFile(path).size() > 600 * 400 * 2, "the map file was not written");
}
BENCHMARK(BM_SaveMap600x400);

void BM_OpenMap600x400(benchmark::State& state)
{
    QTemporaryDir dir;
    MakeMap();
    const QString path = dir.path() + QStringLiteral("/bench.map");
    SaveMapFile(path);
    LandCoverMode = true;
    bool opened = true;
    for (auto _ : state)
        opened = OpenMapFile(path) && opened;
    // UpperX is the last index, not the width, hence 599 for 600 columns.
    benchcheck::Check(state, opened && ElevationGrid.UpperX() == 599 && ElevationGrid(599, 399) == 599 * 3 + 399,
                      "the map file was not read back");
}
BENCHMARK(BM_OpenMap600x400);

}  // namespace

OVX_BENCH_MAIN()
