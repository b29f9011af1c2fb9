#include "shell/closing.h"

#include "live/gpsfeed.h"
#include "live/settings_vars.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/settingstable.h"
#include "runtime/uitext/uitext.h"
#include "shell/startup_settings.h"
#include "shell/timer.h"
#include "terrain/settings_vars.h"

bool CloseCancelled = false;
bool CloseAfterStop = false;
CloseHookSet CloseHooks;

ClosingWindowValues ClosingWindow;

QList<QPair<QString, QString>> ClosingSettings(const MainPlacement& p, const QString& actBut,
                                               bool netAutoRedraw)
{
    ClosingWindow = {p, actBut, netAutoRedraw};
    return ClosingSettingPairs(ProgramSettings());
}

namespace {

void CloseProgramFiles()
{
    CloseAllTileFiles();
    if (GpsReplayLog)
        GpsReplayLog->close();
    if (CloseHooks.closeAllFiles)
        CloseHooks.closeAllFiles();
}

}  // namespace

bool MainQueryUnload()
{
    // 1. The first request during an operation only stops it. A picture read ends
    // at once on a stop: the request stops it, and the close goes on after it.
    CloseAfterStop = false;
    if (RunLevel != 0 || QuickStopWaitUnderWay()) {
        CloseAfterStop = QuickStopWaitUnderWay();
        RequestStop();
        CloseCancelled = true;
        return true;
    }
    // 2. Never during start-up.
    if (!StartupDone) {
        CloseCancelled = true;
        return true;
    }
    // 3. Ask.
    int answer = MsgAnswer::No;
    try {
        if (CloseHooks.ask)
            answer = CloseHooks.ask(CloseQuestion, MsgStyle::YesNo | MsgStyle::Question);
    } catch (...) {
        answer = MsgAnswer::No;
    }
    if (answer != MsgAnswer::Yes) {
        CloseCancelled = true;
        return true;
    }
    // 4., 5.
    if (CloseHooks.stopTimer)
        CloseHooks.stopTimer();
    const bool gpsLogWasOpen = GpsLogOpen();
    CloseProgramFiles();
    // 6., 7.
    if (CloseHooks.setStatus)
        CloseHooks.setStatus(QStringLiteral("Збереження налаштувань..."));
    const MainPlacement placement = CloseHooks.placement ? CloseHooks.placement() : MainPlacement{};
    const QString actBut = CloseHooks.toolbarSelection ? CloseHooks.toolbarSelection() : QString();
    const bool autoRedraw = CloseHooks.netAutoRedraw && CloseHooks.netAutoRedraw();
    // The settings go into the store in one write; a failure is told once and
    // closing goes on, as are lines of the store the program cannot read (kept).
    if (!SaveIniSettings(ClosingSettings(placement, actBut, autoRedraw)))
        MsgBoxU(QStringLiteral("Не вдається зберегти налаштування") + QStringLiteral("\r\n") + SettingsWriteError(), 48);
    if (const QString notice = TakeSettingsNotice(); !notice.isEmpty())
        MsgBoxU(notice, 48);
    // 8. The save offer; a cancel keeps the window open and the program alive.
    bool cancelled = true;
    try {
        cancelled = CloseHooks.cleanNet ? CloseHooks.cleanNet() : false;
    } catch (...) {
        cancelled = true;
    }
    if (cancelled) {
        CloseCancelled = true;
        // Bring the program back to life: every reader opens its file again, and the
        // GPS log goes on where it stopped, as the receiver is still read.
        CloseAllTileFiles();
        ResumeGpsReplay();
        // A log that does not open again (its file gone, the disk away) is said:
        // the positions received from now on are not logged.
        QString why;
        if (gpsLogWasOpen && !ReopenGpsLog(&why))
            MsgBoxU(QStringLiteral("Не вдається знову відкрити журнал GPS ") + why, MsgStyle::Exclamation);
        if (CloseHooks.restartTimer)
            CloseHooks.restartTimer();
        return true;
    }
    // 9.
    if (CloseHooks.closeInternet)
        CloseHooks.closeInternet();
    if (CloseHooks.closeGpsSerial)
        CloseHooks.closeGpsSerial();
    if (CloseHooks.closeGpsSockets)
        CloseHooks.closeGpsSockets();
    if (CloseHooks.stopSockets)
        CloseHooks.stopSockets();
    // 10., 11.
    if (CloseHooks.hideWindow)
        CloseHooks.hideWindow();
    if (CloseHooks.waitSeconds)
        CloseHooks.waitSeconds(2.0);
    // 12.
    CloseCancelled = false;
    if (CloseHooks.endProgram)
        CloseHooks.endProgram(0);
    return false;
}
