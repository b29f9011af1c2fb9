#include "radio/linkmargin.h"

#include <algorithm>
#include <cmath>

#include "network/netmodel.h"
#include "radio/linkstate.h"
#include "runtime/engine.h"
#include "radio/settings_vars.h"
#include "runtime/feedback.h"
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

LinkEngineCall CurrentLinkEngine(std::int16_t net) {
    LinkEngineCall c;
    try {
        c.engine = ResolveEngine();
    } catch (...) {
        c.engine = nullptr;
    }
    if (c.engine && !LinkMarginEngine) {
        c.createContext = reinterpret_cast<EngineLRnewContextCreateFn>(EngineExport(kEngineExportLRnewContextCreate));
        c.destroyContext = reinterpret_cast<EngineLRnewContextDestroyFn>(EngineExport(kEngineExportLRnewContextDestroy));
        c.inContext = reinterpret_cast<EngineLRnewInContextFn>(EngineExport(kEngineExportLRnewInContext));
        if (!c.createContext || !c.destroyContext || !c.inContext) {
            c.createContext = nullptr;
            c.destroyContext = nullptr;
            c.inContext = nullptr;
        }
    }
    c.clutterHeight = LandCoverClassTables.clutterHeight.data();
    c.clutterDensity = LandCoverClassTables.clutterDensity.data();
    c.fixThreshold = FixElevThreshold;
    const int extra = PropParams.VariabilityMode / 100;
    c.extraPercent = (extra == kExtraUrban || extra == kExtraForest) ? double(NetExtraLoss(net)) : 0.0;
    return c;
}

LRnewContext* LinkEngineContext::For(const LinkEngineCall& call)
{
    if (call.inContext == nullptr)
        return nullptr;
    if (context_ != nullptr && create_ == call.createContext && destroy_ == call.destroyContext)
        return context_;
    Reset();
    context_ = call.createContext();
    if (context_ != nullptr) {
        create_ = call.createContext;
        destroy_ = call.destroyContext;
    }
    return context_;
}

void LinkEngineContext::Reset()
{
    if (context_ != nullptr && destroy_ != nullptr)
        destroy_(context_);
    context_ = nullptr;
    create_ = nullptr;
    destroy_ = nullptr;
}

bool RunLinkEngine(const LinkEngineCall& call, const double* heights, double* pointLoss, const std::uint8_t* classes,
                   PropParamsBlock& p, std::int16_t endOnly, LinkEngineContext* context) {
    const float threshold = call.fixThreshold;
    // Heights marked as altitudes for the call are put back to their exact values
    // afterwards (lowering by 100000 would round away the low bits).
    bool raisedA = false, raisedB = false;
    const double heightA = p.HeightA, heightB = p.HeightB;
    bool failed = false;
    try {
        p.EndPointIndex = endOnly < 1 ? 0 : static_cast<std::int32_t>(std::lrint(heights[1]));
        p.UrbanLoss = 0;
        p.ForestLoss = 0;
        const int extra = p.VariabilityMode / 100;
        if (extra == kExtraUrban) p.UrbanLoss = call.extraPercent;
        else if (extra == kExtraForest) p.ForestLoss = call.extraPercent;

        raisedA = IsAntennaAltitude(p.HeightA, threshold);
        raisedB = IsAntennaAltitude(p.HeightB, threshold);
        if (raisedA) p.HeightA += kAltitudeMark;
        if (raisedB) p.HeightB += kAltitudeMark;
        LRnewContext* run = context != nullptr ? context->For(call) : nullptr;
        if (run != nullptr) {
            failed = call.inContext(run, heights, pointLoss, call.clutterHeight, call.clutterDensity, classes, &p) != 0;
        } else if (!call.engine) {
            failed = true;
        } else {
            const int rc = call.engine(heights, pointLoss, call.clutterHeight, call.clutterDensity, classes, &p);
            failed = rc != 0;
        }
    } catch (...) {
        failed = true;
    }
    if (raisedA) p.HeightA = heightA;
    if (raisedB) p.HeightB = heightB;
    if (failed) p.PathLoss = kFailedPathLoss;
    return !failed;
}

void ShowEngineFailure() {
    CurrentFeedback().Ask(QString::fromUtf8(kEngineErrorTitle) + QChar(13) + QString::fromUtf8(kEngineErrorText),
                          kEngineErrorStyle);
}

double LinkMargin(std::int16_t unitA, std::int16_t unitB, std::int16_t net, std::int16_t endOnly, bool* failed) {
    (void)unitA;
    (void)unitB;
    PropParamsBlock& p = PropParams;
    LinkEngineCall call;
    bool resolved = true;
    try {
        call = CurrentLinkEngine(net);
    } catch (...) {
        resolved = false;
    }
    const bool ran = resolved && RunLinkEngine(call, PathProfile.Heights.data(), PathProfile.PointLoss.data(),
                                               PathProfile.PointClass.data(), p, endOnly);
    if (!resolved) p.PathLoss = kFailedPathLoss;
    if (failed) *failed = !ran;
    return std::min(LinkResults.SystemGainAB, LinkResults.SystemGainBA) - p.PathLoss;
}
