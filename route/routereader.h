// Reading a route file into track records and resampling the accepted records
// into route points no more than one step apart, keeping only the points inside
// the current map picture.
//
// Three kinds of file are read: a track of the GPS program's "OZI" format
// (comma-separated, header of six lines), a log of NMEA "$GPRMC" or "$GPGGA"
// sentences, and a plain TAB-separated list of latitude, longitude and height.
// The file is outside input: lines are read with a bounded length, at most ten
// fields are kept, the count is capped, and a bad number or a coordinate that
// cannot be taken sets the fault flag instead of throwing, with the line and its
// reason. A sentence without a position (a receiver without a fix writes its
// coordinate fields empty) is passed over as a sentence of another type is.
#pragma once

#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "route/routemodel.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Whether a position lies inside the map picture the route is drawn on.
using RouteInsideTest = std::function<bool(float lon, float lat)>;

// The longest line kept, in bytes (its line feed not counted); a longer line is
// passed over to its end and gives no position. The file itself may be of any length.
inline constexpr qint64 kMaxRouteLineBytes = readbound::kRouteLogLine;
// The largest record count, and the largest number of stored points.
inline constexpr int kMaxRouteRecords = 99999;
inline constexpr int kMaxRoutePoints = 5000000;

// The file kinds.
enum RouteInputKindValue : int16_t { kRoutePlainList = 0, kRouteTrack = 1, kRouteRmcLog = 2, kRouteGgaLog = 3 };

// The first line of the file that gave no record for a fault, and why.
struct RouteLineFault {
    int line = 0;      // 1-based; 0: no fault
    QString reason;
};

// The current track record; its fields keep their values from line to line.
struct RouteRecord {
    float lat = 0;
    float lon = 0;
    float height = 0;
    bool trackBreak = false;
};

// About once a second (monotonic clock): lets pending events run and answers
// false when the running operation was asked to stop. Shared by the loops of a job.
class RouteTicker {
public:
    RouteTicker();
    bool Tick();

private:
    qint64 last_;
};

class RouteReader {
public:
    RouteReader(RoutePoints& points, float stepMetres, RouteInsideTest inside, RouteTicker& ticker);

    // Opens the file, determines the kind, the height factor and the record count,
    // and leaves the file at its first data line. NMEA logs set useFileHeights to
    // 0. False when the file is missing or cannot be opened, or a stop was seen
    // while counting (Stopped() tells which).
    bool OpenRouteInput(const QString& path, int16_t& useFileHeights);
    // Whether the record count lies in 1..99999.
    bool CountInRange() const { return count_ >= 1 && count_ <= kMaxRouteRecords; }
    // Reads the next line into the record. False at the end of the route (an
    // empty first field or the end of the file) or when a stop was seen.
    bool ReadRouteRecord();
    // The record filter: false for a record at 0, 0 or one equal to the previous
    // accepted record in all three values.
    bool IsNewRecord() const;
    // Appends the resampled points of the leg from the previous accepted record to
    // this one; index is the record's index in the reading loop (1..count).
    void ResampleRouteLeg(int index);
    // After a record was handled: its track break is cleared.
    void FinishRecord() { record_.trackBreak = false; }
    void Close() { file_.Close(); }

    // Why the file, there, was not read (no plain file, past its bound, memory); empty otherwise.
    const QString& Unread() const { return unread_; }
    int16_t Kind() const { return kind_; }
    float HeightFactor() const { return heightFactor_; }
    int RecordCount() const { return count_; }
    // The records the file holds (its lines counted, or what a track's header
    // says), also past the largest count.
    qint64 StatedCount() const { return stated_; }
    const RouteRecord& Record() const { return record_; }
    bool InSegment() const { return inSegment_; }
    bool Fault() const { return fault_; }
    // The line last read (1-based, counted from the start of the file).
    int Line() const { return line_; }
    // The first faulty line and the number of lines with a fault.
    const RouteLineFault& FirstFault() const { return firstFault_; }
    int FaultLines() const { return faultLines_; }
    bool Stopped() const { return stopped_; }

private:
    // Reads one line split into fields (splitKind as SplitDelimitedLine takes it);
    // false at the end of the file. A line beyond the bound gives empty fields and a fault.
    bool ReadLine(int splitKind);
    // number(t) of a field, 1-based; a value that does not fit a float is a fault.
    bool FieldNumber(int field, double& value);
    bool NmeaPosition(int latField);
    // Marks the run for a fault of the line last read.
    void MarkFault(const QString& reason);
    void AppendPoint(double lat, double lon, double height);

    RoutePoints& points_;
    float step_;
    RouteInsideTest inside_;
    RouteTicker& ticker_;
    PlainLineFile file_;   // the file, read a line at a time
    QString unread_;     // why a file that is there was not read
    QStringList fields_;
    int16_t kind_ = kRoutePlainList;
    float heightFactor_ = 1.0f;
    int count_ = 0;
    qint64 stated_ = 0;
    RouteRecord record_;
    // Resampler state.
    RouteRecord previous_;
    int k_ = -1;
    bool inSegment_ = false;
    int l_ = 0;
    bool fault_ = false;
    int line_ = 0;
    RouteLineFault firstFault_;
    int faultLines_ = 0;
    int lastFaultLine_ = 0;
    bool tooLong_ = false;   // the last line was beyond the bound
    bool stopped_ = false;
};

// Why a route file of count records (kind as read) is not read: the count and the
// limit, and for a log past it what to do.
QString RouteCountOutOfRangeReason(qint64 count, int16_t kind);

// How a whole reading ended.
enum class RouteReadEnd { Completed, Missing, BadCount, Stopped };
struct RouteReadResult {
    RouteReadEnd end = RouteReadEnd::Completed;
    bool fault = false;
    RouteLineFault firstFault;   // the first line with a fault
    int faultLines = 0;
    int16_t kind = kRoutePlainList;
    int recordCount = 0;
    int positions = 0;   // the records that gave a new position (resampled)
    QString unread;   // Missing for a file that is there but not read, BadCount: why
};

// The reader's calling order over the whole file: open, then for i = 1..count read,
// filter, resample the new records, and hand every record read to perRecord (the
// data-file step) before its track break is cleared. points is refilled.
using RouteRecordStep = std::function<void(int index, const RouteReader& reader, bool isNew)>;
RouteReadResult ReadRoute(const QString& path, float stepMetres, const RouteInsideTest& inside, RoutePoints& points,
                          int16_t& useFileHeights, const RouteRecordStep& perRecord = {});
