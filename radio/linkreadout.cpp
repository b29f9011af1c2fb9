/*
 * Turns the results of the last link computation into the cells, levels and map position of one
 * profile point. A click is first mapped to a point index by ReadoutPoint or WorstFresnelPoint,
 * and ComputeLinkReadout then reads the shared link state at that index. The link has to be
 * computed before, because PathProfile, LinkResults and the end heights must all belong to the
 * same pair of units. Distance and position are filled first, and a point without a path loss ends
 * there.
 */
#include "radio/linkreadout.h"

#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "platform/numeric.h"
#include "radio/antenna.h"
#include "radio/linkdetails.h"
#include "radio/linkgeometry.h"
#include "radio/linkprofile.h"
#include "radio/linkstate.h"
#include "radio/linkwindow.h"
#include "radio/sunits.h"
#include "runtime/uitext/uitext.h"
#include "terrain/settings_vars.h"
#include "terrain/mapmodel.h"
#include "terrain/pathprofile.h"

#include <algorithm>
#include <cmath>

namespace {

// dBm to dB over 1 microvolt across 50 ohm.
constexpr double kDbmToDbMicrovolt = 107.0;
// dBi to dBd.
constexpr double kDipoleGainDbi = 2.15;

double Round3(double v)
{
    return RoundEven(v * 1000) / 1000;
}

// A value that is no number counts as a failed step: 0.
double Finite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// Appends a run and keeps what the cell already holds, so two calls on one cell print side by side
// in their own colours.
void Put(ReadoutCell& cell, const QString& text, QRgb colour = kReadoutText)
{
    cell.push_back({text, colour});
}

// The clearance of a point between the ends: "Просвіт=" or "Перешкода=", then
// km from 1000 m on, else m.
QString ClearanceText(double c)
{
    // The word carries the sign and the number is printed without it. A clearance of exactly 0
    // counts as an obstruction.
    const double a = std::abs(c);
    return (c > 0 ? QStringLiteral("Просвіт=") : QStringLiteral("Перешкода="))
           + (a >= 1000 ? LocalePattern(a / 1000, QStringLiteral("0.00km")) : LocalePattern(a, QStringLiteral("0.00m")));
}

}  // namespace

QRgb ReadoutCellColour(int column, int row)
{
    return (column + row) % 2 == 0 ? kReadoutCellEven : kReadoutCellOdd;
}

int ReadoutPoint(double x, int button, int shift, int n)
{
    // std::clamp below needs its upper bound not to be under the lower one.
    n = std::max(0, n);
    if (shift == 1)
        x = button == 1 ? 0.0 : double(n);
    // Tested before the clamp, since std::clamp passes a NaN through and converting that to int is
    // undefined. An infinite x reads point 0 as well, not the nearer end.
    if (!std::isfinite(x))
        return 0;
    return int(RoundEven(std::clamp(x, 0.0, double(n))));
}

bool WorstFresnelPoint(double worstDistanceKm, double stepM, int& point)
{
    if (stepM == 0)
        return false;
    // Kilometres over metres times 1000 gives intervals: 1.5 km at a step of 50 m is point 30.
    const double p = RoundEven(worstDistanceKm / stepM * 1000);
    // The bound keeps the conversion to int in range. On false the caller's point stays untouched,
    // and on true it is not held to 0..n here; ComputeLinkReadout does that.
    if (!std::isfinite(p) || std::abs(p) > 1e9)
        return false;
    point = int(p);
    return true;
}

QString MicrovoltText(double u)
{
    if (!std::isfinite(u))
        return QString();
    // Zero and negative values leave here too, so the logarithm below sees only 10000 or more and
    // the exponent's plus sign can be fixed text.
    if (u < 10000)
        return LocalePattern(u, QStringLiteral("0.00"));
    int e = int(std::floor(std::log10(u)));
    double m = u / std::pow(10.0, e);
    // The mantissa as printed: 9.999 shows as 1.00 with the next exponent.
    if (RoundEven(m * 100) / 100 >= 10) {
        // For 99996 the mantissa 9.9996 would print as 10.00, so the exponent goes from 4 to 5 and
        // the text becomes 1.00E+5.
        ++e;
        m = u / std::pow(10.0, e);
    }
    return LocalePattern(m, QStringLiteral("0.00")) + QStringLiteral("E+") + QString::number(e);
}

