// Best sites: where on the current map picture the central unit reaches most of the
// net's placed members, or of the points of a route file. The picture (or its
// selection) is cut into square cells; for each point every cell's link from its
// centre is computed, and at the end each cell is coloured by its share of the
// points on a scale between two percentages, with the "Охоплення (%)" legend.
#pragma once

#include "coverage/plots/coveragetarget.h"
#include "coverage/plots/linkcontext.h"

#include <QString>

#include <cstdint>
#include <vector>

class OperationFeedback;

// The capacity of the point list.
inline constexpr int kMaxRoutePoints = 1024;

struct RoutePoint {
    float lat = 0, lon = 0, elevation = 0;
};

enum class RouteReadStatus { Ok, TooMany, BadNumber, UnknownType };

// Reads the points of a ".plt", ".dat" or ".txt" route file (by the lower-cased last
// three characters) in file order. A file that cannot be opened gives no points.
// Never stores more than kMaxRoutePoints: one more answers TooMany. A ".dat" file
// sets useElevation false. Lines are read up to a bounded length. The numbers of a
// ".txt" (station text) file read with "." or "," as the decimal point.
RouteReadStatus ReadRoutePoints(const QString& path, std::vector<RoutePoint>& points, bool& useElevation);

// Net mode: the route's last three characters are "net" in any case.
bool IsNetRoute(const QString& route);

// Why drawing the route the user named (a file with its folder, a file of the
// object folders, or a pattern of names) left the picture as it was, in words:
// a named file that is not there or is no file, else no route on this picture.
QString RouteNotDrawnWhy(const QString& route);

// The palette index of a cell's share (percent): R(clamp((share - min) / (max - min)
// x 10 + 1, 0, 11)), halves to even. Equal ends make a step: a share at or above
// the minimum gives 11, below it 0.
int BestSitesIndex(double share, float minPercent, float maxPercent);

// What the cell kernel reads of one point: where it is, the elevation put at the
// far end of every profile (when set), and the loss the link may have.
struct BestSitesPoint {
    float lon = 0, lat = 0;
    bool setElevation = false;
    double elevation = 0;
    double allowedLoss = 0;
    int32_t intervalLimit = 0;
};
// Whether the central unit at (lon, lat) reaches the point: the grid profile from
// the cell to the point, the engine over the caller's context (its parameter block
// holds the link budget), allowed loss - path loss > 0. Writes no global and shows
// no message: a failed engine run (the 1000 dB loss) sets *engineFailed for the
// caller to report on its own thread.
bool BestSiteCellKernel(LinkKernelContext& c, float lon, float lat, const BestSitesPoint& p,
                        bool* engineFailed = nullptr);

// Everything one search reads besides the project model.
struct BestSitesRun {
    QString route;                // path, or anything ending in "net"
    float minPercent = 90, maxPercent = 100;
    bool saveFrames = false, useRouteElevation = false;
    int16_t unitA = 0, unitB = 0, net = 0;
    uint8_t covDir = 2;           // 0 AB, 1 BA, else the smaller
    int16_t cellSize = 5;         // pixels
    bool useSelection = false;
    int32_t frameColour = 0;      // 0x00BBGGRR
    int plotFlags = 0;            // the sound bit
    int16_t legendPosition = 0;   // StratLegendCov
    QString framesRoot;           // the folder of the frames folders (with its "/")
    QString pictureExtension = QStringLiteral("bmp");
    int threads = 1;
};
// The run from the coverage plot state, PlotUnits, CoverageFileName and "PicExt".
BestSitesRun BestSitesRunOfState(const QString& route, float minPercent, float maxPercent, bool saveFrames,
                                 bool useRouteElevation);

// The search on the target. True when it ran to its end (legend, sound and the keep
// question done); false when it did not start, was stopped or failed (a failure
// leaves the coverage error status).
bool FindBestSites(const BestSitesRun& run, const CoverageTarget& target, OperationFeedback& feedback);
// The dialog's call, on the current map picture.
void FindBestSites(const QString& route, float minPercent, float maxPercent, bool saveFrames,
                   bool useRouteElevation);
