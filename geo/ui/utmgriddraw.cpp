/*
 * Draws a planned UTM grid onto a picture window line by line. The plan is made first and decides
 * whether to stay silent, refuse with a message or draw. RunLevel carries the user's stop: events
 * run after each line, and once it is 0 the loop ends and both report and keep question are
 * skipped.
 */
#include "geo/ui/utmgriddraw.h"

#include "geo/utmgrid.h"
#include "picture/ui/picwindow.h"
#include "render/legend.h"
#include "render/keep.h"
#include "render/overlay_support.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Lines further out than this are no lines of the picture.
constexpr double kPixelLimit = 1e6;

// One bad coordinate rejects the whole line; it is not clipped.
bool Drawable(const UtmGridSegment& s)
{
    for (double v : {s.x1, s.y1, s.x2, s.y2})
        if (!std::isfinite(v) || std::fabs(v) > kPixelLimit)
            return false;
    return true;
}

}  // namespace

void DrawUtmGrid(frmPic* window, int16_t choice, uint32_t colour, float customSpacing)
{
    // No OperationScope exists yet on the early ways out, so each calls EndOperation itself.
    if (!window || !window->Picture1 || window->Pictype > 2) {
        EndOperation();
        return;
    }
    window->PicCls();
    const UtmGridPlan plan = PlanUtmGrid(FrameOfPicture(window), choice, customSpacing);
    if (!plan.usable) {
        EndOperation();
        return;
    }
    if (plan.tooLarge) {
        MsgBoxU(QStringLiteral("Занадто велика область, щоб Малювати сітку"), 48);
        EndOperation();
        return;
    }
    if (plan.otherZone)
        MsgBoxU(QStringLiteral("Сітка поширюється на сусідню зону"), 48);

    PictureBox* box = window->Picture1;
    box->DrawStyle = 0;
    box->DrawMode = DrawModes::CopyPen;
    box->DrawWidth = 1;
    OperationScope op(OperationCode::DrawMap);
    // The grid lies under the legend.
    LegendOnTop legend(box);
    const int64_t n = plan.SegmentCount();
    for (int64_t i = 0; i < n; ++i) {
        const UtmGridSegment s = plan.Segment(i);
        if (Drawable(s))
            box->Line(s.x1, s.y1, s.x2, s.y2, int64_t(colour & 0xFFFFFF));
        LetEventsRun();
        if (RunLevel == 0)
            break;
    }
    // The legend goes back on top before the picture is refreshed and offered for keeping.
    legend.Restore();
    box->Refresh();
    if (RunLevel != 0) {
        MsgBoxU(plan.report, 0);
        CommitOverlay(box, QStringLiteral("Сітка UTM"));
    }
}