void ReadoutPosition(double lonA, double latA, double lonB, double latB, double f, double mapLon1, double mapLon2,
                     double& lon, double& lat)
{
    // Both ends must lie on the same side of the date line before they are mixed. With A at 179
    // and B at -179, B becomes 181 and the midpoint 180; unshifted it would be 0.
    if (mapLon2 > 180) {
        if (lonA < 0)
            lonA += 360;
        if (lonB < 0)
            lonB += 360;
    }
    if (mapLon1 < -180) {
        if (lonA > 0)
            lonA -= 360;
        if (lonB > 0)
            lonB -= 360;
    }
    // The longitude is not wrapped back, so it may lie beyond 180 or before -180, matching the
    // range of the map's corners.
    lon = (1 - f) * lonA + f * lonB;
    lat = (1 - f) * latA + f * latB;
}

LinkReadout ComputeLinkReadout(int i, int net, int unitA, int unitB, double requiredField)
{
    LinkReadout r;
    const int n = int(PathProfile.Heights[1]);
    // Also guards the division by n below.
    if (n < 1)
        return r;
    // Keeps i + 3 within the profile entries 3..n + 3.
    i = std::clamp(i, 0, n);
    r.point = i;
    const double step = PathProfile.Heights[2];
    const double f = double(i) / n;
    // With 100 intervals of 50 m the path is 5 km, and point 30 lies at fraction 0.3, which is 1.5
    // km.
    const double pathKm = n * step / 1000;
    r.fraction = f;
    r.distanceKm = f * pathKm;
    const bool lossRow = PropParams.UrbanLoss > 0 || LandCoverMode || PropParams.ForestLoss > 0;
    r.rows = lossRow ? 3 : 2;
    auto& first = r.cells[0];
    // The level row is the last one, so its index moves from 1 to 2 when the loss row is present.
    auto& levelRow = r.cells[size_t(r.rows - 1)];
    Put(first[4], QStringLiteral("Відстань=") + LocalePattern(r.distanceKm, QStringLiteral("0.00km ")));

    const UnitRecord a = Units.Get(unitA);
    const UnitRecord b = Units.Get(unitB);
    ReadoutPosition(a.lon, a.lat, b.lon, b.lat, f, MapCorners.lon1, MapCorners.lon2, r.lon, r.lat);

    const double loss = PathProfile.PointLoss[size_t(i + 3)];
    // Written as a negation so that a NaN loss ends here as well.
    if (!(loss > 0))
        return r;
    r.levels = true;
    // i / n is exactly 0 or 1 only at the ends, so the branch between them never divides by f * (1
    // - f) = 0.
    const bool atEnd = f <= 0 || 1 - f <= 0;
    const bool atB = 1 - f <= 0;

    // The first row: the ground and clearance of the point, or the worst point of
    // the path at an end.
    double elevation = 0;
    // Both ends show figures of the whole path, with azimuth and elevation as seen from A even
    // when the point is B.
    if (atEnd) {
        Put(first[0], QStringLiteral("Азимут=") + AzimuthText(LinkResults.AzimuthAB));
        Put(first[2], (LinkResults.WorstClearance > 0 ? QStringLiteral("Просвіт=") : QStringLiteral("Перешкода"))
                          + QStringLiteral(" на ")
                          + LocaleSigned(LinkResults.WorstClearanceDistance, QStringLiteral("0.00km")));
        Put(first[3], QStringLiteral("Найгірший Френель=") + LocaleSigned(LinkResults.WorstClearance, QStringLiteral("0.0"))
                          + QStringLiteral("F1"));
        elevation = Finite(LinkResults.ElevationAB);
    } else {
        elevation = Finite(ProfileElevationAngle(i, 0));
        Put(first[0], QStringLiteral("Висота=") + LocaleSigned(PathProfile.Heights[size_t(i + 3)], QStringLiteral("0.0m")));
        // The sight line runs straight between the antenna tops because the earth bulge is already
        // in CurvedProfile. Tops of 200 m and 100 m give 175 m at f = 0.25, and curved ground of
        // 160 m there leaves 15 m.
        const double c = Finite((1 - f) * LinkEndHeights[0] + f * LinkEndHeights[1] - PathProfile.CurvedProfile[size_t(i + 3)]);
        // A step or frequency of 0 leaves the ratio at 0.
        const double q = Finite(c * kFresnelConstant / std::sqrt(f * (1 - f) * pathKm / PropParams.Frequency));
        Put(first[2], ClearanceText(c));
        // The worst point is recognised by its ratio, not its index, so several points that round
        // alike are all marked.
        const bool worst = Round3(q) == Round3(LinkResults.WorstClearance);
        Put(first[3], (worst ? QStringLiteral("Найгірший ") : QString()) + QStringLiteral("Френель=")
                          + LocaleSigned(q, QStringLiteral("0.0")) + QStringLiteral("F1"));
    }
    Put(first[1], QStringLiteral("Кут підн.=") + LocaleSigned(elevation, QStringLiteral("0.000")) + DegreeSign);

    // The loss row, filled at unit B only.
    if (r.rows == 3 && atB)
        for (int k = 0; k < kReadoutColumns; ++k) {
            QString line = LinkLossItems[size_t(k)];
            const int at = int(line.indexOf(QStringLiteral(" = ")));
            if (at >= 0)
                line.replace(at, 3, QStringLiteral("="));
            Put(r.cells[1][size_t(k)], line);
        }

    // The level row.
    Put(levelRow[0], QStringLiteral("Згас. шляху=") + LocalePattern(loss, QStringLiteral("0.0dB")));
    // A run of its own, so that only the warning number is red and not the loss before it.
    if (atB && PropParams.WarningCode > 0)
        Put(levelRow[0], QStringLiteral(" (%1)").arg(PropParams.WarningCode), kReadoutAlarm);

    // The antennas' pattern gains toward the point (relative to their nominal
    // gains) and the gains in dBi.
    const int16_t sysA = NetMemberSystem.Get(net, unitA, 0);
    const int16_t sysB = NetMemberSystem.Get(net, unitB, 0);
    const SystemRecord systemA = RadioSystems.Get(sysA);
    const SystemRecord systemB = RadioSystems.Get(sysB);
    // The azimuth is that of the path for every point; only the elevation angle changes with i.
    const double patternA = Finite(NetAntennaGain(net, unitA, float(LinkResults.AzimuthAB),
                                                  float(ProfileElevationAngle(i, 0))));
    const double patternB = Finite(NetAntennaGain(net, unitB, float(LinkResults.AzimuthBA),
                                                  float(ProfileElevationAngle(i, 1))));
    // The pattern part is kept apart because NominalSystemGain already contains the systems' own
    // antenna gains; adding the full gains to the levels below would count them twice.
    r.gainA = systemA.AntennaGain + patternA;
    r.gainB = systemB.AntennaGain + patternB;
    r.gainADbi = LinkRnd(r.gainA, 1) + QStringLiteral(" dBi");
    r.gainADbd = LinkRnd(r.gainA - kDipoleGainDbi, 1) + QStringLiteral(" dBd");
    r.gainBDbi = LinkRnd(r.gainB, 1) + QStringLiteral(" dBi");
    r.gainBDbd = LinkRnd(r.gainB - kDipoleGainDbi, 1) + QStringLiteral(" dBd");

    // Levels at B, and the reverse direction at A with the same antenna gains
    // toward the point as the forward one.
    r.relative = Finite(LinkResults.NominalSystemGain[0] - loss + patternA + patternB);
    // The relative level is dB over the threshold: 25.5 dB over -110 dBm is -84.5 dBm.
    r.level = systemB.RxThreshold + r.relative;
    r.reverseRelative = Finite(LinkResults.NominalSystemGain[1] - loss + patternA + patternB);
    r.reverseLevel = systemA.RxThreshold + r.reverseRelative;

    Put(levelRow[2], QStringLiteral("Рівень прий.=") + LocaleSigned(r.level, QStringLiteral("0.0dBm")));
    // The divisor is 20 because this is a voltage: -67 dBm is 40 dB over 1 microvolt, hence 100.
    Put(levelRow[3], QStringLiteral("Рівень прий.=")
                         + MicrovoltText(std::pow(10.0, (r.level + kDbmToDbMicrovolt) / 20)) + MicrovoltUnit);
    r.relativeText = QStringLiteral("Відносн. прийм.=") + LocaleSigned(r.relative, QStringLiteral("0.0dB"));
    Put(levelRow[4], r.relativeText, r.relative < 0 ? kReadoutAlarm : kReadoutText);
    // The required field gives exactly the threshold level, so the field at the point exceeds it
    // by the same relative level.
    Put(levelRow[1], QStringLiteral("Е поля=") + LocaleSigned(requiredField + r.relative, QStringLiteral("0.0"))
                         + QStringLiteral("dB") + MicrovoltUnit + QStringLiteral("/m"));

    const float freq = float(PropParams.Frequency);
    r.sB = SUnits(float(r.level), float(r.relative), freq);
    r.sA = SUnits(float(r.reverseLevel), float(r.reverseRelative), freq);
    return r;
}
