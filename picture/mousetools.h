// The mouse tools of a picture window without the window: the tool state each
// window keeps, the selection rectangle and its read-out (size, ground distance
// and azimuth), the fit of the enlarged copy of a selection, the live read-out
// under the mouse and the small conversions the handlers share. The window
// (picture/ui/picwindow_mouse.cpp) turns toolkit events into these calls.
#pragma once
#include "platform/hookslot.h"

#include "picture/shiftbits.h"

#include "geo/corners.h"

#include <QSize>
#include <QString>
#include <cstdint>

class PicDoc;

// Mouse buttons and shift bits as the handlers see them.
inline constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
// Screen pointers: default, cross and size-all arrows.
inline constexpr int kPointerDefault = 0, kPointerCross = 2, kPointerSizeAll = 15;

// The tool state of one picture window, zero when the window is created.
struct MouseToolState {
    int32_t SelX1 = 0, SelY1 = 0;   // anchor of the selection, pixels
    int32_t SelX2 = 0, SelY2 = 0;   // moving corner, pixels
    float PanAnchorX = 0, PanAnchorY = 0;
    bool Panning = false;
    int16_t LastMouseCode = 0;      // button x 10 + shift of the last mouse-down
    float GripX = 0, GripY = 0;     // where the corner box was pressed
    QString SelectionText;          // " Вибір W=..." kept between moves
    float LastMouseLon = 0, LastMouseLat = 0;
    bool SelectAllowed = false;
    bool LinkPickToggle = false;    // flips on every Ctrl+click on a unit label
    int FrontUnit = 0;              // the unit whose icon and label were brought to the front
};

inline int16_t MouseCode(int button, int shift) { return int16_t(button * 10 + shift); }

// A drag that stays within 3 pixels across and 5 down draws no selection.
bool IsSmallMove(int32_t dx, int32_t dy);

// A pointer position as a selection corner: rounded (halves to even) and held
// to 0 .. limit.
int32_t SelectionCoordinate(double v, double limit);

struct SelectionRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
// The rectangle between anchor and moving corner.
SelectionRect SelectionRectOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Whether a selection covers an area of pixels: at least one pixel wide and high.
// A drag along one row or column draws its line but selects nothing to copy: its
// corners would be made up (a south edge north of the north edge).
bool SelectionHasArea(double width, double height);

// Great-circle distance (km, on the 6367 km sphere) and azimuth (degrees
// clockwise from north, 0 <= az < 360) from (lon1, lat1) to (lon2, lat2). False,
// outputs untouched, when the two points coincide or the first lies at a pole
// (the azimuth has no meaning there).
bool SelectionDistance(double lon1, double lat1, double lon2, double lat2, double& km, double& azimuth);

// The read-out of a selection from anchor to corner on a picture: width and
// height always; distance and azimuth when both ends map inside the picture.
QString SelectionReadoutOn(const PictureFrame& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// ---- enlarged copy ----

// The size of the new picture: at most this picture's and at most 99 % of the
// main window's client area (pixels; an empty client size sets no limit).
QSize EnlargedCopySize(QSize picture, QSize mainClient);
// The selection enlarged around its centre to the aspect ratio of the new box.
SelectionRect FitSelectionTo(const SelectionRect& sel, QSize box);
// Corners of the new picture from the source frame at the fitted rectangle's
// corner pixels (extrapolated beyond the edges). Sets lon1..lat4 of out.
void EnlargedCopyCorners(const PictureFrame& source, const SelectionRect& r, PictureFrame& out);
// "Збільшення " + the file name part of the source picture's file name.
QString EnlargedCopySource(const QString& sourceFileName);

// ---- live read-out ----

struct LiveReadoutInput {
    int16_t format = 0;           // CoordinateFormat bits
    float lon = 0, lat = 0;
    double x = 0, y = 0;          // pointer, pixels
    double scaleHeight = 0;       // Picture1's ScaleHeight
    QString locator;              // FormatLocator (bit 2)
    bool onGrid = false;          // LatLonToGridCell found a cell (bit 8)
    float elevation = 0;
};
// The coordinate part of the live read-out (empty when no bit asks for text).
QString LiveReadoutText(const LiveReadoutInput& in);

// ---- what the mouse tools reach above the picture folder ----
// Filled by the program; every entry may be unset (then: nothing happens, or the
// default named at the entry).
struct PictureMouseHooksRecord {
    // ShowCursorInfo: places the cursor on every picture and shows its read-out.
    Hook<void(float lon, float lat, bool scroll)> showCursorInfo{"PictureMouseHooks.showCursorInfo"};
    // ShowStereoCursor (window, x, y, depth step, relative). Unset: the four
    // markers Shape1 of the window are hidden.
    Hook<void(PicDoc* window, float x, float y, int depth, bool relative)> showStereoCursor{"PictureMouseHooks.showStereoCursor"};
    // putWaypoint of the window while the object editor adds points.
    Hook<void(PicDoc* window)> putWaypoint{"PictureMouseHooks.putWaypoint"};
    // The object editor's window is minimized.
    Hook<bool()> objectEditorMinimized{"PictureMouseHooks.objectEditorMinimized"};
    // Opens the map properties window modeless with the centre boxes set.
    Hook<void(float lon, float lat)> openMapProperties{"PictureMouseHooks.openMapProperties"};
    // "Координати миші" (mnuMouseCoor) is ticked.
    Hook<bool()> mouseCoordinatesTicked{"PictureMouseHooks.mouseCoordinatesTicked"};
    // The main window's client area, pixels.
    Hook<QSize()> mainClientSize{"PictureMouseHooks.mainClientSize"};
    // The radio link window with units a and b chosen in its lists, modeless.
    Hook<void(int a, int b)> openLinkWindow{"PictureMouseHooks.openLinkWindow"};
    // The unit properties window for CurrentUnit, modal.
    Hook<void()> openUnitWindow{"PictureMouseHooks.openUnitWindow"};
    // Unloads the elevation grid view and the radio link window.
    Hook<void()> closeGridAndLink{"PictureMouseHooks.closeGridAndLink", HookNeed::TestSeam};
};
inline PictureMouseHooksRecord PictureMouseHooks;
