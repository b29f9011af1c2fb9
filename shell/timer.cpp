#include "shell/timer.h"
#include "network/netdraw.h"
#include "radio/ui/commands.h"
#include "live/livehooks.h"
#include "live/nmeafields.h"

#include "live/settings_vars.h"
#include "network/unitclicks.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QtDebug>
#include <exception>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cmath>
#include <memory>

double PreviousTick = 0;
bool SplashShown = false;
TimerHookSet TimerHooks;

namespace {

constexpr qint32 kReplayBit = 2;
constexpr qint32 kUdpSendBit = 8;
constexpr qint32 kDeferredRedrawBit = 0x20;
constexpr qint32 kKeepTrackBit = 0x100;
constexpr double kTileIdleSeconds = 5.0;
// The part of a 200 ms tick the APRS frames may take at most.
constexpr qint64 kAprsDrainBudgetMs = 100;

// A failing duty ends the tick.
struct TickFailed {};

void DrawOwnUnit()
{
    const qint32 st = GpsSettings.GPSstatus;
    if ((st & kDeferredRedrawBit) == 0 && RunLevel == 0 && GpsSettings.GPSunit > 0) {
        const int mode = (st & kKeepTrackBit) ? 2 : 1;
        if (TimerHooks.drawUnits)
            TimerHooks.drawUnits(GpsSettings.GPSunit, mode);
        else
            DrawUnits(GpsSettings.GPSunit, mode);
    }
}

void ReplayStep()
{
    if (!GpsReplayLog)
        throw TickFailed{};  // the replay bit without an open log
    while (!GpsReplayLog->atEnd()) {
        const QString line = GpsReplayLog->readLine();
        if (LiveHooks.parseNmea)
            LiveHooks.parseNmea(line.left(std::max<qsizetype>(0, line.size() - 4)));
        DrawOwnUnit();
        const NmeaKind kind = line.startsWith(QLatin1Char('$')) ? NmeaSentenceKind(line) : NmeaKind::Other;
        if (kind == NmeaKind::Rmc || kind == NmeaKind::Gga)
            break;
    }
    // A line past a logged line's bound is told once, with its number, after the
    // tick (the replay goes on under the message).
    if (const QString told = GpsReplayLog->takeLineFault(); !told.isEmpty())
        PostMsgBoxU(told, MsgStyle::Exclamation);
    if (GpsReplayLog->atEnd())
        CloseGpsReplay();
}

void Duties(double now)
{
    // 1. Splash: only animate it.
    if (SplashShown) {
        if (TimerHooks.animateSplash)
            TimerHooks.animateSplash();
        return;
    }
    // 2. Midnight: restart every schedule and lit lamp's time from the present. A lamp
    // that is not lit keeps its colour (a closed receiver stays dark red).
    if (now < PreviousTick) {
        for (double& t : LampOffTime)
            if (t > 0)
                t = now;
        GpsDrawDue = GpsSendDue = GpsReplayDue = now;
    }
    // 3. Lamps whose time is up go back to idle.
    for (int i = 0; i < 3; ++i) {
        if (LampOffTime[i] > 0 && now > LampOffTime[i]) {
            if (TimerHooks.setLamp)
                TimerHooks.setLamp(i, LampIdle);
            LampOffTime[i] = 0;
        }
    }
    // 4.
    PreviousTick = now;
    // 5. Unit information labels.
    // Measured on the monotonic clock, so that midnight does not cut it short.
    if (InfoLabelDue(MonotonicMs())) {
        if (TimerHooks.hideUnitInfoLabels)
            TimerHooks.hideUnitInfoLabels();
        InfoLabelShownAt = 0;
    }
    // 6. Position feeds.
    if (GpsSettings.GPSstatus & kReplayBit) {
        if (GpsSettings.GPSplay > 0 && ScheduleDue(now, GpsReplayDue, GpsSettings.GPSplay))
            ReplayStep();
    } else {
        if (LiveHooks.readGpsPort && LiveHooks.readGpsPort())
            DrawOwnUnit();
        while (LiveHooks.processUdp && LiveHooks.processUdp()) {
            if (TimerHooks.processEvents)
                TimerHooks.processEvents();
        }
        if (GpsSettings.GPStx > 0 && (GpsSettings.GPSstatus & kUdpSendBit) &&
            ScheduleDue(now, GpsSendDue, GpsSettings.GPStx)) {
            if (GpsSettings.GPSunit > 0 && LiveHooks.sendUnitUdp)
                LiveHooks.sendUnitUdp(GpsSettings.GPSunit);
        }
    }
    // 7. Deferred redraw.
    if (GpsSettings.GPSdraw > 0 && RunLevel == 0 && (GpsSettings.GPSstatus & kDeferredRedrawBit) &&
        ScheduleDue(now, GpsDrawDue, GpsSettings.GPSdraw)) {
        if (UnitsMoved) {
            if (TimerHooks.drawNetworks)
                TimerHooks.drawNetworks(0);
            else
                DrawNetworks(0);
            const bool linkShown =
                TimerHooks.linkWindowVisible ? TimerHooks.linkWindowVisible() : LinkWindowVisible();
            if (linkShown) {
                if (TimerHooks.refreshLinkWindow)
                    TimerHooks.refreshLinkWindow();
                else
                    RefreshLinkWindow();
            }
        }
        UnitsMoved = false;
    }
    // 8. APRS.
    // A stream faster than the decoder must not hold the tick: what is left after
    // the budget waits in the socket for the next tick, and the GPS is read meanwhile.
    if (RunLevel == 0 && (AprsSettings.AprsMode & 1)) {
        const qint64 started = MonotonicMs();
        while (LiveHooks.receiveAprs && LiveHooks.receiveAprs()) {
            if (TimerHooks.processEvents)
                TimerHooks.processEvents();
            if (MonotonicMs() - started >= kAprsDrainBudgetMs)
                break;
        }
    }
    // 9. Idle tile files: SRTM, DTED, ".dem", land cover.
    CloseIdleTileFiles(now, kTileIdleSeconds);
}

}  // namespace

bool ScheduleDue(double now, double& due, double period)
{
    if (!(now > due))
        return false;
    due += period;
    if (now > due)
        due = now + period;
    return true;
}

void TimerTick(double now)
{
    // Duties let events through (a unit drawn, a datagram served), and the main
    // window's tick may come then: it is passed over. Run inside a feed's read, it
    // would read on from the same feed and hand those bytes over before the rest
    // of the first read's, putting frames and sentences out of order and splicing
    // the two reads' halves of a frame together.
    static bool ticking = false;
    if (ticking)
        return;
    ticking = true;
    struct TickEnds {
        ~TickEnds() { ticking = false; }
    } tickEnds;
    // What the duties tell (a log that cannot be written, a replayed line past its
    // bound) is shown after the tick: a message box inside it would hold every feed
    // until a person answers.
    const MessagesHeld toldAfterTheTick;
    try {
        Duties(now);
    } catch (const TickFailed&) {
        // The rest of the duties wait for the next tick.
    } catch (const std::exception& e) {
        qWarning("timer duties: %s", e.what());
    } catch (...) {
        // The duties call hooks of other subsystems from the event loop: nothing may
        // escape into it. The rest of the duties wait for the next tick.
    }
}

