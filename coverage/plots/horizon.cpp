#include "coverage/plots/horizon.h"

#include "coverage/plots/polarsetup.h"   // BoxNumberText
#include "geo/coordtext.h"
#include "platform/numbertext.h"   // FormatSigned, LocaleSigned
#include "picture/picturebox.h"
#include "runtime/openfile.h"
#include "saving/saving.h"
#include "radio/linkgeometry.h"   // AzimuthText
#include "platform/numeric.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"   // DegreeSign
#include "terrain/gridcell.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRad = num::kDegToRad;
constexpr float kSentinel = -1e29f;
constexpr int kChartWidth = 360;
constexpr int kChartHeight = 200;
constexpr uint32_t kGrey = 0xA0A0A0;   // RGB 160, 160, 160
constexpr uint32_t kRed = 0x0000FF;    // toolkit colours are 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;

int Nearest(double v) { return int(std::nearbyint(v)); }

double ChartY(double v, const HorizonScale& s)
{
    return (1.0 - (v - s.lowest) / s.span) * kChartHeight + kHorizonChartTop;
}

void PrintAt(PictureBox& box, double x, double y, const QString& text)
{
    box.CurrentX = x;
    box.CurrentY = y;
    box.Print(text);
}

}  // namespace

double HorizonDipFor(double eyeAltitude)
{
    const double q = 1.0 + eyeAltitude / num::kEarthRadiusKm / 1000.0;
    return -std::atan(std::sqrt(std::max(0.0, q * q - 1.0))) / kRad;
}

bool ComputeHorizon(const HorizonObserver& observer, HorizonResult& result)
{
    float gx = 0, gy = 0, cellElevation = 0;
    uint8_t cover = 0;
    if (!LatLonToGridCell(observer.lon, observer.lat, gx, gy, cellElevation, 1, cover))
        return false;
    const int u1 = ElevationGrid.UpperX(), u2 = ElevationGrid.UpperY();
    if (u1 < 1 || u2 < 1)
        return false;
    const double eye = double(observer.elevation) + observer.sensorH;
    const float rMax = float(std::sqrt(std::pow(u1 / 2.0 + std::fabs(gx - u1 / 2.0), 2)
                                       + std::pow(u2 / 2.0 + std::fabs(gy - u2 / 2.0), 2)));
    const double m = 1000.0 * double(MapRecord.size) / u2;
    const MapCornersType& k = MapCorners;
    GetClutterHeight(0);   // the clutter tables are built at their first lookup
    float highest = -1e29f, lowest = 1e29f;
    for (int a = 0; a <= 360; ++a) {
        // Each azimuth starts afresh: without a sample it points at the observer.
        result.targetLon[size_t(a)] = observer.lon;
        result.targetLat[size_t(a)] = observer.lat;
        result.targetDistance[size_t(a)] = 0;
        const double sa = std::sin(a * kRad), ca = std::cos(a * kRad);
        float slope = kSentinel;
        for (float r = 0.5f; r <= rMax; r += 0.5f) {
            const double d = m * r;
            const double drop = d * d / 12750000.0;
            const int c = Nearest(gx + r * sa);
            const int w = Nearest(gy + r * ca);
            float g = 0;
            uint8_t cls = 0;
            if (!GridElevationAt(float(c), float(w), g, cls))
                continue;
            const double t = double(g) + GetClutterHeight(cls) - drop - eye;
            if (t / d > slope)
                slope = float(t / d);
            if ((t + observer.targetH) / d > slope) {
                result.targetLon[size_t(a)] = float(k.lon1 + double(c) / u1 * (double(k.lon2) - k.lon1));
                result.targetLat[size_t(a)] = float(k.lat4 + double(w) / u2 * (double(k.lat2) - k.lat4));
                result.targetDistance[size_t(a)] = float(d);
            }
        }
        const float angle = float(std::atan(double(slope)) / kRad);
        result.angle[size_t(a)] = angle;
        if (angle > highest)
            highest = angle;
        if (angle < lowest)
            lowest = angle;
    }
    result.highest = highest;
    result.lowest = lowest;
    result.dip = HorizonDipFor(eye);
    return true;
}

HorizonScale AutomaticHorizonScale(float lowest, float highest, double dip)
{
    HorizonScale s;
    const float top = float(std::max(double(highest), dip));
    const float span = top - lowest + 1;
    s.span = std::min(90.0f, float(std::floor((span + 10) / 10) * 10));
    s.lowest = float(std::floor(lowest - (s.span - span) / 2));
    s.highest = s.lowest + s.span;
    return s;
}

HorizonScale ManualHorizonScale(double lowest, double highest)
{
    HorizonScale s;
    s.lowest = float(std::clamp(lowest, -90.0, 89.0));
    s.highest = float(std::clamp(highest, double(s.lowest) + 0.001, 90.0));
    s.span = s.highest - s.lowest;
    return s;
}

int HorizonAzimuthLabelStep(double widestLabel)
{
    // One pixel a degree; labels sit centred on their grid line, 6 pixels apart at least.
    constexpr double kGap = 6;
    // Steps on the grid that divide the circle, so that 360 keeps its label.
    for (int step : {20, 40, 60, 120})
        if (widestLabel + kGap <= step)
            return step;
    return 180;
}

