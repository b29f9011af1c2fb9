// The route data file a route job writes: a TAB text table (cp1251) of the signal
// at every written record of the route file, or a KML 2.2 document (UTF-8 with a
// byte-order mark) with the route as track lines and the resampled points as
// hidden placemarks coloured by the route's thresholds. Lines end with CR LF.
//
// The file is gathered while the job runs and written whole at Finish, beside
// the old one and renamed over it once on the disk (saving/saving.h): a
// failure to write, or a job ended on the way, keeps the old file, and Finish
// reports a failure.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// What the header names: the route file and the job's units and net.
struct RouteDataHeader {
    QString routeFile;      // full path of the route file
    QString caption;        // the route window's caption (KML document name)
    QString nameA, nameB;   // unit names as stored (blank-padded)
    float latA = 0, lonA = 0;
    QString netName;        // as stored
};

// One written record of the first pass.
struct RouteDataRow {
    float lat = 0, lon = 0, height = 0;
    double odometer = 0, distance = 0, azimuth = 0, signal = 0, level = 0, urban = 0, forest = 0;
    bool trackBreak = false;
    double antennaHeight = 0;   // of unit B in the net (KML altitude)
};

class RouteDataWriter {
public:
    // Starts the file; KML when the path's last three letters are "kml". False (a
    // job fault) when no file can be written there (no such folder, or one or a
    // file of that name that may not be written).
    bool Open(const QString& path);
    bool IsOpen() const { return open_; }
    bool IsKml() const { return kml_; }
    bool HeaderWritten() const { return headerWritten_; }

    void WriteHeader(const RouteDataHeader& h);
    void WriteRow(const RouteDataRow& row);
    // KML: closes the track folder and opens the data folder (once).
    void CloseTrack();
    // KML: one placemark of a resampled point; level in dBm, signal in dB.
    void WritePlacemark(float lat, float lon, double altitude, double signal, double level);
    // The count line or the closing lines, then the file replaces the old one.
    // False when anything failed to be written (the old file then stays).
    bool Finish();
    QString Path() const { return path_; }

private:
    void Line(const QByteArray& bytes);
    void TextLine(const QString& text);   // cp1251

    QByteArray bytes_;
    bool open_ = false;
    QString path_;
    bool kml_ = false;
    bool headerWritten_ = false;
    bool trackClosed_ = false;
    bool rowsStarted_ = false;
    int segment_ = 1;
    int rows_ = 0;
    bool failed_ = false;
};

// The shortest text of a float with the locale's decimal separator ("48.1173"
// for 48.1173f, not the widened double's digits).
QString ShortestFloatText(float v);
// The KML style of a relative signal: "g", "y" or "r" by the route's thresholds.
QString RouteKmlStyle(double signal);
