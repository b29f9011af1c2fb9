// Values the command handlers set for the windows they open. Header-only; each
// moves to its window's own folder when that window lands.
#pragma once
#include <QtGlobal>

// The position monitor window is open (cleared when it closes).
inline bool MonitorOpen = false;
// The azimuth the antenna pattern viewer marks, degrees; -1: none.
#include "radio/patternview.h"
inline double& AntennaMarkedAzimuth = PatternViewAzimuth;
