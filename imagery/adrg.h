// ADRG raster charts as a merge source: the two header files of a distribution
// rectangle, and the import that assembles the tiles over a picture's box into a
// north-up chart array (one engine call per tile) and warps it into the picture.
#pragma once
#include "picture/bitmaps.h"

#include <QString>
#include <cstdint>
#include <vector>

class PicDoc;

// The distribution rectangle read last.
struct AdrgHeaderRecord {
    double PixelsPerDegreeLon = 0;   // ARV / 360
    double PixelsPerDegreeLat = 0;   // BRV / 360
    float OriginLon = 0;             // LSO: longitude of the upper-left origin, west negative
    float OriginLat = 0;             // PSO: latitude of the origin, south negative
    int16_t TileRows = 1;            // NFL, 1..999
    int16_t TileColumns = 1;         // NFC, 1..999
    // 1-based tile number in the image file of tile position (column c, row r) at
    // c + r * TileColumns; 0 or less: no tile there. One element between imports.
    std::vector<int32_t> TileIndexMap = std::vector<int32_t>(1, 0);

    int32_t Tile(int c, int r) const { return TileIndexMap[size_t(r) * size_t(TileColumns) + size_t(c)]; }
};
extern AdrgHeaderRecord AdrgHeader;

// An angle "+dddmmss.ss" (LSO) or "+ddmmss.ss" (PSO): degrees + (seconds / 60 +
// minutes) / 60, negative for a leading "-"; degreeDigits is 3 or 2. False for a
// text that is not of that form.
bool ParseAdrgAngle(const QByteArray& text, int degreeDigits, double& out);

// Fills AdrgHeader from the rectangle in folder (its "transh01.thf", then
// <NAM>/<NAM>.gen, names matched without regard to case) and answers the path of
// its image file (<NAM>/<BAD>). Empty, and AdrgHeader not to be used, when the
// folder holds no usable rectangle: no transmittal header, no "VTH01" or "GIN01"
// record, a missing general information file, fields that are not numbers, a NAM
// or BAD naming anything outside the folder, or a tile index map past the file's
// end. A drive letter ("C", "C:") names no folder.
QString ReadAdrgHeader(const QString& folder);

// The rectangle folders of a chart folder: the folder itself when it holds a
// rectangle, else its direct subfolders that do (not those beginning with "."),
// sorted without regard to case.
QStringList AdrgRectangleFolders(const QString& folder);

// The engine's getadrg through the loaded library: tile (from 0) of the image file
// drawn into pixels. Answers the engine's result, or -3 when the library or the
// export is missing.
int32_t EngineGetAdrg(const QString& imagePath, PixelArray& pixels, int16_t tile, int16_t x0, int16_t y0,
                      float yScale, float xScale);

// The charts of AdrgFolder over target (Pictype 0..2), warped in by mode with
// MergeContrast and MergeBrightness, then the question "Зберегти ADRG у
// зображенні?".
void ImportAdrgMap(int16_t mode, PicDoc* target);
