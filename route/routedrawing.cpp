/*
 * Draws a route twice, as a coloured line on the map picture and as a signal curve over the ground
 * profile on a chart. PlaceRouteOnMap first turns the points into pixels, and the map steps and
 * the signal curve take their positions and inside flags from it. On the chart,
 * DrawRouteChartFrame sets the dB scale, the elevation step swaps in its own and puts the dB scale
 * back, and the signal step draws in that. Lines are joined through the surface's current
 * position, so each drawing call starts where the one before it ended.
 */
#include "route/routedrawing.h"

#include "geo/corners.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/numeric.h"
#include "radio/antenna.h"
#include "runtime/dialogs.h"

#include <algorithm>
#include <cmath>

// Both lists get n entries, or none when n is negative. Without a source picture every point is
// marked outside and lies at (0, 0), so the drawing steps skip it.
RouteMapPlaces PlaceRouteOnMap(const RoutePoints& route, int n, const PicDoc* source)
{
    const PictureFrame frame = FrameOfPicture(source);
    RouteMapPlaces places;
    places.at.assign(size_t(std::max(0, n)), QPointF());
    places.inside.assign(size_t(std::max(0, n)), 0);
    for (int i = 1; i <= n; ++i) {
        float x = 0, y = 0;
        places.inside[size_t(i - 1)] = source && LatLonToPixel(frame, route.Lon[size_t(i - 1)], route.Lat[size_t(i - 1)], x, y);
        places.at[size_t(i - 1)] = QPointF(x, y);
    }
    return places;
}

QPointF CentralStationOnMap(const PicDoc* source)
{
    float xc = 0, yc = 0;
    if (Units.InBounds(PlotUnits.unitA))
        LatLonToPixel(FrameOfPicture(source), Units(PlotUnits.unitA).lon, Units(PlotUnits.unitA).lat, xc, yc);
    return QPointF(xc, yc);
}

void ClearRouteChart(PictureBox& chart)
{
    chart.Picture = QImage();
    chart.Cls();
}

PictureBox* ClearRouteMap(PicDoc* source)
{
    PictureBox* map = source ? source->Picture1 : nullptr;
    // The repaint comes before the pen is set up, so the settings below are the ones in force when
    // the caller starts to draw.
    if (source)
        source->PicCls();
    if (map) {
        map->DrawMode = DrawModes::CopyPen;
        map->DrawStyle = 0;
        map->FillStyle = 1;
        map->DrawWidth = 2;
        map->ForeColor = 0;
    }
    return map;
}

RouteChartScale RouteChartScaleOf(int widthPixels, int heightPixels, int n, double labelPixels, double textPixels)
{
    RouteChartScale s;
    // The strip of labelPixels left of x = 0: left / (n + 1 + left) of the width.
    const double spare = std::max(1.0, double(widthPixels) - labelPixels);
    // The strip takes a share of the width, so its size in x units follows from left / (n + 1 +
    // left) = labelPixels / width. With 600 pixels, a 50 pixel label and n = 99 this is 50 * 100 /
    // 550 = 9.09, rounded up to 10. The lower limit of 1 on spare prevents a division by zero or a
    // negative strip when the label is wider than the chart.
    s.left = std::ceil(std::max(0.0, labelPixels) * (n + 1) / spare);
    // Above 70 dB and below -30 dB: margin / (100 + 2 margin) of the height.
    const double half = std::max(0.0, textPixels) / 2 + 1;
    double margin = 2;
    // The same reasoning applies to the height, where the chart spans 100 dB plus two margins.
    // With 300 pixels and text 16 high, half is 9 and the margin is 900 / 282 = 3.19 dB, so top is
    // 73.19 and bottom -33.19. A chart too low for the text keeps the 2 dB margin, which avoids
    // dividing by zero or less.
    if (heightPixels > 2 * half)
        margin = std::max(margin, 100 * half / (heightPixels - 2 * half));
    s.top = 70 + margin;
    s.bottom = -30 - margin;
    return s;
}

