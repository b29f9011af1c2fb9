// The arithmetic of the georeferencing dialog (frmCustom, picture/ui/customdialog.h):
// whether a picture's corners make a north-up rectangle, the shape label, the
// vertical size of such a picture, and the corners a centre and a vertical size
// give. Corners are indexed 0 north-west, 1 north-east, 2 south-east, 3 south-west
// (corner k + 1 of the picture).
#pragma once

#include <QString>

#include <array>

struct PicValues;

// The largest vertical size the centre-and-size method takes (km).
inline constexpr double GeorefMaxSizeKm = 19900.0;

struct GeorefCorners {
    std::array<double, 4> lon{};
    std::array<double, 4> lat{};
};
GeorefCorners CornersOf(const PicValues& v);
void SetCorners(PicValues& v, const GeorefCorners& c);

// The larger of 0.00002 and a two-hundredth of the corners' latitude span.
double GeorefTolerance(const GeorefCorners& c);
// |lat2 - lat1|, |lat4 - lat3|, |lon4 - lon1| and |lon3 - lon2| within tolerance.
bool GeorefNorthUp(const GeorefCorners& c, double tolerance);
// "Прямокутник - Ширина =800 Пікселі  Висота=600 Пікселі", or "Не прямокутник - …".
QString GeorefShapeLabel(bool northUp, int width, int height);
// The vertical size (km) of a north-up picture: (lat1 - lat4) in radians times the radius.
double GeorefSizeKm(const GeorefCorners& c);

// The centre-and-size method. The centre is held to -180 .. 180 and -90 .. 90 and
// the size to at most 19900 km. False, corners unchanged, when the size gives less
// than 0.0001 degree, when the picture is less than 2 pixels high or when the
// centre lies on a pole (no horizontal extent can follow from the size there).
// innerWidth, innerHeight: the picture's drawing area in pixels.
bool CornersFromCentre(double lon, double lat, double sizeKm, int innerWidth, int innerHeight,
                       GeorefCorners& corners);

// A number box's text as the dialog reads it: a sign followed by blanks, as a
// southern latitude shows ("- 45.50000"), counts as that negative number; a text
// that is no number reads as 0.
double GeorefBoxNumber(const QString& text);
// The corner box texts of a loaded dialog: "000.00000" and " 00.00000", with the
// user's separator (the box reader takes either).
QString GeorefLonText(double lon);
QString GeorefLatText(double lat);
