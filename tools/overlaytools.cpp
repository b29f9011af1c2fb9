/*
 * Turns the fields of the range ring, grid, scale bar and bearing dialogs into stored settings and
 * into the numbers a drawing needs; nothing is painted here. Opening functions read the settings
 * and bring unusable choices to 0, and the drawing functions take the answers, store them and
 * return steps, flags, colours or sizes. Rings and grid share the settings for colour, labels,
 * transparency and the free step, so a change in one shows in the other. The rings also read and
 * change the global CurrentUnit and UnitSelected. The scale bar needs the pixels per kilometre
 * measured on opening when it is drawn, and a bearing row is read before its wedge is walked
 * outwards step by step.
 */
#include "tools/overlaytools.h"

#include "network/netmodel.h"
#include "platform/helpers.h"   // VMin, VMax
#include "platform/numbertext.h"   // RegionalGeneralNumber
#include "platform/numeric.h"
#include "runtime/settings.h"
#include "tools/picturetools.h"   // TypedNumber, StoredColour, kContourDefaultColour

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEarthKm = num::kEarthRadiusKm;
constexpr double kDegree = num::kDegToRad;

QString Setting(const char* key, const char* fallback)
{
    return GetIniSetting(QString::fromLatin1(key), QString::fromLatin1(fallback)).trimmed();
}

void Store(const char* key, const QString& value)
{
    SaveIniSetting(QString::fromLatin1(key), value);
}

// A stored whole number; fallback when the setting holds none.
int StoredInt(const char* key, const char* fallback, int noNumber)
{
    // The fallback text goes with the key to the settings, while noNumber answers for a text that
    // is no number. They may differ: CircleUnit falls back to "2", but an unreadable text gives 0,
    // no unit chosen.
    double v = 0;
    if (!TypedNumber(Setting(key, fallback), v))
        return noNumber;
    // Clamped to the 16-bit range before the cast, so a huge stored number cannot overflow the
    // int: 40000 becomes 32767.
    return int(std::clamp(RoundEven(v), -32768.0, 32767.0));
}

// A single-precision number in the user's notation ("2,5" under uk_UA).
QString LocaleNumber(float value)
{
    // Widening 0.1f to double gives 0.100000001490116; seven digits keep that tail out of the
    // text.
    return RegionalGeneralNumber(double(value), 7);
}

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

// ---- frmCircle ----

RingsOpening OpenRingsDialog()
{
    RingsOpening o;
    o.labels = StoredInt("CircleLabel", "1", 1) != 0;
    o.transparent = StoredInt("CircleTrans", "0", 0) != 0;
    o.rings = StoredInt("CircleShow", "1", 1) != 0;
    o.radials = StoredInt("CircleRadial", "0", 0) != 0;
    o.unit = StoredInt("CircleUnit", "2", 0);
    if (o.unit < 1 || o.unit > 5)
        o.unit = 0;
    o.step = StoredInt("CircleStep", "2", 0);
    if (o.step < 1 || o.step > 4)
        o.step = 0;
    o.otherText = GetIniSetting(QStringLiteral("CircleOther"), QStringLiteral("1"));
    o.maxText = GetIniSetting(QStringLiteral("CircleMax"), QStringLiteral("10"));
    o.cursorColour = StoredColour(QStringLiteral("ContourCol"), kContourDefaultColour);
    // DrawRingsDialog leaves -1 when several stations were marked, so -1 passes as a station
    // centre although it is no index. Any other value out of bounds is reset to 0, so merely
    // opening the dialog can change CurrentUnit.
    if (!Units.InBounds(CurrentUnit) && CurrentUnit != -1) {
        CurrentUnit = 0;
        o.stationCentre = false;
    } else {
        o.stationCentre = true;
        // Entries count from 0 and units from 1: unit 3 is entry 2, the same shift as marked[k -
        // 1] in DrawRingsDialog.
        o.currentEntry = Units.InBounds(CurrentUnit) ? CurrentUnit - 1 : -1;
    }
    return o;
}

