// The route data model: the values of the route window that the job, the drawing
// and the read-out share, the arrays of resampled route points a job fills, and
// the two colour thresholds of the route.
//
// The coverage values shared with the other coverage windows are the owners'
// variables (coverage/plots/coveragestate.h, network/coveragesettings.h): AntAzt is the
// central antenna's azimuth, AntElv its tilt, PatternFile its pattern file (lower
// case), CovDir the link direction, CovAntDraw the directivity drawing, CovIndex
// the antenna list index, CentralReceives the receiving end of the last job.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// -1 while the route window is loaded (from its opening to the close that closes
// it), 0 otherwise. Read by the radio link window.
extern int16_t RouteWindowOpen;

// The route window's own values, kept while it is loaded.
struct RouteWindowValues {
    QString RouteFilePath;            // setting "RouteFile"
    float RouteStepMetres = 100;      // 1..10000; setting "RouteStep"
    QString RouteDataPath = QStringLiteral("RouteData.txt");   // setting "RouteDataFile"
    int16_t UseFileHeights = 0;       // setting "RouteHeight"
    int16_t CentralUnit = 0;
    int16_t MobileUnit = 0;
    std::vector<int16_t> NetChoice;   // net behind each entry of the net list (0 = none common)
    int16_t DrawOutline = 1;          // setting "RouteOutLine"
    int16_t ShowRoutePoints = 0;      // setting "RouteWaypoints"
    int16_t ShowElevation = 0;        // setting "RouteElevation"
    int16_t RouteFormState = 0;       // 0 idle, 1 read-out running, 2 closing
    bool ScrollHasFocus = false;
};

// The resampled route: element i - 1 of each vector is route point i (1..N).
// The first four come from the reading; the other seven from the signal pass,
// with the same length.
struct RoutePoints {
    std::vector<float> Lat;               // degrees, north positive
    std::vector<float> Lon;               // degrees, east positive
    std::vector<float> Altitude;          // m, from the route file (0 for NMEA logs)
    std::vector<uint8_t> SegmentStart;    // 1 = the point starts a drawn segment
    std::vector<float> Signal;            // dB above the receiver threshold
    std::vector<float> Ground;            // m; -500 or less = no elevation
    std::vector<float> Distance;          // km from the central station
    std::vector<float> Odometer;          // km along the route from point 1
    std::vector<float> Azimuth;           // degrees from the central station
    std::vector<float> ElevAngle;         // degrees from the central antenna
    std::vector<uint8_t> LineOfSight;     // 1 = line of sight

    int Count() const { return int(Lon.size()); }
    // Empties the four reading arrays (a new reading starts).
    void ClearReading();
    // Makes the seven result arrays anew, zeroed, with the length of Lon.
    void ResetResults();
    // Appends one resampled point.
    void Append(float lat, float lon, float altitude, bool segmentStart);
};

// The lower and upper colour thresholds, dB of relative signal: (NetLineStyle(1)
// And 127) - 50 and (NetLineStyle(2) And 127) - 50.
int RouteLowerThreshold();
int RouteUpperThreshold();

// The colour class of a relative signal: 2 green at or above the upper threshold,
// 1 yellow above the lower one, 0 red otherwise.
int RouteSignalClass(double signal);
