#include "geo/ui/commands.h"

#include "geo/gridref.h"
#include "geo/ui/frmconversion.h"
#include "geo/ui/frmcoor.h"
#include "geo/ui/frmdms.h"
#include "picture/ui/customdialog.h"
#include "picture/ui/picwindow.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/commandindex.h"

#include <QApplication>
#include <QMainWindow>

namespace {

QMainWindow* TopMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            return m;
    return nullptr;
}

}  // namespace

void RegisterGeoCommands()
{
    BindGridReferences();
    ShowUnitConverterHook = [](QLineEdit* box) { ShowConverterOnBox(box); };
    // "Змінити" of the georeferencing dialog.
    CustomCoordinateEntryHook = [](QWidget* owner) { return ShowCoordinateEntry(owner); };
    MainCommandHooks.try_emplace(QStringLiteral("mnuCoor_Click"),
                                 [](int) { ShowCoordinateSettings(TopMainWindow()); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuMetric_Click"),
                                 [](int) { ShowConverterFromMenu(TopMainWindow()); });
}

void BindGeo()
{
    RegisterGeoCommands();
}
