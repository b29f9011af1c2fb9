#include "coverage/plots/ui/commands.h"
#include "coverage/plots/coveragetarget.h"
#include "network/netdraw.h"

#include "coverage/plots/ui/frmcoverage.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterCoveragePlotsCommands()
{
    RegisterWindowFactory(QStringLiteral("frmCoverage"),
                          [](QObject* owner) -> QObject* { return new frmCoverage(qobject_cast<QWidget*>(owner)); });
}

void BindCoveragePlots()
{
    BindCoverageTarget();
    CoverageClearOverlays = [] { ClearPictureOverlays(); };
    RegisterCoveragePlotsCommands();
}
