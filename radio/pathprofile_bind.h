// Binds the terrain profile sampler (terrain/pathprofile.h) to the link state:
// PathProfile, LinkResults, the net of PlotUnits and PropParams.
#pragma once

void InstallPathProfileBinding();
