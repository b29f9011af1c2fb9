// What the position feeds share with the main window's timer: the activity lamps
// and their times, the schedules, the moved-units flag and the GPS log replay.
// The feeds write it, the timer (shell/timer.cpp) reads and clears it.
#pragma once
#include "platform/hookslot.h"

#include <QRgb>
#include <QString>
#include <array>

// Lamps 0 "GPS", 1 "Tx", 2 "Rx": when a lit lamp goes back to idle; 0 when not lit.
extern std::array<double, 3> LampOffTime;
// Due times of the send, deferred-redraw and replay schedules.
extern double GpsSendDue, GpsDrawDue, GpsReplayDue;
// Set by the position feeds when a unit moved; cleared after the deferred redraw.
extern bool UnitsMoved;

struct UnitRecord;
// Stores a unit's new position, and its ground elevation when the position lies on
// the current elevation grid.
void StoreUnitPosition(UnitRecord& unit, float lon, float lat);

// Lamp colours.
inline constexpr QRgb LampLit = 0xFF00FF00u;     // RGB(0, 255, 0)
inline constexpr QRgb LampIdle = 0xFF006000u;    // RGB(0, 96, 0)
inline constexpr QRgb LampClosed = 0xFFA00000u;  // RGB(160, 0, 0)

// The status lamps as the main window shows them (it binds these while it lives).
struct LampHookSet {
    Hook<void(int lamp, QRgb colour)> colour{"LampHooks.colour"};
    Hook<void(int lamp, bool shown)> show{"LampHooks.show"};  // the lamp and its label
};
extern LampHookSet LampHooks;
void PaintLamp(int lamp, QRgb colour);
void ShowLamp(int lamp, bool shown);

// The GPS log replayed while the replay bit is set.
struct ReplayLog {
    virtual ~ReplayLog() = default;
    virtual bool atEnd() = 0;
    virtual QString readLine() = 0;  // one line without its line feed
    virtual void close() = 0;
    // Opens a closed log again where it was closed, so the replay goes on; false
    // when it cannot (the file went away).
    virtual bool reopen() { return false; }
    // The words for the first line met past a logged line's bound (the file's
    // name and the line's number), once; empty otherwise.
    virtual QString takeLineFault() { return {}; }
};
// The open replay log, or null. Opened by StartGps; the timer closes it at its end.
extern ReplayLog* GpsReplayLog;
// Closes the replay log (if any) and clears the replay bit.
void CloseGpsReplay();
// After a close of the program that was cancelled: the replay log, closed with the
// program's files, is opened again where it stood and the replay goes on, its bit
// kept. A log that cannot be opened again ends the replay (CloseGpsReplay).
void ResumeGpsReplay();
// A replay log over a text file; null when the file cannot be opened.
ReplayLog* OpenReplayLogFile(const QString& path);
