// Height above average terrain: terrain heights sampled along radials around a
// centre, averaged per radial and over every point, and subtracted from the
// antenna's altitude; written as the text "Haat.txt" in the program folder.
#pragma once

#include <QByteArray>
#include <QString>

struct HaatInput {
    float lat = 0, lon = 0;       // the centre, degrees
    float ground = 0;             // ground elevation at the centre, m
    float antennaHeight = 0;      // m above the ground
    float azimuthStep = 45;       // degrees between radials
    float distanceStep = 3.218688f;   // km between points
    int points = 5;               // points per radial
    float start = 3.218688f;      // km to the first point
};

// The report's text (lines ended by CR LF), the numbers with the locale's
// decimal separator, the stamp from LocalDateTimeNow in the locale's short time
// and short date forms.
QString HaatText(const HaatInput& in);

// The average and HAAT texts of a sum of heights over count points: the average
// rounded to 2 decimals (halves to even) + "m", and the altitude less it, a Double
// from the Single altitude with up to 15 significant digits, + "m".
struct HaatFigures {
    QString average, haat;
};
HaatFigures HaatFiguresOf(double sum, long count, float altitude);

// The report's file: the program folder's "Haat.txt".
QString HaatFileName();

// Writes the report whole (Windows-1251, as the program's other texts) and opens it with the desktop's handler for the file.
// A file that cannot be written gives "Не вдається створити звіт HAAT" (style 48)
// and opens nothing. True when written.
bool HaatReport(const HaatInput& in);
