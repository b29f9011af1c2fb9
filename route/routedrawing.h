// The steps of the route drawing without windows: the route coloured by its
// relative signal on the map picture, and the signal chart of the route window
// (x counts route points, y is dB: 72 at the top, -32 at the bottom), each step
// drawing on the surfaces it is given. Points 1..n are elements 0..n-1.
#pragma once

#include "route/routemodel.h"

#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class PicDoc;
class PictureBox;

// Where each route point lies on the map picture, and whether it lies inside.
struct RouteMapPlaces {
    std::vector<QPointF> at;
    std::vector<char> inside;
};
RouteMapPlaces PlaceRouteOnMap(const RoutePoints& route, int n, const PicDoc* source);

// The central station (unit A of the plot) on the map picture, inside it or not;
// (0, 0) when there is no such unit.
QPointF CentralStationOnMap(const PicDoc* source);

// Erases the chart and its background picture.
void ClearRouteChart(PictureBox& chart);
// Repaints the map picture without its overlays and sets the route's pen (copy
// mode, solid, transparent fill, width 2, black); answers its surface, or null.
PictureBox* ClearRouteMap(PicDoc* source);

// The chart's scale: x from -left (the label strip) to n + 1, y from top down to
// bottom (dB). The strip is as wide as the text " -80dB" and the margins above
// 70 dB and below -30 dB hold half a text line and a pixel (at least 2 dB), so
// that every label, its minus sign included, lies whole inside the picture.
struct RouteChartScale {
    double left = 0;
    double top = 72, bottom = -32;
};
RouteChartScale RouteChartScaleOf(int widthPixels, int heightPixels, int n, double labelPixels, double textPixels);

// The chart's scale and frame: the dB lines from -30 to 70 with their labels left
// of x = 0, vertically centred on their lines, and the 0 dB line. Answers the
// scale, which the later steps draw in.
RouteChartScale DrawRouteChartFrame(PictureBox& chart, int n);

// The black outline under the route, pen width 4.
void DrawRouteOutline(PictureBox& map, const RouteMapPlaces& places, const RoutePoints& route, int n);

// The elevation scale of the chart: from bottom to top, the lowest ground less
// 10 m to the highest (at least the lowest + 50 m) plus 10 m; none when no point
// has an elevation above -500 m.
struct RouteElevationScale {
    bool any = false;
    double top = 0, bottom = 0;
};
RouteElevationScale RouteElevationScaleOf(const RoutePoints& route, int n);
// The ground profile under the curve, each interval split at its middle by the
// line of sight of its points; the dB scale comes back after.
void DrawRouteElevation(PictureBox& chart, const RoutePoints& route, int n, const RouteChartScale& scale);

// The colours of the signal classes.
struct RouteColours {
    uint32_t green, yellow, red;
};
RouteColours RouteClassColours();
// Where the chart's curve from the previous signal to this one crosses the
// thresholds, in drawing order: at each, the curve goes on in the colour of the
// side it comes from.
struct RouteCrossings {
    int count = 0;
    std::array<double, 4> y{};
    std::array<uint32_t, 4> colour{};
};
RouteCrossings RouteThresholdCrossings(double previous, double signal, double lower, double upper);

// The route coloured by its signal on the map (when given) and on the chart, with a
// blue mark on the chart at every segment start; points outside the map are left out of both.
void DrawRouteSignal(PictureBox& chart, PictureBox* map, const RouteMapPlaces& places, const RoutePoints& route, int n,
                     double lower, double upper);

// A small circle at every route point inside the map.
void DrawRoutePointCircles(PictureBox& map, const RouteMapPlaces& places, int n);

// The horizontal directivity of the central antenna round centre: a darkened disc of
// radius 60 and the yellow curve 60 pixels out at 0 dB, 3 pixels per dB.
void DrawDirectivityDiagram(PictureBox& map, QPointF centre, const QString& patternFile, float antennaAzimuth);
