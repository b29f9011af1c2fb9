// LRnew: the terrain model with clutter, two-ray and extra losses over the profile
// arrays shared with the program (see lrnew.h for the rules).
#include "engine/lrnew.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/itm/itm.h"
#include "engine/itm/itm_state.h"
#include "engine/itm/link_extras.h"
#include "engine/itm/profile_sweep.h"

namespace {

constexpr double kAbsoluteHeightLimit = 99999.0;   // a height above it is an altitude + mark
constexpr double kAbsoluteHeightMark = 100000.0;
constexpr double kFullClearanceRadii = 0.6;        // clearance where the two-ray result applies alone
constexpr int kFirstHeight = 3;                    // heights[3] is point 0
constexpr int kTwoRayEnvelope = 0;
constexpr int kTwoRayInterference = 1;
constexpr int kExtraUrban = 1;
constexpr int kExtraForest = 2;

struct Context {
    itm::Inputs model;         // heights filled per link
    const itm::SystemConstants* constants = nullptr;   // of model, the same for every link
    int propagationMode = 2;
    int extra = 0;             // 0 none, 1 urban, 2 forest
    double urbanPercent = 0, forestPercent = 0;
    double clutterHeight[kEngineClutterClasses] = {};
    double clutterFactor[kEngineClutterClasses] = {};
    const std::uint8_t* pointClass = nullptr;
};

struct Outcome {
    double pathLoss = 0, freeSpace = 0, obstacle = 0, urban = 0, forest = 0;
    double horizonDistance[2] = {0, 0}, horizonAngle[2] = {0, 0};
    double curvature = 0;
    int warning = 0, lineOfSight = 0, scatter = 0;
};

// Whether every one of v[0..m) is finite (x - x is 0 for a finite x, NaN otherwise).
bool AllFinite(const double* v, int m) {
    int i = 0, odd = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d bad = zero;
    for (; i + 4 <= m; i += 4) {
        const __m128d a = _mm_loadu_pd(v + i), b = _mm_loadu_pd(v + i + 2);
        bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpneq_pd(_mm_sub_pd(a, a), zero), _mm_cmpneq_pd(_mm_sub_pd(b, b), zero)));
    }
    odd = _mm_movemask_pd(bad);
#endif
    for (; i < m; ++i) odd |= !(v[i] - v[i] == 0.0);
    return odd == 0;
}

// Whether b[0..m), m >= 1, are all the same.
bool AllEqual(const std::uint8_t* b, int m) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(b[0]));
    for (; i + 16 <= m; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), first)) != 0xFFFF)
            return false;
#endif
    for (; i < m; ++i)
        if (b[i] != b[0]) return false;
    return true;
}

// z[i] = ground[i] + lift for the inner points 0 < i < n (each the same sum as one
// by one).
void RaiseInnerPoints(const double* ground, int n, double lift, double* z) {
    int i = 1;
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(lift);
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_pd(z + i, _mm_add_pd(_mm_loadu_pd(ground + i), l));
        _mm_storeu_pd(z + i + 2, _mm_add_pd(_mm_loadu_pd(ground + i + 2), l));
    }
#endif
    for (; i < n; ++i) z[i] = ground[i] + lift;
}

bool IsValidVariabilityMode(int mdvar) { return mdvar >= 0 && mdvar <= 33 && mdvar % 10 <= 3; }

int ClassAt(const Context& c, int i) {
    if (c.pointClass == nullptr) return 0;
    return std::min<int>(c.pointClass[i + kFirstHeight], kEngineClutterClasses - 1);
}

double HeightAboveGround(double h, double ground) {
    if (h > kAbsoluteHeightLimit) h = h - kAbsoluteHeightMark - ground;
    return std::max(h, kMinAntennaHeight);
}

