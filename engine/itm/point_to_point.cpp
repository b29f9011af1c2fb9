// The point-to-point mode: preparation, profile analysis, reference attenuation and
// variability, run in order on one per-call state.
#include <algorithm>
#include <cmath>

#include "engine/itm/itm_state.h"
#include "engine/itm/profile_sweep.h"

namespace itm {

namespace {
// Free-space loss 32.45 + 20 log10 f(MHz) + 20 log10 d(km).
constexpr double kFreeSpaceConstant = 32.45;
}

namespace {
double Deviate(double pct) { return InverseNormalTail(std::clamp(pct, kMinPercent, kMaxPercent) / 100.0); }
}  // namespace

void PrepareSystemConstants(SystemConstants& k, const Inputs& in) {
    const double f = in.frequencyMHz;
    k.wn = f / 47.7;
    k.zgnd = SurfaceImpedance(f, in.polarization, in.permittivity, in.conductivity);
    k.zgndAbs = std::abs(k.zgnd);
    k.freqCbrt = std::pow(f, 1.0 / 3.0);
    k.freqInvCbrt = std::pow(f, -(1.0 / 3.0));
    k.logFreq = std::log(f);
    k.timeFactorLog = std::log(0.133 * k.wn);
    k.effectiveDistanceTerm = std::pow(575.7e12 / k.wn, 1.0 / 3.0);
    k.deviate[0] = Deviate(in.pctTime);
    k.deviate[1] = Deviate(in.pctLocation);
    k.deviate[2] = Deviate(in.pctSituation);
    k.freeSpaceBase = kFreeSpaceConstant + 20.0 * std::log10(f);
}

bool PointToPoint(const Profile& p, const Inputs& in, Result& r) { return PointToPointWith(p, in, nullptr, r); }

bool PointToPointWith(const Profile& p, const Inputs& in, const ProfileSweep* sweep, Result& r) {
    return PointToPointWith(p, in, sweep, nullptr, r);
}

bool PointToPointWith(const Profile& p, const Inputs& in, const ProfileSweep* sweep,
                      const SystemConstants* constants, Result& r) {
    if (p.z == nullptr || p.n < 1 || !(p.spacing > 0.0)) return false;
    SystemConstants own;
    if (constants == nullptr) {
        PrepareSystemConstants(own, in);
        constants = &own;
    }
    PathState s;
    s.constants = constants;
    s.hg[0] = in.heightA;
    s.hg[1] = in.heightB;
    s.klim = in.climate;
    s.mdvar = in.mdvar;
    PrepareSystemParameters(s, in.frequencyMHz, sweep != nullptr ? sweep->MeanElevation() : MeanSystemElevation(p),
                            in.refractivityN0, in.polarization, in.permittivity, in.conductivity);
    AnalyzeProfileWith(s, p, sweep);
    ReferenceAttenuation(s);

    const double a = Variability(s, constants->deviate[0], constants->deviate[1], constants->deviate[2]);

    r.distance = s.dist;
    r.freeSpaceLoss = constants->freeSpaceBase + 20.0 * std::log10(s.dist / 1000.0);
    r.referenceAttenuation = s.aref;
    r.variability = a - s.aref;
    r.loss = r.freeSpaceLoss + a;
    for (int j = 0; j < 2; ++j) {
        r.horizonDistance[j] = s.dl[j];
        r.horizonAngle[j] = s.the[j];
        r.effectiveHeight[j] = s.he[j];
    }
    r.surfaceRefractivity = s.ens;
    r.terrainIrregularity = s.dh;
    r.curvature = s.gme;
    r.wavenumber = s.wn;
    r.profileLineOfSight = s.profileLineOfSight;
    r.range = s.range;
    r.warning = s.kwx;
    return true;
}

}  // namespace itm
