// The cursor read-out and the scroll layout of the path viewer.
#include "viewer/cursor.h"

#include "platform/helpers.h"
#include "platform/numeric.h"
#include "viewer/painting.h"

#include <cmath>

// Turns a cursor move into a profile point and places the read-out for it, and separately works
// out which scroll bars a window needs. MoveCursor first updates the caller's index, then reads
// the path and the geometry at that index, so ComputeGeometry must already have run on the same
// path. The new index stays even when nothing is shown.
CursorPlacement MoveCursor(int& cursorIndex, double x, CursorMode mode, const ViewerPath& path,
                           const ProfileGeometry& g, const ViewOptions& options,
                           const std::function<QSize(const QString&)>& labelSize)
{
    CursorPlacement out;
    if (mode == CursorMode::Step) {
        const int k = VMax(1, VMin(kViewerPoints, int(RoundEven(cursorIndex + x))));
        // A distance of 0 marks an unused point, so the cursor stays put; point 1 may itself lie
        // at 0.
        if (path.PointDistance[size_t(k)] > 0 || k == 1)
            cursorIndex = k;
    } else {
        double target = x;
        if (mode == CursorMode::Pixel)
            target = (x - 1) / (g.SW - 4) * (double(g.AxisRight) - g.AxisLeft);
        int i = 2;
        for (; i <= kViewerPoints; ++i) {
            const float d = path.PointDistance[size_t(i)];
            if (d == 0 || d > target)
                break;
        }
        // The loop stops one past the wanted point: with distances 0, 1, 2, 3 and target 2.4 it
        // stops at point 4 and the cursor takes point 3.
        cursorIndex = i - 1;
    }
    if (!(g.AxisRight > 0) || cursorIndex < 1 || cursorIndex > kViewerPoints)
        return out;

    const size_t c = size_t(cursorIndex);
    out.px = int(std::lround(g.DistanceToX(path.PointDistance[c])));
    float h = path.PointElevation[c];
    if (options.Vegetation)
        h += path.PointClutterHeight[c];
    // The bulge moves only the label; the caption gives h without it.
    out.labelTop = int(std::lround(options.CurvatureOnGround ? g.HeightToY(h + g.EarthBulge[c]) : g.HeightToY(h)));
    const QString lb = ViewerLineBreak();
    out.caption = ViewerNumber(path.PointDistance[c], 1, 1) + QStringLiteral(" km") + lb + ViewerNumber(h, 1, 1)
                  + QStringLiteral(" m") + lb + ViewerNumber(g.ClearanceRatio[c], 1, 1) + QStringLiteral("F1");
    const QSize size = labelSize ? labelSize(out.caption) : QSize();
    if (out.px <= g.SW / 2.0) {
        out.labelLeft = out.px;
    } else {
        out.labelLeft = out.px - size.width();
        out.alignRight = true;
    }
    if (out.labelTop + size.height() > g.SH)
        out.labelTop -= size.height();
    out.shown = true;
    return out;
}

ScrollLayout LayoutScrollArea(QSize avail, QSize picture, int hBarHeight, int vBarWidth)
{
    ScrollLayout s;
    int aw = avail.width(), ah = avail.height();
    int nw = picture.width(), nh = picture.height();
    // A bar narrows the other direction and may force the second bar, hence the loop. Window
    // 100×100, picture 120×95, bars 10: the horizontal bar leaves height 90, so the vertical one
    // follows and 90×90 stays visible.
    while (aw < nw || ah < nh) {
        if (aw < nw) {
            nw = aw;
            if (!s.hBar) {
                s.hBar = true;
                ah -= hBarHeight;
            }
        }
        if (ah < nh) {
            nh = ah;
            if (!s.vBar) {
                s.vBar = true;
                aw -= vBarWidth;
            }
        }
    }
    s.neededWidth = nw;
    s.neededHeight = nh;
    s.hMax = picture.width() - nw;
    s.vMax = picture.height() - nh;
    s.corner = s.hBar && s.vBar;
    return s;
}
