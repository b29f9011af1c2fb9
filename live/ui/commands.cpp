/*
 * Ties the live feeds and their windows to the rest of the program through callbacks. BindLive
 * fills the LiveHooks slots and then calls RegisterLiveCommands, which gives each window name a
 * factory and routes monitor lines to the monitor window.
 */
#include "live/ui/commands.h"

#include "live/aprs.h"
#include "live/gpsfeed.h"
#include "live/livehooks.h"
#include "live/nmea.h"
#include "live/udpfeed.h"
#include "live/ui/aprswindow.h"
#include "live/ui/gpswindow.h"
#include "live/ui/monitorwindow.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterLiveCommands()
{
    RegisterWindowFactory(QStringLiteral("frmGPS"), [](QObject* owner) -> QObject* {
        return new frmGPS(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmAPRS"), [](QObject* owner) -> QObject* {
        return new frmAPRS(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmDebug"), [](QObject* owner) -> QObject* {
        return new frmDebug(qobject_cast<QWidget*>(owner));
    });
    // The window is looked up by name for every line instead of being captured, because frmDebug
    // deletes itself on closing. A result that is not a frmDebug casts to null and the line is
    // dropped.
    MonitorChangeHook = [](int unit, const QString& text) {
        if (auto* monitor = qobject_cast<frmDebug*>(OpenWindowOf(QStringLiteral("frmDebug"))))
            monitor->change(unit, text);
    };
}

void BindLive()
{
    LiveHooks.startGps = [] { StartGps(); };
    LiveHooks.readGpsPort = [] { return ReadGpsPort(); };
    LiveHooks.parseNmea = [](const QString& sentence) { return ParseNmea(sentence); };
    LiveHooks.processUdp = [] { return ProcessUdp(); };
    LiveHooks.sendUnitUdp = [](int unit) { SendUnitUdp(unit); };
    LiveHooks.connectAprs = [] { ConnectAprs(); };
    LiveHooks.receiveAprs = [] { return ReceiveAprs(); };
    RegisterLiveCommands();
}
