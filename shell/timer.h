// The main window's periodic duties, run every 200 ms: splash animation, midnight
// reset, activity lamps, unit information labels, the position feeds with their
// schedules, the deferred redraw, APRS draining and closing idle tile files.
// No widgets here: the window's timer calls TimerTick, and every call into another
// subsystem goes through TimerHooks, which tests replace.
#pragma once
#include "platform/hookslot.h"

#include "terrain/tilefiles.h"   // TileFileSlots, CloseAllTileFiles
#include <QRgb>
#include <QString>
#include <array>
#include <functional>

// Seconds since midnight of the previous tick; 0 before the first.
extern double PreviousTick;
// Lamps 0 "GPS", 1 "Tx", 2 "Rx": when a lit lamp goes back to idle; 0 when not lit.
extern std::array<double, 3> LampOffTime;
// Due times of the send, deferred-redraw and replay schedules.
extern double GpsSendDue, GpsDrawDue, GpsReplayDue;
// Set by the position feeds when a unit moved; cleared after the deferred redraw.
extern bool UnitsMoved;
// True while the splash window is shown.
extern bool SplashShown;

// Lamp colours.
inline constexpr QRgb LampLit = 0xFF00FF00u;     // RGB(0, 255, 0)
inline constexpr QRgb LampIdle = 0xFF006000u;    // RGB(0, 96, 0)
inline constexpr QRgb LampClosed = 0xFFA00000u;  // RGB(160, 0, 0)

// One cached tile file of the point elevation readers (SRTM, DTED, ".dem", land cover):
// the reader fills it when it opens a file and stamps lastUse on every read.
// Closes every cached tile file now and empties the slots.

// The GPS log replayed while the replay bit is set.
struct ReplayLog {
    virtual ~ReplayLog() = default;
    virtual bool atEnd() = 0;
    virtual QString readLine() = 0;  // one line without its line feed
    virtual void close() = 0;
};
// The open replay log, or null. Opened by the position feeds; the timer closes it at its end.
extern ReplayLog* GpsReplayLog;
// Closes the replay log (if any) and clears the replay bit.
void CloseGpsReplay();
// A replay log over a text file; null when the file cannot be opened.
ReplayLog* OpenReplayLogFile(const QString& path);

// Calls of one tick into other subsystems and into the window. Empty functions are
// stand-ins: drawing does nothing. The position feeds are LiveHooks (live/livehooks.h).
struct TimerHookSet {
    Hook<void()> animateSplash{"TimerHooks.animateSplash"};               // one more dot, status text
    Hook<void(int lamp, QRgb colour)> setLamp{"TimerHooks.setLamp"};
    Hook<void()> hideUnitInfoLabels{"TimerHooks.hideUnitInfoLabels"};          // every picture window's Label1
    Hook<void(int unit, int mode)> drawUnits{"TimerHooks.drawUnits"};
    Hook<void(int mode)> drawNetworks{"TimerHooks.drawNetworks"};
    Hook<bool()> linkWindowVisible{"TimerHooks.linkWindowVisible"};
    Hook<void()> refreshLinkWindow{"TimerHooks.refreshLinkWindow"};           // frmLink.menu2_Click(1)
    Hook<void()> processEvents{"TimerHooks.processEvents", HookNeed::TestSeam};
};
extern TimerHookSet TimerHooks;

// One tick at the given time (seconds since midnight). A duty that fails ends the tick.
void TimerTick(double now);

// The schedule rule: true when due (now > due); then due advances by the period, and
// restarts from now when still behind.
bool ScheduleDue(double now, double& due, double period);
