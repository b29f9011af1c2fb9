/*
 * Turns pointer positions and picture geometry into selection rectangles, rectangle sizes and
 * read-out texts. The functions keep no state and work from their arguments alone. A selection
 * read-out maps both pixel ends through the picture frame, feeds the resulting degrees to the
 * spherical distance code and formats what comes back. For an enlarged copy, a box size is worked
 * out, a selection is widened or heightened to that box's shape, and the fitted rectangle's corner
 * pixels are mapped to coordinates.
 */
#include "picture/mousetools.h"

#include "geo/angles.h"
#include "geo/coordtext.h"
#include "platform/numbertext.h"   // LocaleSigned
#include "platform/helpers.h"  // FileNameOfPath
#include "platform/numeric.h"
#include "runtime/uitext/uitext.h"   // DegreeSign

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool IsSmallMove(int32_t dx, int32_t dy)
{
    // Both limits are inclusive and both must hold: (3, 5) is small, (4, 0) is not.
    return std::abs(dx) <= 3 && std::abs(dy) <= 5;
}

int32_t SelectionCoordinate(double v, double limit)
{
    int32_t r = CLng(v);
    if (r < 0)
        r = 0;
    // The cap comes after the floor at 0, so a negative limit wins over it.
    if (r > limit)
        r = CLng(limit);
    return r;
}

SelectionRect SelectionRectOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Width and height are differences, not pixel counts: a drag from 15 back to 10 gives left 10,
    // width 5.
    const int32_t dx = x2 - x1, dy = y2 - y1;
    SelectionRect r;
    r.left = dx > 0 ? x1 : x2;
    r.top = dy > 0 ? y1 : y2;
    r.width = std::abs(dx);
    r.height = std::abs(dy);
    return r;
}

bool SelectionHasArea(double width, double height)
{
    // The finite tests come first so that CLng never sees a NaN or an infinity. The rounded size
    // counts: 0.6 passes as 1, 0.4 fails as 0.
    return std::isfinite(width) && std::isfinite(height) && CLng(width) >= 1 && CLng(height) >= 1;
}

bool SelectionDistance(double lon1, double lat1, double lon2, double lat2, double& km, double& azimuth)
{
    // Degrees to radians as the map code has always done it.
    const double k = num::kDegToRadMap;
    const double la1 = lat1 * k, la2 = lat2 * k, lo1 = lon1 * k, lo2 = lon2 * k;
    const double s1 = std::sin((la1 - la2) / 2), s2 = std::sin((lo1 - lo2) / 2);
    // Haversine formula: d is the angle between the points in radians, scaled to km only at the
    // end.
    const double d = 2 * ArcSin(std::sqrt(s1 * s1 + std::cos(la1) * std::cos(la2) * s2 * s2));
    // Written as a negation so that a NaN distance fails too.
    if (!(d > 0))
        return false;
    // Colatitudes, the two triangle sides that meet at the north pole.
    const double c1 = (90.0 - lat1) * k, c2 = (90.0 - lat2) * k;
    const double sinC1 = std::sin(c1), sinD = std::sin(d);
    // An anchor at a pole has no direction to the other point.
    if (std::fabs(sinC1) < 1e-12 || std::fabs(sinD) < 1e-15)
        return false;
    // Sine (eastward) and cosine (northward) of the azimuth by the spherical sine and cosine
    // rules. From (0, 0) to longitude 90 on the equator, s is 1 and c about 0: azimuth 90.
    const double s = std::sin(c2) / sinD * std::sin(lo2 - lo1);
    const double c = (std::cos(c2) - std::cos(c1) * std::cos(d)) / sinC1 / sinD;
    azimuth = Atan2Deg(c, s);
    km = d * num::kEarthRadiusKm;
    return true;
}

// " Вибір W=" + |dx| + " H=" + |dy|, then " D=" + distance ("0.000km") and
// " Az=" + azimuth ("0.0") + DegreeSign when withDistance.
static QString SelectionReadout(int32_t dx, int32_t dy, bool withDistance, double km, double azimuth)
{
    QString t = QStringLiteral(" Вибір W=") + QString::number(std::abs(dx)) + QStringLiteral(" H=") +
                QString::number(std::abs(dy));
    if (withDistance)
        t += QStringLiteral(" D=") + LocaleSigned(km, QStringLiteral("0.000km")) + QStringLiteral(" Az=") +
             LocaleSigned(azimuth, QStringLiteral("0.0")) + DegreeSign;
    return t;
}

