// The link profile: one radio link between two units of a net computed and drawn
// as a terrain profile into a picture box (the radio link window, the large
// profile window and the route window all draw it).
//
// The drawing is planned first, without any surface (PlanLinkProfile: the scale,
// the band polygons and land-cover diamonds, the Fresnel lines, masts, coloured
// level line, horizon rays and line of sight), then painted (PaintLinkProfile).
// ComputeLinkProfile runs the whole computation and draws into a picture box.
#pragma once
#include "platform/hookslot.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRgb>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class PictureBox;

// The mapping of profile positions and heights to pixels of the last plot.
struct ProfilePlotScaleRecord {
    float XMin = 0;        // always 0
    float XMax = 0;        // the number of intervals n
    float YMin = 0;        // heights, m
    float YMax = 0;
    float PlotWidth = 0;   // inner size of the picture, pixels
    float PlotHeight = 0;
};
extern ProfilePlotScaleRecord ProfilePlotScale;

// Heights above sea level (m) of the antenna tops of unit A and unit B.
extern std::array<double, 2> LinkEndHeights;

// Pixel column of the profile position v (intervals): position 0 lies at 0.5 % of
// the width, n at about 99.5 %. Pixel row of the height h (m): YMin lies at 98 % of
// the height. Both read ProfilePlotScale.
float ProfileX(float v);
float ProfileY(float h);

// Colours of the drawing, 0xRRGGBB.
namespace ProfileColour {
inline constexpr QRgb Earth = 0x825032;
inline constexpr QRgb Ground = 0xC88C46;
inline constexpr QRgb Clutter = 0x787878;
inline constexpr QRgb Sky = 0xA0BECD;
inline constexpr QRgb Fresnel = 0xE9E9E9;
inline constexpr QRgb Mast = 0x800080;
inline constexpr QRgb Good = 0x00FF00;
inline constexpr QRgb Fair = 0xFFFF00;
inline constexpr QRgb Poor = 0xFF0000;
inline constexpr QRgb Black = 0x000000;
}  // namespace ProfileColour

// One element of the drawing: a filled four-cornered polygon without outline
// (whole-pixel corners) or a line (fractional pixel positions).
struct ProfileShape {
    enum Kind : uint8_t { Polygon, Line };
    Kind kind = Polygon;
    std::array<QPoint, 4> corners{};
    QPointF from, to;
    QRgb colour = 0;
    int width = 1;
    bool dotted = false;
};

struct LinkProfilePlan {
    std::vector<ProfileShape> shapes;  // in drawing order
    QRgb lastColour = ProfileColour::Fair;  // the colour of the last point (c_n)
};

// The colour of a relative level (margin truncated toward zero, plus 50) by the
// thresholds in the low 7 bits of NetLineStyle entries 1 and 2: entry 2's
// threshold or more green, above entry 1's yellow, else red.
QRgb LevelColour(double relativeLevel);

// Plans the drawing of the link unitA -> unitB in net (0: no net) with n intervals
// on a picture of width x height pixels, from the link state that the profile,
// budget and margin steps left. Sets ProfilePlotScale, LinkEndHeights, the
// CurvedProfile entries 3..n + 3 and the worst first-zone clearance of
// LinkResults (reset to 1E12 at 0 here too). A step whose divisor is 0 or whose
// pixels would not be finite is left out; n <= 1 plans nothing.
LinkProfilePlan PlanLinkProfile(int unitA, int unitB, int net, int n, int width, int height);

// Paints the plan onto an image (RGB32).
void PaintLinkProfile(QImage& image, const LinkProfilePlan& plan);

// Computes and draws the link unitA -> unitB in net into pic; answers the number
// of intervals n (0 when no profile could be built). Clears the picture (through
// the picture window's PicCls for a box of a picture window), builds the profile
// (GridProfile, or BuildPathProfile when "SRTMuse" is set), and for n > 1 puts the
// units' stored elevations at its ends, clears the per-point losses, runs
// LinkBudget and LinkMargin (point mode 0) for a net, or sets the antenna heights
// to "Def_h1" / "Def_h2" and the refractivity to 301 without one; then plans,
// paints and shows the link arrow in the last point's colour.
int16_t ComputeLinkProfile(PictureBox& pic, int16_t unitA, int16_t unitB, int16_t net);

// Shows the link arrow between the units on every picture window in a colour
// (RGB, red in the low byte). Unset: nothing is shown.
inline Hook<void(int16_t unitA, int16_t unitB, uint32_t colour)> ShowLinkArrowHook{"ShowLinkArrowHook"};
