#include "radio/pathprofile_bind.h"

#include "radio/linkstate.h"
#include "terrain/pathprofile.h"

void InstallPathProfileBinding()
{
    PathProfileBindingType& b = PathProfileBinding;
    b.heights = PathProfile.Heights.data();
    b.classes = PathProfile.PointClass.data();
    b.losses = PathProfile.PointLoss.data();
    b.entries = kEngineArrayEntries;
    b.distanceKm = &LinkResults.Distance;
    b.azimuthAB = &LinkResults.AzimuthAB;
    b.azimuthBA = &LinkResults.AzimuthBA;
    b.lowest = &LinkResults.MinHeight;
    b.highest = &LinkResults.MaxHeight;
    b.netSet = [] { return PlotUnits.net > 0; };
    b.frequencyMHz = [] { return PropParams.Frequency; };
    b.refractivity = [] { return PropParams.Refractivity; };
}
