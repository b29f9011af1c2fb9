// The GPS receiver: a serial port or the TCP host of sockets.h, read every timer tick
// without waiting; the GPS log and its replay; StartGps, which (re)starts every feed
// the GPSstatus bits ask for.
#pragma once
#include "live/nmea.h"

#include <QByteArray>
#include <QString>

// The sentence being assembled between reads.
extern NmeaAssembler GpsAssembler;

// Closes every feed and reopens those GPSstatus asks for, or the log replay alone.
void StartGps();
// Opens the serial receiver; a port outside 1..256 or a speed outside 4800..9600
// opens nothing.
void OpenGpsSerial(int port, int speed);
// Closes the serial receiver and hides the GPS lamp.
void CloseGpsSerial();
bool GpsSerialOpen();
// Reads what waits on the receiver; true when a sentence passed the checksum test.
bool ReadGpsPort();
// Feeds received bytes to the assembler and handles each completed sentence (lamp,
// parser, log); true when one completed.
bool HandleGpsBytes(const QByteArray& bytes);

// The device of serial port n: the setting "COM<n>" when it holds a path, else
// /dev/ttyS<n-1>.
QString SerialDeviceName(int port);
// The GPS log's path: GPSlog, in the program folder when it has no folder part.
QString GpsLogPath();
// Closes the GPS log (written lines reach the disk).
void CloseGpsLog();
bool GpsLogOpen();
// Opens the log last closed again, appending where it stopped: the program goes on
// after a close that was cancelled. False when it does not open; *failure (when
// given) then holds the log's path and the system's cause.
bool ReopenGpsLog(QString* failure = nullptr);