QString SelectionReadoutOn(const PictureFrame& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    float lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    // Both ends are always mapped.
    const bool in1 = PixelToLatLon(frame, float(x1), float(y1), lon1, lat1);
    const bool in2 = PixelToLatLon(frame, float(x2), float(y2), lon2, lat2);
    double km = 0, az = 0;
    // If either end fails to map, km and az stay 0 and the read-out leaves them out.
    const bool dist = in1 && in2 && SelectionDistance(lon1, lat1, lon2, lat2, km, az);
    return SelectionReadout(x2 - x1, y2 - y1, dist, km, az);
}

QSize EnlargedCopySize(QSize picture, QSize mainClient)
{
    double w = picture.width(), h = picture.height();
    if (!mainClient.isEmpty()) {
        // Each side is capped on its own, so the proportions may change: 1000 x 800 in an 800 x
        // 600 client gives 792 x 594.
        w = std::min(w, mainClient.width() * 0.99);
        h = std::min(h, mainClient.height() * 0.99);
    }
    return QSize(CLng(w), CLng(h));
}

SelectionRect FitSelectionTo(const SelectionRect& sel, QSize box)
{
    SelectionRect r = sel;
    // Keeps the ratios below from dividing by zero; such a selection comes back unchanged.
    if (sel.width <= 0 || sel.height <= 0 || box.isEmpty())
        return r;
    const double selRatio = double(sel.height) / sel.width;
    const double boxRatio = double(box.height()) / box.width();
    // Too tall for the box: the height stays and the width grows. Left 100, 50 x 100 for a 400 x
    // 200 box: centre 125, width 200, left 25.
    if (selRatio > boxRatio) {
        const int16_t cx = CInt(sel.left + sel.width / 2.0);
        r.width = CLng(box.width() * (double(sel.height) / box.height()));
        r.left = CInt(cx - r.width / 2.0);
    } else {
        const int16_t cy = CInt(sel.top + sel.height / 2.0);
        // Equal ratios also come here and keep their height.
        r.height = CLng(box.height() * (double(sel.width) / box.width()));
        r.top = CInt(cy - r.height / 2.0);
    }
    return r;
}

void EnlargedCopyCorners(const PictureFrame& source, const SelectionRect& r, PictureFrame& out)
{
    const float l = float(r.left), t = float(r.top);
    // The last pixel inside the rectangle: left 25, width 200 gives 224.
    const float rr = float(r.left + r.width - 1), b = float(r.top + r.height - 1);
    // The results count also where the pixel lies outside the source.
    PixelToLatLon(source, l, t, out.lon1, out.lat1);
    // Corners run clockwise from the top left.
    PixelToLatLon(source, rr, t, out.lon2, out.lat2);
    PixelToLatLon(source, rr, b, out.lon3, out.lat3);
    PixelToLatLon(source, l, b, out.lon4, out.lat4);
}

QString EnlargedCopySource(const QString& sourceFileName)
{
    return QStringLiteral("Збільшення ") + FileNameOfPath(sourceFileName);
}

// Shortest decimal text of a number ("10", "298.5").
static QString ShortestNumberText(double v)
{
    // The bound keeps the cast within qint64 and sends infinities, which equal their own floor, to
    // the general format.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return RegionalGeneralNumber(v, 7);
}

QString LiveReadoutText(const LiveReadoutInput& in)
{
    QString t;
    if (in.format & 1)
        t = FormatLat(in.lat) + QStringLiteral(" ") + FormatLon(in.lon);
    if (in.format & 2)
        t += QStringLiteral("  ") + in.locator;
    // Y counts upwards from the bottom row: at height 600, pointer y 0 shows as 599.
    if (in.format & 4)
        t += QStringLiteral("  X=") + ShortestNumberText(in.x) + QStringLiteral(" Y=") +
             ShortestNumberText(in.scaleHeight - 1 - in.y);
    if ((in.format & 8) && in.onGrid)
        t += QStringLiteral(" ") + RegionalGeneralNumber(double(in.elevation), 7) + QStringLiteral("m");
    return t;
}
