#include "editors/report/ui/commands.h"

#include "editors/report/ui/frmreport.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterReportCommands()
{
    // Every opening makes a fresh window: the option starts at "with relaying".
    RegisterWindowFactory(QStringLiteral("frmReport"), [](QObject* owner) -> QObject* {
        return new frmReport(qobject_cast<QWidget*>(owner));
    });
}
