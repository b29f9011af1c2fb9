// Start-up settings of the terrain and land-cover data, as plain inline globals so
// that start-up and the closing sequence can read and write them without linking
// the terrain library. Defaults are the values used before start-up reads them.
#pragma once

#include <QRgb>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>

// State of the object editor and the colour files (the colour file reader,
// terrain/palette.h, is their lowest user).
struct ObjectEditorStateRecord {
    qint16 ObjectKind = 0;     // 0 track file, 1 label file
    bool AddingPoints = false;
    QString ObjectDrive;       // "ObjectDrive": folder of object files
    QString ColorFile;         // colour file of the elevation palette
    QString ColorFile2;        // second colour file (the coverage level palette)
};
inline ObjectEditorStateRecord ObjectEditorState;
// The signal-level palette, filled by the second colour file.
inline std::array<QRgb, 12> LevelPalette{};

// Kinds of elevation source rows.
enum ElevationSourceType : int16_t {
    SourceNone = 0,
    SourceSrtm = 1,
    SourceDted = 2,
    SourceGtopo30 = 3,   // 40 by 50 degree ".dem" tiles
    SourceTw = 4,
    SourceBil = 5,
};

// One row of the elevation source table ("DATASOURCE<n>" and "DRV<n>").
struct ElevationSourceRow {
    int16_t type = SourceNone;
    QString folder;
};

// Rows 0..4; extraction runs 0 -> 4 (a later row overwrites), point lookups 4 -> 0
// (a later row wins there as well). Row 4 is shown on top.
inline std::array<ElevationSourceRow, 5> ElevationSources{};

// "IGNMIS": missing elevation tiles are passed over without a message.
inline bool IgnoreMissing = false;

// "mapNoData": the elevation given where no source answers.
inline int16_t MapNoData = 0;

// "LandCoverFile": the land-cover data in use: a global ".img" grid, a ".lcv" tile,
// or the tile folder followed by "/*.lcv". Tile lookups replace it by the tile they
// opened.
inline QString LandCoverFile;

// "UseLandCover": land cover is loaded and sampled only when set.
inline bool LandCoverMode = true;

// "LandCoverIcon": the coverage windows show the land-cover state as their icon.
inline bool LandCoverIconShown = true;

// "LandHeightFile": the clutter table file (start-up's default is the program
// folder's "landheight.dat").
inline QString LandHeightFile;

// "LCVlocalPath" (empty: the private temporary folder), "LCVinternetPath" (empty: a
// built-in mirror) and "LCVinternet" (0, 1: download missing tiles; 2: local only).
inline QString LcvLocalPath;
inline QString LcvInternetPath;
inline int16_t LcvInternet = 1;

// "SRTMinternetPath" (empty: a built-in mirror), "SRTMlocalPath" (empty: the
// temporary folder) and "SRTMinternet" (0 download and delete after use, 1 download
// and keep, 2 local files only).
inline QString SrtmInternetPath;
inline QString SrtmLocalPath;
inline int16_t SrtmInternet = 1;

// "SRTMuse": profile elevations from 0 the map in memory, 1 the elevation files,
// 2 the files (a link without elevations is not computed).
inline int16_t ElevationFromFiles = 0;

// "MaxPflPts": upper limit of the intervals of a profile taken from the files.
inline int32_t MaxPflPts = 2000;

// This folder's rows of the program's settings table (terrain/settings.cpp).
#include <vector>
struct SettingRow;
void AddTerrainSettings(std::vector<SettingRow>& rows);
