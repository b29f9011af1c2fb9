#include "terrain/mapmodel.h"
#include "runtime/feedback.h"

#include "runtime/operation.h"

#include <QCoreApplication>

#include <cmath>

MapRecordType MapRecord;
MapCornersType MapCorners;
ElevationGridType ElevationGrid;
LandCoverGridType LandCoverGrid;
bool LandCoverGridRead = false;
QString MapFileName;
bool MapModified = false;
QString MapFileOwn;

QString ElevationGridMemoryWhat(qint64 nx, qint64 ny)
{
    return QStringLiteral("сітки висот %1 x %2").arg(nx).arg(ny);
}

QString LandCoverGridMemoryWhat(qint64 nx, qint64 ny)
{
    return QStringLiteral("сітки рослинності %1 x %2").arg(nx).arg(ny);
}


namespace {
// The smallest north-south size of a map, km.
constexpr float kMinMapSizeKm = 0.5f;
}

double MapWidthKm(const MapRecordType& record, int columns, int rows)
{
    return double(record.size) * columns / (rows > 0 ? rows : 1);
}

void ComputeMapCorners(MapRecordType& record)
{
    if (record.size < kMinMapSizeKm)
        record.size = kMinMapSizeKm;

    // Spans in degrees on the 6367 km sphere; the longitude span makes the cells
    // square on the ground at the centre latitude. A grid of one row (or a centre at
    // a pole) leaves the longitude span at 0.
    const double latSpan = record.size / kEarthRadiusKm / kDegToRad;
    double lonSpan = 0;
    const int rows = ElevationGrid.UpperY();
    const int cols = ElevationGrid.UpperX();
    const double cosLat = std::cos(record.lat * kDegToRad);
    if (rows != 0 && cosLat != 0) {
        const double span = latSpan / rows * cols / cosLat;
        if (std::isfinite(span))
            lonSpan = span;
    }

    MapCornersType& c = MapCorners;
    c.lat3 = c.lat4 = static_cast<float>(record.lat - latSpan / 2);
    c.lat1 = c.lat2 = static_cast<float>(record.lat + latSpan / 2);
    c.lon1 = c.lon4 = static_cast<float>(record.lon - lonSpan / 2);
    c.lon2 = c.lon3 = static_cast<float>(record.lon + lonSpan / 2);
}

void InstallMapOperationHooks()
{
    if (!OperationHooks.GridColumns)
        OperationHooks.GridColumns = [] { return ElevationGrid.UpperX(); };
    if (!OperationHooks.GridRows)
        OperationHooks.GridRows = [] { return ElevationGrid.UpperY(); };
}

void ProcessWindowEvents()
{
    LetEventsRun();
}

bool FillElevation(int16_t value)
{
    InstallMapOperationHooks();
    OperationScope op(OperationCode::MapStatistics);
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    for (int x = 0; x < nx; ++x) {
        for (int y = 0; y < ny; ++y)
            ElevationGrid(x, y) = value;
        // Every 8 columns: let the window events run (Stop, redraws) and show progress.
        if (x % 8 == 0) {
            ProcessWindowEvents();
            ShowProgress(static_cast<float>(x));
            if (CurrentFeedback().Stopped())
                break;
        }
    }
    const bool completed = !CurrentFeedback().Stopped();
    return completed;
}
