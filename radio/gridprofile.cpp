#include "radio/gridprofile.h"

#include "network/netmodel.h"
#include "terrain/gridcell.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <algorithm>
#include <cmath>

namespace {

// Grid position of a point: columns from corner 1's longitude (the difference
// brought into -180..180, so that a map across the 180th meridian works), rows
// from corner 3's latitude.
void GridPosition(float lon, float lat, float& x, float& y)
{
    double dLon = double(lon) - double(MapCorners.lon1);
    if (dLon > 180)
        dLon -= 360;
    else if (dLon < -180)
        dLon += 360;
    x = static_cast<float>(dLon * (double(ElevationGrid.UpperX()) / (double(MapCorners.lon2) - double(MapCorners.lon1))));
    y = static_cast<float>((double(lat) - double(MapCorners.lat3))
                           * (double(ElevationGrid.UpperY()) / (double(MapCorners.lat2) - double(MapCorners.lat3))));
}

bool OnAxis(float v, int upper) { return std::isfinite(v) && v >= 0 && v <= float(upper); }
}  // namespace

int32_t ProfileIntervalLimit() { return std::clamp<int32_t>(MaxPflPts, 0, kEngineMaxIntervals); }

int16_t GridProfile(int unitA, int unitB)
{
    LinkResults.MinHeight = 0;
    LinkResults.MaxHeight = 0;
    LinkResults.Distance = 0;
    PathProfile.PointClass.fill(0);
    PathProfile.CurvedProfile.fill(0);
    PathProfile.Heights.fill(0);

    UnitAzimuths(unitA, unitB, LinkResults.AzimuthAB, LinkResults.AzimuthBA);

    int16_t n = 0;
    if (Units.InBounds(unitA) && Units.InBounds(unitB)) {
        GridProfileRange range;
        n = SampleGridProfile(Units(unitA).lon, Units(unitA).lat, Units(unitB).lon, Units(unitB).lat,
                              PathProfile.Heights.data(), PathProfile.PointClass.data(), LinkResults.Distance, &range);
        if (range.found) {
            LinkResults.MinHeight = range.minHeight;
            LinkResults.MaxHeight = range.maxHeight;
        }
    }
    PathProfile.Heights[1] = n;
    return n;
}

int16_t SampleGridProfile(float lonA, float latA, float lonB, float latB, double* heights, uint8_t* classes,
                          double& distanceKm, GridProfileRange* range, int32_t intervalLimit)
{
    const int32_t limit =
        intervalLimit < 0 ? ProfileIntervalLimit() : std::min<int32_t>(intervalLimit, kEngineMaxIntervals);
    distanceKm = 0;
    int16_t n = 0;
    const int upperX = ElevationGrid.UpperX(), upperY = ElevationGrid.UpperY();
    if (MapRecord.size > 0 && upperY > 0) {
        float xA, yA, xB, yB;
        GridPosition(lonA, latA, xA, yA);
        GridPosition(lonB, latB, xB, yB);
        if (OnAxis(xA, upperX) && OnAxis(yA, upperY) && OnAxis(xB, upperX) && OnAxis(yB, upperY)) {
            float minHeight = 9999, maxHeight = -1000;
            const double d = std::sqrt(double(xB - xA) * double(xB - xA) + double(yB - yA) * double(yB - yA));
            distanceKm = d / upperY * double(MapRecord.size);
            n = static_cast<int16_t>(std::nearbyint(std::min(d, double(limit))));
            if (n <= 1) {
                n = 0;
            } else {
                heights[2] = distanceKm / n * 1000;
                GridSampler::Current().Line(xA, yA, xB, yB, n, heights, classes);
                if (range != nullptr) {
                    for (int i = 0; i <= n; ++i) {
                        float e = static_cast<float>(heights[size_t(i) + 3]);
                        if (minHeight > e)
                            minHeight = e;
                        e = static_cast<float>(double(e) + GetClutterHeight(classes[size_t(i) + 3]));
                        if (maxHeight < e)
                            maxHeight = e;
                    }
                }
            }
            if (range != nullptr) {
                range->found = true;
                range->minHeight = minHeight;
                range->maxHeight = maxHeight;
            }
        }
    }
    heights[1] = n;
    return n;
}