RingsDraw DrawRingsDialog(const RingsChoice& c)
{
    RingsDraw d;
    const bool fixedStep = c.step >= 1 && c.step <= 3;
    // The number is tested after the conversion to float, because the step is passed on that way:
    // 1e-60 is above 0 as a double but 0 as a float.
    double free = 0;
    // A free step must be a number above 0, or the rings never end.
    if (!fixedStep && (!TypedNumber(c.otherText, free) || float(free) <= 0)) {
        // Refusing ahead of the first write leaves the settings, the marks and CurrentUnit as they
        // were.
        d.refused = true;
        return d;
    }
    int marked = 0;
    for (int k = 1; k <= Units.Upper(); ++k) {
        // A list shorter than the stations counts the rest as unmarked.
        const bool on = size_t(k - 1) < c.marked.size() && c.marked[size_t(k - 1)];
        // Bit 0 alone is this dialog's mark and the other bits stay: 6 becomes 7 when marked, 7
        // goes back to 6 when not.
        if (UnitSelected.InBounds(k))
            UnitSelected(k) = int16_t(on ? (UnitSelected(k) | 1) : (UnitSelected(k) & ~1));
        if (on) {
            // With one mark this is the centre; with several, the -1 below replaces it; with none,
            // CurrentUnit keeps its former value.
            CurrentUnit = int16_t(k);
            ++marked;
        }
    }
    if (marked > 1)
        CurrentUnit = -1;
    d.unit = int16_t(c.unit);
    d.flags = int16_t((c.labels ? RingFlag::Labels : 0) | (c.transparent ? RingFlag::Transparent : 0) |
                      (c.rings ? RingFlag::Rings : 0) | (c.radials ? RingFlag::Radials : 0));
    d.colour = c.colour;
    double maximum = 0;
    if (!TypedNumber(c.maxText, maximum))
        maximum = 0;
    d.maximum = float(maximum);
    Store("CircleUnit", QString::number(c.unit));
    Store("CircleStep", QString::number(c.step));
    Store("CircleLabel", Flag(c.labels));
    Store("CircleTrans", Flag(c.transparent));
    Store("CircleShow", Flag(c.rings));
    Store("CircleRadial", Flag(c.radials));
    Store("ContourCol", QString::number(c.colour));
    Store("CircleMax", LocaleNumber(d.maximum));
    // Must follow the marking loop, so that the cursor as centre wins over any marked station; the
    // marks themselves stay set.
    if (c.cursorCentre)
        CurrentUnit = 0;
    if (fixedStep) {
        d.step = c.step == 1 ? 1.0f : c.step == 2 ? 10.0f : 100.0f;
        // Cleared after CircleMax was stored, so the typed maximum is there at the next opening
        // although this drawing gets 0.
        d.maximum = 0;
    } else {
        d.step = float(free);
        Store("CircleOther", LocaleNumber(d.step));
    }
    return d;
}

// ---- frmDrawGrid ----

GridOpening OpenGridDialog()
{
    GridOpening o;
    o.colour = StoredColour(QStringLiteral("ContourCol"), kContourDefaultColour);
    const int g = StoredInt("GRDindex", "1", 0);
    // Keeps 0 to 6 and 8 to 11 and moves other numbers to a neighbour: -3 becomes 0, 7 becomes 8
    // and 20 becomes 11.
    o.code = g == 6 ? 6 : g > 6 ? std::clamp(g, 8, 11) : std::max(g, 0);
    o.labels = StoredInt("CircleLabel", "1", 1) != 0;
    o.transparent = StoredInt("CircleTrans", "0", 0) != 0;
    o.otherText = GetIniSetting(QStringLiteral("CircleOther"), QStringLiteral("1"));
    return o;
}

GridDraw DrawGridDialog(const GridChoice& c)
{
    GridDraw d;
    d.colour = c.colour;
    Store("ContourCol", QString::number(c.colour));
    const int style = c.style < 0 ? 0 : c.style;
    if (style == 0)
        d.code = std::max(c.latLon, 0);
    else if (style == 1)
        d.code = 6;
    else
        d.code = c.utm < 0 ? 0 : c.utm;
    if (d.code == 11) {
        double free = 0;
        if (!TypedNumber(c.otherText, free))
            free = 0;
        d.freeInterval = float(free);
        Store("CircleOther", LocaleNumber(d.freeInterval));
    }
    Store("GRDindex", QString::number(d.code));
    d.flags = int16_t((c.labels ? 1 : 0) + (c.transparent ? 2 : 0));
    // A box that was not shown leaves its setting alone, since the rings dialog uses the same one;
    // its value still goes into the flags.
    if (c.labelsShown)
        Store("CircleLabel", Flag(c.labels));
    if (c.transparentShown)
        Store("CircleTrans", Flag(c.transparent));
    return d;
}

// ---- frmScale ----

const ScaleUnit& ScaleUnitOf(int unit)
{
    static const ScaleUnit units[6] = {
        {"", 0, ""},
        {"Метр", 0.001, "m"},
        {"Кілометр", 1, "km"},
        {"Морська миля", 1.852, "NM"},
        {"Фут", 0.0003048, "'"},
        {"Миля", 1.609, "mi"},
    };
    // Any other number takes entry 0, whose factor of 0 gives a bar of no width.
    return units[unit >= 1 && unit <= 5 ? unit : 0];
}

