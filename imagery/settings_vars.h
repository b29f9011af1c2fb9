// Start-up settings of map imagery and merging. Header-only.
#pragma once
#include <QString>
#include <QtGlobal>

inline QString AdrgFolder;          // "AdrgDrive": folder of ADRG charts
inline qint16 SheetIndexGrid = 0;   // "ToporamaGrid": 0..1
inline QString MergeFolder;         // "MergePath"
inline QString MergeFileFilter;     // "MergeFilter"
inline double MergeContrast = 1.0;
inline double MergeBrightness = 1.0;

inline QString OsmTileHost;         // tile hosts of the web merge
inline QString VirtualEarthTileHost;
inline QString GoogleMapTileHost;
inline QString WmsHost;             // "WmsHost": WMS server of map types 4 and 9
inline QString NationalMapHost;     // "NationalMapHost": server of map types 15 and 16
inline QString ToporamaHost;        // "ToporamaHost": the map-sheet archive

// This folder's rows of the program's settings table (imagery/settings.cpp).
#include <vector>
struct SettingRow;
void AddImagerySettings(std::vector<SettingRow>& rows);
