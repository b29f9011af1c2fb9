/*
 * Works out where UTM grid lines fall on a picture. PlanUtmGrid projects the centre and the south
 * and north points of its meridian, derives scale, rotation and extent from them, and counts the
 * lines. Segment then computes any line from its index through GridToPixel, so a plan stores no
 * lines. Projection results arrive in the shared CoordinateGrid, which each LatLonToGridText call
 * may overwrite, so they must be copied out before the next call.
 */
#include "geo/utmgrid.h"
#include "platform/numbertext.h"
#include "platform/numeric.h"

#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/gridref.h"
#include "platform/helpers.h"
#include "runtime/uitext/uitext.h"

#include <algorithm>
#include <cmath>

namespace {

using num::kPi;
constexpr double kSphereM = num::kEarthRadiusKm * 1000;

// Angle of the vector (x, y) counter-clockwise from the x axis, 0 <= result < 2 pi;
// 0 for the zero vector.
double VectorAngle(double x, double y)
{
    // Dividing the smaller component by the larger keeps the quotient within -1..1 and avoids a
    // zero divisor; (0, -1) takes the last branch and gives 3 pi / 2.
    if (std::fabs(y) < std::fabs(x)) {
        const double a = std::atan(y / x);
        if (x > 0)
            return a < 0 ? a + 2 * kPi : a;
        return a + kPi;
    }
    if (y > 0)
        return kPi / 2 - std::atan(x / y);
    if (y < 0)
        return 3 * kPi / 2 - std::atan(x / y);
    return 0;
}

// A quotient, or the old value when it has none (the step is skipped).
void Divide(double& target, double num, double den)
{
    if (den == 0 || !std::isfinite(num) || !std::isfinite(den))
        return;
    const double v = num / den;
    if (std::isfinite(v))
        target = v;
}

int64_t LineCount(double lo, double hi, double spacing)
{
    // The 1 counts the line at lo, and 1e-9 saves a line at hi from rounding: 0 to 300 at 100
    // gives 4 lines even if the quotient comes out as 2.9999999999.
    const double n = std::floor((hi - lo) / spacing + 1e-9) + 1;
    if (!std::isfinite(n) || n < 0)
        return 0;
    // The cap keeps the cast in range, and the sum of two such counts still fits in int64_t.
    return int64_t(std::min(n, 4e18));
}

}  // namespace

double UtmGridSpacing(int16_t choice, float customSpacing)
{
    switch (choice) {
    case 0:
        return 100;
    case 1:
        return 1000;
    case 2:
        return 10000;
    default:
        if (!std::isfinite(customSpacing))
            return std::nan("");
        // The lower bound also keeps the spacing above zero, as it is a divisor in the plan.
        return VMax(1.0, VMin(1000000.0, double(customSpacing)));
    }
}

QString UtmGridReport(double gd, const QString& gridName)
{
    // fmod keeps the sign, so -1.5 stays -1.5 and becomes 358.5 below.
    double az = std::isfinite(gd) ? std::fmod(gd, 360.0) : 0;
    if (az < 0)
        az += 360;
    const double mils = std::isfinite(gd) ? std::nearbyint(gd / 360 * 6400) : 0;
    const QString nl = QStringLiteral("\r\n");
    return QStringLiteral("Сітка UTM") + nl + QStringLiteral("Північний азимут = ") +
           LocaleSigned(std::nearbyint(az * 100) / 100, QStringLiteral("0.00")) + DegreeSign + QLatin1Char(' ') +
           QStringLiteral("(%1 mils)").arg(QString::number(mils, 'f', 0)) + nl + gridName + nl;
}

void UtmGridPlan::GridToPixel(double E, double N, double& x, double& y) const
{
    // Offsets from the centre are scaled, then turned. Pixel y grows downward, so northing is
    // subtracted: with no rotation and 0.01 pixels per metre, 1000 m east and 500 m north land at
    // cx + 10, cy - 5.
    const double c = std::cos(rotation), s = std::sin(rotation);
    x = cx + c * sx * (E - E0) - s * sy * (N - N0);
    y = cy - s * sx * (E - E0) - c * sy * (N - N0);
}

UtmGridSegment UtmGridPlan::Segment(int64_t i) const
{
    UtmGridSegment seg;
    if (i < eastingLines) {
        const double E = Elo + double(i) * spacing;
        GridToPixel(E, Nlo, seg.x1, seg.y1);
        GridToPixel(E, Nhi, seg.x2, seg.y2);
    } else {
        const double N = Nlo + double(i - eastingLines) * spacing;
        GridToPixel(Elo, N, seg.x1, seg.y1);
        GridToPixel(Ehi, N, seg.x2, seg.y2);
    }
    return seg;
}

std::vector<UtmGridSegment> UtmGridPlan::Segments() const
{
    std::vector<UtmGridSegment> out;
    const int64_t n = SegmentCount();
    // Reserves at most 1 << 20 entries up front; the vector still grows beyond that if needed.
    out.reserve(size_t(std::min<int64_t>(n, 1 << 20)));
    for (int64_t i = 0; i < n; ++i)
        out.push_back(Segment(i));
    return out;
}

