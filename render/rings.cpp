/*
 * Draws range rings, radials and distance labels round one or more centres on a picture with
 * corners. DrawRings checks the picture and opens the operation; DrawAllRings then takes each
 * centre, works out how far the rings must reach, traces them as geographic points and turns those
 * into pixels. Distances are in metres throughout and become kilometres only for DestinationPoint.
 * Events run between strokes, so the picture may be gone afterwards: GoOn must be asked before it
 * is touched again.
 */
#include "render/rings.h"

#include "render/keep.h"
#include "render/overlay_support.h"

#include "geo/corners.h"
#include "geo/cursorinfo.h"
#include "network/netdraw.h"   // ClearPictureOverlays
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "platform/numbertext.h"   // SingleFigureText
#include "platform/numeric.h"
#include "runtime/operation.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double kMetresPerKm = 1000.0;
// About half the Earth's circumference, beyond which no point on the globe lies.
constexpr double kLargestReachM = 20000.0 * kMetresPerKm;
constexpr double kMaximumMargin = 0.01;   // metres added to the maximum, so that its own ring is drawn
constexpr double kRadialStepDegrees = 22.5;
constexpr int kRadialCount = 17;          // 0 to 360 degrees, north twice
constexpr int kRingPointCount = 361;      // 0 to 360 degrees, closing the ring
constexpr int kRadialPointsPerReach = 100;
constexpr double kCentreDotRadius = 3;
// A longitude jump larger than this between two points crosses the date line.
constexpr double kDateLineJump = 180.0;
// The loops "from a to b in steps of s" take b itself in spite of the rounding
// of k * s.
constexpr double kLoopSlack = 1e-9;

// The values k * step for k = first, first + 1, ... up to limit.
std::vector<double> Multiples(double step, double limit, int first)
{
    std::vector<double> out;
    // The negated tests also turn away NaN. An infinite limit would keep the loop below from
    // ending.
    if (!(step > 0) || !(limit > 0) || !std::isfinite(step) || !std::isfinite(limit))
        return out;
    // For step 0.1 and limit 0.3, 3 * 0.1 comes out slightly above 0.3; the slack keeps that last
    // value.
    const double end = limit * (1 + kLoopSlack);
    for (long long k = first;; ++k) {
        // Multiplied afresh each time, so rounding errors do not add up as they would in a running
        // sum.
        const double r = double(k) * step;
        if (r > end)
            break;
        out.push_back(r);
    }
    return out;
}

// Traces destinations from (lat, lon) at (distance, azimuth) pairs given by at(k).
template <class At>
std::vector<TracePoint> Trace(float lat, float lon, size_t count, const At& at)
{
    // The result has one entry for each k. A failed destination stays in it as an invalid point,
    // and the next valid one starts a new stroke.
    std::vector<TracePoint> out;
    out.reserve(count);
    double previousLon = -10000;   // so that the first point starts a stroke
    bool lifted = true;
    for (size_t k = 0; k < count; ++k) {
        const auto [distance, azimuth] = at(k);
        TracePoint p;
        if (DestinationPoint(lat, lon, distance / kMetresPerKm, azimuth, p.lat, p.lon)) {
            p.valid = true;
            // From 179.5 to -179.5 the difference is 359, so the pen is lifted instead of drawing
            // a line across the whole picture.
            p.penUp = lifted || std::fabs(double(p.lon) - previousLon) > kDateLineJump;
            previousLon = p.lon;
            lifted = false;
        } else {
            lifted = true;
        }
        out.push_back(p);
    }
    return out;
}