RouteChartScale DrawRouteChartFrame(PictureBox& chart, int n)
{
    const QString widest = QStringLiteral(" -80dB");
    chart.Scale(0, 0, chart.Width(), chart.Height());   // pixels, to measure
    const RouteChartScale s =
        RouteChartScaleOf(chart.Width(), chart.Height(), n, chart.TextWidth(widest), chart.TextHeight(widest));
    // The label was measured under the pixel scale above; from here on text sizes are in chart
    // units, which is why the loop can subtract them from x and dB positions. The bottom is less
    // than the top, so dB grow upwards.
    chart.Scale(-s.left, s.top, n + 1, s.bottom);
    chart.DrawWidth = 1;
    chart.ForeColor = 0;
    for (int d = -30; d <= 70; d += 10) {
        chart.Line(1, d, n, d, RgbValue(80, 80, 80));
        const QString label = QString::number(d) + QStringLiteral("dB");
        chart.CurrentX = -chart.TextWidth(label);
        chart.CurrentY = d - chart.TextHeight(label) / 2;
        chart.Print(label);
    }
    chart.Line(1, 0, n, 0, RgbValue(255, 255, 0));
    return s;
}

void DrawRouteOutline(PictureBox& map, const RouteMapPlaces& places, const RoutePoints& route, int n)
{
    map.DrawWidth = 4;
    for (int i = 1; i <= n; ++i) {
        if (!places.inside[size_t(i - 1)])
            continue;
        const QPointF p = places.at[size_t(i - 1)];
        // A segment start only sets a dot, which moves the current position there and so leaves a
        // gap to the segment before.
        if (route.SegmentStart[size_t(i - 1)] == 1)
            map.PSet(p.x(), p.y(), 0);
        else
            map.Line(map.CurrentX, map.CurrentY, p.x(), p.y(), 0);
    }
}

