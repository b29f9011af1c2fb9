/*
 * Makes the coverage dialogs reachable from the rest of the program. Four window names are tied to
 * factories that build the dialog on demand, and the binding step installs the coverage target and
 * the overlay-clearing hook before it registers those names.
 */
#include "coverage/plots/ui/commands.h"
#include "coverage/plots/coveragetarget.h"
#include "network/netdraw.h"

#include "coverage/plots/ui/frmcoverage.h"
#include "coverage/plots/ui/frmhorizon.h"
#include "coverage/plots/ui/frminterference.h"
#include "coverage/plots/ui/frmvisual.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterCoveragePlotsCommands()
{
    // The cast gives null for an owner that is no widget, and the dialog is then built without a
    // parent.
    RegisterWindowFactory(QStringLiteral("frmCoverage"),
                          [](QObject* owner) -> QObject* { return new frmCoverage(qobject_cast<QWidget*>(owner)); });
    RegisterWindowFactory(QStringLiteral("frmInterference"), [](QObject* owner) -> QObject* {
        return new frmInterference(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmHorizon"),
                          [](QObject* owner) -> QObject* { return new frmHorizon(qobject_cast<QWidget*>(owner)); });
    RegisterWindowFactory(QStringLiteral("frmVisual"),
                          [](QObject* owner) -> QObject* { return new frmVisual(qobject_cast<QWidget*>(owner)); });
}

void BindCoveragePlots()
{
    BindCoverageTarget();
    CoverageClearOverlays = [] { ClearPictureOverlays(); };
    RegisterCoveragePlotsCommands();
}
