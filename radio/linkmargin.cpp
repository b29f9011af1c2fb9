#include "radio/linkmargin.h"

#include <algorithm>
#include <cmath>

#include "network/netmodel.h"
#include "radio/linkstate.h"
#include "runtime/engine.h"
#include "radio/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"

namespace {

constexpr double kAltitudeMark = 100000.0;
constexpr int kExtraUrban = 1;
constexpr int kExtraForest = 2;

LRnewCall ResolveEngine() {
    if (LinkMarginEngine) return LinkMarginEngine();
    auto* fn = reinterpret_cast<EngineLRnewFn>(EngineExport(kEngineExportLRnew));
    if (fn == nullptr) return {};
    return LRnewCall(fn);
}


}  // namespace

double LinkMargin(std::int16_t unitA, std::int16_t unitB, std::int16_t net, std::int16_t endOnly) {
    (void)unitA;
    (void)unitB;
    PropParamsBlock& p = PropParams;
    const float threshold = FixElevThreshold;
    // Heights marked as altitudes for the call are put back to their exact values
    // afterwards (lowering by 100000 would round away the low bits).
    bool raisedA = false, raisedB = false;
    const double heightA = p.HeightA, heightB = p.HeightB;
    bool failed = false;
    try {
        p.EndPointIndex = endOnly < 1 ? 0 : static_cast<std::int32_t>(std::lrint(PathProfile.Heights[1]));
        p.UrbanLoss = 0;
        p.ForestLoss = 0;
        const int extra = p.VariabilityMode / 100;
        if (extra == kExtraUrban) p.UrbanLoss = NetExtraLoss(net);
        else if (extra == kExtraForest) p.ForestLoss = NetExtraLoss(net);

        const LRnewCall engine = ResolveEngine();
        if (threshold > 0) {
            raisedA = static_cast<float>(p.HeightA) >= threshold;
            raisedB = static_cast<float>(p.HeightB) >= threshold;
            if (raisedA) p.HeightA += kAltitudeMark;
            if (raisedB) p.HeightB += kAltitudeMark;
        }
        if (!engine) {
            failed = true;
        } else {
            const int rc = engine(PathProfile.Heights.data(), PathProfile.PointLoss.data(),
                                  LandCoverClassTables.clutterHeight.data(), LandCoverClassTables.clutterDensity.data(),
                                  PathProfile.PointClass.data(), &p);
            failed = rc != 0;
        }
    } catch (...) {
        failed = true;
    }
    if (raisedA) p.HeightA = heightA;
    if (raisedB) p.HeightB = heightB;
    if (failed) {
        MsgBoxU(QString::fromUtf8(kEngineErrorTitle) + QChar(13) + QString::fromUtf8(kEngineErrorText),
                kEngineErrorStyle);
        p.PathLoss = kFailedPathLoss;
    }
    return std::min(LinkResults.SystemGainAB, LinkResults.SystemGainBA) - p.PathLoss;
}
