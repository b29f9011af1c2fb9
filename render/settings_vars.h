// Start-up settings of map rendering and 3-D views. Header-only.
#pragma once
#include <QtGlobal>

inline qint16 WmapMode = 0;                 // "WmapMode": world picture 1 built-in, 2 file
inline bool DrawObject = false;             // "DrawObject": objects drawn with the map
inline float Def_h1 = 0, Def_h2 = 0;        // antenna heights (m) of a profile without a net
inline qint16 ElevationLegendPosition = 0;  // "StratLegend"
inline qint16 CoverageLegendPosition = 0;   // "StratLegendCov"
inline qint16 RainbowNbCol = 0;             // colours of the coverage level scale, 3..12
inline qint16 KeepChoice = 0;               // last answer of the keep-drawing question
inline float NetHeight = 0;                 // height of the nets in 3-D views, m

#include <QRgb>
#include <QString>
#include <array>

// LevelPalette, the signal-level palette, lives with the colour file reader.
#include "terrain/settings_vars.h"

// This folder's rows of the program's settings table (render/settings.cpp).
#include <vector>
struct SettingRow;
void AddRenderSettings(std::vector<SettingRow>& rows);