// Draws a traced polyline: a pen put down sets its single pixel, then lines run
// from point to point (each leaving out its end pixel).
void DrawTrace(PictureBox& box, const PictureFrame& frame, const std::vector<TracePoint>& trace, std::uint32_t colour)
{
    // These zeros are not drawn from: Trace marks its first valid point as pen up, which sets them
    // before any line.
    float lastX = 0, lastY = 0;
    for (const TracePoint& p : trace) {
        if (!p.valid)
            continue;
        float x = 0, y = 0;
        LatLonToPixel(frame, p.lon, p.lat, x, y);
        if (p.penUp)
            box.PSet(x, y, colour);
        else
            box.Line(lastX, lastY, x, y, colour);
        lastX = x;
        lastY = y;
    }
}

void DrawRingLabels(PictureBox& box, const PictureFrame& frame, const RingCentre& c, double r, const QString& text,
                    bool transparent)
{
    // A direction whose point cannot be found or placed on the picture is skipped; the others
    // still get their label.
    for (double azimuth : RingLabelAzimuths()) {
        float lat = 0, lon = 0, x = 0, y = 0;
        if (!DestinationPoint(c.lat, c.lon, r / kMetresPerKm, azimuth, lat, lon))
            continue;
        if (!LatLonToPixel(frame, lon, lat, x, y))
            continue;
        const double w = std::nearbyint(box.TextWidth(text));
        const double h = std::nearbyint(box.TextHeight(text));
        const QPointF at = RingLabelCorner(x, y, w, h, box.ScaleWidth(), box.ScaleHeight());
        const double left = at.x(), top = at.y();
        // The filled box must go down before the text, or it would cover it.
        if (!transparent)
            box.Line(left, top, left + w, top + h, c.ringColour, true, true);
        box.ForeColor = c.textColour;
        box.CurrentX = left;
        box.CurrentY = top;
        box.Print(text);
        // Puts the drawing colour back from the text's to the ring's for whatever is drawn next.
        box.ForeColor = c.ringColour;
    }
}

// Lets events run; false when the picture went or a stop was asked for.
bool GoOn(const PicDoc* pic)
{
    // Events come first, because one of them may close the picture or set RunLevel to 0; testing
    // before them would miss that.
    LetEventsRun();
    return RunLevel != 0 && PictureIsOpen(pic);
}

// Kept apart because DrawRings commits the first, reports the second and does neither for the
// third.
enum class RingsEnd { Drawn, NothingDrawn, Stopped };

RingsEnd DrawAllRings(PicDoc* pic, std::int16_t unitCode, float step, std::int16_t flags, std::uint32_t colour,
                      float maxDistance)
{
    const RingUnit unit = RingUnitOf(unitCode);
    bool drewCentre = false;
    for (const RingCentre& c : RingCentres(colour, (flags & RingFlags::TransparentLabels) != 0)) {
        const PictureFrame frame = FrameOfPicture(pic);
        float cx = 0, cy = 0;
        // A centre off the picture is left out altogether, even if its rings would cross the
        // picture.
        if (!LatLonToPixel(frame, c.lon, c.lat, cx, cy))
            continue;
        PictureBox& box = *pic->Picture1;
        SetUpOverlayBox(box, c.ringColour, c.ringColour);
        box.Circle(cx, cy, kCentreDotRadius, c.ringColour);
        box.Refresh();
        // Set by the centre dot alone, so a centre counts as drawn even when the step yields no
        // rings.
        drewCentre = true;

        const double stepM = double(step) * unit.metresPerUnit;
        const double reach = RingReach(frame, c.lon, c.lat, stepM, maxDistance, unit.metresPerUnit);
        // Radials come before the rings and labels, so that labels lie on top of them.
        if (flags & RingFlags::Radials) {
            const std::vector<double> distances = RadialDistances(stepM, reach);
            if (!distances.empty()) {
                for (double azimuth : RadialAzimuths()) {
                    DrawTrace(box, frame, TraceRadial(c.lat, c.lon, azimuth, distances), c.ringColour);
                    box.Refresh();
                    // Returns at once, because box may refer to a closed picture by now.
                    if (!GoOn(pic))
                        return RingsEnd::Stopped;
                }
            }
        }
        int n = 1;
        for (double r : RingRadii(stepM, reach)) {
            // The number rises with every radius, whatever the flags, so the label always matches
            // its ring.
            const QString label = RingLabelText(step, n++, unitCode);
            if (flags & RingFlags::Rings)
                DrawTrace(box, frame, TraceRing(c.lat, c.lon, r, RingAzimuths()), c.ringColour);
            if (flags & RingFlags::Labels)
                DrawRingLabels(box, frame, c, r, label, (flags & RingFlags::TransparentLabels) != 0);
            box.Refresh();
            if (!GoOn(pic))
                return RingsEnd::Stopped;
        }
    }
    return drewCentre ? RingsEnd::Drawn : RingsEnd::NothingDrawn;
}

}  // namespace

