// Clicks on the unit labels and icons of a picture window and on its
// information label: link ends, selection with Shift, moving a unit to the
// cursor, the unit's note or APRS report, and the unit properties window. The
// model side is network/unitclicks.h.
#include "picture/ui/picwindow.h"

#include "geo/cursorinfo.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "network/unitclicks.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/pictureboxview.h"
#include "platform/clock.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <QPointer>

namespace {

// Unloads the grid view and the radio link window.
void CloseGridAndLink()
{
    if (PictureMouseHooks.closeGridAndLink) {
        PictureMouseHooks.closeGridAndLink();
        return;
    }
    UnloadGridView();
    UnloadRegisteredWindow(QStringLiteral("frmLink"));
}

}  // namespace

void frmPic::Label4_MouseDown(int index, int button, int shift, float x, float y)
{
    if (index < 1 || size_t(index) >= Label4.size())
        return;
    QPointer<frmPic> self(this);
    CurrentUnit = int16_t(index);
    if (shift == kCtrlBit) {
        if (PickLinkEnd(index, button, Mouse.LinkPickToggle) && PictureMouseHooks.openLinkWindow)
            PictureMouseHooks.openLinkWindow(PlotUnits.unitA, PlotUnits.unitB);
    } else if (shift == kShiftBit) {
        SetStatus(ToggleUnitSelection(index));
    } else if (button == kRightButton) {
        CloseGridAndLink();
        const QString name = StoreUnitNameTrimmed(index);
        if (Units.InBounds(index) && Units(index).locked != 0) {
            MsgBoxU(UnitLockedMessage(name), 48);
        } else if (MsgBoxU(MoveUnitQuestion(name), 36) == 6) {
            for (PicDoc* d : PictureWindows())
                d->PicCls();
            const ProjectEdit edit;   // the user moved the unit
            SetUnitPosition(CursorPosition.lon, CursorPosition.lat);
        }
    } else {
        const QString text = UnitInfoText(index);
        Mouse.FrontUnit = index;
        if (!text.isEmpty()) {
            Label1.Caption = text;
            const double width = OverlayLabelRect(Label1).width();
            Label1.Left = InfoLabelLeft(Label4[size_t(index)].Left, Picture1->ScaleWidth(), width);
            Label1.Visible = true;
            InfoLabelShownAt = MonotonicMs();
        } else {
            Label1.Visible = false;
        }
        RefreshView();
        if (shift & kAltBit) {
            const OverlayLabel& l = Label4[size_t(index)];
            Picture1_MouseDown(button, shift, float(x + l.Left), float(y + l.Top));
        }
    }
    if (self)
        Mouse.LastMouseCode = MouseCode(button, shift);
}

void frmPic::Image1_MouseDown(int index, int button, int shift, float x, float y)
{
    if (index < 1 || size_t(index) >= Image1.size() || size_t(index) >= Label4.size())
        return;
    // The point relative to the unit's label.
    const float lx = float(Image1[size_t(index)].Left - Label4[size_t(index)].Left) + x;
    const float ly = float(Image1[size_t(index)].Top - Label4[size_t(index)].Top) + y;
    Label4_MouseDown(index, button, shift, lx, ly);
}

void frmPic::Label4_DblClick(int index)
{
    if (Mouse.LastMouseCode != 10)
        return;
    CloseGridAndLink();
    CurrentUnit = int16_t(index);
    if (PictureMouseHooks.openUnitWindow)
        PictureMouseHooks.openUnitWindow();
}

void frmPic::Image1_DblClick(int index)
{
    Label4_DblClick(index);
}

void frmPic::Label1_Click()
{
    Label1.Visible = false;
    RefreshView();
}
