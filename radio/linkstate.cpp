/*
 * Holds the shared results of the last link and derives antenna positions and line losses from the
 * net, system and unit tables. Both derivations go through PlaceAntenna, so an altitude and a mast
 * height end up as the same kind of value.
 */
#include "radio/linkstate.h"

#include "radio/settings_vars.h"   // FixElevThreshold

#include <algorithm>

PathProfileArrays PathProfile;
LinkResultsRecord LinkResults;

float UnitAntennaHeight(int net, int unit)
{
    if (net <= 0 || unit <= 0 || !NetMemberHeight.InBounds(net, unit))
        return 0;
    // An own height of 0 means that none is set.
    const float own = NetMemberHeight(net, unit);
    if (own != 0)
        return own;
    const int s = NetMemberSystem.Get(net, unit, 0);
    if (!RadioSystems.InBounds(s))
        return 0;
    return RadioSystems(s).AntennaHeight;
}

bool IsAntennaAltitude(double height, float threshold) { return threshold > 0 && float(height) >= threshold; }

AntennaPlace PlaceAntenna(double ground, double height, float threshold)
{
    // With a threshold of 1000 and ground at 300 m, a height of 1200 is a top at 1200 m on a 900 m
    // mast, while 30 puts the top at 330 m.
    if (IsAntennaAltitude(height, threshold))
        return {height, height - ground};
    return {ground + height, height};
}

AntennaPlace PlaceAntenna(double ground, double height) { return PlaceAntenna(ground, height, FixElevThreshold); }

AntennaPlace UnitAntennaPlace(int net, int unit)
{
    if (!Units.InBounds(unit))
        return {};
    return PlaceAntenna(Units(unit).elevation, UnitAntennaHeight(net, unit));
}

float UnitLineLoss(int net, int unit)
{
    if (!NetMemberSystem.InBounds(net, unit))
        return 0;
    const int s = NetMemberSystem(net, unit);
    if (!RadioSystems.InBounds(s))
        return 0;
    float loss = RadioSystems(s).LineLoss;
    const float own = NetMemberHeight.Get(net, unit, 0);
    if (own > 0) {
        // The cable runs up the mast: a height given as an altitude counts by the
        // mast it makes on this unit's ground, and so does the system's height.
        const double ground = Units.InBounds(unit) ? double(Units(unit).elevation) : 0.0;
        const float mast = float(PlaceAntenna(ground, own).aboveGround);
        const float systemMast = float(PlaceAntenna(ground, RadioSystems(s).AntennaHeight).aboveGround);
        // A mast 10 m above the system's at 0.1 dB per metre adds 1 dB; a much shorter one stops
        // at 0.
        loss = std::max(0.0f, (mast - systemMast) * SystemCableLoss.Get(s, 0) + loss);
    }
    return loss;
}