RingUnit RingUnitOf(std::int16_t unitCode)
{
    switch (unitCode) {
    case 1: return {1, QStringLiteral("m")};
    case 2: return {1000, QStringLiteral("km")};
    case 3: return {1852, QStringLiteral("NM")};
    case 4: return {0.3048, QStringLiteral("'")};
    case 5: return {1609, QStringLiteral("mi")};
    default: return {1, QString()};
    }
}

// In a picture 400 wide, a label 40 wide at x = 5 would start at -15 and is moved to 0; at x = 395
// it would start at 375 and is moved to 360.
QPointF RingLabelCorner(double x, double y, double w, double h, double pictureWidth, double pictureHeight)
{
    // Centred on the point, then moved in off an edge it would cross; a label
    // wider or taller than the picture starts at its left or top edge.
    const double left = std::max(0.0, std::min(x - w / 2, pictureWidth - w));
    const double top = std::max(0.0, std::min(y - h / 2, pictureHeight - h));
    return {left, top};
}

// Counts in the user's unit, not in metres: ring 3 of step 2.5 with code 2 reads 7.5 and "km". A
// value that is not finite reads 0.
QString RingLabelText(float step, int n, std::int16_t unitCode)
{
    // As people read numbers on the picture: the user's decimal separator.
    const float v = step * float(n);
    return (std::isfinite(v) ? SingleFigureText(v) : QStringLiteral("0")) + RingUnitOf(unitCode).suffix;
}

std::vector<RingCentre> RingCentres(std::uint32_t colour, bool transparentLabels)
{
    std::vector<RingCentre> out;
    auto unitCentre = [&](int u) {
        const UnitRecord& unit = Units(u);
        // The mask keeps the 24 colour bits and drops a sign or flag in the top byte.
        const std::uint32_t back = std::uint32_t(unit.backcolor) & 0xFFFFFFu;
        const std::uint32_t fore = std::uint32_t(unit.forecolor) & 0xFFFFFFu;
        // The ring takes the unit's background colour. A transparent label has no filled box
        // behind it, so its text takes that colour too.
        out.push_back({unit.lon, unit.lat, back, transparentLabels ? back : fore});
    };
    // Zero means the cursor position and a positive number that one unit, or no centre if it is
    // out of bounds. A negative number means the selected units, except that a sole unit is taken
    // whether selected or not.
    if (CurrentUnit == 0) {
        out.push_back({CursorPosition.lon, CursorPosition.lat, colour, ContrastColour(colour)});
    } else if (CurrentUnit > 0) {
        if (Units.InBounds(CurrentUnit))
            unitCentre(CurrentUnit);
    } else if (Units.Upper() == 1) {
        unitCentre(1);
    } else {
        for (int u = 1; u <= Units.Upper(); ++u)
            if (UnitSelected.Get(u) & 1)
                unitCentre(u);
    }
    return out;
}

