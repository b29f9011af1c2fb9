// Profile geometry and scales of the path viewer.
#include "viewer/geometry.h"

#include "platform/numbertext.h"   // LocalePattern

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>

// Derives from a path's points what the viewer draws: antenna tops, bulge, Fresnel radii,
// clearance and axes, then the steps and number texts of the scales. ComputeGeometry counts the
// usable points, fills the per-point arrays and sets the axes last. The pixel mappings divide by
// the axis ranges, so they hold only after it has run on a drawable path; the height grid and the
// automatic distance step build on its result too.
float ProfileGeometry::DistanceToX(double d) const
{
    return float((d - AxisLeft) * (SW - 6) / (AxisRight - AxisLeft) + 2);
}

// Rows grow downwards: AxisTop lands on row 2 and AxisBottom on row SH - 16, where the distance
// scale's band begins.
float ProfileGeometry::HeightToY(double h) const
{
    return float((AxisTop - h) * (SH - 18) / (AxisTop - AxisBottom) + 2);
}

// Weights each antenna top by the distance to the other end, giving TopA at 0 and TopB at D; D
// must not be 0.
double ProfileGeometry::LineOfSight(double d) const
{
    const double r = double(D) - d;
    return (double(TopB) / D) * d + (double(TopA) / D) * r;
}

int CountProfilePoints(const ViewerPath& path)
{
    float prev = 0;
    int n = 1;
    for (int i = 2; i <= kViewerPoints; ++i) {
        if (!(path.PointDistance[size_t(i)] > prev))
            break;
        prev = path.PointDistance[size_t(i)];
        n = i;
    }
    return n;
}

ProfileGeometry ComputeGeometry(const ViewerPath& path, const ViewOptions& options, int sw, int sh)
{
    ProfileGeometry g;
    g.SW = sw;
    g.SH = sh;
    const int n = CountProfilePoints(path);
    g.PointCount = n;
    // The axes stay 0 here, which MoveCursor takes as nothing to show.
    if (n < 3)
        return g;

    g.D = path.PointDistance[size_t(n)];
    g.EndGround[0] = path.PointElevation[1];
    g.EndGround[1] = path.PointElevation[size_t(n)];
    g.TopA = g.EndGround[0] + path.EndAntennaHeight[0];
    g.TopB = path.EndAntennaHeight[1] + g.EndGround[1];

    // Bulge in metres from distances in km: at the middle of 50 km with K = 4/3 it is 25 · 25 /
    // 17, about 36.8 m.
    const double c = 1.0 / 12.75 / double(path.KFactor);
    // Makes the radius 17.3 · sqrt(d · r / (f · D)) metres: about 43 m at the middle of 50 km at 2
    // GHz.
    const double q = (1.0 / (double(g.D) * path.FrequencyGHz * 1000)) / (0.001827906 * 0.001827906);

    g.TerrainLow = std::min(g.TopA, g.TopB);
    g.TerrainHigh = std::max(g.TopA, g.TopB);
    g.AxisBottom = g.EndGround[0];
    g.AxisTop = std::max(g.TopA, g.TopB);
    g.MinClearance = 1e20;

    // The end points are left out because their Fresnel radius is 0 and the ratio divides by it.
    for (int j = 2; j <= n - 1; ++j) {
        const size_t J = size_t(j);
        const float d = path.PointDistance[J];
        const float r = g.D - d;
        const float h = path.PointElevation[J];
        const float v = path.PointClutterHeight[J];
        g.EarthBulge[J] = float(double(r) * d * c);
        if (h < float(g.TerrainLow))
            g.TerrainLow = h;
        if (h + v > float(g.TerrainHigh))
            g.TerrainHigh = h + v;
        const double los = g.LineOfSight(d);
        float low = h + v;
        // With the curvature taken off the ray, the drawn ray sags by the bulge and the axis must
        // reach down to it.
        if (!options.CurvatureOnGround)
            low = std::min(low, float(los - g.EarthBulge[J]));
        if (low < g.AxisBottom)
            g.AxisBottom = low;
        float high = h + v;
        if (options.CurvatureOnGround)
            high += g.EarthBulge[J];
        if (high > g.AxisTop)
            g.AxisTop = high;
        // The bulge counts in the clearance in both drawing modes, since raising the ground or
        // lowering the ray narrows the gap equally.
        float t = h + g.EarthBulge[J];
        if (options.Vegetation)
            t += v;
        g.FresnelRadius[J] = float(std::sqrt(double(r) * d * q));
        g.ClearanceRatio[J] = float((los - t) / g.FresnelRadius[J]);
        if (float(g.MinClearance) > g.ClearanceRatio[J]) {
            g.MinClearance = g.ClearanceRatio[J];
            g.MinClearanceDistance = d;
        }
    }

    // Half the height in metres that the picture spans at 1:1: 20 km on 600 × 300 pixels gives
    // 5000.
    const float half = float(double(sh) / sw * g.D * 500);
    if (options.VerticalScale == 1) {
        // The lower limit keeps flat terrain from collapsing the axis range.
        const float span = std::max(g.AxisTop - g.AxisBottom, half / 50);
        g.AxisBottom = g.AxisBottom - 0.2f * span;
        // Starts from the bottom already lowered: heights 100 to 200 give an axis from 80 to 255.
        g.AxisTop = g.AxisBottom + 1.75f * span;
    } else {
        static const int divisors[7] = {1, 1, 1, 10, 20, 50, 100};
        const int G = options.VerticalScale >= 1 && options.VerticalScale <= 6 ? divisors[options.VerticalScale] : 1;
        const float mid = (g.TopA + g.TopB) / 2;
        g.AxisTop = mid + half / G;
        g.AxisBottom = mid - half / G;
    }
    g.AxisLeft = 0;
    g.AxisRight = g.D;
    return g;
}

