// The read-out of the link profile at one point, without its window: which point a
// click reads, the cells of the small table over the profile with their colours,
// the antenna gains toward the point, the received levels of both directions with
// their S readings, and the position of the point on the map. The radio link
// window (radio/ui/frmlink.h) paints and shows what this gives.
#pragma once

#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Colours of the table: the checkerboard (cell (c, r) light when c + r is even)
// and the texts.
inline constexpr QRgb kReadoutCellEven = 0xA0FFA0;   // RGB(160, 255, 160)
inline constexpr QRgb kReadoutCellOdd = 0xDCFFA0;    // RGB(220, 255, 160)
inline constexpr QRgb kReadoutText = 0x000000;
inline constexpr QRgb kReadoutAlarm = 0xFF0000;
inline constexpr int kReadoutColumns = 5;

QRgb ReadoutCellColour(int column, int row);

// The profile point a click at x reads: Shift alone (shift bits 1) reads unit A
// with the left button (1) and unit B with any other; else x held to 0..n and
// rounded (halves to even). 0 for an x that is no number.
int ReadoutPoint(double x, int button, int shift, int n);

// The point the table's click reads: the worst Fresnel point, the worst
// distance (km) / step (m) x 1000 rounded (halves to even). False for a step of
// 0 or a result that is no number.
bool WorstFresnelPoint(double worstDistanceKm, double stepM, int& point);

// A cell's text is one or more runs of one colour each, printed one after the
// other.
struct ReadoutRun {
    QString text;
    QRgb colour = kReadoutText;
};
using ReadoutCell = std::vector<ReadoutRun>;

struct LinkReadout {
    int point = 0;            // 0..n
    double fraction = 0;      // of the path from A
    double distanceKm = 0;    // from A
    int rows = 2;             // 2, or 3 with the loss row
    // cells[row][column]; the last row is the level row.
    std::array<std::array<ReadoutCell, kReadoutColumns>, 3> cells;
    // The point has a path loss above 0: levels, gains and S readings below are
    // set. Without one only the distance cell is filled.
    bool levels = false;
    double gainA = 0, gainB = 0;          // dBi toward the point
    QString gainADbi, gainADbd, gainBDbi, gainBDbd;
    double relative = 0, level = 0;       // at B: dB over the threshold, dBm
    double reverseRelative = 0, reverseLevel = 0;   // at A
    int16_t sB = 0, sA = 0;               // S readings of the receiver and the transmitter side
    QString relativeText;                 // the relative level cell ("" without levels)
    double lon = 0, lat = 0;              // the point on the map
};

// The read-out at profile point i of the link unitA -> unitB in net, from the
// state the last recompute left (PathProfile, LinkEndHeights, PropParams,
// LinkResults, LinkLossItems, LandCoverMode, MapCorners) and the field strength
// the receiver needs (dBuV/m). A value whose step fails (a zero divisor, a value
// that is no number) stays 0.
LinkReadout ComputeLinkReadout(int i, int net, int unitA, int unitB, double requiredField);

// "0.00" below 10000, else "0.00E+0": two decimals and a signed exponent of at
// least one digit (22387.2 -> "2.24E+4").
QString MicrovoltText(double microvolts);
// The longitude and latitude of the fraction f of the straight line from A to B
// on the current map: across the date line when the map's east corner lies
// beyond 180 (or its west corner before -180).
void ReadoutPosition(double lonA, double latA, double lonB, double latB, double f, double mapLon1, double mapLon2,
                     double& lon, double& lat);
