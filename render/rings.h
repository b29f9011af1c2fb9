// Range rings: distance rings, radial lines and ring labels around the cursor,
// one unit or every selected unit, on a map picture. Every ring and radial point
// is a great-circle destination from the centre, so the rings are true distances
// on any picture whose corners describe it.
//
// The choices (centres, units, distances, label texts, the point sequences of the
// rings and radials) are plain functions; DrawRings draws them.
#pragma once

#include <QPointF>
#include <QString>
#include <cstdint>
#include <vector>

class PicDoc;
struct PictureFrame;

// Bits of DrawRings' flags.
namespace RingFlags {
enum : std::int16_t { Labels = 1, TransparentLabels = 2, Radials = 4, Rings = 8 };
}

// A distance unit of the step and the maximum: 1 metre "m", 2 kilometre "km",
// 3 nautical mile "NM", 4 foot "'", 5 statute mile "mi"; any other code is a
// metre without suffix.
struct RingUnit {
    double metresPerUnit = 1;
    QString suffix;
};
RingUnit RingUnitOf(std::int16_t unitCode);

// The label of ring n (from 1): step x n as a 32-bit float writes itself, with
// the user's decimal separator (10, 2.5 or 2,5), then the unit's suffix without
// a blank ("20km").
QString RingLabelText(float step, int n, std::int16_t unitCode);

// The top left corner of a ring label w by h centred on (x, y), moved inside a
// picture of pictureWidth by pictureHeight (all in pixels), so that a label near
// an edge is drawn whole.
QPointF RingLabelCorner(double x, double y, double w, double h, double pictureWidth, double pictureHeight);

// One centre with its colours (toolkit numbers).
struct RingCentre {
    float lon = 0;
    float lat = 0;
    std::uint32_t ringColour = 0;
    std::uint32_t textColour = 0;
};
// The centres CurrentUnit chooses: 0 the cursor (CursorPosition) in colour with
// its contrast colour for the text; above 0 that unit, selected or not; below 0
// every selected unit (UnitSelected bit 0), or the only unit of a one-unit
// project. A unit draws in its label background colour with its label text
// colour, or with transparent labels its background colour for both.
std::vector<RingCentre> RingCentres(std::uint32_t colour, bool transparentLabels);

// How far the rings go from (lon, lat), metres: to the farthest corner of the
// corners' latitude-longitude box on a flat approximation, cut to the maximum
// (maxDistance in the unit; 0 or less: none) though never below the first ring,
// and never above 20,000 km.
double RingReach(const PictureFrame& frame, float lon, float lat, double stepM, float maxDistance,
                 double metresPerUnit);

// The ring radii stepM, 2 stepM, ... up to reach; none when either is not above 0.
std::vector<double> RingRadii(double stepM, double reach);
// The distances of the points of a radial: 0, rStep, 2 rStep, ... up to reach
// with rStep the smaller of stepM / 2 and reach / 100; none when either is not
// above 0.
std::vector<double> RadialDistances(double stepM, double reach);
// The 17 azimuths of the radials, 0 to 360 by 22.5 (north twice).
std::vector<double> RadialAzimuths();
// The 361 azimuths of a ring, 0 to 360 by 1.
std::vector<double> RingAzimuths();
// The azimuths of the ring labels: east, south and west.
std::vector<double> RingLabelAzimuths();

// One point of a ring or radial polyline. valid false: the destination could not
// be computed (at a pole); the pen is lifted and nothing is drawn. penUp: a new
// stroke starts here (the first point, after a lifted pen, and where the line
// jumps more than 180 degrees of longitude, across the date line).
struct TracePoint {
    float lat = 0;
    float lon = 0;
    bool valid = false;
    bool penUp = false;
};
// The points at the given distances (metres) along one azimuth, or at one
// distance along the given azimuths, from (lat, lon).
std::vector<TracePoint> TraceRadial(float lat, float lon, double azimuth, const std::vector<double>& distances);
std::vector<TracePoint> TraceRing(float lat, float lon, double distance, const std::vector<double>& azimuths);

// Draws rings around the centres that CurrentUnit chooses on pic, as long
// operation 1, and ends with the keep question ("кільця"). unitCode: the unit
// of step and maxDistance (RingUnitOf); flags: RingFlags; colour: the ring
// colour around the cursor; maxDistance 0 or less: as far as the picture reaches.
// Only elevation maps and georeferenced pictures (kinds 1 and 2) are drawn on;
// a step or reach not above 0 draws only the centre dot. A stop ends after the
// current ring or radial and leaves the drawing on screen without the question.
void DrawRings(PicDoc* pic, std::int16_t unitCode, float step, std::int16_t flags, std::uint32_t colour,
               float maxDistance);
