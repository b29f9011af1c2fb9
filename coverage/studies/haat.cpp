/*
 * Samples terrain heights along radials around an antenna and turns their averages into a text
 * report. HaatReport has HaatText build the whole text, writes it to the file named by
 * HaatFileName and then opens it. HaatText asks HeightAt for each point and adds what it finds to
 * two running sums, one for the radial and one for the whole report; HaatFiguresOf turns each sum
 * into the printed average and HAAT.
 */
#include "coverage/studies/haat.h"

#include "geo/coordtext.h"
#include "platform/numbertext.h"   // LocaleSigned, RegionalGeneralNumber
#include "platform/clock.h"
#include "platform/numeric.h"
#include "runtime/openfile.h"
#include "saving/saving.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "terrain/gridcell.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"   // ElevationFromFiles

#include <QLocale>

#include <cmath>

namespace {

constexpr double kKmPerDegree = 111.0;
constexpr double kDeg = num::kDegToRad;
const QString kSeparator = QString(60, QLatin1Char('-'));
const QString kEnd = QStringLiteral("\r\n");

// A number as its plain text: up to `digits` significant digits, the locale's
// decimal separator.
QString Plain(double v, int digits) { return RegionalGeneralNumber(v, digits); }
QString Single(float v) { return Plain(double(v), 7); }

QString Pattern(double v, const char* pattern)
{
    return LocaleSigned(v, QString::fromLatin1(pattern));
}

// The height of a point: from the elevation files, or from the map's grid at the
// fractional cell. False where there is none.
bool HeightAt(double lat, double lon, float& h)
{
    // The two sources take their coordinates in opposite order: latitude first for the files,
    // longitude first for the grid.
    if (ElevationFromFiles != 0)
        return GetElevation(lat, lon, h) >= 0;
    float x = 0, y = 0;
    uint8_t cover = 0;
    return LatLonToGridCell(lon, lat, x, y, h, 0, cover);
}

// Sum over count rounded to 2 decimals, halves to even.
double Average(double sum, long count) { return std::nearbyint(sum / double(count) * 100.0) / 100.0; }

}  // namespace

HaatFigures HaatFiguresOf(double sum, long count, float altitude)
{
    // The average is rounded before it is subtracted, so the two printed figures agree: sum 1000
    // over 3 points at altitude 400 gives 333.33 and 66.67. Callers must pass a count above 0.
    const double avg = Average(sum, count);
    return {Plain(avg, 15) + QLatin1Char('m'), Plain(double(altitude) - avg, 15) + QLatin1Char('m')};
}

QString HaatText(const HaatInput& in)
{
    const float altitude = in.ground + in.antennaHeight;
    // Read once, so that the time and the date in the stamp belong to the same moment.
    const QDateTime now = LocalDateTimeNow();
    QString t;
    auto line = [&t](const QString& s) { t += s + kEnd; };
    line(QStringLiteral("Висота над середнім рельєфом"));
    const QLocale locale;
    line(QStringLiteral("Звіт, створений о ") + locale.toString(now.time(), QLocale::ShortFormat) + QStringLiteral(", ")
         + locale.toString(now.date(), QLocale::ShortFormat));
    line(kSeparator);
    line(QStringLiteral("Географічні координати антени"));
    line(FormatLat(in.lat) + QLatin1Char(',') + FormatLon(in.lon));
    line(FormatLocator(in.lon, in.lat));
    line(QStringLiteral("Висота землі: ") + Single(in.ground) + QLatin1Char('m'));
    line(kSeparator);
    line(QStringLiteral("Висота антени над землею: ") + Single(in.antennaHeight) + QLatin1Char('m'));
    line(kSeparator);
    line(QStringLiteral("Азм(") + DegreeSign + QStringLiteral(")\tД(км)\tВисота землі (м)"));

    const QString unknown = QStringLiteral("?");
    double allSum = 0;
    long allCount = 0;
    const double cosLat = std::cos(double(in.lat) * kDeg);
    // A zero or negative step becomes 1 degree; with a zero step the loop below would never end.
    const float step = in.azimuthStep > 0 ? in.azimuthStep : 1;
    // The limit just under 360 keeps north from being sampled twice: a step of 45 gives 0 to 315,
    // eight radials.
    for (float z = 0; z <= 359.9f; z += step) {
        double sum = 0;
        long count = 0;
        const QString az = Pattern(z, "000");
        for (int k = 0; k < in.points; ++k) {
            const double d = double(k) * in.distanceStep + in.start;
            const double lat = in.lat + d / kKmPerDegree * std::cos(z * kDeg);
            // A degree of longitude shrinks with the cosine of the latitude, so the eastward
            // offset is divided by it: 6.44 km due east at latitude 50 is about 0.09 degrees,
            // against 0.058 at the equator. A zero cosine keeps the centre's longitude instead of
            // dividing by it.
            const double lon = cosLat != 0 ? in.lon + d / kKmPerDegree / cosLat * std::sin(z * kDeg) : double(in.lon);
            float h = 0;
            QString height = QStringLiteral("?");
            // A point without a height still gets its row, with "?", but enters neither sum, so it
            // does not pull the averages towards zero.
            if (HeightAt(lat, lon, h)) {
                sum += h;
                ++count;
                allSum += h;
                ++allCount;
                height = Pattern(h, "0000.0");
            }
            line(az + QLatin1Char('\t') + Pattern(d, "00.00") + QLatin1Char('\t') + height);
        }
        const HaatFigures f = count > 0 ? HaatFiguresOf(sum, count, altitude) : HaatFigures{unknown, unknown};
        line(az + QStringLiteral("\tСереднє\t") + f.average);
        line(az + QStringLiteral("\tHAAT\t") + f.haat);
    }
    // The overall figures need at least six heights, while a radial is content with one. Points
    // weigh equally here, so a radial with gaps counts for less than a full one.
    const HaatFigures all = allCount >= 6 ? HaatFiguresOf(allSum, allCount, altitude) : HaatFigures{unknown, unknown};
    line(kSeparator);
    line(QStringLiteral("Висота антени над рівнем моря: ") + Single(altitude) + QLatin1Char('m'));
    line(QStringLiteral("Середні висоти над рівнем моря: ") + all.average);
    line(kSeparator);
    line(QStringLiteral("HAAT: ") + all.haat);
    return t;
}

QString HaatFileName() { return ProgramFolder() + QStringLiteral("/Haat.txt"); }

bool HaatReport(const HaatInput& in)
{
    const QString file = HaatFileName();
    // Failure returns before the opening step, so an older report is not shown as if it were new.
    if (!ReplaceFileWhole(file, DesktopTextBytes(HaatText(in)))) {
        MsgBoxU(QStringLiteral("Не вдається створити звіт HAAT"), 48);
        return false;
    }
    OpenWrittenFile(file);
    return true;
}
