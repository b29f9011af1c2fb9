// The main window's periodic duties, run every 200 ms: splash animation, midnight
// reset, activity lamps, unit information labels, the position feeds with their
// schedules, the deferred redraw, APRS draining and closing idle tile files.
// No widgets here: the window's timer calls TimerTick, and every call into another
// subsystem goes through TimerHooks, which tests replace.
#pragma once
#include "platform/hookslot.h"

#include "live/feedstate.h"      // lamps, schedules, UnitsMoved, the replay log
#include "terrain/tilefiles.h"   // TileFileSlots, CloseAllTileFiles
#include <QRgb>
#include <QString>
#include <array>
#include <functional>

// Seconds since midnight of the previous tick; 0 before the first.
extern double PreviousTick;
// True while the splash window is shown.
extern bool SplashShown;

// Calls of one tick into other subsystems and into the window. Empty functions are
// stand-ins: drawing does nothing. The position feeds are LiveHooks (live/livehooks.h).
struct TimerHookSet {
    Hook<void()> animateSplash{"TimerHooks.animateSplash"};               // one more dot, status text
    Hook<void(int lamp, QRgb colour)> setLamp{"TimerHooks.setLamp"};
    Hook<void()> hideUnitInfoLabels{"TimerHooks.hideUnitInfoLabels"};          // every picture window's Label1
    // Unset: DrawUnits, DrawNetworks (network/netdraw.h), LinkWindowVisible and
    // RefreshLinkWindow (radio/ui/commands.h).
    Hook<void(int unit, int mode)> drawUnits{"TimerHooks.drawUnits", HookNeed::TestSeam};
    Hook<void(int mode)> drawNetworks{"TimerHooks.drawNetworks", HookNeed::TestSeam};
    Hook<bool()> linkWindowVisible{"TimerHooks.linkWindowVisible", HookNeed::TestSeam};
    Hook<void()> refreshLinkWindow{"TimerHooks.refreshLinkWindow", HookNeed::TestSeam};           // frmLink.menu2_Click(1)
    Hook<void()> processEvents{"TimerHooks.processEvents", HookNeed::TestSeam};
};
extern TimerHookSet TimerHooks;

// One tick at the given time (seconds since midnight). A duty that fails ends the tick.
// A tick that comes while one runs (its duties let events through) is passed over.
void TimerTick(double now);

// The schedule rule: true when due (now > due); then due advances by the period, and
// restarts from now when still behind.
bool ScheduleDue(double now, double& due, double period);
