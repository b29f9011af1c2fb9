#include "radio/linkstate.h"

#include <algorithm>

PathProfileArrays PathProfile;
LinkResultsRecord LinkResults;

float UnitAntennaHeight(int net, int unit)
{
    if (net <= 0 || unit <= 0 || !NetMemberHeight.InBounds(net, unit))
        return 0;
    const float own = NetMemberHeight(net, unit);
    if (own != 0)
        return own;
    const int s = NetMemberSystem.Get(net, unit, 0);
    if (!RadioSystems.InBounds(s))
        return 0;
    return RadioSystems(s).AntennaHeight;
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
    if (own > 0)
        loss = std::max(0.0f, (own - RadioSystems(s).AntennaHeight) * SystemCableLoss.Get(s, 0) + loss);
    return loss;
}
