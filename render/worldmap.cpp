/*
 * Shows one world map window and switches it between the built-in picture and the user's file. No
 * pointer to the window is kept: WorldMapWindow finds it again by its caption, so both ways of
 * opening must set that same caption. The choice lives in WmapMode, which outlasts the window and
 * is settled before either picture is opened.
 */
#include "render/worldmap.h"

#include "picture/bitmaps.h"
#include "picture/openpicture.h"   // OpenPicture, PictureWorldMapCaption
#include "picture/picdoc.h"
#include "render/settings_vars.h"   // WmapMode
#include "runtime/commandindex.h"   // CommandSurface
#include "runtime/programfolder.h"

#include <QFileInfo>

namespace {

constexpr qint16 kBuiltInPicture = 1;
constexpr qint16 kPictureFile = 2;
constexpr int kProgramUnload = 1;   // unload mode: closed by the program
constexpr int kMinimized = 1;
constexpr int kNormal = 0;

void ShowBuiltIn()
{
    PicDoc* w = OpenPicture(QString(), -1, false);
    if (!w)
        return;
    w->filename = PictureWorldMapCaption;
    w->Source = PictureWorldMapCaption;
    w->SetCaption(PictureWorldMapCaption);
    // The corners run clockwise from the north-west (180 W, 90 N) to the south-west, so the
    // picture spans the full 360 by 180 degrees.
    w->lon1 = -180, w->lat1 = 90;
    w->lon2 = 180, w->lat2 = 90;
    w->lon3 = 180, w->lat3 = -90;
    w->lon4 = -180, w->lat4 = -90;
    w->Pictype = 1;
    const QImage picture = BuiltInWorldPicture();
    if (!picture.isNull()) {
        // The old bitmap is released before its handle is overwritten; when the built-in picture
        // can't be loaded, the window keeps the bitmap it has.
        FreeDib(w->dib);
        w->dib = ImageToDib(picture);
    }
    w->PicCls();
    // The window was shown before it had its picture: it takes the picture's size now.
    w->ShowWindow(true, true);
}

}  // namespace

PicDoc* WorldMapWindow()
{
    for (PicDoc* w : PictureWindows())
        if (w->Caption() == PictureWorldMapCaption)
            return w;
    return nullptr;
}

QString WorldPictureFile()
{
    for (const char* name : {"wmap.bmp", "wmap.jpg"}) {
        const QString path = ProgramFolder() + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QImage BuiltInWorldPicture()
{
    return QImage(QStringLiteral(":/render/worldmap.png")).convertToFormat(QImage::Format_RGB32);
}

void ShowWorldMap(bool swap)
{
    if (PicDoc* open = WorldMapWindow()) {
        if (!swap) {
            if (open->WindowState() == kMinimized)
                open->SetWindowState(kNormal);
            open->FocusWindow();
            return;
        }
        // A close that was refused (a drawing running) keeps the one window.
        if (!open->CloseWindow(kProgramUnload) && PictureIsOpen(open))
            return;
    }
    // Any mode other than 2 turns into 2, so a mode that was never set counts as the built-in
    // picture.
    if (swap)
        WmapMode = WmapMode == kPictureFile ? kBuiltInPicture : kPictureFile;
    const QString file = WorldPictureFile();
    if (CommandSurface.setEnabled)
        CommandSurface.setEnabled(QStringLiteral("mnuSwapWmap"), !file.isEmpty());
    // This comes after the swap on purpose of order: a swap to the file with no file present falls
    // back to mode 1 here, before the mode picks the branch below.
    if (file.isEmpty())
        WmapMode = kBuiltInPicture;
    if (WmapMode == kPictureFile) {
        if (PicDoc* w = OpenPicture(file, 0, false))
            w->SetCaption(PictureWorldMapCaption);
    } else {
        ShowBuiltIn();
    }
    if (WorldMapCursorInfoHook)
        WorldMapCursorInfoHook();
}
