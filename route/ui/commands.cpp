/*
 * Registers a factory that builds the route window under its name, and a hook that reports whether
 * RouteWindowOpen is nonzero.
 */
#include "route/ui/commands.h"

#include "radio/linkwindow.h"
#include "route/routemodel.h"
#include "route/ui/frmroute.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterRouteCommands()
{
    RegisterWindowFactory(QStringLiteral("frmRoute"),
                          [](QObject* owner) -> QObject* { return new frmRoute(qobject_cast<QWidget*>(owner)); });
    LinkRouteWindowOpenHook = [] { return RouteWindowOpen != 0; };
}
