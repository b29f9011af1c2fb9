// The antenna pattern viewer without its window: the polar plot's radius of a
// gain, its ring and spoke labels, the angle a click or an arrow key reads, the
// quadrilaterals of the shaded 3-D view, and the S-unit options' presets and
// level table. The windows (radio/ui/frmantenna.h, radio/ui/frmsunit.h) draw
// what these give.
#pragma once

#include <QLocale>
#include <QPoint>
#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// ---- the 2-D plot ----
// The plot's unit coordinates: (-1.1, 1.1) top left, (1.1, -1.1) bottom right.
inline constexpr double kPatternPlotExtent = 1.1;
// The outer ring's level: the gain rounded up.
double PatternTop(double patternGain);
// Radius of a relative gain g: 1 - (top - gain - g) / scale, raised to 0 (never
// capped above).
double PatternRadius(double g, double patternGain, double scaleDb);
// The ring label of radius r: " " + level + ("dBi" on the outer ring) + " ".
QString PatternRingLabel(double r, double patternGain, double scaleDb);
// The radii of the rings: 0, 0.1, .. while <= 1.01, summed in single precision.
std::vector<float> PatternRingRadii();
// A spoke's label: at least three digits, "-" before a negative angle's digits,
// then the degree sign.
QString PatternSpokeLabel(int angle);
// Screen angle (degrees clockwise from up) of a pattern angle of the cut.
inline double PatternScreenAngle(double angle, bool vertical) { return vertical ? 90 - angle : angle; }
// The box texts of a scale: ten times the value / 10 rounded (halves to even).
double PatternScaleFrom(double boxValue);

// ---- the read-out ----
// The angle a click at unit coordinates (x, y) reads: false at x^2 + y^2 >= 1.2.
// Horizontal: azimuth 0..359 clockwise from up; vertical: elevation -179..180,
// 0 to the right, 90 up.
bool PatternClickAngle(double x, double y, bool vertical, int& angle);
// The cursor angle one step left (-1) or right (+1), wrapped: 0..359
// horizontally, -179..180 vertically.
int PatternStepAngle(int angle, int step, bool vertical);
// The antenna azimuth the vertical 3-D view gives the gains: the view azimuth
// less the antenna azimuth, folded into -180..180, when the view azimuth is 0 or
// more; else the antenna azimuth.
double PatternVerticalAzimuth(double viewAzimuth, double antennaAzimuth);

// ---- the 3-D view ----
struct PatternQuad {
    std::array<QPoint, 4> corners;   // (i, j-1), (i-1, j-1), (i-1, j), (i, j)
    QRgb colour = 0;                 // 0xRRGGBB
};
// The shade of a depth: round(z / width x 240 + 128) held to 0..255.
int PatternShade(double z, double width);
// The fill colour of a shade from the plot colour (0xRRGGBB): channel / 256 x s.
QRgb PatternShadeColour(QRgb plotColour, int shade);
// The 64,800 quadrilaterals of the surface for a picture width in pixels, far
// rows first (elevation -90 up), calling quad for each and middlePlane once
// after row 0. gain(j, i) answers the relative gain of grid point (azimuth j,
// elevation i).
void PatternSurface(double width, double patternGain, double scaleDb, QRgb plotColour,
                    const std::function<double(int j, int i)>& gain,
                    const std::function<void(const PatternQuad&)>& quad, const std::function<void()>& middlePlane);

// ---- the S-unit options ----
struct SUnitValues {
    std::array<float, 4> v{};   // S9 below 30 MHz, its step, S9 from 30 MHz, its step
};
// 0 relative (0, 6, 0, 3), 1 the IARU region 1 levels (50.06, 6, 5.01, 6), 2 own
// values; compared in single precision.
int SUnitPreset(const SUnitValues& values);
SUnitValues SUnitPresetValues(int preset);
// The level table of one band: entries 1..12 (S1..S9, S9+10, S9+20, S9+30), µV,
// as plain numbers without trailing zeros, with the locale's decimal separator.
std::array<QString, 13> SUnitTable(float s9Microvolts, float stepDb, const QLocale& locale = QLocale());
