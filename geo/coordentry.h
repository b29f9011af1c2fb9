// The computations of the coordinate entry dialog: a position written into its
// degree-minute-second, decimal and locator boxes, and read back from each.
#pragma once

#include <QString>

// The position the coordinate entry dialog exchanges with its caller (degrees).
struct DialogPosition {
    float lon = 0;
    float lat = 0;
};
inline DialogPosition DialogLatLon;

// The degree-minute-second boxes: longitude degrees, minutes, seconds (with
// tenths), then latitude; and the hemisphere letters the two buttons show.
struct DmsBoxes {
    QString text[6];
    QString lonLetters;   // east or west letters
    QString latLetters;   // north or south letters
};

// The boxes of a position, cut from the tenth-of-second texts of FormatLon and
// FormatLat (longitude characters 1-3, 5-6, 8-11; latitude 1-2, 4-5, 7-10), trimmed;
// the seconds with the user's separator.
DmsBoxes DmsBoxesOf(float lon, float lat);

// Reads the boxes into lon and lat: degrees + minutes / 60 + seconds / 3600, held to
// -180..180 (-90..90), negative unless the button shows the east (north) letters.
// A minutes or seconds box that is no number adds nothing; a degrees box that is no
// number starts from the previous value's size, so that the button keeps deciding
// the hemisphere.
void ReadDmsBoxes(const DmsBoxes& boxes, float& lon, float& lat);

// A number as a box shows it: rounded to 6 decimals, no trailing zeros, the user's
// decimal separator, "-" for the minus.
QString DecimalBoxText(double value);
// A box's number in the user's form or with "." or "," as the decimal point (never
// "," as digit grouping: "45,125" is 45.125 in every locale); false when it is none.
bool ReadBoxNumber(const QString& text, double& value);

// Reads the locator box: a Maidenhead locator under "QRA" (never refused), else a
// grid reference of the selected grid. False, lon and lat untouched, when refused.
bool ReadLocatorBox(const QString& text, float& lon, float& lat);
