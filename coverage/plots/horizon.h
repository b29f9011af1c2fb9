// The visual horizon around an observer: for each whole azimuth 0..360 the
// highest elevation angle of the terrain top (ground plus clutter, less the
// earth's drop) and the farthest point a target of a given height above the
// terrain stays visible at; the smooth-earth dip of the eye; the chart of both and
// the export of the table.
#pragma once

#include <QString>

#include <array>

class PictureBox;

struct HorizonObserver {
    float lon = 0, lat = 0;
    float elevation = 0;   // ground elevation, m
    float sensorH = 10;    // eye above the ground, m
    float targetH = 2;     // target above the terrain top, m
};

struct HorizonResult {
    std::array<float, 361> angle{};            // degrees
    std::array<float, 361> targetLon{}, targetLat{};
    std::array<float, 361> targetDistance{};   // m
    double dip = 0;                            // degrees, never positive
    float highest = 0, lowest = 0;             // the extreme angles found
};

// The 361 azimuths over the current map's ElevationGrid. False (result untouched)
// when the observer lies off the grid. Every azimuth starts afresh: one without a
// sample on the grid gets angle -90 and the observer's own position at distance 0.
bool ComputeHorizon(const HorizonObserver& observer, HorizonResult& result);

// -atan(sqrt((1 + E / 6367000)^2 - 1)) in degrees for an eye altitude E in metres.
double HorizonDipFor(double eyeAltitude);

struct HorizonScale {
    float lowest = 0, highest = 0, span = 10;
};
// The automatic scale: a whole multiple of 10 degrees (at most 90) around the
// angles and the dip.
HorizonScale AutomaticHorizonScale(float lowest, float highest, double dip);
// The manual scale: lowest held to -90..89, highest to lowest + 0.001..90.
HorizonScale ManualHorizonScale(double lowest, double highest);

// The chart's origin in the picture box's pixels.
constexpr int kHorizonChartLeft = 84;
constexpr int kHorizonChartTop = 20;
// The azimuths between two labels of the chart's azimuth axis: 20 (a grid line each)
// while the widest label (pixels, text width) leaves a gap to the next one, otherwise
// the smallest of 40, 60, 120, 180 that does.
int HorizonAzimuthLabelStep(double widestLabel);
// Draws the grid, labels, the red dip points and the blue curve on the box
// (536 x 267 pixels, scale in pixels). True when some azimuth lies below the dip.
bool DrawHorizonChart(PictureBox& box, const HorizonResult& result, const HorizonScale& scale);

// The read-out of a click at chart x: azimuth index and its texts.
struct HorizonReadout {
    int azimuth = 0;
    QString head;       // " Азимут = ... Кут піднесення горизонту = ...°"
    QString distance;   // "  Відстань = 0.00 km"
};
HorizonReadout HorizonReadoutAt(const HorizonResult& result, double x);

// The export table: 363 lines ended by CR LF, TAB between fields; numbers with the
// locale's decimal separator. observerName is the observer list's text.
QString HorizonExportText(const QString& observerName, const HorizonObserver& observer,
                          const HorizonResult& result);
// The export's proposed file: the program folder's "горизонт".
QString HorizonExportProposal();
// Writes the table whole to path and opens it with the desktop's handler for the
// file. False, nothing opened and no message, when it cannot be written.
bool ExportHorizon(const QString& path, const QString& observerName, const HorizonObserver& observer,
                   const HorizonResult& result);