ScaleOpening OpenScaleDialog(const PictureFrame& picture)
{
    ScaleOpening o;
    o.corner = StoredInt("LegendPosition", "4", 0);
    if (o.corner < 1 || o.corner > 4)
        o.corner = 0;
    const int stored = StoredInt("DistanceUnit", "2", 0);
    const QString value = Setting("DistanceValue", "1");
    const float cx = float(picture.ScaleWidth) / 2, cy = float(picture.ScaleHeight) / 2;
    float lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    // The scale is measured over 50 pixels across the middle of the picture. If either end has no
    // coordinates, the rest of the answer keeps its defaults.
    const bool left = PixelToLatLon(picture, cx - 25, cy, lon1, lat1);
    const bool right = PixelToLatLon(picture, cx + 25, cy, lon2, lat2);
    if (!left || !right)
        return o;
    const double dLat = double(lat2) - lat1;
    // Meridians draw together towards the poles, so a degree of longitude is shortened by the
    // cosine of the mean latitude: at 60 degrees it counts half. Treating the ground as flat is
    // enough over so short a line.
    const double dLon = (double(lon2) - lon1) * std::cos((double(lat1) + lat2) / 2 * kDegree);
    o.d50 = std::sqrt(dLat * dLat + dLon * dLon) * kDegree * kEarthKm;
    o.pixelsPerKm = o.d50 > 0 ? 50 / o.d50 : 0;
    double distance = 0;
    // For metres, kilometres or no unit the stored distance is ignored and a round one is chosen,
    // the first step above 1.5 times the 50 pixel distance. With d50 at 0.4 km, v is 600 m, the
    // distance 1000 m and the bar 125 pixels.
    if (stored <= 2) {
        double v = 1.5 * o.d50;
        if (o.d50 < 0.75) {
            o.unit = 1;
            v *= 1000;
        } else {
            o.unit = 2;
        }
        // Stays when v is 2000 or more, which happens in kilometres alone, as v in metres is below
        // 1125.
        distance = 5000;
        for (double step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000})
            if (step > v) {
                distance = step;
                break;
            }
    } else {
        o.unit = stored <= 5 ? stored : 0;
        double v = 0;
        distance = TypedNumber(value, v) ? RoundEven(v) : 0;
    }
    o.distanceText = RegionalGeneralNumber(distance, 15);
    return o;
}

ScaleBox DrawScaleDialog(const QString& distanceText, int unit, int corner, double pixelsPerKm)
{
    ScaleBox b;
    double v = 0;
    if (!TypedNumber(distanceText, v))
        v = 0;
    b.distance = VMax(VMin(v, 100000.0), 0.0001);
    Store("LegendPosition", QString::number(corner));
    Store("DistanceUnit", QString::number(unit));
    // The text is stored as typed, while label and width use the clamped distance.
    Store("DistanceValue", distanceText);
    const ScaleUnit& u = ScaleUnitOf(unit);
    b.label = RegionalGeneralNumber(b.distance, 15) + QLatin1Char(' ') + QString::fromUtf8(u.suffix);
    // For example, 5 nautical miles at 20 pixels per km give 5 * 1.852 * 20 = 185.2 pixels.
    b.width = b.distance * u.kmPerUnit * pixelsPerKm;
    return b;
}

QPoint ScaleBoxCorner(int corner, int pictureWidth, int pictureHeight, double boxWidth, double textHeight)
{
    const int margin = 8;
    // The point returned is the box's upper left corner, so its size is taken off as well: 800 - 8
    // - 185.2 gives 607.
    const int right = int(std::lrint(pictureWidth - margin - boxWidth));
    const int bottom = int(std::lrint(pictureHeight - margin - textHeight));
    switch (corner) {
    case 1: return {margin, margin};
    case 2: return {right, margin};
    case 3: return {margin, bottom};
    case 4: return {right, bottom};
    default: return {0, 0};
    }
}

// ---- frmFox ----

std::array<BearingRowState, 6> BearingRows{};
int16_t BearingsDrawn = 0;

uint32_t BearingRowColour(int row)
{
    // Red is in the low byte, then green, then blue. Rows count from 1, and a number outside 1 to
    // 6 takes the nearest row's colour.
    static const uint32_t colours[6] = {
        255 | 255 << 8 | 192u << 16, 192 | 255 << 8 | 255u << 16, 192 | 255 << 8 | 192u << 16,
        255 | 224 << 8 | 192u << 16, 255 | 192 << 8 | 192u << 16, 208 | 208 << 8 | 255u << 16,
    };
    return colours[std::clamp(row, 1, 6) - 1];
}

