// The mouse tools of the picture window: placing the cursor, the selection with
// its read-out, the enlarged copy of a selection, Ctrl+drag panning, the double
// click that opens the map properties, the live read-out and the corner box.
// The arithmetic is in picture/mousetools.h; the clicks on unit labels are in
// picwindow_units.cpp.
#include "picture/ui/picwindow.h"

#include "geo/coordtext.h"
#include "geo/cursorinfo.h"
#include "geo/settings_vars.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "network/unitclicks.h"
#include "picture/bitmaps.h"
#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/ui/pictureboxview.h"
#include "platform/numeric.h"
#include "runtime/operation.h"
#include "runtime/statusline.h"
#include "runtime/uitext/uitext.h"
#include "terrain/gridcell.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <cmath>

namespace {

// The screen's mouse pointer as the tools set it (0 default, 15 size-all).
int ScreenPointer = kPointerDefault;

// Qt keeps override cursors on a stack, so each push needs exactly one restore. Comparing with the
// stored pointer ensures that: asking for size-all on every move of a drag pushes one cursor, and
// the change back to default pops it.
void SetScreenPointer(int pointer)
{
    if (pointer == ScreenPointer)
        return;
    if (ScreenPointer == kPointerSizeAll)
        QApplication::restoreOverrideCursor();
    ScreenPointer = pointer;
    if (pointer == kPointerSizeAll)
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
}

// Serves a single button (a press or release) and the set of held buttons (a move). A button other
// than these three gives 0, which the handlers treat as no button.
int ButtonBits(Qt::MouseButtons b)
{
    return ((b & Qt::LeftButton) ? kLeftButton : 0) | ((b & Qt::RightButton) ? kRightButton : 0) |
           ((b & Qt::MiddleButton) ? kMiddleButton : 0);
}

// Callers compare the result with ==, so kCtrlBit means Ctrl alone and Ctrl+Shift matches neither
// single test. Modifiers outside these three are dropped and cannot spoil the comparison.
int ShiftBits(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? kShiftBit : 0) | ((m & Qt::ControlModifier) ? kCtrlBit : 0) |
           ((m & Qt::AltModifier) ? kAltBit : 0);
}

bool AddingPoints()
{
    return ObjectEditorState.AddingPoints;
}

void HideSelection(PicDoc* d)
{
    // Only visibility changes: the rectangle's geometry and the ends in Mouse stay as they were,
    // and repainting is left to the caller.
    d->Shape2.Visible = false;
    d->Line3.Visible = false;
    d->Line5.Visible = false;
}

// The unit label or icon under a point of the drawing area (labels lie above
// icons, later elements above earlier ones): its index, 0 for none.
int UnitLabelAt(const frmPic* d, QPointF p, bool& onIcon)
{
    // Set first, so that a label hit and the 0 result both leave it false; only an icon hit turns
    // it on.
    onIcon = false;
    // The unit in front first.
    const int front = d->Mouse.FrontUnit;
    // The remembered index is checked against both arrays before use, and 0 means that no unit is
    // in front. If neither its label nor its icon holds the point, the search goes on below.
    if (front > 0 && size_t(front) < d->Label4.size() && size_t(front) < d->Image1.size()) {
        const OverlayLabel& l = d->Label4[size_t(front)];
        if (l.Visible && l.Enabled && !l.Caption.isEmpty() && OverlayLabelRect(l).contains(p))
            return front;
        const OverlayImage& img = d->Image1[size_t(front)];
        if (img.Visible && !img.Picture.isNull() &&
            QRectF(img.Left, img.Top, img.Picture.width(), img.Picture.height()).contains(p)) {
            onIcon = true;
            return front;
        }
    }
    // Runs from the last element down to 1, so the topmost of overlapping labels wins. All labels
    // are tried before any icon, and element 0 is never a candidate.
    for (int i = int(d->Label4.size()) - 1; i >= 1; --i) {
        const OverlayLabel& l = d->Label4[size_t(i)];
        if (l.Visible && l.Enabled && !l.Caption.isEmpty() && OverlayLabelRect(l).contains(p))
            return i;
    }
    for (int i = int(d->Image1.size()) - 1; i >= 1; --i) {
        const OverlayImage& img = d->Image1[size_t(i)];
        if (img.Visible && !img.Picture.isNull() &&
            QRectF(img.Left, img.Top, img.Picture.width(), img.Picture.height()).contains(p)) {
            onIcon = true;
            return i;
        }
    }
    return 0;
}

}  // namespace