UtmGridPlan PlanUtmGrid(const PictureFrame& picture, int16_t choice, float customSpacing)
{
    UtmGridPlan plan;
    if (picture.Pictype != 1 && picture.Pictype != 2)
        return plan;
    plan.spacing = UtmGridSpacing(choice, customSpacing);
    if (!std::isfinite(plan.spacing))
        return plan;

    // The centre and its grid position.
    plan.cx = picture.ScaleWidth / 2.0;
    plan.cy = picture.ScaleHeight / 2.0;
    float lonC = 0, latC = 0;
    if (!PixelToLatLon(picture, float(plan.cx), float(plan.cy), lonC, latC))
        return plan;
    // Called mainly for its side effect on CoordinateGrid; empty text means the centre has no grid
    // position.
    if (LatLonToGridText(lonC, latC).isEmpty())
        return plan;
    plan.usable = true;
    plan.E0 = CoordinateGrid.easting;
    plan.N0 = CoordinateGrid.northing;
    plan.zone = CoordinateGrid.zone;

    // West and east.
    const float lons[4] = {picture.lon1, picture.lon2, picture.lon3, picture.lon4};
    const float lats[4] = {picture.lat1, picture.lat2, picture.lat3, picture.lat4};
    const double lonMin = *std::min_element(lons, lons + 4), lonMax = *std::max_element(lons, lons + 4);
    // Zones are 6 degrees wide, counted from 180 W: -72.5 gives 18, -71.7 gives 19.
    const double zW = std::floor((lonMin + 180) / 6) + 1, zE = std::floor((lonMax + 180) / 6) + 1;
    float xw = 0, yw = 0, xe = 0, ye = 0;
    LatLonToPixel(picture, float(lonMin), latC, xw, yw);
    LatLonToPixel(picture, float(lonMax), latC, xe, ye);

    // Size limit and zones.
    const double span = lonMax - lonMin;
    // Allows under 1, 3 and 5 degrees for choices 0, 1 and 2. The negated comparison also refuses
    // a span that is NaN.
    if (!(span < 2.0 * choice + 1)) {
        plan.tooLarge = true;
        return plan;
    }
    plan.otherZone = zW != zE;

    // Pixels between the west and east edges over the ground length of that parallel on a sphere;
    // sx stays 0 if the length is 0.
    Divide(plan.sx, std::hypot(double(xe - xw), double(ye - yw)),
           span * std::cos(latC * kPi / 180) * kPi / 180 * kSphereM);

    // South and north along the centre's meridian.
    const double latMin = *std::min_element(lats, lats + 4), latMax = *std::max_element(lats, lats + 4);
    float xs = 0, ys = 0, xn = 0, yn = 0;
    LatLonToPixel(picture, lonC, float(latMin), xs, ys);
    LatLonToPixel(picture, lonC, float(latMax), xn, yn);
    LatLonToGridText(lonC, latMin);
    const double Es = CoordinateGrid.easting, Ns = CoordinateGrid.northing;
    LatLonToGridText(lonC, latMax);
    const double En = CoordinateGrid.easting, Nn = CoordinateGrid.northing;

    // Both angles describe the same northward line, g from grid north and p from the picture's
    // upward direction, each counter-clockwise, so their difference turns the grid onto the
    // picture.
    const double g = VectorAngle(Nn - Ns, Es - En);
    const double p = VectorAngle(double(ys - yn), double(xs - xn));
    plan.rotation = p - g;
    plan.gridAngleDeg = g * 180 / kPi;
    Divide(plan.sy, std::hypot(double(xs - xn), double(ys - yn)), std::hypot(Es - En, Nn - Ns));

    // Extent: half the picture's diagonal round the centre.
    double D = 0;
    // Half the diagonal reaches the corners at any rotation: 400 x 300 gives 250 pixels, or 50000
    // m at 0.005 pixels per metre.
    Divide(D, std::hypot(double(picture.ScaleWidth), double(picture.ScaleHeight)) / 2, plan.sy);
    // Rounding down puts lines on multiples of the spacing: 617190 - 50000 = 567190 becomes 567000
    // at 1000 m. The upper ends stay unrounded, as they only limit the lines.
    plan.Elo = std::floor((plan.E0 - D) / plan.spacing) * plan.spacing;
    plan.Ehi = plan.E0 + D;
    plan.Nlo = std::floor((plan.N0 - D) / plan.spacing) * plan.spacing;
    plan.Nhi = plan.N0 + D;
    // From 567000 to 667190 at 1000 m this gives 100 + 1 = 101 lines.
    plan.eastingLines = LineCount(plan.Elo, plan.Ehi, plan.spacing);
    plan.northingLines = LineCount(plan.Nlo, plan.Nhi, plan.spacing);
    plan.report = UtmGridReport(plan.gridAngleDeg, CoordinateGrid.name);
    return plan;
}
