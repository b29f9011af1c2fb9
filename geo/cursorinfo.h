// The cursor read-out: the last position shown (CursorPosition) and the read-out
// line of the status bar, built from values the caller looked up (the map cell,
// the elevation from the files and the land-cover class), so that the line itself
// needs neither the map nor a window.
#pragma once

#include <QString>
#include <cstdint>

// The last position of the cursor read-out, read by features that act at the
// cursor. lon is brought into -180..180; x, y and elevation come from the map grid
// (x from the west edge, y from the south edge) and keep their last values while
// the cursor is off the map.
struct CursorPositionRecord {
    float lon = 0;
    float lat = 0;
    int32_t x = 0;
    int32_t y = 0;
    float elevation = 0;
};
inline CursorPositionRecord CursorPosition;

// Bits of CoordinateFormat ("CursLabel").
inline constexpr int16_t kCursorDms = 1;
inline constexpr int16_t kCursorLocator = 2;
inline constexpr int16_t kCursorCell = 4;
inline constexpr int16_t kCursorElevation = 8;
inline constexpr int16_t kCursorLandCover = 16;

// What the line is made of.
struct CursorReadoutInput {
    float lon = 0, lat = 0;
    int16_t format = 0;          // CoordinateFormat
    int16_t srtmUse = 0;         // "SRTMuse"
    bool landCoverMode = false;  // LandCoverMode
    // The map cell (LatLonToGridCell with whole numbers).
    bool onMap = false;
    int32_t x = 0, y = 0;
    float mapElevation = 0;
    // The elevation from the files and the type of the source row that answered
    // (sourceType < 0: no row answered; only asked for with bit 8 and srtmUse > 0).
    float fileElevation = 0;
    int16_t sourceType = -1;
    // The land-cover class name; hasClass false when the class could not be taken.
    bool hasClass = false;
    QString className;
    // The locator or grid reference of the position (bit 2).
    QString locator;
};

// The read-out line: the coordinate texts (bit 1), the locator (bit 2), then the
// cell (bit 4) and map elevation (bit 8) or "<За межами карти>", the file
// elevation with its source kind, the class name (bit 16 with land cover in use).
QString CursorReadoutLine(const CursorReadoutInput& in);

// The kind of an elevation source type in the line: "SRTM", "DTED", "GTOPO30", or
// empty for other types.
QString ElevationSourceKindText(int16_t type);

// A decimal degree for the hidden DecLat and DecLon fields: up to seven significant
// digits, "." as separator, a leading blank when not negative.
QString DecimalDegreeText(float value);

// A longitude brought into -180..180 by steps of 360.
float WrapLongitude(float lon);