void frmPic::InitMouseTools()
{
    // Without tracking, Qt sends moves only while a button is held, and the live read-out would
    // not follow a free pointer.
    Picture1View->setMouseTracking(true);
    Picture1View->setCursor(Qt::CrossCursor);
    Picture2->installEventFilter(this);
    // The colours have red in the low byte: 0x0000FF is pure red, and 0xE1FFFF has full red and
    // green with a little less blue.
    Shape2.BorderColor = 0x0000FF;   // red
    // Line3 and Line5 are given the same end points in Picture1_MouseMove, so the selection's
    // diagonal is a wide white line and a black one on one path.
    Line3.BorderColor = 0xFFFFFF;
    Line3.BorderWidth = 3;
    Line5.BorderColor = 0;
    Label1.Top = 10;
    Label1.ForeColor = 0;
    Label1.BackColor = 0xE1FFFF;     // pale yellow
}

// Returning true consumes the event. A press is offered to the information label, then to the
// units, and only then to the picture itself, so an overlay keeps the click from moving the cursor
// beneath it.
bool frmPic::MouseEvent(QObject* watched, QEvent* e)
{
    const QEvent::Type t = e->type();
    if (t == QEvent::Leave && watched == Picture1View) {
        // Released only when this window is the holder, so that leaving one picture does not end
        // the hold of another.
        if (StatusReadoutHolder() == this)
            HoldStatusForReadout(nullptr);
        return false;
    }
    // The type must be settled before the cast below, since other events are not QMouseEvents.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseMove &&
        t != QEvent::MouseButtonDblClick)
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const int shift = ShiftBits(m->modifiers());
    const QPointF p = m->position();
    if (watched == Picture2) {
        const int button = ButtonBits(m->button());
        if (t == QEvent::MouseButtonPress)
            Picture2_MouseDown(button, shift, float(p.x()), float(p.y()));
        else if (t == QEvent::MouseButtonRelease)
            Picture2_MouseUp(button, shift, float(p.x()), float(p.y()));
        // A double click on the corner box is swallowed without an action; moves go on to the
        // widget.
        return t != QEvent::MouseMove;
    }
    if (watched != Picture1View)
        return false;
    QPointer<frmPic> self(this);
    switch (t) {
    case QEvent::MouseButtonPress: {
        const int button = ButtonBits(m->button());
        if (Label1.Visible && OverlayLabelRect(Label1).contains(p)) {
            Label1_Click();
            return true;
        }
        bool onIcon = false;
        if (const int unit = UnitLabelAt(this, p, onIcon)) {
            if (onIcon) {
                const OverlayImage& img = Image1[size_t(unit)];
                // Positions are passed relative to the element hit. With the icon at 100, its
                // label at 120 and a click at 108, this passes 8, Image1_MouseDown makes it -12,
                // and an Alt click in Label4_MouseDown adds 120 to get 108 back.
                Image1_MouseDown(unit, button, shift, float(p.x() - img.Left), float(p.y() - img.Top));
            } else {
                const OverlayLabel& l = Label4[size_t(unit)];
                Label4_MouseDown(unit, button, shift, float(p.x() - l.Left), float(p.y() - l.Top));
            }
            return true;
        }
        Picture1_MouseDown(button, shift, float(p.x()), float(p.y()));
        return true;
    }
    case QEvent::MouseMove:
        // A move has no button of its own, so the held set is passed; presses and releases pass
        // the one button that changed.
        Picture1_MouseMove(ButtonBits(m->buttons()), shift, float(p.x()), float(p.y()));
        return true;
    case QEvent::MouseButtonRelease:
        Picture1_MouseUp(ButtonBits(m->button()), shift, float(p.x()), float(p.y()));
        return true;
    case QEvent::MouseButtonDblClick: {
        // Qt sends the second press of a double click as this event, not as a press, so the
        // Mouse.LastMouseCode tested by the handlers comes from the first press.
        bool onIcon = false;
        if (const int unit = UnitLabelAt(this, p, onIcon)) {
            if (onIcon)
                Image1_DblClick(unit);
            else
                Label4_DblClick(unit);
            return true;
        }
        Picture1_DblClick();
        return true;
    }
    default:
        return false;
    }
}

