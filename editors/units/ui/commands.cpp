// The unit commands of the main window.
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/units/unithooks.h"
#include "network/netdraw.h"
#include "picture/ui/picwindow.h"
#include "runtime/commandindex.h"

#include <QApplication>

void ShowUnitWindow(QWidget* owner)
{
    frmUnit w(owner);
    // A test drives the window from the hook, which replaces the modal run.
    if (UnitWindowOpenedHook) {
        UnitWindowOpenedHook(&w);
        return;
    }
    w.exec();
}

void RegisterUnitEditorCommands()
{
    MainCommandHooks[QStringLiteral("mnuFileUnit_Click")] = [](int) {
        ShowUnitWindow(QApplication::activeWindow());
    };
    BindStationActions();
    // The network model's own services, until the program binds others.
    if (!UnitEditorHooks.SetUnitPosition)
        UnitEditorHooks.SetUnitPosition = [](float lon, float lat) { SetUnitPosition(lon, lat); };
    if (!UnitEditorHooks.DrawUnits)
        UnitEditorHooks.DrawUnits = [](int unit, int mode) { DrawUnits(unit, mode); };
    // The picture windows' own services, until the program binds others.
    if (!UnitEditorHooks.FindPicture)
        UnitEditorHooks.FindPicture = [](const QString& text) { FindPicture(text); };
    if (!UnitEditorHooks.CursorPosition)
        UnitEditorHooks.CursorPosition = [](float& lon, float& lat) {
            lon = lat = 0;
            if (PictureCursorPosition)
                PictureCursorPosition(lon, lat);
        };
}
