// Land cover: the class of a position read straight from the land-cover data (a
// global ".img" grid or one-degree ".lcv" tiles), whole one-degree blocks for the
// land-cover picture, the per-class tables (colour, name, clutter height and
// density) with the clutter table file, and the loading of the map's land-cover
// grid (long operation 5), with tile downloads.
#pragma once

#include "terrain/mapmodel.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Classes 0..14; 15 means no data.
inline constexpr uint8_t kLandCoverNoData = 15;

// The grid of the land-cover file in use. Row r, column c holds the class of the
// cell whose north-west corner lies at north + r / rowsPerDegree (rowsPerDegree is
// negative) and west + c / columnsPerDegree.
struct LandCoverGeometryType {
    double north = 0;
    double west = 0;
    double rowsPerDegree = 0;
    double columnsPerDegree = 0;
    int32_t rows = 0;
    int32_t columns = 0;
};
extern LandCoverGeometryType LandCoverGeometry;

// Per-class tables, indexed by class 0..15.
struct LandCoverClassTablesType {
    std::array<double, 16> clutterHeight{};    // m, handed to the propagation engine
    std::array<double, 16> clutterDensity{};   // fraction
    std::array<uint32_t, 16> colour{};         // RGB, red in the low byte
    std::array<QString, 16> name;
    bool clutterBuilt = false;
};
extern LandCoverClassTablesType LandCoverClassTables;

// The clutter-model values read with the clutter table (fields of the propagation
// parameter block): M whole, K, X and Y each within 0..5.
struct ClutterModelType {
    int32_t M = 0;
    double K = 0, X = 0, Y = 0;
};
extern ClutterModelType ClutterModel;

// The class at a position; 15 when there is none.
uint8_t GetLandCover(float lat, float lon);

// The block whose south-west corner is the given whole degree, as class colours
// with red and blue exchanged: colours(j, i) with j the column from the west and i
// the row from the north, both from 0, (n + 1) by (n + 1). False (colours untouched)
// when the block does not lie wholly inside the grid or nothing can be opened.
bool ReadLandCoverBlock(Grid2D<int32_t>& colours, int16_t lat, int16_t lon);

// Sets LandCoverGeometry for LandCoverFile; false only for a missing ".img" grid.
bool OpenLandCoverGrid();

// "N45W074.lcv" for a position (whole degrees, rounded down).
QString LandCoverTileName(float lat, float lon);

// Makes LandCoverFile name the tile of a position: beside the current tile, one
// latitude-band folder up or down (N45/, S12/, ...) as the tiles lie. An empty
// LandCoverFile means the private temporary folder.
void ChooseLandCoverTile(float lat, float lon);

// Colour of a class (builds the tables on first use); classes above 14 are white.
uint32_t LandCoverColor(uint8_t cls);
// Builds the colour and name tables.
void InitLandCoverClasses();
// The clutter height of a class (held to 0..15). A negative class rebuilds the
// tables: -1 with the built-in values only, any other negative value also reads the
// clutter table file (LandHeightFile).
double GetClutterHeight(int16_t cls);

// Fills LandCoverGrid for the current map (long operation 5); true unless the user
// stopped it. With LandCoverMode off the grid becomes a single cell (false).
//
// A downloaded tile archive writes its tile file alone into the local tile folder
// (the member named like the tile, in any letter case, no larger than
// kLandCoverTileBytes); whatever else it holds is passed over unread. An archive
// that is damaged (or whose tile cannot be written) is named, with its address,
// in one exclamation message at the end of the loading; its tile stays missing.
bool LoadLandCover();

// The largest ".lcv" tile: 3601 x 3601 classes (one arc-second).
inline constexpr qint64 kLandCoverTileBytes = 3601LL * 3601;

// Copies the one-degree block with the given south-west corner from LandCoverFile
// into the pixels of LandCoverGrid that it covers.
void LoadLandCoverTile(int16_t lat, int16_t lon);

// With LandCoverMode set: reloads when forced or when the grid's size differs from
// the elevation grid's. With it off: the grid becomes a single cell.
void RefreshLandCover(bool force);

// The built-in land-cover mirror folders, one of which serves a missing tile when
// "LCVinternetPath" is empty.
extern const std::array<const char*, 4> LandCoverMirrors;

// One class line of the clutter table file as the window holds it: height in
// metres and density in percent.
struct ClutterTableLine {
    double height = 0;
    double densityPercent = 0;
};
// Writes the clutter table file: one line "height,density" per given class (the
// height held to 0..100 m as a plain decimal number, the density held to 0..500 %
// and made whole), then "M,K,X,Y"; lines end in CR LF, "." is the decimal point.
// The file is replaced only when the whole text was written, so a failure keeps
// the old file. False (with the reason in error when given) on failure.
bool WriteClutterTableFile(const QString& path, const std::vector<ClutterTableLine>& lines,
                           const ClutterModelType& model, QString* error = nullptr);
// Said once a run when a land-cover tile is missing and no mirror is set
// (LcvInternetPath empty): the built-in mirror names are never asked.
QString LandCoverNoSourceText();
extern bool LandCoverNoSourceSaid;   // set once it was said (tests reset it)