// Ground values of -500 m or less count as missing. The starting limits lie outside the expected
// range, so hi stays at -10000 when no point has a value and the scale is reported as absent. For
// ground between 120 and 140 m, hi is raised to 170, giving 180 at the top and 110 at the bottom;
// the 50 m minimum keeps flat ground from being stretched over the whole chart.
RouteElevationScale RouteElevationScaleOf(const RoutePoints& route, int n)
{
    double lo = 10000, hi = -10000;
    for (int i = 1; i <= n; ++i) {
        const double g = route.Ground[size_t(i - 1)];
        if (g > -500) {
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    RouteElevationScale scale;
    if (!(hi > -500))
        return scale;
    hi = std::max(hi, lo + 50);
    scale.any = true;
    scale.top = hi + 10;
    scale.bottom = lo - 10;
    return scale;
}

void DrawRouteElevation(PictureBox& chart, const RoutePoints& route, int n, const RouteChartScale& dbScale)
{
    const RouteElevationScale scale = RouteElevationScaleOf(route, n);
    if (!scale.any)
        return;
    // Only the vertical scale changes; the left edge and n + 1 stay, so the profile lines up with
    // the signal curve point by point.
    chart.Scale(chart.ScaleLeft(), scale.top, n + 1, scale.bottom);
    uint32_t c = RgbValue(60, 160, 250);
    for (int i = 1; i <= n; ++i) {
        const double g = route.Ground[size_t(i - 1)];
        if (route.SegmentStart[size_t(i - 1)] == 1 || i == 1) {
            chart.PSet(i, g, c);
        } else {
            // Between points 4 and 5 the first half runs to x = 4.5 at their mean height in the
            // colour still held from point 4. The colour then changes to that of point 5 for the
            // second half.
            chart.Line(chart.CurrentX, chart.CurrentY, i - 0.5, (g + route.Ground[size_t(i - 2)]) / 2, c);
            c = route.LineOfSight[size_t(i - 1)] ? RgbValue(60, 160, 250) : RgbValue(160, 130, 100);
            chart.Line(chart.CurrentX, chart.CurrentY, i, g, c);
        }
    }
    // DrawRouteSignal plots in dB, so the scale has to be put back before it runs.
    chart.Scale(-dbScale.left, dbScale.top, n + 1, dbScale.bottom);
}

RouteColours RouteClassColours()
{
    return {RgbValue(0, 255, 0), RgbValue(255, 255, 0), RgbValue(255, 0, 0)};
}

// Each threshold has one test for falling and one for rising, and the two exclude each other, so
// at most two of the four slots are filled. With thresholds 10 and 20, a fall from 25 to 5 gives
// 20 in green, then 10 in yellow. The tests are ordered so that a fall meets upper first and a
// rise meets lower first.
RouteCrossings RouteThresholdCrossings(double previous, double signal, double lower, double upper)
{
    const RouteColours k = RouteClassColours();
    RouteCrossings c;
    auto add = [&c](double y, uint32_t colour) {
        c.y[size_t(c.count)] = y;
        c.colour[size_t(c.count)] = colour;
        ++c.count;
    };
    if (previous >= upper && signal < upper)
        add(upper, k.green);
    if (previous > lower && signal < lower)
        add(lower, k.yellow);
    if (previous <= lower && signal >= lower)
        add(lower, k.red);
    if (previous < upper && signal >= upper)
        add(upper, k.yellow);
    return c;
}

void DrawRouteSignal(PictureBox& chart, PictureBox* map, const RouteMapPlaces& places, const RoutePoints& route, int n,
                     double lower, double upper)
{
    const RouteColours k = RouteClassColours();
    // A signal equal to upper is green, while one equal to lower is still red.
    auto colourOf = [&](double s) { return s >= upper ? k.green : s > lower ? k.yellow : k.red; };
    bool started = false;
    for (int i = 1; i <= n; ++i) {
        if (!places.inside[size_t(i - 1)])
            continue;
        const QPointF p = places.at[size_t(i - 1)];
        const double s = route.Signal[size_t(i - 1)];
        const uint32_t c = colourOf(s);
        // The started flag makes the first drawn point begin a line even when the segment's real
        // start lies outside the map. It also means the branch below has a preceding point to
        // read.
        if (route.SegmentStart[size_t(i - 1)] == 1 || !started) {
            if (map)
                map->PSet(p.x(), p.y(), c);
            chart.Line(i, chart.ScaleTop(), i, chart.ScaleTop() + chart.ScaleHeight(), RgbValue(0, 0, 255));
            // The blue mark has moved the current position to the chart's edge; this dot brings it
            // back to the curve.
            chart.PSet(i, s, c);
        } else {
            if (map)
                map->Line(map->CurrentX, map->CurrentY, p.x(), p.y(), c);
            const RouteCrossings x = RouteThresholdCrossings(route.Signal[size_t(i - 2)], s, lower, upper);
            // All crossings are put at the middle of the interval. The fall from 25 to 5 becomes a
            // green slope to 20, an upright yellow piece to 10 and, from the line after the loop,
            // a red slope to 5.
            for (int j = 0; j < x.count; ++j)
                chart.Line(chart.CurrentX, chart.CurrentY, i - 0.5, x.y[size_t(j)], x.colour[size_t(j)]);
        }
        chart.Line(chart.CurrentX, chart.CurrentY, i, s, c);
        started = true;
    }
}

void DrawRoutePointCircles(PictureBox& map, const RouteMapPlaces& places, int n)
{
    map.FillStyle = 1;
    map.DrawWidth = 1;
    for (int i = 1; i <= n; ++i)
        if (places.inside[size_t(i - 1)])
            map.Circle(places.at[size_t(i - 1)].x(), places.at[size_t(i - 1)].y(), 3, RgbValue(1, 0, 0));
}

void DrawDirectivityDiagram(PictureBox& map, QPointF centre, const QString& patternFile, float antennaAzimuth)
{
    const double xc = centre.x(), yc = centre.y();
    // The shading disc: every channel under it keeps its top bit.
    map.FillStyle = 0;
    // MaskPen combines the fill with the picture bit by bit: a channel of 200 becomes 128 and one
    // of 100 becomes 0. Copy mode has to return before the curve, or its yellow would be masked as
    // well.
    map.DrawMode = DrawModes::MaskPen;
    map.DrawStyle = 5;
    map.FillColor = RgbValue(128, 128, 128);
    map.Circle(xc, yc, 60);
    // The curve.
    map.DrawStyle = 0;
    map.DrawMode = DrawModes::CopyPen;
    map.FillColor = 0;
    map.DrawWidth = 1;
    map.ForeColor = RgbValue(255, 255, 0);
    const int16_t slot = LoadAntennaPattern(patternFile);
    // Both 0 and 360 are visited so that the curve closes on itself.
    for (int az = 0; az <= 360; ++az) {
        const double g = AntennaGain(float(az), 0, antennaAzimuth, 0, slot);
        // A gain of -6 dB gives a radius of 42 pixels; at -20 dB and below the curve stays at the
        // centre instead of turning out on the opposite side.
        const double r = std::max(0.0, 3 * g + 60);
        // Taking off 90 degrees puts north at the top, since y grows downwards: azimuth 0 gives
        // (0, -r) and azimuth 90 gives (r, 0).
        const double a = (az - 90) * num::kDegToRad;
        const double x = xc + r * std::cos(a), y = yc + r * std::sin(a);
        if (az == 0)
            map.PSet(x, y);
        else
            map.Line(map.CurrentX, map.CurrentY, x, y);
    }
}