// One link from point 0 to point n of the raised profile z (whose ends are ground).
bool ComputeLink(const Context& c, const double* z, int n, double spacing, double hA, double hB, int classB,
                 Outcome& out, const itm::ProfileSweep* sweep = nullptr) {
    itm::Inputs in = c.model;
    in.heightA = hA;
    in.heightB = hB;
    itm::Result r;
    if (!itm::PointToPointWith(itm::Profile{z, n, spacing}, in, sweep, c.constants, r)) return false;
    const double f = in.frequencyMHz;
    double a = r.referenceAttenuation;
    out.lineOfSight = 0;
    out.scatter = 0;
    if (r.profileLineOfSight) {
        out.lineOfSight = 1;
        if (c.propagationMode == kTwoRayEnvelope || c.propagationMode == kTwoRayInterference) {
            const double twoRay =
                c.propagationMode == kTwoRayInterference
                    ? itm::TwoRayInterference(r.distance, r.effectiveHeight[0], r.effectiveHeight[1], f,
                                              in.permittivity, in.conductivity, in.polarization)
                    : itm::TwoRayEnvelope(r.distance, r.effectiveHeight[0], r.effectiveHeight[1], r.freeSpaceLoss);
            const double clearance = itm::WorstFresnelClearance(z, n, spacing, hA, hB, r.curvature, f);
            if (clearance >= kFullClearanceRadii) {
                a = twoRay;
            } else {
                const double w = std::clamp(clearance / kFullClearanceRadii, 0.0, 1.0);
                a = w * twoRay + (1.0 - w) * a;
                out.lineOfSight = 2;
            }
        }
    } else {
        out.scatter = r.range == itm::Range::Troposcatter ? 1 : 0;
    }
    const int classA = ClassAt(c, 0);
    a += itm::TerminalClutterLoss(hA, c.clutterHeight[classA], c.clutterFactor[classA], f) +
         itm::TerminalClutterLoss(hB, c.clutterHeight[classB], c.clutterFactor[classB], f);
    out.freeSpace = r.freeSpaceLoss;
    out.obstacle = a;
    out.urban = c.extra == kExtraUrban ? itm::UrbanExtraLoss(c.urbanPercent, f) : 0.0;
    out.forest = c.extra == kExtraForest ? itm::ForestExtraLoss(c.forestPercent, f, r.distance) : 0.0;
    // The model's own loss plus what the options change in the obstacle loss, so that
    // the bare model gives its loss to the last digit.
    out.pathLoss = std::max(kMinLoss, r.loss + (out.obstacle - r.referenceAttenuation) + out.urban + out.forest);
    for (int j = 0; j < 2; ++j) {
        out.horizonDistance[j] = r.horizonDistance[j];
        out.horizonAngle[j] = r.horizonAngle[j];
    }
    out.curvature = r.curvature;
    out.warning = r.warning;
    return std::isfinite(out.pathLoss) && std::isfinite(out.obstacle) && std::isfinite(out.curvature) &&
           std::isfinite(out.horizonDistance[0]) && std::isfinite(out.horizonDistance[1]) &&
           std::isfinite(out.horizonAngle[0]) && std::isfinite(out.horizonAngle[1]);
}

}  // namespace

// What stays the same across the calls of one run: the constants of the model's
// inputs (kept while the inputs they come from are the very same bits, with the
// diffraction terms they remember), the raised profile and the per-point losses,
// and the sweep of the losses at every point.
struct LRnewContext {
    bool prepared = false;
    double key[6] = {};
    int keyPolarization = 0;
    itm::SystemConstants constants;
    double z[kEngineMaxIntervals + 1];
    double losses[kEngineMaxIntervals + 1];
    std::unique_ptr<itm::ProfileSweep> sweep;

    // The constants of model: the kept ones when model's inputs to them are the same.
    const itm::SystemConstants* Constants(const itm::Inputs& model) {
        const double now[6] = {model.frequencyMHz, model.permittivity, model.conductivity,
                               model.pctTime,      model.pctLocation,  model.pctSituation};
        bool same = prepared && keyPolarization == model.polarization;
        for (int k = 0; k < 6 && same; ++k)
            same = std::bit_cast<std::uint64_t>(now[k]) == std::bit_cast<std::uint64_t>(key[k]);
        if (!same) {
            constants = itm::SystemConstants{};
            itm::PrepareSystemConstants(constants, model);
            for (int k = 0; k < 6; ++k) key[k] = now[k];
            keyPolarization = model.polarization;
            prepared = true;
        }
        return &constants;
    }
};

