// Route reading: a 100,000-record NMEA log ("$GPRMC" every 5 m or so, heading
// north-east) read and resampled at a 10 m step, every point inside the picture.
#include "route/routereader.h"
#include "runtime/operation.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QString NmeaLog()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/log.txt");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        double lat = 48.0, lon = 11.0;
        for (int i = 0; i < 100000; ++i) {
            const double latMin = (lat - std::floor(lat)) * 60, lonMin = (lon - std::floor(lon)) * 60;
            f.write(QStringLiteral("$GPRMC,%1,A,%2%3,N,%4%5,E,0.0,0.0,010126,,*00\r\n")
                        .arg(i)
                        .arg(int(lat), 2, 10, QLatin1Char('0'))
                        .arg(latMin, 6, 'f', 3, QLatin1Char('0'))
                        .arg(int(lon), 3, 10, QLatin1Char('0'))
                        .arg(lonMin, 6, 'f', 3, QLatin1Char('0'))
                        .toLatin1());
            lat += 0.00005;
            lon += 0.00004;
        }
    }
    return path;
}

void BM_ReadNmeaLog100k(benchmark::State& state)
{
    const QString path = NmeaLog();
    RunLevel = 1;
    RoutePoints points;
    for (auto _ : state) {
        int16_t heights = 1;
        const RouteReadResult r = ReadRoute(path, 10, [](float, float) { return true; }, points, heights);
        benchmark::DoNotOptimize(r);
    }
    state.counters["points"] = double(points.Count());
    RunLevel = 0;
}
BENCHMARK(BM_ReadNmeaLog100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