// Estimates the distance from the centre to the farthest corner of the picture on flat ground,
// with longitude shortened by the cosine of the middle latitude. From the middle of a 2 x 2 degree
// box at the equator that is 1.41 degrees, about 157 km.
double RingReach(const PictureFrame& frame, float lon, float lat, double stepM, float maxDistance,
                 double metresPerUnit)
{
    const CornerBox b = CornerBoxOf(frame);
    const double cosMid = std::cos((b.latMin + b.latMax) / 2 * num::kDegToRad);
    const double dLon = std::max(std::fabs(lon - b.lonMax), std::fabs(lon - b.lonMin));
    const double dLat = std::max(std::fabs(lat - b.latMax), std::fabs(lat - b.latMin));
    double reach = std::sqrt(dLat * dLat + (cosMid * dLon) * (cosMid * dLon)) * num::kEarthRadiusKm *
                   num::kDegToRad * kMetresPerKm;
    // A maximum of 0 or less sets no limit. It never cuts below one step: with a step of 10 km and
    // a maximum of 5 km the first ring is still allowed. With a maximum of 30 km the limit is
    // 30000.01 m, so the ring at 30 km is kept.
    if (maxDistance > 0)
        reach = std::min(reach, std::max(stepM, double(maxDistance) * metresPerUnit + kMaximumMargin));
    return std::min(reach, kLargestReachM);
}

std::vector<double> RingRadii(double stepM, double reach)
{
    // Starts at 1, as a ring of radius 0 would be a mere point.
    return Multiples(stepM, reach, 1);
}

std::vector<double> RadialDistances(double stepM, double reach)
{
    if (!(stepM > 0) || !(reach > 0))
        return {};
    // Starts at 0, so the radial begins in the centre. Points lie half a step apart or closer: a
    // step of 10 km and a reach of 50 km give min(5000, 500) = 500 m, that is 101 points.
    return Multiples(std::min(stepM / 2, reach / kRadialPointsPerReach), reach, 0);
}

std::vector<double> RadialAzimuths()
{
    std::vector<double> out;
    for (int k = 0; k < kRadialCount; ++k)
        out.push_back(k * kRadialStepDegrees);
    return out;
}

std::vector<double> RingAzimuths()
{
    std::vector<double> out;
    for (int k = 0; k < kRingPointCount; ++k)
        out.push_back(k);
    return out;
}

std::vector<double> RingLabelAzimuths()
{
    // East, south and west of the centre; the north gets no label.
    return {90, 180, 270};
}

std::vector<TracePoint> TraceRadial(float lat, float lon, double azimuth, const std::vector<double>& distances)
{
    // The azimuth is fixed and the distance varies; TraceRing does the reverse. The lambda holds
    // references, which is enough because Trace uses it only during the call.
    return Trace(lat, lon, distances.size(), [&](size_t k) { return std::pair(distances[k], azimuth); });
}

std::vector<TracePoint> TraceRing(float lat, float lon, double distance, const std::vector<double>& azimuths)
{
    return Trace(lat, lon, azimuths.size(), [&](size_t k) { return std::pair(distance, azimuths[k]); });
}

void DrawRings(PicDoc* pic, std::int16_t unitCode, float step, std::int16_t flags, std::uint32_t colour,
               float maxDistance)
{
    // Other kinds of picture have no corners to draw by; they get nothing, and
    // no operation is begun or ended (ending one would report a stop nobody
    // asked for).
    if (!pic || !pic->Picture1 || (pic->Pictype != 1 && pic->Pictype != 2))
        return;
    ClearPictureOverlays();
    // Declared outside the try block, so the operation is still open while an exception is logged
    // and ends when the function returns.
    OperationScope op(OperationCode::DrawMap);
    try {
        switch (DrawAllRings(pic, unitCode, step, flags, colour, maxDistance)) {
        case RingsEnd::Drawn: CommitOverlay(pic->Picture1, QStringLiteral("кільця")); break;
        case RingsEnd::NothingDrawn:
            NothingDrawn(QStringLiteral("кільця"), QStringLiteral("жоден центр кілець не лежить на цьому зображенні"));
            break;
        // Nothing is committed after a stop, since the picture may already be closed.
        case RingsEnd::Stopped: break;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "range rings:" << e.what();
    }
}
