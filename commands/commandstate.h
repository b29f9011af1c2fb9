// Values the command handlers set for the windows they open. Header-only; each
// moves to its window's own folder when that window lands.
#pragma once
#include <QtGlobal>

#include "live/udpfeed.h"   // MonitorOpen, which the monitor window clears when it closes
// The azimuth the antenna pattern viewer marks, degrees; -1: none.
#include "radio/patternview.h"
inline double& AntennaMarkedAzimuth = PatternViewAzimuth;
// The 3-D view's next drawing goes into a new picture window (cleared by picture
// properties on a 3-D picture, so that its dialog redraws that picture).
inline bool View3DNewPicture = false;
