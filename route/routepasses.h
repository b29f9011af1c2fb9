// The two passes of a route job without windows. The first reads the route file,
// resamples it and, when a data file is written, writes a row for every record
// read; the second computes the result of every resampled point. Both move the
// mobile unit along the route; MobileUnitPlace puts it back at the end of the job.
#pragma once

#include "route/routedatafile.h"
#include "route/routejob.h"
#include "route/routemodel.h"
#include "route/routereader.h"

#include <QString>

#include <cstdint>

class PicDoc;

// The mobile unit's stored position while a job moves the unit along the route.
class MobileUnitPlace {
public:
    // Keeps the position of unit; nothing is kept when it is no unit.
    void Keep(int unit);
    // Moves the kept unit to lon, lat; nothing when none was kept.
    void MoveTo(float lon, float lat);
    // Puts the kept position back; nothing when none was kept.
    void PutBack();

private:
    int unit_ = 0;
    bool kept_ = false;
    float lon_ = 0, lat_ = 0;
};

// What a route job carries from its start to its end, on every path.
struct RouteJobState {
    RouteDataWriter writer;
    MobileUnitPlace mobile;
    bool fault = false;        // a run-time fault: the job is not completed
    QString faultText;         // the first fault: where it lay and why
    int faultCount = 0;        // faults in all (a faulty line counts once)
    bool stopped = false;
    bool readFailed = false;   // the route file is missing or its count out of range
    QString unread;            // why the route file, there, was not read
    int positions = 0;         // positions the route file gave
    QString notShown;          // why the route read was not shown (its chart too long)

    // Marks the job for count faults, the first of them told by why.
    void MarkFault(const QString& why, int count = 1);
};

// How a job ends: whether the results page it drew stays shown (a fault does not
// take it away), and what the user is told about a fault: where it lay and why,
// and whether the route is shown; and why a route read was not shown (empty
// when there was nothing to tell, or on a stop).
struct RouteJobEnding {
    bool showResults = false;
    QString message;
};
RouteJobEnding EndingOfRouteJob(const RouteJobState& job, bool stopped, int points, bool resultsShown);

// Whether a position lies inside the map picture source (never without one).
RouteInsideTest RouteInsidePicture(const PicDoc* source);

// One row of the data file for a written record: the record, its index in the
// reading loop, the odometer of the written records and the point result of the
// last record that differed (reused for a repeated record).
RouteDataRow MakeRouteDataRow(const RouteRecord& rec, int index, double odometer, const RoutePointResult& last,
                              double antennaHeightB);

// What the first pass needs besides the job's state.
struct RouteReadingInput {
    QString routeFile;         // the path as typed (trimmed here)
    float stepMetres = 100;
    RouteInsideTest inside;
    RoutePointSetup setup;     // the point result's set-up for the central station
    double antennaHeightB = 0; // of the mobile unit in the net (KML altitude)
};

// The first pass: reads and resamples the route into route and, when the job's
// data file is open, writes one row per record read (moving the mobile unit to
// every record). useFileHeights is the job's value, which an NMEA log clears.
// Sets the job's fault, stopped and readFailed.
void ReadRouteWithDataRows(const RouteReadingInput& in, RoutePoints& route, int16_t& useFileHeights,
                           RouteJobState& job);

// What the status line says when the route file could not be read: the file as
// given and why it was not read, or that none was chosen.
QString RouteReadFailureText(const QString& routeFile, const QString& why = QString());

// What the status line says when the route file was read but gave fewer than two
// route points: no position at all (with the kinds of file a route is read from),
// or positions that do not lie on the map picture.
QString RouteNotDrawnText(const QString& routeFile, int positions);

// Why Draw cannot run with this choice (empty when it can): a station not chosen,
// the same station twice, or two stations without a net in which both are on
// (net 0, the entry "Немає спільної мережі"); the stations named.
QString RouteSelectionProblemText(int central, int mobile, int net);

// The most route points the chart holds (1.1 pixel columns each) within a surface
// of at most surfaceLimit pixels chartHeight high.
int RouteChartMostPoints(qint64 surfaceLimit, int chartHeight);
// Why the chart of a route of points points is not drawn, told about the route:
// its points, the most the chart holds, and what to do (a longer step, the route
// file in parts).
QString RouteChartTooLongText(int points, int most, float stepMetres);
// The words of the not-enough-memory message for the chart of points points.
QString RouteChartMemoryWhat(int points);

// Stores the result of route point k (0-based) in the route's result arrays, and
// the point's odometer from the point before.
void StoreRoutePointResult(RoutePoints& route, size_t k, const RoutePointResult& r);

// The second pass over the resampled points: makes the result arrays anew, moves
// the mobile unit to every point, stores its result and writes its placemark (KML).
// Sets the job's fault, and stopped when a stop was asked for.
void ComputeRouteSignals(RoutePointSetup setup, bool useFileHeights, double antennaHeightB, RoutePoints& route,
                         RouteJobState& job);
