// Start-up settings of the coverage plots and studies. Header-only.
#pragma once
#include <QtGlobal>

inline qint16 CombSize = 0;   // grid step in pixels of the cartesian coverage computations
inline qint16 PlotFlags = 0;  // "CombSav": option bits of the coverage windows
