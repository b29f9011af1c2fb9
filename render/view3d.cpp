#include "render/view3d.h"

#include "network/netmodel.h"
#include "network/netproject.h"   // DefaultMapWidth, DefaultMapHeight
#include "picture/bitmaps.h"
#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"     // FileNameOfPath
#include "platform/numbertext.h"
#include "platform/numeric.h"
#include "render/settings_vars.h" // NetHeight
#include "runtime/commandindex.h" // ActiveChildWindow
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"   // DegreeSign
#include "terrain/mapmodel.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

View3DType View3D;
View3DProjectionType View3DProjection;
std::int64_t Pic3DCount = 0;

namespace {

const QRgb kGrey = qRgb(128, 128, 128);

// Holds v to lo..hi; a value that is no number takes lo.
float Limit(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

float RoundHalfEven(double v) { return float(RoundEven(v)); }

// The filled quadrilaterals and rectangles of the 3-D drawing and the preview:
// no outline unless asked, no antialiasing, odd-even fill.
void FillPolygon(PictureBox& box, const QPolygon& polygon, QRgb fill, bool outline)
{
    if (!box.HasSurface())
        return;
    QPainter p(&box.Image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(outline ? QPen(Qt::black, 1) : QPen(Qt::NoPen));
    p.setBrush(QColor(fill));
    p.drawPolygon(polygon, Qt::OddEvenFill);
}

void FillBox(PictureBox& box, QRgb colour)
{
    if (box.HasSurface())
        box.Image.fill(colour);
}

}  // namespace

View3DBlock SaveView3DBlock()
{
    const View3DType& v = View3D;
    return {v.ReliefExaggeration, v.VerticalAngle, v.HorizontalAngle, v.RelativeDistance, v.Perspective,
            v.MapSizeKm,          v.TargetX,       v.TargetY,         v.PictureWidth,     v.PictureHeight,
            v.ReferenceElevation};
}

void RestoreView3DBlock(const View3DBlock& b)
{
    View3DType& v = View3D;
    v.ReliefExaggeration = b.ReliefExaggeration;
    v.VerticalAngle = b.VerticalAngle;
    v.HorizontalAngle = b.HorizontalAngle;
    v.RelativeDistance = b.RelativeDistance;
    v.Perspective = b.Perspective;
    v.MapSizeKm = b.MapSizeKm;
    v.TargetX = b.TargetX;
    v.TargetY = b.TargetY;
    v.PictureWidth = b.PictureWidth;
    v.PictureHeight = b.PictureHeight;
    v.ReferenceElevation = b.ReferenceElevation;
}

void Set3DView(bool clamp)
{
    View3DType& v = View3D;
    if (clamp) {
        v.Perspective = Limit(v.Perspective, 1, 5);
        v.ReliefExaggeration = Limit(v.ReliefExaggeration, 0.001f, 10);
        v.RelativeDistance = Limit(v.RelativeDistance, 200, 3000);
        v.VerticalAngle = Limit(v.VerticalAngle, 0, 89);
        v.HorizontalAngle = Limit(v.HorizontalAngle, 0, 359);
        v.MapSizeKm = Limit(v.MapSizeKm, 0.1f, 4000);
    } else {
        v.ReliefExaggeration = 1;
        v.VerticalAngle = 40;
        v.HorizontalAngle = 10;
        v.RelativeDistance = 850;
        v.Perspective = 1;
        v.MapSizeKm = 10;
        v.PictureWidth = std::int16_t(DefaultMapWidth());
        v.PictureHeight = std::int16_t(DefaultMapHeight());
        v.TargetX = float(v.PictureWidth) / 2;
        v.TargetY = float(v.PictureHeight) / 2;
    }
    const int nx = ElevationGrid.UpperX();
    const int ny = ElevationGrid.UpperY();
    const double h = double(v.HorizontalAngle) * num::kPi / 180;
    const double a = double(v.VerticalAngle) * num::kPi / 180;
    View3DProjectionType& m = View3DProjection;
    m.m11 = float(std::cos(h));
    m.m12 = float(std::sin(h));
    m.HeightOrigin = v.ReferenceElevation;
    m.m21 = float(std::sin(h) * std::cos(a));
    m.m22 = float(-std::cos(h) * std::cos(a));
    m.m23 = float(-std::sin(a));
    m.m31 = float(std::sin(h) * std::sin(a));
    m.m32 = float(-std::cos(h) * std::sin(a));
    m.m33 = float(std::cos(a));
    m.ScreenOriginX = v.TargetX;
    m.ScreenOriginY = v.TargetY;
    m.GridCentreX = RoundHalfEven(nx / 2.0);
    m.GridCentreY = RoundHalfEven(ny / 2.0);
    m.FocalLength = v.Perspective * 1000;
    m.ViewDistance = v.RelativeDistance * v.Perspective;
    m.HeightScale = float(double(v.ReliefExaggeration) / double(v.MapSizeKm) * ny / 1000);
}

bool Project3D(float x, float y, float z, QPoint& point)
{
    const View3DProjectionType& m = View3DProjection;
    const float dx = x - m.GridCentreX;
    const float dy = m.GridCentreY - y;
    const float dz = (z - m.HeightOrigin) * m.HeightScale;
    const double d = double(m.m31) * dx + double(m.m32) * dy - double(m.m33) * dz + double(m.ViewDistance);
    if (!(d > 1))
        return false;
    const double k = double(m.FocalLength) / d;
    const double px = k * (double(m.m11) * dx + double(m.m12) * dy) + double(m.ScreenOriginX);
    const double py = double(m.ScreenOriginY) - k * (double(m.m21) * dx + double(m.m22) * dy - double(m.m23) * dz);
    if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 2e9 || std::fabs(py) > 2e9)
        return false;
    point = QPoint(int(RoundEven(px)), int(RoundEven(py)));
    return true;
}

bool SweepCells3D(int nx, int ny, float horizontalAngle, const std::function<void(int x, int y)>& cell,
                  const std::function<bool(int outer, float progress)>& lineDone)
{
    const float h = horizontalAngle;
    if (!(h <= 360) || nx <= 0 || ny <= 0)
        return true;
    // The sector: 0 for H < 45, ..., 7 for 315 <= H <= 360.
    const int sector = h < 0 ? 0 : std::min(7, int(h / 45));
    // Outer over rows (y) or columns (x); each loop down (from the high index) or up.
    struct Order {
        bool outerY;
        bool outerDown;
        bool innerDown;
    };
    static constexpr Order orders[8] = {
        {true, true, true},    // H < 45: y down, x down
        {false, true, true},   // 45..90: x down, y down
        {false, true, false},  // 90..135: x down, y up
        {true, false, true},   // 135..180: y up, x down
        {true, false, false},  // 180..225: y up, x up
        {false, false, false}, // 225..270: x up, y up
        {false, false, true},  // 270..315: x up, y down
        {true, true, false},   // 315..360: y down, x up
    };
    const Order o = orders[sector];
    const int outerCount = o.outerY ? ny : nx;
    const int innerCount = o.outerY ? nx : ny;
    for (int i = 0; i < outerCount; ++i) {
        const int outer = o.outerDown ? outerCount - 1 - i : i;
        for (int j = 0; j < innerCount; ++j) {
            const int inner = o.innerDown ? innerCount - 1 - j : j;
            if (o.outerY)
                cell(inner, outer);
            else
                cell(outer, inner);
        }
        // The progress value of the outer line.
        float progress = 0;
        if (o.outerY)
            progress = float(nx) * float(o.outerDown ? ny - outer : outer);
        else
            progress = float(ny) * float(o.outerDown ? nx - outer : outer);
        if (lineDone && !lineDone(outer, progress))
            return false;
    }
    return true;
}

namespace {

// The window the 3-D picture goes into: a new picture window, or the active one
// when it holds an open picture; null when there is none.
PicDoc* Window3DTarget()
{
    if (!View3D.DrawIntoNewPicture) {
        PicDoc* active = dynamic_cast<PicDoc*>(ActiveChildWindow());
        return active && PictureIsOpen(active) ? active : nullptr;
    }
    PicDoc* target = OpenPicture(QString(), -1, false);
    if (!target)
        return nullptr;
    ++Pic3DCount;
    target->Source = QStringLiteral("3D зображення");
    target->filename = QStringLiteral("Pic3D") + QString::number(Pic3DCount) + QLatin1Char('.') +
                       GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
    target->SetCaption(FileNameOfPath(target->filename));
    ShowMadePicture(target);
    return target;
}

// The target's picture at the size of the view; false when memory could not hold
// it (said so): a new window, which has no picture yet, goes then, a picture drawn
// into stays as it was.
bool Size3DTarget(PicDoc* target)
{
    if (!target->Picture1)
        target->InitSurfaces(nullptr);
    // The window ignores its activation while the picture is resized.
    RunLevel = -1;
    target->Pictype = 3;
    target->Picture1->SetScaleMode(ScaleModes::Pixels);
    const bool sized = target->Picture1->Resize(View3D.PictureWidth, View3D.PictureHeight);
    target->Relayout();
    RunLevel = 0;
    if (!sized && View3D.DrawIntoNewPicture)
        target->CloseWindow(1);
    return sized;
}

// The target's picture emptied to grey at the size of the view and shown; false
// when memory could not hold it (said so).
bool Clear3DPicture(PicDoc* target)
{
    PictureBox& box = *target->Picture1;
    target->PicLoad(QString());
    if ((box.Width() != View3D.PictureWidth || box.Height() != View3D.PictureHeight || !box.HasSurface()) &&
        !box.Resize(View3D.PictureWidth, View3D.PictureHeight))
        return false;
    box.SetScaleMode(ScaleModes::Pixels);
    box.DrawMode = DrawModes::CopyPen;
    box.DrawWidth = 1;
    box.ForeColor = 0;
    box.FillStyle = 0;
    box.FillColor = 0x808080;
    FillBox(box, kGrey);
    box.Visible = true;
    target->Relayout();
    box.Refresh();
    target->RefreshView();
    LetEventsRun();
    return true;
}

// The map's corners and the view the picture is drawn with, kept by its window.
void Keep3DView(PicDoc* target, int nx, int ny)
{
    target->lon1 = MapCorners.lon1;
    target->lon2 = MapCorners.lon2;
    target->lon3 = MapCorners.lon3;
    target->lon4 = MapCorners.lon4;
    target->lat1 = MapCorners.lat1;
    target->lat2 = MapCorners.lat2;
    target->lat3 = MapCorners.lat3;
    target->lat4 = MapCorners.lat4;
    target->amplx = View3D.ReliefExaggeration;
    target->phi = View3D.VerticalAngle;
    target->theta = View3D.HorizontalAngle;
    target->disto = View3D.RelativeDistance;
    target->aper = View3D.Perspective;
    target->size = View3D.MapSizeKm;
    target->ofx = View3D.TargetX;
    target->ofy = View3D.TargetY;
    target->w3 = float(nx);
    target->h3 = float(ny);
    target->q3 = View3DProjection.HeightScale;
    target->hmoy = View3D.ReferenceElevation;
}

// Every cell of the grid as a quadrilateral in the colour of its pixel of the
// source picture (cell (x, y) takes pixel (x + 1, ny - y + 1)), the far cells
// first; false when stopped or the window went.
bool Draw3DCells(PicDoc* target, const PixelArray& pixels, int nx, int ny)
{
    PictureBox& box = *target->Picture1;
    const ElevationGridType& grid = ElevationGrid;
    QPainter painter(&box.Image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    QPolygon quad(4);
    const auto cell = [&](int x, int y) {
        const int32_t colour = pixels(x + 1, ny - y + 1);
        QPoint p0, p1, p2, p3;
        if (!Project3D(float(x), float(y), grid(x, y), p0) || !Project3D(float(x + 1), float(y), grid(x + 1, y), p1) ||
            !Project3D(float(x + 1), float(y + 1), grid(x + 1, y + 1), p2) ||
            !Project3D(float(x), float(y + 1), grid(x, y + 1), p3))
            return;
        quad.setPoint(0, p0);
        quad.setPoint(1, p1);
        quad.setPoint(2, p2);
        quad.setPoint(3, p3);
        painter.setBrush(QColor((colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
        painter.drawPolygon(quad, Qt::OddEvenFill);
    };
    const auto lineDone = [&](int outer, float progress) {
        if (outer % 10 == 0) {
            box.Refresh();
            ShowProgress(progress);
        }
        LetEventsRun();
        return RunLevel != 0 && PictureIsOpen(target);
    };
    return SweepCells3D(nx, ny, View3D.HorizontalAngle, cell, lineDone);
}

}  // namespace

void Draw3DPicture()
{
    PicDocRef source = SourcePicture.data();
    const int nx = ElevationGrid.UpperX();
    const int ny = ElevationGrid.UpperY();
    // The colours, read before any window is touched (the source may be the
    // picture drawn into): the source must be at least nx wide and ny + 1 high.
    PixelArray pixels;
    const bool readable = source && PictureIsOpen(source) && source->dib && DibToPixels(source->dib, pixels, false) &&
                          pixels.width >= nx && pixels.height >= ny + 1;
    const QString noSource = QStringLiteral("Немає дійсного джерельного 2D зображення");
    if (!readable && !View3D.DrawIntoNewPicture) {
        // A picture drawn into stays as it was.
        SetStatus(noSource);
        return;
    }
    PicDoc* target = Window3DTarget();
    if (!target || !Size3DTarget(target))
        return;

    OperationScope op(OperationCode::Draw3D);
    View3D.MapSizeKm = MapRecord.size;
    View3D.ReferenceElevation = MapRecord.hmoy;
    Set3DView(true);
    if (!Clear3DPicture(target))
        return;   // said so
    Keep3DView(target, nx, ny);
    if (!readable) {
        // The new picture shows the grey background only.
        op.End();
        SetStatus(noSource);
        return;
    }
    const bool finished = Draw3DCells(target, pixels, nx, ny);
    if (!PictureIsOpen(target))
        return;
    target->Picture1->Refresh();
    if (finished)
        CommitPictureImage(*target->Picture1);
}

bool ProjectTo3DPicture(PicDoc* window, float lon, float lat, float elevation, float& x, float& y)
{
    if (!window || window->Pictype != 3)
        return false;
    const double u = (double(lon) - window->lon1) / (double(window->lon2) - window->lon1);
    const double v = (double(lat) - window->lat4) / (double(window->lat1) - window->lat4);
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
        return false;
    View3D.ReliefExaggeration = window->amplx;
    View3D.Perspective = window->aper;
    View3D.RelativeDistance = window->disto;
    View3D.TargetX = window->ofx;
    View3D.TargetY = window->ofy;
    View3D.VerticalAngle = window->phi;
    View3D.MapSizeKm = window->size;
    View3D.HorizontalAngle = window->theta;
    View3D.ReferenceElevation = window->hmoy;
    Set3DView(true);
    View3DProjection.GridCentreX = RoundHalfEven(0.5 * window->w3);
    View3DProjection.GridCentreY = RoundHalfEven(0.5 * window->h3);
    View3DProjection.HeightScale = window->q3;
    QPoint p;
    if (!Project3D(float(window->w3 * u), float(window->h3 * v), elevation, p))
        return false;
    x = float(p.x());
    y = float(p.y());
    return true;
}

PreviewGeometry PreviewBoxGeometry(double pictureWidth, double pictureHeight)
{
    PreviewGeometry g;
    if (!(pictureWidth > 0) || !(pictureHeight > 0))
        return g;
    if (207.0 / 143.0 >= pictureWidth / pictureHeight) {
        g.height = 145;
        g.top = 8;
        g.width = pictureWidth / pictureHeight * 143 + 2;
        g.left = (209 - g.width) / 2 + 8;
    } else {
        g.width = 209;
        g.left = 8;
        g.height = pictureHeight / pictureWidth * 207 + 2;
        g.top = (145 - g.height) / 2 + 8;
    }
    return g;
}

void Draw3DPreview(PictureBox& box)
{
    const double pw = View3D.PictureWidth, ph = View3D.PictureHeight;
    const PreviewGeometry g = PreviewBoxGeometry(pw, ph);
    box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    // The surface is the inner area, inside the box's one-pixel border.
    box.Move(int(std::lrint(g.left)) + 1, int(std::lrint(g.top)) + 1);
    const int iw = std::max(1, int(RoundEven(g.width - 2)));
    const int ih = std::max(1, int(RoundEven(g.height - 2)));
    if (!box.Resize(iw, ih))
        return;   // said so; the preview keeps what it showed
    FillBox(box, kGrey);
    if (pw <= 0 || ph <= 0) {
        box.Refresh();
        return;
    }
    const double sx = iw / pw, sy = ih / ph;
    const int nx = ElevationGrid.UpperX(), ny = ElevationGrid.UpperY();
    const auto face = [&](float z, QRgb fill) {
        const float cx[4] = {0, float(nx), float(nx), 0};
        const float cy[4] = {0, 0, float(ny), float(ny)};
        QPolygon poly(4);
        for (int i = 0; i < 4; ++i) {
            QPoint p;
            if (!Project3D(cx[i], cy[i], z, p))
                return;
            poly.setPoint(i, int(RoundEven(p.x() * sx)), int(RoundEven(p.y() * sy)));
        }
        FillPolygon(box, poly, fill, true);
    };
    face(MapRecord.hmin, qRgb(192, 192, 192));
    face(MapRecord.hmax, qRgb(0, 255, 0));
    const float half = float(nx) / 2, mid = float(ny) / 2;
    QPoint a, b;
    if (Project3D(half, mid + 0.2f * (float(ny) - mid), MapRecord.hmax, a) &&
        Project3D(half, mid + 0.8f * (float(ny) - mid), MapRecord.hmax, b) && box.HasSurface()) {
        QPainter p(&box.Image);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(RoundEven(a.x() * sx), RoundEven(a.y() * sy)),
                   QPointF(RoundEven(b.x() * sx), RoundEven(b.y() * sy)));
    }
    box.Refresh();
}

QStringList View3DCaptions()
{
    const View3DType& v = View3D;
    return {QStringLiteral("Горизонтальний кут") + FormatNumber(v.HorizontalAngle, QStringLiteral(" 000")) + DegreeSign,
            QStringLiteral("Вертикальний кут") + FormatNumber(v.VerticalAngle, QStringLiteral(" 00")) + DegreeSign,
            QStringLiteral("Відносна відстань") + FormatNumber(v.RelativeDistance, QStringLiteral(" 000")),
            QStringLiteral("Перебільшення полегшення") + FormatNumber(v.ReliefExaggeration, QStringLiteral(" 0")),
            QStringLiteral("Ефект перспективи") + FormatNumber(v.Perspective, QStringLiteral(" 0"))};
}

QString NetHeightCaption(float netHeight)
{
    return QStringLiteral("Покриття мережі ") + PlainFloatText(netHeight) + QStringLiteral("m");
}

void RaiseNetHeightToUnits()
{
    for (const UnitRecord& u : Units.raw())
        if (u.flags != 0 && u.elevation > NetHeight)
            NetHeight = u.elevation;
}
