/*
 * Connects menu commands and cursor read-outs to whichever picture window is active, without
 * holding pointers to the main window's controls. Both map commands find their picture through
 * ActivePictureDoc, which asks CursorInfoHost.activePicture. BindMapToolsToMainWindow fills in
 * that callback, so until it has run no picture counts as active and fitting or searching does
 * nothing. RegisterMapHistoryCommands separately publishes the commands by name and gives the
 * picture windows access to CursorPosition.
 */
#include "terrain/ui/mapcommands_ui.h"

#include "picture/picdoc.h"
#include "picture/ui/picwindow.h"
#include "runtime/commandindex.h"
#include "terrain/maphooks.h"
#include "terrain/maptools.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

PictureSelection SelectionOf(const PicDoc* d)
{
    PictureSelection s;
    s.visible = d->Shape2.Visible;
    s.left = d->Shape2.Left;
    s.top = d->Shape2.Top;
    s.width = d->Shape2.Width;
    s.height = d->Shape2.Height;
    return s;
}

// The active window when it is a picture window (frmPic) with a drawing area.
PicDoc* ActiveMapWindow()
{
    PicDoc* d = ActivePictureDoc();
    // FrameOfPicture and SelectionOf use the document directly, so one lacking its drawing area or
    // window is turned away here.
    if (!d || !d->Picture1 || !WindowOf(d))
        return nullptr;
    return d;
}

}  // namespace

PicDoc* ActivePictureDoc()
{
    PicDoc* d = CursorInfoHost.activePicture ? CursorInfoHost.activePicture() : nullptr;
    return d && PictureIsOpen(d) ? d : nullptr;
}

void FitMapCommand()
{
    if (PicDoc* d = ActiveMapWindow())
        FitMapToSelection(FrameOfPicture(d), SelectionOf(d));
}

bool PeakCommand(bool lowest, const QString& caption)
{
    bool found = false;
    if (PicDoc* d = ActiveMapWindow()) {
        const PeakSearchResult r = FindPeakOnMap(FrameOfPicture(d), SelectionOf(d), lowest);
        if (r.found) {
            ShowCursorInfo(r.lon, r.lat, false);
            found = true;
        }
    }
    // The item's caption without its accelerator mark goes to the status line.
    QString text = caption;
    text.remove(QLatin1Char('&'));
    // Runs even when no map is active or no cell was found; the return value alone tells the
    // difference.
    FindPicture(text);
    return found;
}

void RegisterMapHistoryCommands()
{
    auto add = [](const char* name, std::function<void(int)> f) {
        MainCommandHooks.try_emplace(QString::fromLatin1(name), std::move(f));
    };
    add("mnuFixmap_Click", [](int) { FitMapCommand(); });
    add("mnuPeak_Click", [](int) { PeakCommand(false, QStringLiteral("&Знайти пікову висоту")); });
    add("mnuLow_Click", [](int) { PeakCommand(true, QStringLiteral("&Знайти найнижче заглиблення")); });
    // These two hooks are plainly assigned, so a second call replaces them, while command entries
    // already present stay.
    UpdateMapHistoryMenusHook = [](int16_t what) { UpdateMapHistoryMenus(what); };
    PictureCursorPosition = [](float& lon, float& lat) {
        lon = CursorPosition.lon;
        lat = CursorPosition.lat;
    };
}

void BindMapToolsToMainWindow(std::function<MapToolsMainWindow()> parts, std::function<QPixmap(int)> picture)
{
    if (!parts)
        return;
    // Each callback keeps its own copy of parts and asks it again at every call, so it works with
    // the controls as they are at that moment.
    CursorInfoHost.setDecimal = [parts](const QString& lat, const QString& lon) {
        const MapToolsMainWindow m = parts();
        if (m.DecLat)
            m.DecLat->setText(lat);
        if (m.DecLon)
            m.DecLon->setText(lon);
    };
    CursorInfoHost.gridTicked = [parts] {
        const MapToolsMainWindow m = parts();
        return m.mnuViewGrid && m.mnuViewGrid->isChecked();
    };
    CursorInfoHost.activePicture = [parts]() -> PicDoc* {
        const MapToolsMainWindow m = parts();
        if (!m.mdi)
            return nullptr;
        QMdiSubWindow* sub = m.mdi->activeSubWindow();
        // Qt reports no active sub-window while a window outside the MDI area is active, for
        // example a dialog; the current sub-window still tells which picture was last in use.
        if (!sub)
            sub = m.mdi->currentSubWindow();
        frmPic* w = sub ? qobject_cast<frmPic*>(sub->widget()) : nullptr;
        return w ? static_cast<PicDoc*>(w) : nullptr;
    };
    // Closing the grid view from its title bar switches the view off.
    GridWindowHooks.untickGridItem = [parts] {
        if (QAction* a = parts().mnuViewGrid)
            a->setChecked(false);
    };
    MapHistoryPicturesHook = [parts, picture](int previous, int next) {
        const MapToolsMainWindow m = parts();
        if (!picture)
            return;
        if (m.button9)
            m.button9->setPixmap(picture(previous));
        if (m.button10)
            m.button10->setPixmap(picture(next));
    };
}