void frmPic::Picture1_MouseDown(int button, int shift, float x, float y)
{
    // Ctrl alone only takes the focus and shows the panning pointer.
    if (shift == kCtrlBit) {
        // Panning itself starts with the first move in Picture1_MouseMove. This return leaves
        // Mouse.LastMouseCode at the value of an earlier press.
        inFocus = true;
        SetScreenPointer(kPointerSizeAll);
        return;
    }
    // Picture1_MouseMove draws a selection only when this is set.
    inFocus = true;
    const PictureFrame frame = FrameOfPicture(this);
    float lon = 0, lat = 0;
    // Only a point of a map picture has a position; a point of any picture starts
    // a selection there, in the picture's own pixels.
    const bool maps = PixelToLatLon(frame, x, y, lon, lat);
    bool anchor = button != 0 && (maps || Pictype < 3);
    // Shift+left with one Shift-selected unit: the selection starts at the unit.
    if (maps && shift == kShiftBit && button == kLeftButton && LastShiftUnit > 0 && Units.InBounds(LastShiftUnit)) {
        // The unit's position becomes the fixed end, and the move handler is called as for a plain
        // left drag so that it draws the selection to the pointer. If the unit has no pixel in
        // this picture, the press is handled as an ordinary one.
        float ux = 0, uy = 0;
        if (LatLonToPixel(frame, Units(LastShiftUnit).lon, Units(LastShiftUnit).lat, ux, uy)) {
            Mouse.SelX1 = CLng(ux);
            Mouse.SelY1 = CLng(uy);
            Shape2.Visible = true;
            Picture1_MouseMove(kLeftButton, 0, x, y);
            return;
        }
    }
    if (button == kRightButton && Shape2.Visible) {
        if (!maps || (Pictype != 1 && Pictype != 2)) {
            // The enlarged copy is a map picture's: elsewhere the right button
            // leaves the selection as it is.
            anchor = false;
        } else if (shift == kShiftBit) {
            // Shift+right moves the far end of the existing selection to the point; Mouse.SelX1
            // and SelY1 keep the fixed end.
            Picture1_MouseMove(kLeftButton, 0, x, y);
            return;
        } else {
            // The edges count as inside: with left 50 and width 100, x from 50 to 150 asks for the
            // copy. A right press outside returns and keeps the selection.
            SelectionRect r;
            r.left = CInt(Shape2.Left);
            r.top = CInt(Shape2.Top);
            r.width = CLng(Shape2.Width);
            r.height = CLng(Shape2.Height);
            // A selection without area is refused as a small one is: no copy.
            if (!SelectionHasArea(r.width, r.height) || x < r.left || x > r.left + r.width || y < r.top ||
                y > r.top + r.height)
                return;
            // The question and the new window can let events run in which this window is
            // destroyed, so the pointer is checked before any member is touched again.
            QPointer<frmPic> self(this);
            // No ends the gesture; after the copy the cursor goes to the point.
            if (!EnlargedCopy(r) || !self)
                return;
        }
    }
    if (anchor) {
        // Both ends start at the same point, so there is no rectangle until a drag goes beyond a
        // small move.
        HideSelection(this);
        SetStatus(QString());
        Mouse.SelX1 = Mouse.SelX2 = CLng(x);
        Mouse.SelY1 = Mouse.SelY2 = CLng(y);
        // The hooks run code outside this class that may close the window; the pointer is tested
        // after each of them, before members are used.
        QPointer<frmPic> self(this);
        if (maps && PictureMouseHooks.showCursorInfo)
            PictureMouseHooks.showCursorInfo(lon, lat, false);
        if (!self)
            return;
        if (maps && AddingPoints() && PictureMouseHooks.putWaypoint)
            PictureMouseHooks.putWaypoint(this);
        if (!self)
            return;
        RefreshView();
    }
    if (RunLevel == 0) {
        if (PictureMouseHooks.showStereoCursor) {
            PictureMouseHooks.showStereoCursor(this, x, y, 0, false);
        } else {
            for (OverlayShape& s : Shape1)
                s.Visible = false;
            RefreshView();
        }
    }
    // The double-click handlers compare this with 10. Branches that returned earlier leave the
    // previous code in place.
    Mouse.LastMouseCode = MouseCode(button, shift);
}

