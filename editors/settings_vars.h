// Start-up settings of the unit and network editors. Header-only.
#pragma once
#include <QtGlobal>

inline qint16 RadioSysFileIndex = 0;  // "RadioSysIndex": number of the systems library file
inline bool SetSlaveFlag = false;     // "SetSlave": subordinates point at the master
