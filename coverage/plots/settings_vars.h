// Start-up settings of the coverage plots and studies. Header-only.
#pragma once
#include <QtGlobal>

#include <array>

inline qint16 CombSize = 0;   // grid step in pixels of the cartesian coverage computations
inline qint16 PlotFlags = 0;  // "CombSav": option bits of the coverage windows

// Threshold of each signal level of the rainbow palette, in the unit of the
// coverage settings' ThresholdMode; entries 0 and 10 span the level legend.
inline std::array<float, 11> LevelValues{};
