#include "radio/linkbudget.h"

#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "terrain/settings_vars.h"

#include <algorithm>
#include <cmath>

namespace {
// A transmitter power of 0 W or less counts as this many W (-90 dBm).
constexpr double kMinTxPowerW = 1e-12;

// Power in dBm of a transmitter of w watts.
double PowerDbm(float w) { return 10.0 * std::log10(std::max(kMinTxPowerW, double(w))) + 30.0; }

// The parameters of a net, or those a new net gets when net lies outside the
// tables (made by SetNetDefaults itself on a scratch record).
NetRecord NetOrDefaults(int net)
{
    if (Nets.InBounds(net))
        return Nets(net);
    std::vector<NetRecord>& raw = Nets.raw();
    raw.emplace_back();
    SetNetDefaults(Nets.Upper());
    const NetRecord defaults = raw.back();
    raw.pop_back();
    return defaults;
}
}  // namespace

void LinkBudget(int unitA, int unitB, int net)
{
    const int sA = NetMemberSystem.Get(net, unitA, 0);
    const int sB = NetMemberSystem.Get(net, unitB, 0);
    const bool haveA = RadioSystems.InBounds(sA), haveB = RadioSystems.InBounds(sB);

    // 1. The systems' own antenna gains.
    const double gA = haveA ? double(RadioSystems(sA).AntennaGain) : 0.0;
    const double gB = haveB ? double(RadioSystems(sB).AntennaGain) : 0.0;

    // 2. Elevation angles each way.
    LinkResults.ElevationAB = UnitElevationAngle(net, unitA, unitB);
    LinkResults.ElevationBA = UnitElevationAngle(net, unitB, unitA);

    // 3. Antenna gains toward the path (pattern plus system gain).
    LinkResults.PathGainA = haveA ? NetAntennaGain(net, unitA, float(LinkResults.AzimuthAB), float(LinkResults.ElevationAB)) + gA : 0.0;
    LinkResults.PathGainB = haveB ? NetAntennaGain(net, unitB, float(LinkResults.AzimuthBA), float(LinkResults.ElevationBA)) + gB : 0.0;

    // 4.-7. System gains: transmitter power in dBm less both line losses and the
    // receiver threshold, first with the systems' own antenna gains (nominal), then
    // with the gains toward the path; both directions get both antenna gains.
    if (haveA && haveB) {
        const SystemRecord& a = RadioSystems(sA);
        const SystemRecord& b = RadioSystems(sB);
        const double lossA = UnitLineLoss(net, unitA), lossB = UnitLineLoss(net, unitB);
        const double ab = PowerDbm(a.TxPower) - lossA - lossB - double(b.RxThreshold);
        const double ba = PowerDbm(b.TxPower) - lossB - lossA - double(a.RxThreshold);
        LinkResults.NominalSystemGain = {ab + gA + gB, ba + gA + gB};
        LinkResults.SystemGainAB = ab + LinkResults.PathGainA + LinkResults.PathGainB;
        LinkResults.SystemGainBA = ba + LinkResults.PathGainA + LinkResults.PathGainB;
    } else {
        LinkResults.NominalSystemGain = {0.0, 0.0};
        LinkResults.SystemGainAB = 0;
        LinkResults.SystemGainBA = 0;
    }

    // 8.-12. The parameter block from the net. The urban or forest extra loss (the
    // hundreds of VariabilityMode) is asked for only when the net has one and land
    // cover is not in use.
    const NetRecord n = NetOrDefaults(net);
    PropParams.Refractivity = n.Refractivity;
    PropParams.Polarization = n.Polarization;
    PropParams.Permittivity = n.Permittivity;
    PropParams.Conductivity = n.Conductivity;
    PropParams.Climate = n.Climate;
    PropParams.VariabilityMode = (NetExtraLoss.Get(net, 0.0) > 0 && !LandCoverMode)
                                     ? n.VariabilityMode
                                     : int16_t(n.VariabilityMode % 100);
    PropParams.HeightA = UnitAntennaHeight(net, unitA);
    PropParams.HeightB = UnitAntennaHeight(net, unitB);
    PropParams.PctTime = n.PctTime;
    PropParams.PctLocation = n.PctLocation;
    PropParams.PctSituation = n.PctSituation;
    PropParams.Frequency = double(n.FreqMin + n.FreqMax) * 0.5;
}
