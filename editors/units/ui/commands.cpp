// The unit commands of the main window.
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "coverage/plots/coveragestate.h"
#include "editors/units/unithooks.h"
#include "geo/coordentry.h"
#include "geo/ui/frmdms.h"
#include "network/netdraw.h"
#include "network/projectedit.h"
#include "picture/ui/picwindow.h"
#include "runtime/commandindex.h"
#include "runtime/mainwindowport.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QApplication>

void ShowUnitWindow(QWidget* owner)
{
    // Everything the window does (names, styles, positions, notes, icons, the
    // list's order, stations pasted or imported) is one edit of the project.
    const ProjectEdit edit;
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
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileUnit_Click"), [](int) {
        ShowUnitWindow(QApplication::activeWindow());
    });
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

void BindUnitEditor()
{
    RegisterUnitEditorCommands();
    UnitIconImagesHook = []() -> const std::vector<QPixmap>& { return MainIcons(); };
    // "Ввести координати": the coordinate entry window, started from the station.
    CoordinateDialogHook = [](QWidget* owner, float& lon, float& lat) {
        DialogLatLon.lon = lon;
        DialogLatLon.lat = lat;
        if (ShowCoordinateEntry(owner)) {
            lon = DialogLatLon.lon;
            lat = DialogLatLon.lat;
        }
    };
    // "Курсор на станцію": the cursor read-out at the station.
    UnitEditorHooks.ShowCursorInfo = [](float lon, float lat, int flag) { ShowCursorInfo(lon, lat, flag != 0); };
    // The interference plot's interfering unit follows its unit when the units are
    // arranged.
    UnitEditorHooks.ExtraUnitNumbers = [] { return std::vector<int16_t*>{&IntfUnit}; };
}
