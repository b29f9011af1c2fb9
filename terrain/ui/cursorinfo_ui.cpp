#include "terrain/ui/cursorinfo_ui.h"

#include "geo/corners.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/project3d.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "runtime/ui/uitext_widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>
#include <cmath>

namespace {

// False while a read-out may only fill an elevation grid view that is open.
bool gridViewMayOpen = true;

bool IsStereo(const PicDoc* d)
{
    return d->Source.startsWith(QLatin1String("stereo"), Qt::CaseInsensitive);
}

void HideMarkers(PicDoc* d)
{
    d->Line1.Visible = false;
    d->Line2.Visible = false;
    d->Line3.Visible = false;
    d->Line5.Visible = false;
    d->Shape2.Visible = false;
}

void FillGridView(const CursorReadout& r, float lon, float lat)
{
    if (!GridWindowHooks.showCursorInfo)
        GridWindowHooks.showCursorInfo = ShowCursorInfo;
    if (!GridView && !gridViewMayOpen)
        return;
    if (!GridView && !CreateGridView())
        return;
    frmGrid* g = GridView;
    for (int k = 0; k < 25; ++k)
        if (g->Label1[k])
            g->Label1[k]->setText(r.cells[size_t(k)]);
    if (g->Label2)
        g->Label2->setText(r.position);
    if (g->Label4)
        g->Label4->setText(r.locator);
    // The magnifier, at most every 0.25 s.
    g->Picture1View->setVisible(GridMagnifierShown);
    const qint64 now = MonotonicMs();
    if (GridMagnifierShown && now >= GridMagnifierDueMs) {
        PicDoc* active = CursorInfoHost.activePicture ? CursorInfoHost.activePicture() : nullptr;
        if (active && PictureIsOpen(active)) {
            GridMagnifierDueMs = now + 250;
            g->Picture1->Cls();
            float px = 0, py = 0;
            if (active->Picture1 && LatLonToPixel(FrameOfPicture(active), lon, lat, px, py))
                StretchBltPictures(*active->Picture1, *g->Picture1, int32_t(std::lrint(px - 25)),
                                   int32_t(std::lrint(py - 25)), 50, 50, 0, 0, 150, 150, RasterOp::SrcCopy);
            g->Picture1->Refresh();
        }
    }
    if (!g->isVisible() && gridViewMayOpen)
        g->show();
}

// The cursor markers of a picture as they stand, to repaint only the pixels of
// those that moved, appeared or went.
struct Markers {
    OverlayLine line1, line2, line3, line5;
    OverlayShape shape2;
};

Markers MarkersOf(const PicDoc* d)
{
    return {d->Line1, d->Line2, d->Line3, d->Line5, d->Shape2};
}

bool Same(const OverlayLine& a, const OverlayLine& b)
{
    return a.Visible == b.Visible && a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 &&
           a.BorderColor == b.BorderColor && a.BorderWidth == b.BorderWidth;
}

bool Same(const OverlayShape& a, const OverlayShape& b)
{
    return a.Visible == b.Visible && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
           a.Height == b.Height && a.Shape == b.Shape && a.BorderColor == b.BorderColor &&
           a.BorderWidth == b.BorderWidth;
}

void RefreshArea(PicDoc* d, const QRect& area)
{
    if (!area.isEmpty())
        d->RefreshViewArea(area);
}

void RefreshMarkers(PicDoc* d, const Markers& before)
{
    const Markers now = MarkersOf(d);
    const std::pair<const OverlayLine*, const OverlayLine*> lines[] = {
        {&before.line1, &now.line1}, {&before.line2, &now.line2},
        {&before.line3, &now.line3}, {&before.line5, &now.line5}};
    for (const auto& [was, is] : lines)
        if (!Same(*was, *is)) {
            RefreshArea(d, OverlayLineArea(*was));
            RefreshArea(d, OverlayLineArea(*is));
        }
    if (!Same(before.shape2, now.shape2)) {
        RefreshArea(d, OverlayShapeArea(before.shape2));
        RefreshArea(d, OverlayShapeArea(now.shape2));
    }
}

void PlaceCrosses(float lon, float lat)
{
    PicDoc* active = CursorInfoHost.activePicture ? CursorInfoHost.activePicture() : nullptr;
    for (PicDoc* d : PictureWindows()) {
        if (!d || !d->Picture1)
            continue;
        float px = 0, py = 0;
        if (d->Pictype == 3) {
            const bool shown = ProjectTo3DPictureHook &&
                               ProjectTo3DPictureHook(d, lon, lat, CursorPosition.elevation, px, py);
            if (!shown) {
                HideMarkers(d);
            } else {
                d->Line1.X1 = d->Line1.X2 = px;
                d->Line1.Y1 = d->Picture1->ScaleTop();
                d->Line1.Y2 = py;
                d->Line1.Visible = true;
                d->Line2.Visible = false;
            }
            d->RefreshView();
            continue;
        }
        const Markers before = MarkersOf(d);
        if (!LatLonToPixel(FrameOfPicture(d), lon, lat, px, py)) {
            HideMarkers(d);
            RefreshMarkers(d, before);
            continue;
        }
        const PictureBox& b = *d->Picture1;
        d->Line1.X1 = d->Line1.X2 = px;
        d->Line1.Y1 = b.ScaleTop();
        d->Line1.Y2 = b.ScaleTop() + b.ScaleHeight();
        d->Line2.Y1 = d->Line2.Y2 = py;
        d->Line2.X1 = b.ScaleLeft();
        d->Line2.X2 = b.ScaleLeft() + b.ScaleWidth();
        if (IsStereo(d)) {
            d->Line1.Visible = false;
            d->Line2.Visible = false;
        } else {
            d->Line1.Visible = true;
            d->Line2.Visible = true;
            if (d == active) {
                const QString s = d->CurSig(int16_t(std::lrint(px)), int16_t(std::lrint(py)));
                if (!s.isEmpty())
                    SetHostReadout(HostReadout() + QStringLiteral(" S=") + s);
            }
        }
        RefreshMarkers(d, before);
    }
}

}  // namespace

void ShowCursorInfo(float lon, float lat, bool scroll)
{
    if (RunLevel > 0)
        return;
    const CursorReadout r = ComputeCursorReadout(lon, lat);
    SetHostReadout(r.line);
    LastDecLat = r.decLat;
    LastDecLon = r.decLon;
    if (CursorInfoHost.setDecimal)
        CursorInfoHost.setDecimal(r.decLat, r.decLon);
    if (CursorInfoHost.gridTicked && CursorInfoHost.gridTicked())
        FillGridView(r, lon, lat);
    PlaceCrosses(lon, lat);
    if (scroll)
        FindPicture(QString());
}

void ShowStartReadout(float lon, float lat)
{
    gridViewMayOpen = false;
    ShowCursorInfo(lon, lat, false);
    gridViewMayOpen = true;
}

void RefreshCursorInfo()
{
    ShowCursorInfo(CursorPosition.lon, CursorPosition.lat, false);
}
