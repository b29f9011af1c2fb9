// The services every program of the suite binds first; kept apart from BindShell so
// that the small programs link no main window.
#include "shell/binding.h"

#include "platform/physicalkeys.h"
#include "saving/saving.h"
#include "runtime/ui/fittexts.h"
#include "runtime/ui/widgetprompt.h"
#include "runtime/windowshow.h"

#include <QCoreApplication>
#include <QWidget>

void BindCommonServices()
{
    // Also set first thing in main(); here for every run of the program's binding.
    FailWritesPastFileSizeLimit();
    InstallWidgetPrompts();
    // Ctrl+O is the O key in every keyboard group, as the menu and the windows read it.
    InstallLatinShortcutKeys(QCoreApplication::instance());
    PrepareWindowHook = [](QObject* window) { FitWindowForShow(qobject_cast<QWidget*>(window)); };
}
