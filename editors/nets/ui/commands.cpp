// The network properties window in the command index.
#include "editors/nets/ui/frmnet.h"
#include "editors/nets/ui/netwindows.h"
#include "editors/nets/ui/systemspage.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterNetEditorCommands()
{
    // Every opening makes a fresh window (and fresh working copies).
    RegisterWindowFactory(QStringLiteral("frmNet"), [](QObject* owner) -> QObject* {
        return new frmNet(qobject_cast<QWidget*>(owner));
    });
}

void BindNetEditor()
{
    RegisterNetEditorCommands();
    RegisterSystemsPage();
}
