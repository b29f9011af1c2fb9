// Values the command handlers set for the windows they open. Header-only; each
// moves to its window's own folder when that window lands.
#pragma once
#include <QtGlobal>

#include "live/udpfeed.h"   // MonitorOpen, which the monitor window clears when it closes
