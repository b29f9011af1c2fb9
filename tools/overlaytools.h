// What the overlay dialogs decide, without windows: the distance rings
// (frmCircle) and coordinate grid (frmDrawGrid) dialogs' settings and calls, the
// distance scale legend's measure and box (frmScale), and the direction-finding
// bearing wedges (frmFox) as polygons and lines to paint.
#pragma once

#include "geo/corners.h"   // PictureFrame

#include <QLine>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// ---- frmCircle ----
namespace RingFlag {
enum : int16_t { Labels = 1, Transparent = 2, Radials = 4, Rings = 8 };
}
struct RingsOpening {
    int unit = 2;             // "CircleUnit": option 1..5, 0 none
    int step = 2;             // "CircleStep": option 1..4, 0 none
    QString otherText;        // "CircleOther" as stored
    QString maxText;          // "CircleMax" as stored
    bool labels = true, transparent = false, rings = true, radials = false;
    bool stationCentre = false;
    int currentEntry = -1;    // the list's current entry (unit - 1), -1 none
    uint32_t cursorColour = 0;   // "ContourCol"
};
// Reads the settings; with no unit current (CurrentUnit not a unit and not -1)
// the centre is the cursor and CurrentUnit becomes 0.
RingsOpening OpenRingsDialog();
struct RingsChoice {
    int unit = 0, step = 0;   // options chosen, 0 none
    QString otherText, maxText;
    bool labels = false, transparent = false, rings = false, radials = false;
    bool cursorCentre = true;
    std::vector<bool> marked; // list entry k - 1 is unit k
    uint32_t colour = 0;      // the swatch
};
struct RingsDraw {
    bool refused = false;     // a free step of 0, below 0 or no number: nothing stored or drawn
    int16_t unit = 0;
    float step = 0;
    int16_t flags = 0;
    uint32_t colour = 0;
    float maximum = 0;        // 0: rings to the farthest corner
};
// Draw: the unit marks and CurrentUnit, the settings, then the call's values.
RingsDraw DrawRingsDialog(const RingsChoice& choice);

// ---- frmDrawGrid ----
// Grid codes: 0..5 latitude/longitude spacings, 6 QRA, 8..11 UTM (100 m, 1 km,
// 10 km, free interval).
struct GridOpening {
    int code = 1;             // "GRDindex" held to 0..6 or 8..11
    bool labels = true, transparent = false;
    QString otherText;        // "CircleOther"
    uint32_t colour = 0;      // "ContourCol"
};
GridOpening OpenGridDialog();
struct GridChoice {
    int style = -1;           // 0 latitude/longitude, 1 QRA, 2 UTM; -1 none
    int latLon = -1;          // 0..5, -1 none
    int utm = -1;             // 8..11, -1 none
    QString otherText;
    bool labels = false, transparent = false;
    bool labelsShown = false, transparentShown = false;
    uint32_t colour = 0;
};
struct GridDraw {
    int code = 0;
    uint32_t colour = 0;
    int16_t flags = 0;
    float freeInterval = 0;   // metres, code 11 only
    bool Utm() const { return code > 7; }
};
// Draw: stores "ContourCol", "GRDindex", the free interval (code 11) and the
// label boxes that are shown; answers the call.
GridDraw DrawGridDialog(const GridChoice& choice);

// ---- frmScale ----
struct ScaleUnit {
    const char* caption;
    double kmPerUnit;
    const char* suffix;
};
// Units 1..5: metre, kilometre, nautical mile, foot, statute mile.
const ScaleUnit& ScaleUnitOf(int unit);
struct ScaleOpening {
    int corner = 0;           // "LegendPosition", 0 when not 1..4
    int unit = 0;             // 0: the picture is too small to measure
    QString distanceText;
    double d50 = 0;           // km across the 50 pixels about the centre
    double pixelsPerKm = 0;
};
// Measures picture (its pixel size in ScaleWidth/ScaleHeight) and proposes a
// distance: 1, 2, 5 ... 2000 times the metric unit (5000 at most) for stored
// units 1 and 2, the stored value rounded for the others.
ScaleOpening OpenScaleDialog(const PictureFrame& picture);
struct ScaleBox {
    double distance = 0;      // 0.0001..100000
    QString label;            // "1000 m"
    double width = 0;         // pixels
};
// Draw's box: stores "LegendPosition", "DistanceUnit", "DistanceValue".
ScaleBox DrawScaleDialog(const QString& distanceText, int unit, int corner, double pixelsPerKm);
// The top-left corner of the box (margin 8) for a label h high; (0, 0) for a
// corner outside 1..4.
QPoint ScaleBoxCorner(int corner, int pictureWidth, int pictureHeight, double boxWidth, double textHeight);

// ---- frmFox ----
struct BearingRowState {
    int16_t unit = 0;         // unit number, + 10000 while switched off
    float azimuth = 0, width = 0, range = 0;
};
// The six rows, kept for the run (element 0 is row 1).
extern std::array<BearingRowState, 6> BearingRows;
// 1 once a Draw ran; never reset in a run.
extern int16_t BearingsDrawn;
// The row colours (toolkit colour numbers).
uint32_t BearingRowColour(int row);
// The distance six pixel rows of the picture cover (km), at least 0.01.
double BearingStep(const PictureFrame& picture);

struct BearingEdge {
    QLine line;
    bool white = false;
};
struct BearingWedge {
    std::vector<std::array<QPoint, 4>> bands;   // P0, P1, P2, P3, masked with the row colour
    std::vector<BearingEdge> edges;             // P0-P1 and P2-P3 of each band, in order
    bool closed = false;                        // the far end reached inside the picture
    QLine closing;                              // P1-P2, inverted
    long steps = 0;
};
// Follows one wedge from the station out to range in steps of step; white is
// the edge colour of the last band drawn (false at the start of a Draw), and
// flips before each band's side lines.
BearingWedge BearingWedgeOf(const PictureFrame& picture, double lat, double lon, double azimuth, double width,
                            double range, double step, bool& white);
// What Draw says when no row has a station switched on.
QString NoBearingStationText();
// Draw's reading of a row's boxes: a text that is no number keeps the stored value.
void ReadBearingRow(BearingRowState& row, int listIndex, bool on, const QString& azimuthText,
                    const QString& widthText, const QString& rangeText);