// False means only that the user declined. A copy that could not be opened or sized still gives
// true, so the caller goes on to place the cursor.
bool frmPic::EnlargedCopy(const SelectionRect& selection)
{
    if (MsgBoxU(QStringLiteral("Створити масштабовані зображення з вибраного?"), 4) != 6)
        return false;
    PicDoc* copy = OpenPicture(QString(), 2, false);
    ShowMadePicture(copy);
    if (!copy || !copy->Picture1)
        return true;
    const QSize client = PictureMouseHooks.mainClientSize ? PictureMouseHooks.mainClientSize() : QSize();
    const QSize box = EnlargedCopySize(QSize(Picture1->Width(), Picture1->Height()), client);
    // The fitted rectangle, not the raw selection, feeds both the stretch and the corner
    // calculation; using different ones would shift the copy's coordinates against its pixels.
    const SelectionRect r = FitSelectionTo(selection, box);
    if (!copy->Picture1->Resize(box.width(), box.height())) {
        // Said so: the copy, which has no picture yet, goes.
        copy->CloseWindow(1);
        return true;
    }
    StretchBltPictures(*Picture1, *copy->Picture1, r.left, r.top, r.width, r.height, 0, 0, box.width(),
                       box.height(), RasterOp::SrcCopy);
    CommitPictureImage(*copy->Picture1);
    LayoutPictureWindow(copy);
    PictureFrame corners;
    EnlargedCopyCorners(FrameOfPicture(this), r, corners);
    copy->lon1 = corners.lon1, copy->lat1 = corners.lat1;
    copy->lon2 = corners.lon2, copy->lat2 = corners.lat2;
    copy->lon3 = corners.lon3, copy->lat3 = corners.lat3;
    copy->lon4 = corners.lon4, copy->lat4 = corners.lat4;
    // This is one of the two kinds whose selection the right button enlarges, so a copy can be
    // taken from the copy.
    copy->Pictype = 2;
    copy->Source = EnlargedCopySource(filename);
    copy->RefreshView();
    return true;
}

