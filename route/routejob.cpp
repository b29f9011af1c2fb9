/*
 * Computes the radio link between a central unit and a mobile one at a single route point.
 * ComputeRoutePoint builds the terrain profile, corrects its two ends, runs the link engine and
 * combines gains and losses into a signal. The steps pass their values through the shared
 * PathProfile, LinkResults and PropParams, so their order matters and two points can't be computed
 * at the same time.
 */
#include "route/routejob.h"

#include "radio/linkmargin.h"   // first: the engine's PropParams type, before the instance hides it
#include "coverage/plots/coveragestate.h"
#include "network/netmodel.h"
#include "platform/numeric.h"
#include "radio/antenna.h"
#include "radio/gridprofile.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "terrain/pathprofile.h"
#include "terrain/settings_vars.h"

#include <algorithm>
#include <cmath>

namespace {

// A unit whose system number is out of bounds gets a threshold of 0.
double ThresholdOf(int net, int unit)
{
    const int s = NetMemberSystem.Get(net, unit);
    return RadioSystems.InBounds(s) ? RadioSystems(s).RxThreshold : 0.0;
}

}  // namespace

// Direction 2 means both ways, where the weaker one counts: if A to B has the larger gain, the
// central station is the receiver. This matches the choice in ComputeRoutePoint, where equal gains
// also leave unit B receiving.
bool RouteCentralReceives(int direction, double gainAB, double gainBA)
{
    return direction == 1 || (direction == 2 && gainAB > gainBA);
}

// Treats the short step as flat: longitude is shrunk by the cosine of the mean latitude, and the
// height difference, in metres, is turned into kilometres. The latitudes and longitudes are in
// degrees.
double RouteDistanceKm(double lat1, double lon1, double h1, double lat2, double lon2, double h2)
{
    const double dh = (h2 - h1) * 0.001;
    const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) * 0.5 * num::kDegToRadMap) * num::kDegToRadMap
                      * num::kEarthRadiusKm;
    const double dy = (lat2 - lat1) * num::kDegToRadMap * num::kEarthRadiusKm;
    return std::sqrt(dh * dh + dx * dx + dy * dy);
}

RoutePointResult ComputeRoutePoint(const RoutePointSetup& s)
{
    RoutePointResult r;
    if (!Units.InBounds(s.unitA) || !Units.InBounds(s.unitB))
        return r;
    auto& heights = PathProfile.Heights;
    const int last = int(heights.size()) - 1;   // the highest entry the profile holds
    // 1. The terrain profile from the central station to the point.
    int n = 0;
    if (ElevationFromFiles != 0) {
        // Entry 1 carries the number of intervals. A count that is not finite, negative or too
        // large becomes -1, which the check below reports as a fault; a profile that could not be
        // built leaves n at 0.
        heights[1] = 0;
        const UnitRecord& a = Units(s.unitA);
        const UnitRecord& b = Units(s.unitB);
        if (BuildPathProfile(a.lat, a.lon, UnitAntennaPlace(s.net, s.unitA).aboveSea, b.lat, b.lon,
                             UnitAntennaPlace(s.net, s.unitB).aboveSea, 0, 0)) {
            const double v = std::nearbyint(heights[1]);
            n = std::isfinite(v) && v >= 0 && v <= last ? int(v) : -1;
        }
    } else {
        n = GridProfile(s.unitA, s.unitB);
    }
    // Elevations run from entry 3 to entry n + 3, so it is n + 3 that must fit, not n.
    if (n < 0 || n + 3 > last) {
        r.fault = true;   // a profile beyond what the arrays hold
        r.why = RoutePointFault::ProfileTooLong;
        return r;
    }
    r.intervals = n;
    // 2., 3. The ends of the profile.
    heights[3] = Units(s.unitA).elevation;
    if (s.useFileHeights)
        heights[size_t(n + 3)] = s.fileHeight;
    r.ground = s.useFileHeights ? double(s.fileHeight) : heights[size_t(n + 3)];
    r.distance = LinkResults.Distance;
    // Without an interval there is no link to compute; the shared results are zeroed so that
    // nothing from an earlier point lingers in them.
    if (n < 1) {
        LinkResults.AzimuthAB = 0;
        LinkResults.ElevationAB = 0;
        PropParams.UrbanLoss = 0;
        PropParams.ForestLoss = 0;
        return r;
    }
    // 4. The link at the point.
    r.elevationAngle = ProfileElevationAngle(n, 0);
    r.azimuth = LinkResults.AzimuthAB;
    bool engineFailed = false;
    LinkMargin(int16_t(s.unitA), int16_t(s.unitB), int16_t(s.net), 1, &engineFailed);
    if (engineFailed)
        ShowEngineFailure();   // the point goes on with the 1000 dB loss
    double base = 0;
    switch (s.direction) {
    case 0:
        base = NominalGainAB();
        r.receiver = s.unitB;
        break;
    case 1:
        base = NominalGainBA();
        r.receiver = s.unitA;
        break;
    default:
        // With gains of 150 from A to B and 145 back, base is 145 and unit A is the receiver.
        base = std::min(NominalGainAB(), NominalGainBA());
        r.receiver = base != NominalGainAB() ? s.unitA : s.unitB;
        break;
    }
    // With a base of 145, an antenna gain of -3 and a path loss of 135, the signal is 7 dB.
    r.signal = base + AntennaGain(r.azimuth, r.elevationAngle, s.antennaAzimuth, s.antennaTilt, s.patternSlot)
               - PropParams.PathLoss;
    r.threshold = ThresholdOf(s.net, r.receiver);
    r.urbanLoss = PropParams.UrbanLoss;
    r.forestLoss = PropParams.ForestLoss;
    r.lineOfSight = PropParams.LineOfSight;
    // One value that is not finite discards the entire result, so a caller never gets a partly
    // filled point along with the fault.
    if (!std::isfinite(r.signal) || !std::isfinite(r.distance) || !std::isfinite(r.azimuth)
        || !std::isfinite(r.elevationAngle) || !std::isfinite(r.ground)) {
        r = RoutePointResult{};
        r.fault = true;
        r.why = RoutePointFault::NoValue;
    }
    return r;
}