bool DrawHorizonChart(PictureBox& box, const HorizonResult& result, const HorizonScale& scale)
{
    const int x0 = kHorizonChartLeft, y0 = kHorizonChartTop;
    box.DrawWidth = 1;
    const float step = scale.span / 10;
    for (float v = scale.lowest; v <= scale.highest + 0.001f; v += step) {
        const double y = ChartY(v, scale);
        box.Line(x0, y, x0 + kChartWidth, y, kGrey);
        const QString label = LocaleSigned(v, QStringLiteral("0.00"));
        const double w = box.TextWidth(label), h = box.TextHeight(label);
        PrintAt(box, x0 - w - 15, y - h / 2, label);
        PrintAt(box, x0 + 395 - w, y - h / 2, label);
        if (!(step > 0))
            break;
    }
    const QString title = QStringLiteral("Кут піднесення (°) по відношенню до Істинного Північного Азімуту (°)");
    PrintAt(box, x0 + 180 - box.TextWidth(title) / 2, y0 + 220, title);
    const int labelStep = HorizonAzimuthLabelStep(box.TextWidth(FormatSigned(360, QStringLiteral("0"))));
    for (int a = 0; a <= 360; a += 20) {
        box.Line(x0 + a, y0, x0 + a, y0 + kChartHeight, kGrey);
        if (a % labelStep != 0)
            continue;
        const QString label = FormatSigned(a, QStringLiteral("0"));
        PrintAt(box, x0 + a - box.TextWidth(label) / 2, y0 + 205, label);
    }
    box.DrawWidth = 2;
    bool below = false;
    const double dipY = ChartY(result.dip, scale);
    for (int a = 0; a <= 360; ++a) {
        if (result.angle[size_t(a)] + 0.005 < result.dip) {
            box.PSet(x0 + a, dipY, kRed);
            below = true;
        }
    }
    if (below) {
        const QString notice = QStringLiteral("Межі карти нижче теоретичного горизонту (червоні)");
        PrintAt(box, x0 + 180 - box.TextWidth(notice) / 2, 0, notice);
    }
    double px = x0, py = ChartY(result.angle[0], scale);
    box.PSet(px, py, kBlue);
    for (int a = 1; a <= 360; ++a) {
        const double x = x0 + a, y = ChartY(result.angle[size_t(a)], scale);
        box.Line(px, py, x, y, kBlue);
        px = x;
        py = y;
    }
    box.DrawWidth = 1;
    box.Refresh();
    return below;
}

HorizonReadout HorizonReadoutAt(const HorizonResult& result, double x)
{
    HorizonReadout r;
    r.azimuth = std::clamp(Nearest(x - kHorizonChartLeft), 0, 360);
    const size_t a = size_t(r.azimuth);
    const double v = std::max(double(result.angle[a]), result.dip);
    r.head = QStringLiteral(" Азимут = ") + AzimuthText(r.azimuth) + QStringLiteral(" Кут піднесення горизонту = ")
             + BoxNumberText(v, QStringLiteral("0.0")) + DegreeSign;
    r.distance = QStringLiteral("  Відстань = ")
                 + BoxNumberText(result.targetDistance[a] / 1000.0, QStringLiteral("0.00")) + QStringLiteral(" km");
    return r;
}

QString HorizonExportText(const QString& observerName, const HorizonObserver& observer,
                          const HorizonResult& result)
{
    const QString tab = QStringLiteral("\t"), end = QStringLiteral("\r\n");
    const QString deg = QStringLiteral("(") + DegreeSign + QStringLiteral(")");
    QString t;
    t += QStringLiteral("Спостерігати з") + tab + QStringLiteral("Широта") + deg + tab + QStringLiteral("Довгота") + deg
         + tab + QStringLiteral("Висота (м)") + tab + QStringLiteral("Висота по датчику (м)") + tab
         + QStringLiteral("Висота цілі (м)") + end;
    const QString p4 = QStringLiteral("0000.0");
    t += observerName.trimmed() + tab + FormatLat(observer.lat) + tab + FormatLon(observer.lon) + tab
         + BoxNumberText(observer.elevation, p4) + tab + BoxNumberText(observer.sensorH, p4) + tab
         + BoxNumberText(observer.targetH, p4) + end;
    t += QStringLiteral("Азимут (") + DegreeSign + QStringLiteral(")") + tab + QStringLiteral("Кут піднесення (")
         + DegreeSign + QStringLiteral(")") + tab + QStringLiteral("Відстань (км)") + tab + QStringLiteral("Широта")
         + tab + QStringLiteral("Довгота") + tab + QStringLiteral("Висота (м)") + end;
    for (size_t a = 0; a < 360; ++a) {
        const double angle = result.angle[a];
        const double shown = std::fabs(std::max(angle, result.dip));
        float x = 0, y = 0, elevation = 0;
        uint8_t cover = 0;
        LatLonToGridCell(result.targetLon[a], result.targetLat[a], x, y, elevation, 0, cover);
        t += BoxNumberText(double(a), QStringLiteral("000")) + tab + (angle >= 0 ? QStringLiteral("+") : QStringLiteral("-"))
             + BoxNumberText(shown, QStringLiteral("00.000")) + tab
             + BoxNumberText(result.targetDistance[a] / 1000.0, QStringLiteral("000.000")) + tab
             + FormatLat(result.targetLat[a]) + tab + FormatLon(result.targetLon[a]) + tab
             + BoxNumberText(elevation, p4) + end;
    }
    return t;
}

QString HorizonExportProposal() { return ProgramFolder() + QStringLiteral("/горизонт"); }

bool ExportHorizon(const QString& path, const QString& observerName, const HorizonObserver& observer,
                   const HorizonResult& result)
{
    if (!ReplaceFileWhole(path, DesktopTextBytes(HorizonExportText(observerName, observer, result))))
        return false;
    OpenWrittenFile(path);
    return true;
}
