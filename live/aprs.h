// The APRS feed: one TCP connection to an APRS-IS server or an AGW packet engine
// (receive only), the frames it brings, and the heard stations placed as units with
// their digipeater paths drawn on the map pictures; the station log and its replay.
#pragma once
#include "live/aprsdecode.h"
#include "network/settings_vars.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// The heard-station list: call (compared exactly), display text, position, icon.
// The call and text lists are the ones the unit name-label click reads. Entries
// stay in the order first heard; a call is found through an index, and the list
// holds at most kMaxHeardStations: a new call beyond that drops the oldest entry.
inline QStringList& HeardCall = AprsStationCalls;
inline QStringList& HeardText = AprsStationText;
inline QVector<float> HeardLon, HeardLat;
inline QVector<quint8> HeardSymbol;

inline constexpr int kMaxHeardStations = 500;
// The entry of a heard call, or -1.
int HeardIndexOf(const QString& call);

// The frame buffer of the connection (AprsFrameBuffer, AprsFrameLength, AprsLastByte).
extern AprsFrameCutter AprsFrames;
// The unit the next newly heard station takes; 0 until ConnectAprs sets it.
extern qint16 AprsNextUnit;

// Closes the connection and, with APRS on, connects to AprsHost:AprsPort and sends
// the monitor request and the receive-only login. Empties the frame buffer. The
// connect never holds the window thread: a host that has not answered within
// 0.25 s is waited for by the event loop (and by ReceiveAprs) for at most the GPS
// host's 10 s, then "Неможливо підключитися до вузла Packet".
void ConnectAprs();
// True while a connect started by ConnectAprs waits for its host.
bool AprsConnecting();
// Reads what has arrived (at most 16 KB a call) and decodes every frame it ends;
// false when nothing was read or there is no connection. Also finishes a connect
// whose host has answered.
bool ReceiveAprs();
// The bytes sent on connecting: the AGW monitor request and the login line.
QByteArray AprsConnectBuffer();

// Decodes frame bytes 0..end (a frame as the cutter left it), shows its status line
// and places it.
void HandleAprsFrame(const std::array<unsigned char, AprsFrameCutter::kBytes>& frame, int end);
// The placement of a report with a position: heard list, log line, unit, path.
void PlaceAprsStation(const AprsReport& report);
// The unit whose trimmed name equals the call (any case), or -1.
int FindUnitByName(const QString& name);
// The station log in the program folder.
QString AprsLogPath();

// The heard station's identity and position given to unit (the window's "->");
// false when the call was not heard or the unit does not exist.
bool GiveHeardStationToUnit(const QString& call, int unit);
// Empties the heard list and the pool units from AprsMinUnit up.
void ClearAprsStations();
// Replays a station log file as long operation 20 (the replay moves locked units,
// and leaves the heard list, the paths and the log alone).
void ReplayAprsLog(const QString& path);
// One log line's fields placed as the replay does; false when it has too few fields.
bool ReplayAprsLine(const QStringList& fields);
// The APRS-IS range filter around the current map: "r/lat/lon/radius".
QString AprsRangeFilter();
