// The coordinate text of a KML point.
#pragma once

#include <QString>

// "lon,lat,alt " : longitude and latitude rounded to 6 decimals and the altitude to
// 2, each in its shortest form with "." as the decimal point, joined by commas and
// followed by one blank. Single values are widened to double first, so the float
// nearest 45.123 gives "45.123001".
QString KmlCoord(double lon, double lat, double alt);
// One value of it: rounded to decimals, without trailing zeros ("-0" is "0").
QString KmlNumber(double value, int decimals);
