// Ground elevation of a position read straight from the elevation tiles on disk:
// SRTM ".hgt" tiles (with their ninth "T" and third "P" sub-tiles), DTED cells and
// the 40 by 50 degree ".dem" tiles. Each reader keeps its last tile open in its
// slot (terrain/tilefiles.h); a lookup in the open tile costs two reads of 4 bytes.
#pragma once

#include <QString>

#include <cstdint>

// Which tile each reader has open and its geometry, kept from one call to the next.
struct ElevationReaderCacheType {
    // DTED
    int16_t dtedLat = 0, dtedLon = 0;     // whole degrees (rounded down) of the cell
    QString dtedFolder;
    int32_t dtedLevel = 0;                // level factor: 1, 10 or 30
    int32_t dtedColumns = 0;              // longitude lines in the file
    bool dtedKeyed = false;
    // ".dem"
    int16_t demNorth = 0, demWest = 0;
    QString demFolder;
    int32_t demColumns = 0, demRows = 0;
    bool demKeyed = false;
    // SRTM
    int16_t srtmLat = 0, srtmLon = 0;
    QString srtmFolder;
    int16_t ninthLat = 0, ninthLon = 0;   // 1..9
    bool ninthOpen = false;
    int16_t thirdLat = 0, thirdLon = 0;   // 1..3
    bool thirdOpen = false;
    int32_t sizeClass = 0;                // 1 (1200 intervals) or 3 (3600)
    bool srtmKeyed = false;
};
extern ElevationReaderCacheType ElevationReaderCache;

// The elevation at a position from the source rows, tried from row 4 down to 0 (a
// later row wins). Answers the row index that answered, the elevation rounded to
// two decimals (halves to even); or -1 and MapNoData when none did.
int16_t GetElevation(double lat, double lon, float& elevation);

// The readers: true when the position lies in a tile found in folder and all four
// surrounding posts hold data; the elevation is then bilinear between them. Each
// sets the elevation to -5000 first and leaves it there when it does not answer.
bool GetSrtmElevation(double lat, double lon, float& elevation, const QString& folder);
bool GetDtedElevation(double lat, double lon, float& elevation, const QString& folder);
bool GetDemElevation(double lat, double lon, float& elevation, const QString& folder);
