// ShowCursorInfo: shows a position everywhere at once: the read-out line and the
// decimal fields of the main window, the elevation grid view while the main
// window's grid item is ticked (with its magnifier), and the cursor cross on every
// picture window. The main window is reached through CursorInfoHost.
#pragma once
#include "platform/hookslot.h"

#include "picture/picdoc.h"   // FrameOfPicture

#include "geo/corners.h"
#include "picture/ui/gridwindow.h"
#include "terrain/cursorreadout.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class PicDoc;
class PictureBox;
class PictureBoxView;
class QLabel;

// What the read-out needs of the main window; the program fills it. Unset
// entries: the values are kept here (DecLat, DecLon), the grid item counts as not
// ticked and there is no active window. The grid view is the window registry's
// "frmGrid", owned by the main window.
struct CursorInfoHostRecord {
    Hook<void(const QString& lat, const QString& lon)> setDecimal{"CursorInfoHost.setDecimal"};   // DecLat, DecLon
    Hook<bool()> gridTicked{"CursorInfoHost.gridTicked"};                                        // mnuViewGrid
    Hook<PicDoc*()> activePicture{"CursorInfoHost.activePicture"};                                  // the active picture window
};
inline CursorInfoHostRecord CursorInfoHost;
// The decimal fields' texts when no main window takes them (and always the last ones).
inline QString LastDecLat, LastDecLon;


// The elevation grid view (picture/ui/gridwindow.h) under its older name.
using GridViewWindow = frmGrid;
// Monotonic time (ms) before which the magnifier is not redrawn.
inline qint64 GridMagnifierDueMs = 0;

// The read-out of (lon, lat). Does nothing while a long operation runs. With
// scroll, every picture window is then scrolled to the position.
void ShowCursorInfo(float lon, float lat, bool scroll);
// The read-out at CursorPosition (the grid item and toolbar button 33).
void RefreshCursorInfo();
// The read-out of the map centre at start-up: as ShowCursorInfo, but the
// elevation grid view is only filled when it is already open; it opens when the
// user moves the cursor, clicks a cell or ticks the grid item, not by itself.
void ShowStartReadout(float lon, float lat);