namespace {

int Run(const double* heights, double* pointLoss, const double* clutterHeight, const double* clutterFactor,
        const std::uint8_t* pointClass, PropParams* p, int method, LRnewContext* run) {
    if (heights == nullptr || p == nullptr) return kLRnewBadArgument;
    const double nValue = heights[1];
    const double spacing = heights[2];
    if (!std::isfinite(nValue) || !std::isfinite(spacing)) return kLRnewBadInput;
    const double nRounded = std::nearbyint(nValue);
    if (nRounded < 1.0 || nRounded > kEngineMaxIntervals || !(spacing > 0.0)) return kLRnewBadProfile;
    const int n = static_cast<int>(nRounded);

    const double inputs[] = {p->Frequency, p->Refractivity, p->Permittivity, p->Conductivity,
                             p->HeightA,   p->HeightB,      p->PctTime,      p->PctLocation,
                             p->PctSituation, p->UrbanLoss, p->ForestLoss};
    for (double v : inputs)
        if (!std::isfinite(v)) return kLRnewBadInput;
    if (!(p->Frequency > 0.0)) return kLRnewBadInput;

    Context c;
    for (int k = 0; k < kEngineClutterClasses; ++k) {
        c.clutterHeight[k] = clutterHeight ? clutterHeight[k] : 0.0;
        c.clutterFactor[k] = clutterFactor ? clutterFactor[k] : 0.0;
        if (!std::isfinite(c.clutterHeight[k]) || !std::isfinite(c.clutterFactor[k])) return kLRnewBadInput;
    }
    const int mode = p->VariabilityMode;
    if (mode < 0) return kLRnewBadVariability;
    const int mdvar = mode % 100;
    if (!IsValidVariabilityMode(mdvar)) return kLRnewBadVariability;
    c.extra = mode / 100;
    c.urbanPercent = p->UrbanLoss;
    c.forestPercent = p->ForestLoss;
    c.propagationMode = p->PropagationMode;
    c.pointClass = pointClass;
    c.model.frequencyMHz = p->Frequency;
    c.model.refractivityN0 = p->Refractivity;
    c.model.permittivity = p->Permittivity;
    c.model.conductivity = p->Conductivity;
    c.model.polarization = p->Polarization;
    c.model.climate = p->Climate;
    c.model.mdvar = mdvar;
    c.model.pctTime = p->PctTime;
    c.model.pctLocation = p->PctLocation;
    c.model.pctSituation = p->PctSituation;
    itm::SystemConstants ownConstants;
    if (run != nullptr) {
        c.constants = run->Constants(c.model);
    } else {
        itm::PrepareSystemConstants(ownConstants, c.model);
        c.constants = &ownConstants;
    }

    // The raised profile: inner points carry the clutter height of their class.
    const double* ground = heights + kFirstHeight;
    double ownZ[kEngineMaxIntervals + 1];   // without a context (not filled otherwise)
    double* z = run != nullptr ? run->z : ownZ;
    z[0] = ground[0];
    z[n] = ground[n];
    // Where every inner point is of one class, or every class has the same clutter
    // height, each inner point is raised by that one height.
    bool uniform = true;
    for (int k = 1; k < kEngineClutterClasses; ++k)
        uniform = uniform && std::bit_cast<std::uint64_t>(c.clutterHeight[k]) ==
                                 std::bit_cast<std::uint64_t>(c.clutterHeight[0]);
    const std::uint8_t* cls = c.pointClass != nullptr ? c.pointClass + kFirstHeight : nullptr;
    if (cls == nullptr || uniform) {
        RaiseInnerPoints(ground, n, c.clutterHeight[0], z);
    } else if (n < 2 || AllEqual(cls + 1, n - 1)) {
        RaiseInnerPoints(ground, n, c.clutterHeight[std::min<int>(cls[1], kEngineClutterClasses - 1)], z);
    } else {
        for (int i = 1; i < n; ++i) z[i] = ground[i] + c.clutterHeight[std::min<int>(cls[i], kEngineClutterClasses - 1)];
    }
    if (!AllFinite(ground, n + 1)) return kLRnewBadInput;

    const double hA = HeightAboveGround(p->HeightA, ground[0]);
    Outcome whole;
    if (!ComputeLink(c, z, n, spacing, hA, HeightAboveGround(p->HeightB, ground[n]), ClassAt(c, n), whole))
        return kLRnewNotComputable;

    // Per-point losses: the profile cut at point i, whose end is the bare ground.
    const bool everyPoint = p->EndPointIndex == 0 && pointLoss != nullptr;
    double ownLosses[kEngineMaxIntervals + 1];
    double* losses = run != nullptr ? run->losses : ownLosses;
    if (everyPoint) {
        // Incremental: the terrain statistics of each cut from the running ones of
        // the sweep; per prefix: each cut analysed anew.
        thread_local itm::ProfileSweep threadSweep;
        if (run != nullptr && !run->sweep) run->sweep = std::make_unique<itm::ProfileSweep>();
        itm::ProfileSweep& sweep = run != nullptr ? *run->sweep : threadSweep;
        const bool incremental = method != kPerPointPerPrefix;
        if (incremental) sweep.Reset(z, ground, n, spacing, hA);
        for (int i = 1; i < n; ++i) {
            const double raised = z[i];
            if (incremental) sweep.SetEnd(i);
            z[i] = ground[i];
            Outcome cut;
            const bool ok = ComputeLink(c, z, i, spacing, hA, HeightAboveGround(p->HeightB, ground[i]),
                                        ClassAt(c, i), cut, incremental ? &sweep : nullptr);
            z[i] = raised;
            if (!ok) return kLRnewNotComputable;
            losses[i] = cut.pathLoss;
        }
        for (int i = 1; i < n; ++i) pointLoss[i + kFirstHeight] = losses[i];
    }
    if (pointLoss != nullptr) pointLoss[n + kFirstHeight] = whole.pathLoss;

    p->PathLoss = whole.pathLoss;
    p->HorizonDistanceA = whole.horizonDistance[0];
    p->HorizonDistanceB = whole.horizonDistance[1];
    p->HorizonAngleA = whole.horizonAngle[0];
    p->HorizonAngleB = whole.horizonAngle[1];
    p->EarthCurvature = whole.curvature;
    p->FreeSpaceLoss = whole.freeSpace;
    p->ObstacleLoss = whole.obstacle;
    p->UrbanLoss = whole.urban;
    p->ForestLoss = whole.forest;
    p->WarningCode = whole.warning;
    p->LineOfSight = whole.lineOfSight;
    p->Scatter = whole.scatter;
    return kLRnewOk;
}

}  // namespace

