/*
 * Plugs lambdas into hook variables, so that mouse, key and timer events raised in the picture,
 * grid and link code reach the main window and the other windows. Binding itself only stores them
 * and registers the grid window. The main window is looked up at each call, not captured here, so
 * the lambdas follow whatever MainForm is then.
 */
#include "shell/picture_mouse_wiring.h"
#include "terrain/maptools.h"

#include "editors/units/ui/unitwindows.h"
#include "network/unitclicks.h"
#include "picture/keys.h"
#include "picture/mousetools.h"
#include "picture/ui/gridwindow.h"
#include "radio/linkwindow.h"
#include "radio/ui/commands.h"
#include "render/stereo.h"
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
    PictureMouseHooks.showStereoCursor = [](PicDoc* window, float x, float y, int depth, bool relative) {
        ShowStereoCursor(window, x, y, float(depth), relative);
    };
    // Counts as unticked while the main window or its menu item does not exist.
    PictureMouseHooks.mouseCoordinatesTicked = [] {
        return MainForm && MainForm->mnuMouseCoor && MainForm->mnuMouseCoor->isChecked();
    };
    // Without a main window the answer is a default QSize, -1 by -1, so a caller must test it
    // before computing with it.
    PictureMouseHooks.mainClientSize = []() -> QSize {
        if (!MainForm || !MainForm->mdiArea())
            return {};
        return MainForm->mdiArea()->viewport()->size();
    };
    PictureMouseHooks.openMapProperties = [](float lon, float lat) {
        // The window must exist before its boxes are filled; a null answer leaves nothing to fill.
        frmMapPro* w = ShowMapProperties(MainWindowWidget());
        if (!w)
            return;
        // As the window writes its own position: the user's separator.
        SelectAllText(PlainFloatText(lon), w->Text1);
        SelectAllText(PlainFloatText(lat), w->Text2);
    };
    // A Ctrl-click on two unit labels opens the link window on them; the grid view
    // and the link window pass the picture-switching keys to the picture windows.
    PictureMouseHooks.openLinkWindow = [](int a, int b) { ShowLinkWindowForUnits(a, b); };
    GridWindowHooks.pictureKeys = [](int key, int shift) { HandlePictureWindowKeys(key, shift); };
    LinkPictureWindowKeysHook = [](int key, int shift) { HandlePictureWindowKeys(key, shift); };
    PictureMouseHooks.openUnitWindow = [] { ShowUnitWindow(MainWindowWidget()); };
    TimerHooks.hideUnitInfoLabels = [] { HideUnitInfoLabels(); };
    RegisterGridWindow();
}
