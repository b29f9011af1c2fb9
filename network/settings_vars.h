// Start-up settings of the network data model. Header-only.
#pragma once
#include <QString>
#include <QtGlobal>

// Centre (degrees) and size (km) of the map of a new project.
struct HomePositionRecord {
    float lat = 0;
    float lon = 0;
    float size = 0;
};
inline HomePositionRecord HomePosition;
// The current project's file name; start-up sets it from "LastProject".
inline QString NetFileName;
inline qint16 UnitFontSize = 0;      // 0 = unit labels in the small font
inline qint16 UnitShowIfMember = 0;  // 1 = draw only units of a shown net