OVX_LRNEW_EXPORT int LRnew(const double* heights, double* pointLoss, const double* clutterHeight,
                           const double* clutterFactor, const std::uint8_t* pointClass, PropParams* p) noexcept {
    return LRnewWithMethod(heights, pointLoss, clutterHeight, clutterFactor, pointClass, p, kPerPointIncremental);
}

OVX_LRNEW_EXPORT int LRnewWithMethod(const double* heights, double* pointLoss, const double* clutterHeight,
                                     const double* clutterFactor, const std::uint8_t* pointClass, PropParams* p,
                                     int method) noexcept {
    try {
        return Run(heights, pointLoss, clutterHeight, clutterFactor, pointClass, p, method, nullptr);
    } catch (...) {
        return kLRnewInternalError;
    }
}

OVX_LRNEW_EXPORT LRnewContext* LRnewContextCreate() noexcept {
    try {
        return new LRnewContext;
    } catch (...) {
        return nullptr;
    }
}

OVX_LRNEW_EXPORT void LRnewContextDestroy(LRnewContext* context) noexcept { delete context; }

OVX_LRNEW_EXPORT int LRnewInContext(LRnewContext* context, const double* heights, double* pointLoss,
                                    const double* clutterHeight, const double* clutterFactor,
                                    const std::uint8_t* pointClass, PropParams* p) noexcept {
    try {
        return Run(heights, pointLoss, clutterHeight, clutterFactor, pointClass, p, kPerPointIncremental, context);
    } catch (...) {
        return kLRnewInternalError;
    }
}
