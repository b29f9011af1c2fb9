/*
 * Sizes and fills the parallel arrays of the route and sorts a relative signal into one of three
 * colour classes by two thresholds taken from NetLineStyle.
 */
#include "route/routemodel.h"

#include "network/netmodel.h"

int16_t RouteWindowOpen = 0;

void RoutePoints::ClearReading()
{
    Lat.clear();
    Lon.clear();
    Altitude.clear();
    SegmentStart.clear();
}

void RoutePoints::ResetResults()
{
    // Lon gives the length, so this belongs after the last Append.
    const size_t n = Lon.size();
    Signal.assign(n, 0.0f);
    Ground.assign(n, 0.0f);
    Distance.assign(n, 0.0f);
    Odometer.assign(n, 0.0f);
    Azimuth.assign(n, 0.0f);
    ElevAngle.assign(n, 0.0f);
    LineOfSight.assign(n, 0);
}

void RoutePoints::Append(float lat, float lon, float altitude, bool segmentStart)
{
    Lat.push_back(lat);
    Lon.push_back(lon);
    Altitude.push_back(altitude);
    SegmentStart.push_back(segmentStart ? 1 : 0);
}

int RouteLowerThreshold()
{
    // The low seven bits less 50 span -50 to 77; a stored 60 gives 10 dB.
    return (NetLineStyle[0] & 127) - 50;
}

int RouteUpperThreshold()
{
    return (NetLineStyle[1] & 127) - 50;
}

int RouteSignalClass(double signal)
{
    if (signal >= RouteUpperThreshold())
        return 2;
    if (signal > RouteLowerThreshold())
        return 1;
    return 0;
}