HeightGrid HeightGridFor(const ProfileGeometry& g, double textHeight)
{
    HeightGrid grid;
    const double span = double(g.AxisTop) - g.AxisBottom;
    // Aims at a quarter of the label heights that fit: 300 rows between the axis ends with
    // 12-pixel text give 6.25.
    const double lines = textHeight > 0 ? std::fabs((g.HeightToY(g.AxisTop) - g.HeightToY(g.AxisBottom)) / textHeight) / 4
                                        : 0;
    static const int steps[12] = {5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
    for (const int step : steps) {
        // The first step giving more lines wins: a span of 175 m against 6.25 passes over 50 (3.5
        // lines) and takes 20 (8.75).
        if (span / step > lines) {
            grid.Step = step;
            break;
        }
    }
    // No more lines than the picture has pixel rows: a wider step where the
    // terrain spans far more than the picture shows.
    const double rows = std::max(1, g.SH);
    while ((g.TerrainHigh - g.TerrainLow) / grid.Step > rows && grid.Step < 100000000)
        grid.Step *= 10;
    grid.First = std::floor(g.TerrainLow / grid.Step) * grid.Step;
    // Rounds up to a whole step, unless the excess is under a hundredth of a step.
    grid.Last = std::floor(g.TerrainHigh / grid.Step + 0.99) * grid.Step;
    return grid;
}

int HeightGrid::Count() const
{
    if (!(Last >= First) || Step <= 0)
        return 0;
    // Capped before the conversion so that the count fits an int.
    return int(std::min((Last - First) / Step, 1e8)) + 1;
}

double DistanceStepFor(double s)
{
    static const double steps[11] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200};
    // One percent of slack lets s = 1.005 still take step 1.
    for (const double step : steps)
        if (1.01 * step > s)
            return step;
    return 500;
}

double DistanceScaleStep(const ProfileGeometry& g, int horizontalScaleIndex, double lengthTextWidth)
{
    switch (horizontalScaleIndex) {
    case 1: return 1;
    case 2: return 5;
    case 3: return 10;
    // The km one label covers: 50 km with a 30-pixel text on 600 pixels give 2.5, hence step 5.
    default: return DistanceStepFor(double(g.D) * lengthTextWidth / g.SW);
    }
}

double CappedScaleStep(float D, double step, int maxMarks)
{
    if (!(step > 0))
        return step;
    const double most = std::max(1, maxMarks);
    // With D = 50, step 0.1 and 300 marks, 500 would be needed, so the step becomes 1.
    while (double(D) / step > most && step < 1e9)
        step *= 10;
    return step;
}

std::vector<float> DistanceScaleMarks(float D, double step, int maxMarks)
{
    std::vector<float> marks;
    if (!(step > 0))
        return marks;
    for (float x = float(step); x <= D && int(marks.size()) < maxMarks; x += float(step)) {
        if (!marks.empty() && !(x > marks.back()))
            break;   // the sum no longer grows
        marks.push_back(x);
    }
    return marks;
}

double FreeSpaceLoss(double distanceKm, double frequencyGHz)
{
    // Dividing by ln 10 turns natural logarithms into decimal ones; 10 km at 1 GHz give 112.4 dB.
    return (std::log(distanceKm) + std::log(frequencyGHz)) * 20 / std::log(10.0) + 92.4;
}

QString ViewerNumber(double value, int intDigits, int decimals)
{
    // Halves away from zero, as the classic number patterns round.
    const double scale = std::pow(10.0, decimals);
    // Rounds the magnitude so that both signs behave alike: at one decimal 2.25 becomes 2.3 and
    // -2.25 becomes -2.3.
    const double r = std::round(std::fabs(value) * scale) / scale;
    QString pattern(std::max(intDigits, 1), QLatin1Char('0'));
    if (decimals > 0)
        pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    // A value that rounds to zero shows no sign.
    return LocalePattern(std::copysign(r, value), pattern, QLocale::system());
}
