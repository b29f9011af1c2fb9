#include "terrain/ui/cursorinfo_ui.h"

#include "geo/corners.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "runtime/ui/uitext_widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

GridViewWindow::GridViewWindow(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("frmGrid"));
    setWindowTitle(QStringLiteral("Сітка висот (м)"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int k = 0; k < 25; ++k) {
        Label1[k] = new QLabel(QStringLiteral("-"), this);
        Label1[k]->setObjectName(QStringLiteral("Label1_%1").arg(k));
        Label1[k]->setAlignment(Qt::AlignCenter);
        Label1[k]->setMinimumWidth(44);
        Label1[k]->setFrameShape(QFrame::Panel);
        if (k == 12)
            Label1[k]->setStyleSheet(QStringLiteral("font-weight: bold"));
        grid->addWidget(Label1[k], k / 5, k % 5);
    }
    outer->addLayout(grid);
    Label2 = new QLabel(QStringLiteral("-"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label4 = new QLabel(QStringLiteral("-"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    outer->addWidget(Label2);
    outer->addWidget(Label4);
    Picture1 = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1->Resize(150, 150);
    Picture1->Cls();
    Picture1View = new PictureBoxView(Picture1, this);
    Picture1View->setFixedSize(150, 150);
    Picture1View->setVisible(false);
    outer->addWidget(Picture1View);
    TranslateForm(this);
}

GridViewWindow::~GridViewWindow() = default;

namespace {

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
    if (!GridView) {
        QWidget* owner = CursorInfoHost.mainWindow ? CursorInfoHost.mainWindow() : nullptr;
        GridView = new GridViewWindow(owner);
        GridView->setAttribute(Qt::WA_DeleteOnClose);
    }
    GridViewWindow* g = GridView;
    for (int k = 0; k < 25; ++k)
        if (g->Label1[k])
            g->Label1[k]->setText(r.cells[size_t(k)]);
    if (g->Label2)
        g->Label2->setText(r.position);
    if (g->Label4)
        g->Label4->setText(r.locator);
    // The magnifier, at most every 0.25 s.
    g->Picture1View->setVisible(g->MagnifierShown);
    const qint64 now = MonotonicMs();
    if (g->MagnifierShown && now >= GridMagnifierDueMs) {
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
    if (!g->isVisible())
        g->show();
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
        if (!LatLonToPixel(FrameOfPicture(d), lon, lat, px, py)) {
            HideMarkers(d);
            d->RefreshView();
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
        d->RefreshView();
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

void RefreshCursorInfo()
{
    ShowCursorInfo(CursorPosition.lon, CursorPosition.lat, false);
}
