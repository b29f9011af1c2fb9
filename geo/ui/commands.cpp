/*
 * Connects the coordinate dialogs, the unit converter and the UTM grid drawing to the main program
 * by filling hook variables and the table of menu commands. BindGeo runs RegisterGeoCommands,
 * which binds the grid references before it adds the rest. The handlers look up the main window or
 * the active picture when they run, so no window has to exist at registration.
 */
#include "geo/ui/commands.h"

#include "geo/gridref.h"
#include "geo/ui/frmconversion.h"
#include "geo/ui/frmcoor.h"
#include "geo/ui/utmgriddraw.h"
#include "geo/ui/frmdms.h"
#include "picture/ui/customdialog.h"
#include "picture/ui/picwindow.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/commandindex.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Gives the first main window among the top-level widgets, or null when there is none.
QMainWindow* TopMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            return m;
    return nullptr;
}

// The picture window that is active in the main window, else the current one.
frmPic* ActivePicture()
{
    if (QMainWindow* m = TopMainWindow())
        if (auto* mdi = m->findChild<QMdiArea*>())
            if (QMdiSubWindow* sub = mdi->activeSubWindow())
                if (auto* pic = qobject_cast<frmPic*>(sub->widget()))
                    return pic;
    return WindowOf(SourcePicture.data());
}

}  // namespace

void RegisterGeoCommands()
{
    BindGridReferences();
    ShowUnitConverterHook = [](QLineEdit* box) { ShowConverterOnBox(box); };
    // "Змінити" of the georeferencing dialog.
    CustomCoordinateEntryHook = [](QWidget* owner) { return ShowCoordinateEntry(owner); };
    // try_emplace keeps a handler already registered under the name, whereas the hooks above are
    // simply overwritten.
    MainCommandHooks.try_emplace(QStringLiteral("mnuCoor_Click"),
                                 [](int) { ShowCoordinateSettings(TopMainWindow()); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuMetric_Click"),
                                 [](int) { ShowConverterFromMenu(TopMainWindow()); });
    // Until the grid dialog is in place: the 1000 m grid in black.
    MainCommandHooks.try_emplace(QStringLiteral("mnuGRll_Click"),
                                 [](int) { DrawUtmGrid(ActivePicture(), 1, 0x000000, 0); });
}

void BindGeo()
{
    RegisterGeoCommands();
}
