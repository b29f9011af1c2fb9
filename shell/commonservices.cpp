// The services every program of the suite binds first; kept apart from BindShell so
// that the small programs link no main window.
#include "shell/binding.h"

#include "runtime/ui/fittexts.h"
#include "runtime/ui/widgetprompt.h"
#include "runtime/windowshow.h"

#include <QWidget>

void BindCommonServices()
{
    InstallWidgetPrompts();
    PrepareWindowHook = [](QObject* window) { FitWindowForShow(qobject_cast<QWidget*>(window)); };
}
