// The geometry of the UTM grid over a picture: from the picture's corners and
// drawing-area size, the spacing and the selected coordinate grid, where the grid
// lines go (in drawing order), whether the picture is too large or spans two zones,
// and the report on grid north. The window part draws the lines and shows the
// messages.
#pragma once

#include "geo/corners.h"

#include <QString>

#include <cstdint>
#include <vector>

struct UtmGridSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // drawing-area pixels
};

struct UtmGridPlan {
    // False when nothing is to be drawn and nothing said: a picture kind other than
    // 1 or 2, no position at the centre, or a spacing that is no number.
    bool usable = false;
    // The picture is too wide for the spacing: the size message, nothing drawn.
    bool tooLarge = false;
    // The west and east edges lie in different zones: the zone message, then the
    // grid of the centre's zone is drawn over the whole picture.
    bool otherZone = false;
    double spacing = 0;                 // metres
    int zone = 0;                       // the centre's zone
    double E0 = 0, N0 = 0;              // grid position of the centre
    double cx = 0, cy = 0;              // centre pixel
    double sx = 0, sy = 0;              // pixels per metre across and along the grid
    double rotation = 0;                // picture angle less grid angle, radians
    double gridAngleDeg = 0;            // grid north against true north, 0..360
    double Elo = 0, Ehi = 0, Nlo = 0, Nhi = 0;
    int64_t eastingLines = 0;           // lines of constant easting (drawn first)
    int64_t northingLines = 0;          // then the lines of constant northing
    QString report;                     // the report on grid north

    int64_t SegmentCount() const { return usable && !tooLarge ? eastingLines + northingLines : 0; }
    // Segment i in drawing order (0 <= i < SegmentCount()).
    UtmGridSegment Segment(int64_t i) const;
    // The pixel of a grid point.
    void GridToPixel(double E, double N, double& x, double& y) const;
    // Every segment (for tests and small grids).
    std::vector<UtmGridSegment> Segments() const;
};

// The spacing in metres of a spacing choice: 0 = 100 m, 1 = 1000 m, 2 = 10000 m,
// any other = the custom spacing held to 1..1000000 m (NaN when it is no number).
double UtmGridSpacing(int16_t choice, float customSpacing);

// Plans the grid over a picture with the selected coordinate grid (CoordinateGrid).
// Leaves the grid's last projection result at the last point projected.
UtmGridPlan PlanUtmGrid(const PictureFrame& picture, int16_t choice, float customSpacing);

// The report: "Сітка UTM", the north azimuth with its mils, and the grid's name,
// each on a line of its own.
QString UtmGridReport(double gridAngleDeg, const QString& gridName);
