#include "radio/patternplot.h"

#include "geo/angles.h"
#include "picture/bitmaps.h"
#include "platform/numbertext.h"   // LocalePattern
#include "platform/numeric.h"
#include "radio/pattern3d.h"
#include "runtime/uitext/uitext.h"

#include <algorithm>
#include <cmath>

double PatternTop(double patternGain)
{
    return std::ceil(patternGain);
}

double PatternRadius(double g, double patternGain, double scaleDb)
{
    if (scaleDb == 0)
        return 0;
    const double r = 1 - (PatternTop(patternGain) - patternGain - g) / scaleDb;
    return std::isfinite(r) ? std::max(0.0, r) : 0.0;
}

QString PatternRingLabel(double r, double patternGain, double scaleDb)
{
    const double level = PatternTop(patternGain) - (1 - r) * scaleDb;
    return QStringLiteral(" ") + FormatSigned(level, QStringLiteral("0"))
           + (r > 0.91 ? QStringLiteral("dBi") : QString()) + QStringLiteral(" ");
}

std::vector<float> PatternRingRadii()
{
    std::vector<float> radii;
    for (float r = 0; r <= 1.01f; r += 0.1f)
        radii.push_back(r);
    return radii;
}

QString PatternSpokeLabel(int angle)
{
    return FormatSigned(angle, QStringLiteral("000")) + DegreeSign;
}

double PatternScaleFrom(double boxValue)
{
    return 10 * RoundEven(boxValue / 10);
}

bool PatternClickAngle(double x, double y, bool vertical, int& angle)
{
    if (!(x * x + y * y < 1.2))
        return false;
    if (!vertical) {
        angle = int(std::fmod(RoundEven(Atan2Deg(y, x) + 360), 360.0));
        return true;
    }
    int e = int(std::fmod(RoundEven(Atan2Deg(-y, x) - 90), 360.0));
    if (e > 180)
        e -= 360;
    if (e < -180)
        e += 360;
    angle = e;
    return true;
}

int PatternStepAngle(int angle, int step, bool vertical)
{
    angle += step;
    if (!vertical) {
        if (angle < 0)
            angle = 359;
        if (angle > 359)
            angle = 0;
    } else {
        if (angle < -179)
            angle = 180;
        if (angle > 180)
            angle = -179;
    }
    return angle;
}

double PatternVerticalAzimuth(double viewAzimuth, double antennaAzimuth)
{
    if (viewAzimuth < 0)
        return antennaAzimuth;
    double a = viewAzimuth - antennaAzimuth;
    if (a > 180)
        a -= 360;
    if (a < -180)
        a += 360;
    return a;
}

int PatternShade(double z, double width)
{
    if (width == 0)
        return 128;
    const double s = RoundEven(z / width * 240 + 128);
    return std::isfinite(s) ? int(std::clamp(s, 0.0, 255.0)) : 128;
}

QRgb PatternShadeColour(QRgb plotColour, int shade)
{
    auto part = [&](int shift) {
        const double channel = double((plotColour >> shift) & 0xFF) / 256;
        return uint32_t(std::clamp(RoundEven(channel * shade), 0.0, 255.0));
    };
    return part(16) << 16 | part(8) << 8 | part(0);
}

void PatternSurface(double width, double patternGain, double scaleDb, QRgb plotColour,
                    const std::function<double(int j, int i)>& gain,
                    const std::function<void(const PatternQuad&)>& quad, const std::function<void()>& middlePlane)
{
    PatternPlotWidth = float(width);
    std::array<QPoint, 361> row{};
    PatternQuad q;
    for (int i = -90; i <= 90; ++i) {
        for (int j = 0; j <= 360; ++j) {
            q.corners[2] = row[size_t(j)];
            const double r = PatternRadius(gain(j, i), patternGain, scaleDb);
            int32_t x = 0, y = 0;
            const float z = PatternPoint3D(float(j), float(i), float(r), x, y);
            q.corners[3] = QPoint(x, y);
            if (j > 0 && i > -90) {
                q.colour = PatternShadeColour(plotColour, PatternShade(z, width));
                quad(q);
            }
            q.corners[0] = q.corners[3];
            q.corners[1] = q.corners[2];
            row[size_t(j)] = q.corners[3];
        }
        if (i == 0 && middlePlane)
            middlePlane();
    }
}

int SUnitPreset(const SUnitValues& values)
{
    for (int p = 0; p < 2; ++p)
        if (values.v == SUnitPresetValues(p).v)
            return p;
    return 2;
}

SUnitValues SUnitPresetValues(int preset)
{
    if (preset == 1)
        return {{50.06f, 6, 5.01f, 6}};
    return {{0, 6, 0, 3}};
}

std::array<QString, 13> SUnitTable(float s9, float step, const QLocale& locale)
{
    // Rounded halves to even, then shown without trailing zeros ("0.#", "0.##").
    auto plain = [&locale](double v, int decimals) {
        const double scale = std::pow(10.0, decimals);
        const double r = RoundEven(v * scale) / scale;
        if (!std::isfinite(r))
            return QString();
        return LocalePattern(r, QStringLiteral("0.") + QString(decimals, QLatin1Char('#')), locale);
    };
    std::array<QString, 13> t;
    const double ratio = std::pow(10.0, double(step) / 20);
    for (int k = 1; k <= 12; ++k) {
        if (k >= 9)
            t[size_t(k)] = plain(double(s9) * std::pow(10.0, (k - 9) / 2.0), 1);
        else
            t[size_t(k)] = plain(double(s9) / std::pow(ratio, 9 - k), 2);
    }
    return t;
}
