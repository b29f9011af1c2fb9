#include "shell/picture_mouse_wiring.h"

#include "editors/units/ui/unitwindows.h"
#include "network/unitclicks.h"
#include "picture/mousetools.h"
#include "picture/ui/gridwindow.h"
#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/mainwindow.h"
#include "shell/timer.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/mapprowindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>

void BindPictureMouseTools()
{
    PictureMouseHooks.showCursorInfo = [](float lon, float lat, bool scroll) { ShowCursorInfo(lon, lat, scroll); };
    PictureMouseHooks.mouseCoordinatesTicked = [] {
        return MainForm && MainForm->mnuMouseCoor && MainForm->mnuMouseCoor->isChecked();
    };
    PictureMouseHooks.mainClientSize = []() -> QSize {
        if (!MainForm || !MainForm->mdiArea())
            return {};
        return MainForm->mdiArea()->viewport()->size();
    };
    PictureMouseHooks.openMapProperties = [](float lon, float lat) {
        frmMapPro* w = ShowMapProperties(MainWindowWidget());
        if (!w)
            return;
        SelectAllText(QString::number(double(lon), 'g', 7), w->Text1);
        SelectAllText(QString::number(double(lat), 'g', 7), w->Text2);
    };
    // The radio link window takes the two units through its own list handler
    // (a slot "SelectLinkUnits(int, int)") once it exists.
    PictureMouseHooks.openLinkWindow = [](int a, int b) {
        QObject* w = LoadRegisteredWindow(QStringLiteral("frmLink"));
        if (!w) {
            ReportNotBuilt(QStringLiteral("frmLink"));
            return;
        }
        QMetaObject::invokeMethod(w, "SelectLinkUnits", Q_ARG(int, a - 1), Q_ARG(int, b - 1));
        ShowRegisteredWindow(QStringLiteral("frmLink"), WindowShow::Modeless);
    };
    PictureMouseHooks.openUnitWindow = [] { ShowUnitWindow(MainWindowWidget()); };
    TimerHooks.hideUnitInfoLabels = [] { HideUnitInfoLabels(); };
    RegisterGridWindow();
}