// Works in three stages: Ctrl+drag pans and returns, a drag with a button updates the selection,
// and then the status text is built whether or not a button is held.
void frmPic::Picture1_MouseMove(int button, int shift, float x, float y)
{
    // Ctrl+drag pans.
    if (shift == kCtrlBit && button != 0) {
        // The first move of a pan only records the anchor, which then stays fixed. With the anchor
        // at 200 and the pointer at 180, the bar's value grows by 20. Hidden bars are left alone.
        if (!Mouse.Panning) {
            Mouse.PanAnchorX = x;
            Mouse.PanAnchorY = y;
            Mouse.Panning = true;
            SetScreenPointer(kPointerSizeAll);
            return;
        }
        if (!HScroll1->isHidden())
            HScroll1->setValue(CInt(HScroll1->value() + Mouse.PanAnchorX - x));
        if (!VScroll1->isHidden())
            VScroll1->setValue(CInt(VScroll1->value() + Mouse.PanAnchorY - y));
        return;
    }
    // Also covers Ctrl being let go before the button: the first move that is not a pan gives the
    // pointer back.
    if (ScreenPointer == kPointerSizeAll)
        SetScreenPointer(kPointerDefault);
    Mouse.Panning = false;
    // While points are being added, a drag selects only if the object editor is minimized; without
    // that hook it does not select.
    Mouse.SelectAllowed = !AddingPoints() ||
                          (PictureMouseHooks.objectEditorMinimized && PictureMouseHooks.objectEditorMinimized());
    const PictureFrame frame = FrameOfPicture(this);
    if (button != 0 && inFocus && Pictype < 3 && RunLevel == 0 && Mouse.SelectAllowed) {
        Mouse.SelX2 = SelectionCoordinate(x, Picture1->ScaleWidth());
        Mouse.SelY2 = SelectionCoordinate(y, Picture1->ScaleHeight());
        const int32_t dx = Mouse.SelX2 - Mouse.SelX1, dy = Mouse.SelY2 - Mouse.SelY1;
        // Dragging back close to the start removes the selection, and its text is cleared with it
        // so that no old measurement remains.
        if (IsSmallMove(dx, dy)) {
            Mouse.SelectionText.clear();
            HideSelection(this);
        } else {
            // Shape2 takes the rectangle, while the two lines keep the drag's own start and end
            // and so run along the diagonal actually drawn.
            const SelectionRect r = SelectionRectOf(Mouse.SelX1, Mouse.SelY1, Mouse.SelX2, Mouse.SelY2);
            Shape2.Left = r.left;
            Shape2.Top = r.top;
            Shape2.Width = r.width;
            Shape2.Height = r.height;
            for (OverlayLine* l : {&Line3, &Line5}) {
                l->X1 = Mouse.SelX1;
                l->Y1 = Mouse.SelY1;
                l->X2 = Mouse.SelX2;
                l->Y2 = Mouse.SelY2;
                l->Visible = true;
            }
            Shape2.Visible = true;
            Mouse.SelectionText = SelectionReadoutOn(frame, Mouse.SelX1, Mouse.SelY1, Mouse.SelX2, Mouse.SelY2);
        }
        RefreshView();
    }
    // The live read-out; while it is on, the live feeds' lines wait for the pointer to leave.
    QString text;
    float lon = 0, lat = 0;
    const bool readoutOn = PictureMouseHooks.mouseCoordinatesTicked && PictureMouseHooks.mouseCoordinatesTicked();
    HoldStatusForReadout(readoutOn ? this : nullptr);
    // An unchanged position is skipped, which saves the locator and grid lookups below.
    if (readoutOn && PixelToLatLon(frame, x, y, lon, lat) && (lon != Mouse.LastMouseLon || lat != Mouse.LastMouseLat)) {
        LiveReadoutInput in;
        in.format = CoordinateFormat;
        in.lon = lon;
        in.lat = lat;
        in.x = x;
        in.y = y;
        in.scaleHeight = Picture1->ScaleHeight();
        // CoordinateFormat is a bit mask, and each costlier value is worked out only if its bit is
        // set: 2 gives the locator, 8 the elevation, and 10 both.
        if (CoordinateFormat & 2)
            in.locator = FormatLocator(lon, lat);
        if (CoordinateFormat & 8) {
            float gx = 0, gy = 0, elevation = 0;
            uint8_t cover = 0;
            in.onGrid = LatLonToGridCell(lon, lat, gx, gy, elevation, 1, cover);
            in.elevation = elevation;
        }
        text = LiveReadoutText(in);
        Mouse.LastMouseLon = lon;
        Mouse.LastMouseLat = lat;
    }
    if (Shape2.Visible)
        text = Mouse.SelectionText + text;
    // With nothing to show, the status line keeps what another action wrote there.
    if (!text.isEmpty())
        SetStatus(text);
}

// Ends a pan only. The selection stays visible, because a later right press inside it asks for the
// enlarged copy.
void frmPic::Picture1_MouseUp(int, int, float, float)
{
    Mouse.Panning = false;
    if (ScreenPointer == kPointerSizeAll)
        SetScreenPointer(kPointerDefault);
}

// Uses the stored cursor position, since the double click passes no point of its own.
void frmPic::Picture1_DblClick()
{
    if (Mouse.LastMouseCode != 10 || AddingPoints())
        return;
    if (PictureMouseHooks.openMapProperties)
        PictureMouseHooks.openMapProperties(CursorPosition.lon, CursorPosition.lat);
}

void frmPic::Picture2_MouseDown(int, int, float x, float y)
{
    // The grip point is kept relative to Picture2; the window is not resized until the release.
    Mouse.GripX = x;
    Mouse.GripY = y;
}

// The release is compared with the grip point: pressed at x 5 and released at 45, the frame grows
// 40 wide. Any window state other than 0 keeps its size.
void frmPic::Picture2_MouseUp(int, int, float x, float y)
{
    if (WindowState() != 0)
        return;
    QWidget* f = FrameWindow();
    int w = f->width(), h = f->height();
    if (x != Mouse.GripX)
        w += CLng(x - Mouse.GripX);
    if (y != Mouse.GripY)
        h += CLng(y - Mouse.GripY);
    // A drag far to the left or up could make the size negative: width 300 moved by -400 gives
    // -100, which becomes 1.
    f->resize(std::max(w, 1), std::max(h, 1));
}
