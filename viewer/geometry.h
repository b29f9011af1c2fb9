// The geometry of one redraw of the path viewer: the points in use, the antenna
// tops, the earth bulge, the first Fresnel zone, the clearance of the line of
// sight, the axis ranges for the chosen scales, the mapping to pixels of the
// picture, and the two step rules of the scales.
#pragma once
#include "viewer/pathfile.h"

#include <QtGlobal>

#include <array>
#include <vector>

// The drawing options, as the window's check marks hold them.
struct ViewOptions {
    bool Fresnel[4] = {true, false, false, true};  // 0.6 F1, 1 F1, 1.41 F1, clearance line
    bool CurvatureOnGround = true;                 // false: the curvature is taken off the ray
    int VerticalScale = 1;        // first checked item: 1 automatic, 2 1:1, 3 10:1, 4 20:1, 5 50:1, 6 100:1; 0 none
    int HorizontalScaleIndex = 0; // 0 automatic, 1 one km, 2 five km, 3 ten km
    bool Labels[3] = {true, true, true};           // end labels, path label, vertical scale
    bool Vegetation = false;                       // clutter counts in the clearance and the read-out
    // Entries 1..4 of the viewer's colours: ground, soil, sky, vertical scale (RGB, red low).
    quint32 Colours[4] = {0x143264, 0x286EAA, 0xFFD26E, 0x505050};
};

struct ProfileGeometry {
    int SW = 0, SH = 0;       // picture size in pixels
    int PointCount = 1;       // n: points in use
    float D = 0;              // path length, km
    float EndGround[2] = {0, 0};
    float TopA = 0, TopB = 0; // antenna tops, metres
    std::array<float, kViewerPoints + 1> EarthBulge{};
    std::array<float, kViewerPoints + 1> FresnelRadius{};
    std::array<float, kViewerPoints + 1> ClearanceRatio{};
    double MinClearance = 1e20;
    double MinClearanceDistance = 0;
    float AxisLeft = 0, AxisRight = 0, AxisBottom = 0, AxisTop = 0;
    double TerrainLow = 0, TerrainHigh = 0;

    // At least three points: the profile can be drawn.
    bool Drawable() const { return PointCount >= 3; }
    // Pixel column of distance d (km) and pixel row of height h (m).
    float DistanceToX(double d) const;
    float HeightToY(double h) const;
    // The line of sight at distance d from end A.
    double LineOfSight(double d) const;
};

// Computes the geometry of path for a picture of sw × sh pixels.
ProfileGeometry ComputeGeometry(const ViewerPath& path, const ViewOptions& options, int sw, int sh);

// The number of points in use: distances strictly increasing from point 2 on.
int CountProfilePoints(const ViewerPath& path);

struct HeightGrid {
    int Step = 1;
    double First = 0, Last = 0;
    // The number of lines First, First + Step, … Last.
    int Count() const;
};
// The height grid for a font whose digit "0" is textHeight pixels high. The step
// grows tenfold while First..Last would need more lines than the picture has rows.
HeightGrid HeightGridFor(const ProfileGeometry& g, double textHeight);

// The automatic distance step for s, the distance one label covers (km).
double DistanceStepFor(double s);
// The distance scale step: automatic from the width (pixels) of the path length
// formatted " 0.0 ", or 1, 5 or 10 km.
double DistanceScaleStep(const ProfileGeometry& g, int horizontalScaleIndex, double lengthTextWidth);

// The step widened tenfold while a path of D km would need more than maxMarks ticks.
double CappedScaleStep(float D, double step, int maxMarks);
// The distances of the distance scale's ticks: step, 2 step, … while not beyond D
// (sums in single precision), at most maxMarks of them.
std::vector<float> DistanceScaleMarks(float D, double step, int maxMarks = 100000);

// Free-space loss in dB of a path of D km at f GHz (92.4 + 20 log10(D f)).
double FreeSpaceLoss(double distanceKm, double frequencyGHz);

// A number in a fixed pattern ("0", "0.0", "0.000", "0000.0": at least that many
// integer digits, that many decimals) with the user's decimal separator.
QString ViewerNumber(double value, int intDigits, int decimals);