double BearingStep(const PictureFrame& p)
{
    const float lats[4] = {p.lat1, p.lat2, p.lat3, p.lat4};
    const auto [lo, hi] = std::minmax_element(lats, lats + 4);
    double step = 0;
    // The ground height of six pixels, from the latitude span of the corners: one degree over 600
    // pixels gives about 1.1 km.
    if (p.ScaleHeight > 0)
        step = 6 * (double(*hi) - *lo) * kDegree * kEarthKm / p.ScaleHeight;
    return std::max(0.01, step);
}

BearingWedge BearingWedgeOf(const PictureFrame& picture, double lat, double lon, double azimuth, double width,
                            double range, double step, bool& white)
{
    BearingWedge w;
    const double a1 = azimuth - width / 2, a2 = azimuth + width / 2;
    // A step of 0 or below would keep the loop from ending.
    step = std::max(step, 0.01);
    bool started = false, left = false;
    float prev1 = float(lon), prev2 = float(lon);
    float lat1 = float(lat), lon1 = float(lon), lat2 = float(lat), lon2 = float(lon);
    QPoint p0, p1, p2, p3;
    // The range itself is not reached: range 10 with step 1 walks 1 to 9.
    for (double d = step; d < range; d += step) {
        ++w.steps;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        const bool ok1 = DestinationPoint(lat, lon, d, a1, lat1, lon1);
        // The conversion stands before ok1 so that it runs even when that is false; one usable
        // edge is enough for a band, which needs both points.
        const bool usable1 = LatLonToPixel(picture, lon1, lat1, x1, y1) && ok1;
        const bool ok2 = DestinationPoint(lat, lon, d, a2, lat2, lon2);
        const bool usable2 = LatLonToPixel(picture, lon2, lat2, x2, y2) && ok2;
        if (usable1 || usable2) {
            p1 = QPoint(int(std::lrint(x1)), int(std::lrint(y1)));
            p2 = QPoint(int(std::lrint(x2)), int(std::lrint(y2)));
            // An edge crossing the 180th meridian jumps from 179 to -179, and its band would
            // stretch across the picture. Such a band is left out, but p0 and p3 still move on, so
            // the next one starts beyond the jump.
            if (started && std::fabs(lon1 - lon2) < 180 && std::fabs(lon1 - prev1) < 180 &&
                std::fabs(lon1 - prev2) < 180) {
                // The corners run out along one edge and back along the other, so the outline does
                // not cross itself.
                w.bands.push_back({p0, p1, p2, p3});
                // Both edges of a band share a colour that alternates from band to band; white
                // belongs to the caller, so the pattern can run on into the next wedge.
                white = !white;
                w.edges.push_back({QLine(p0, p1), white});
                w.edges.push_back({QLine(p2, p3), white});
            }
            p0 = p1;
            p3 = p2;
            started = true;
        } else if (started) {
            left = true;   // the wedge has left the picture
            break;
        }
        prev1 = lon1;
        prev2 = lon2;
    }
    // The far end is closed when the range ran out inside the picture, not when the wedge left it.
    if (started && !left) {
        w.closed = true;
        w.closing = QLine(p1, p2);
    }
    return w;
}

QString NoBearingStationText()
{
    return QStringLiteral("Пеленги не намальовано: не ввімкнено жодної станції. Виберіть станцію в рядку й позначте "
                          "\"Увімкнено\".");
}

void ReadBearingRow(BearingRowState& row, int listIndex, bool on, const QString& azimuthText,
                    const QString& widthText, const QString& rangeText)
{
    // Kept below 10000 because adding 10000 marks a row as off.
    row.unit = int16_t(std::clamp(listIndex, 0, 9999));
    // A field without a number leaves the row's former value standing.
    double v = 0;
    if (TypedNumber(azimuthText, v))
        row.azimuth = float(VMax(VMin(v, 360.0), 0.0));
    if (TypedNumber(widthText, v))
        row.width = float(VMax(VMin(v, 150.0), 0.0));
    if (TypedNumber(rangeText, v))
        row.range = float(VMax(VMin(v, 20000.0), 0.01));
    // The choice survives being switched off: station 12 is held as 10012, and % 10000 gives 12
    // back.
    if (!on)
        row.unit = int16_t(row.unit % 10000 + 10000);
}
