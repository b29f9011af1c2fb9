// Grid references: choosing the coordinate grid (by name or from a grid definition
// file in the program folder), the transverse Mercator projection, and writing and
// reading UTM and lettered (MGRS-style) references.
#pragma once

#include "geo/coordgrid.h"

#include <QString>

// The letters of the lettered references (no I and no O), counted from 1.
inline constexpr char kGridLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

// Selects the grid: "QRA", "UTM" and "MGRS" on WGS84 with row offset 10; any other
// name is a grid definition file in the program folder (line 1 the display name,
// line 2 a, line 3 b, line 4 the row offset, optionally TAB added easting TAB added
// northing), found there whatever the letter case of its name on disk. An empty
// name becomes "QRA", in name too. A file that cannot be found or taken leaves
// "QRA" on WGS84 and is told, naming the file and that grid: once in a run for
// the same name, unless tellAgain (the user has just chosen it). Never fails.
void SetCoordinateGrid(QString& name, bool tellAgain = false);
// The texts of that word: the file not in the program folder, or not readable
// for the reason why.
QString GridFileMissingText(const QString& name, const QString& folder);
QString GridFileUnreadableText(const QString& path, const QString& why);
// The same for a name that need not be written back.
void SelectCoordinateGrid(const QString& name);

// Projects a position (degrees) into the grid: zone -1 chooses the zone from the
// longitude (floor((lon + 186) / 6), no special zones, no wrapping), any other value
// is rounded. Sets CoordinateGrid.zone, .easting and .northing (whole metres, halves
// to even; negative northings south of the equator). A position that is not finite
// leaves them as they were and answers false.
bool TransverseMercator(double lon, double lat, double zone = -1);

// The grid reference of a position: "18 E617190 N5039591" for "UTM", the lettered
// form "18T XF 17190 39591" for every other grid. Empty for a position that is not
// finite.
QString LatLonToGridText(double lon, double lat);

// Reads a grid reference of the selected grid. True with lon and lat set; false with
// them untouched for every text it cannot take.
bool GridTextToLatLon(const QString& text, float& lon, float& lat);

// The leading number of a text (blanks skipped, sign, digits, "." decimals); 0 when
// none. Used for the lenient reads of grid texts and grid files.
double LeadingValue(const QString& text);

// Binds the grid texts into the hooks that lower code calls: FormatLocator's
// GridReferenceWriter and start-up's SetCoordinateGridHook.
void BindGridReferences();
