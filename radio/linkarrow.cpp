#include "radio/linkarrow.h"

#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "picture/project3d.h"
#include "radio/linkgeometry.h"
#include "runtime/operation.h"   // SetStatus

#include <cmath>

namespace {

constexpr double kHeadAngle = 2.7;     // radians from the direction, each side
constexpr double kHeadLength = 30.0;   // pixels from the midpoint
constexpr uint32_t kOutlineColour = 0;
constexpr int kArrowWidth = 2, kOutlineWidth = 4;

float NetsHeight() { return NetDrawHooks.NetHeight ? NetDrawHooks.NetHeight() : 2000.0f; }

void SetSegment(OverlayLine& l, double x1, double y1, double x2, double y2)
{
    l.X1 = x1, l.Y1 = y1, l.X2 = x2, l.Y2 = y2;
}

// Mast and name of a unit on a perspective picture.
void MastOf(PicDoc* w, int unit, bool name)
{
    if (!Units.InBounds(unit) || !w->Picture1 || !ProjectTo3DPictureHook)
        return;
    const UnitRecord& u = Units(unit);
    float gx, gy, tx, ty;
    if (!ProjectTo3DPictureHook(w, u.lon, u.lat, u.elevation, gx, gy)
        || !ProjectTo3DPictureHook(w, u.lon, u.lat, 1.5f * NetsHeight(), tx, ty))
        return;
    PictureBox& box = *w->Picture1;
    if (!name) {
        box.DrawStyle = 0;
        box.DrawWidth = 3;
        GdiLine(box, gx, gy, tx, ty, uint32_t(u.backcolor) & 0xFFFFFF);
        box.DrawWidth = 1;
        return;
    }
    const QString text = u.name.trimmed();
    const double wd = box.TextWidth(text), ht = box.TextHeight(text);
    const double x = tx - wd / 2, y = ty - ht;
    box.Line(x + wd, y + ht - 1, x, y, uint32_t(u.backcolor) & 0xFFFFFF, true, true);
    box.ForeColor = uint32_t(u.forecolor) & 0xFFFFFF;
    box.CurrentX = x;
    box.CurrentY = y;
    box.FontTransparent = true;
    box.Print(text);
}

}  // namespace

LinkArrowShape LinkArrowGeometry(double xA, double yA, double xB, double yB)
{
    LinkArrowShape s;
    s.theta = AngleOf(xB - xA, yA - yB);
    s.mx = (xA + xB) / 2;
    s.my = (yA + yB) / 2;
    s.h1x = s.mx + kHeadLength * std::cos(s.theta - kHeadAngle);
    s.h1y = s.my - kHeadLength * std::sin(s.theta - kHeadAngle);
    s.h2x = s.mx + kHeadLength * std::cos(s.theta + kHeadAngle);
    s.h2y = s.my - kHeadLength * std::sin(s.theta + kHeadAngle);
    return s;
}

void HideLinkLine(PicDoc* window)
{
    if (!window)
        return;
    for (OverlayLine& l : window->Line4)
        l.Visible = false;
}

void DrawLinkArrow(PicDoc* window, int a, int b, uint32_t colour)
{
    if (!window || !PictureIsOpen(window))
        return;
    HideLinkLine(window);
    const int kind = PictureKind(window);
    const float height = NetsHeight();
    float xA, yA, xB, yB;
    if (!UnitPixel(window, kind, a, height, xA, yA) || !UnitPixel(window, kind, b, height, xB, yB))
        return;
    const LinkArrowShape s = LinkArrowGeometry(xA, yA, xB, yB);
    auto& l = window->Line4;
    for (int k = 0; k < 2; ++k) {
        SetSegment(l[size_t(3 * k)], xA, yA, xB, yB);
        SetSegment(l[size_t(3 * k + 1)], s.mx, s.my, s.h1x, s.h1y);
        SetSegment(l[size_t(3 * k + 2)], s.mx, s.my, s.h2x, s.h2y);
    }
    const bool outline = NetLineStyle[2] & 1;
    for (size_t k = 3; k <= 5; ++k) {
        l[k].BorderColor = kOutlineColour;
        l[k].BorderWidth = kOutlineWidth;
        l[k].Visible = outline;
    }
    for (size_t k = 0; k <= 2; ++k) {
        l[k].BorderColor = colour & 0xFFFFFF;
        l[k].BorderWidth = kArrowWidth;
        l[k].Visible = true;
    }
    if (window->Pictype == 3) {
        MastOf(window, a, false);
        MastOf(window, b, false);
        MastOf(window, a, true);
        MastOf(window, b, true);
        if (window->Picture1)
            window->Picture1->Refresh();
    }
    window->RefreshView();
}

void ForgetShownLink()
{
    for (PicDoc* w : PictureWindows()) {
        HideLinkLine(w);
        if (PictureIsOpen(w))
            w->RefreshView();
    }
    SetStatus(QString());
}

void ShowLinkArrow(int a, int b, uint32_t colour)
{
    for (PicDoc* w : PictureWindows())
        DrawLinkArrow(w, a, b, colour);
    DrawUnits(a, 3);
    DrawUnits(b, 3);
}
