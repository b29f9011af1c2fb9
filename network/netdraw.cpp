#include "network/netdraw.h"
#include "runtime/feedback.h"

#include "geo/angles.h"
#include "geo/corners.h"
#include "network/settings_vars.h"
#include "network/netmodel.h"
#include "network/netservices.h"
#include "network/shownlines.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/project3d.h"

#include <QCursor>
#include <QGuiApplication>
#include "picture/picturebox.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

NetDrawHooksRecord NetDrawHooks;

namespace {

constexpr qint64 kProgressStepMs = 500;
constexpr int kPairsPerClockRead = 64;
constexpr qint64 kAutoRedrawLimitMs = 15000;

void RunEvents()
{
    if (NetDrawHooks.ProcessEvents)
        NetDrawHooks.ProcessEvents();
    else if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
    else
        QCoreApplication::processEvents();
}

void Busy(bool on)
{
    // Without a window system there is no pointer to change.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

PictureFrame FrameOf(const PicDoc* w)
{
    PictureFrame f;
    f.Pictype = w->Pictype;
    f.lon1 = w->lon1, f.lon2 = w->lon2, f.lon3 = w->lon3, f.lon4 = w->lon4;
    f.lat1 = w->lat1, f.lat2 = w->lat2, f.lat3 = w->lat3, f.lat4 = w->lat4;
    if (w->Picture1) {
        f.ScaleWidth = w->Picture1->Width();
        f.ScaleHeight = w->Picture1->Height();
    }
    return f;
}

bool Project3D(PicDoc* w, float lon, float lat, float h, float& x, float& y)
{
    return ProjectTo3DPictureHook && ProjectTo3DPictureHook(w, lon, lat, h, x, y);
}

// Toolkit colour number of an RRGGBB value.
constexpr uint32_t Rgb(uint32_t rrggbb)
{
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

void HideArrow(PicDoc* w)
{
    if (NetDrawHooks.HideLinkLine) {
        NetDrawHooks.HideLinkLine(w);
        return;
    }
    for (OverlayLine& l : w->Line4)
        l.Visible = false;
}

QImage IconElement(int n)
{
    const int count = NetDrawHooks.IconCount ? NetDrawHooks.IconCount() : 0;
    if (count < 1 || !NetDrawHooks.Icon)
        return {};
    return NetDrawHooks.Icon(std::clamp(n - 1, 0, count - 1));
}

// A name label and the printed name above a perspective point q.
void PrintNameAbove(PictureBox& box, const UnitRecord& u, float qx, float qy)
{
    const QString name = u.name.trimmed();
    const double w = box.TextWidth(name);
    const double h = box.TextHeight(name);
    const double x = qx - w / 2, y = qy - h;
    box.Line(x + w, y + h - 1, x, y, u.backcolor & 0xFFFFFF, true, true);
    box.ForeColor = uint32_t(u.forecolor) & 0xFFFFFF;
    box.CurrentX = x;
    box.CurrentY = y;
    box.FontTransparent = true;
    box.Print(name);
}

}  // namespace

// ---- decisions ----

int PictureKind(const PicDoc* window)
{
    if (window->Source.left(6).compare(QStringLiteral("stereo"), Qt::CaseInsensitive) == 0)
        return kStereoKind;
    return window->Pictype;
}

bool NetShown(int net) { return Nets.InBounds(net) && Nets(net).Topology >= 256; }

bool MemberOfShownNet(int unit)
{
    for (int k = 1; k <= Nets.Upper(); ++k)
        if (NetShown(k) && (NetMember.Get(k, unit) & 0x80))
            return true;
    return false;
}

std::vector<uint8_t> UnitDrawTable(int first, int last)
{
    std::vector<uint8_t> table;
    if (last < first)
        return table;
    table.assign(size_t(last - first + 1), 0);
    const bool many = last > first;
    for (int u = first; u <= last; ++u) {
        if (!Units.InBounds(u) || !(Units(u).flags & 1))
            continue;
        if (UnitShowIfMember != 0 && many && !MemberOfShownNet(u))
            continue;
        table[size_t(u - first)] = 1;
    }
    return table;
}

int NetLinkClass(int net, int a, int b)
{
    if (a > b)
        std::swap(a, b);
    const int m = LinkCache.Get(net, b, a);
    if (m == 0)
        return 0;
    const bool red = NetLineStyle[0] & 0x80, yellow = NetLineStyle[1] & 0x80, green = NetLineStyle[2] & 0x80;
    const int t1 = NetLineStyle[0] & 0x7F, t2 = NetLineStyle[1] & 0x7F;
    const NetRecord& n = Nets(net);
    if ((n.Topology & 0xFF) == 2 && n.MaxRelays >= 1) {
        const int r = LinkCache.Get(net, a, b);
        if (r != 0)
            return green ? std::max(4, r - 44) : 0;
        return red ? 2 : 0;
    }
    if (m < t1)
        return red ? (m > t1 - 4 ? 2 : 1) : 0;
    if (m < t2)
        return yellow ? 3 : 0;
    if (!green)
        return 0;
    const int band = int(std::floor(double(m - t2) / 3.0)) + 4;
    return std::max(4, std::min(6, band));
}

int PairLinkClass(int a, int b)
{
    std::vector<int> shown;
    for (int k = 1; k <= Nets.Upper(); ++k)
        if (NetShown(k))
            shown.push_back(k);
    return PairLinkClass(a, b, shown);
}

int PairLinkClass(int a, int b, const std::vector<int>& shownNets)
{
    int c = 0;
    for (int k : shownNets) {
        if (LinkCache.Get(k, std::max(a, b), std::min(a, b)) == 0)
            continue;
        const int kc = NetLinkClass(k, a, b);
        c = c == 0 ? kc : std::min(c, kc);
    }
    return c;
}

LinkClassLook LinkLookOf(int linkClass)
{
    switch (linkClass) {
    case 1: return {false, Rgb(0xFF0000), Rgb(0xC80000), 2, 3};
    case 2: return {true, Rgb(0xFF0000), Rgb(0x3C0000), 1, 3};
    case 3: return {true, Rgb(0xFFFF00), Rgb(0x503C00), 1, 3};
    case 4: return {true, Rgb(0x00FF00), Rgb(0x003C00), 1, 3};
    case 5: return {false, Rgb(0x00FF00), Rgb(0x003C00), 1, 3};
    default: return {false, Rgb(0x00FF00), Rgb(0x003C00), 2, 4};
    }
}

QString UnitLabelCaption(const QString& name, int style)
{
    if (style & 0x80)
        return {};
    // The floating label paints its caption as plain text (no access keys), so
    // "R&D" is kept as written: measured, placed and shown on the one text.
    return name.trimmed();
}

QString UnitPrintedText(const QString& name, int style)
{
    if (style & 0x80)
        return {};
    return name.trimmed() + QLatin1Char(' ');
}

double UnitLabelLeft(int style, double x, double w)
{
    switch ((style >> 1) & 7) {
    case 0: return x - w / 2;
    case 2: return x - w;
    default: return x;
    }
}

bool UnitPixel(PicDoc* window, int kind, int unit, float height, float& x, float& y)
{
    if (!Units.InBounds(unit))
        return false;
    const UnitRecord& u = Units(unit);
    if (kind == 3)
        return Project3D(window, u.lon, u.lat, height, x, y);
    return LatLonToPixel(FrameOf(window), u.lon, u.lat, x, y);
}

// ---- painting ----

namespace {

// GdiLine without telling the views: touches nothing but the box, so that boxes
// may be drawn on side by side.
void StrokeGdiLine(PictureBox& box, float x1, float y1, float x2, float y2, uint32_t colour,
                   std::unique_ptr<QPainter>* painter)
{
    if (box.Image.isNull())
        return;
    const int px1 = int(std::lrint(x1)), py1 = int(std::lrint(y1));
    const int px2 = int(std::lrint(x2)), py2 = int(std::lrint(y2));
    const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    if (box.DrawWidth <= 1) {
        // One pixel wide: every pixel of the line but the last; dotted lines
        // set every other one.
        box.SetLinePixelsRgb(px1, py1, px2, py2, rgb, box.DrawStyle == 2);
    } else if (px1 != px2 || py1 != py2) {
        // A wide pen draws solid.
        std::unique_ptr<QPainter> own;
        std::unique_ptr<QPainter>& held = painter ? *painter : own;
        if (!held) {
            held = std::make_unique<QPainter>(&box.Image);
            held->setRenderHint(QPainter::Antialiasing, false);
            held->setCompositionMode(QPainter::CompositionMode_Source);
        }
        QPen pen(QColor::fromRgb(rgb));
        pen.setWidth(box.DrawWidth);
        pen.setCapStyle(Qt::FlatCap);
        held->setPen(pen);
        held->drawLine(px1, py1, px2, py2);
    }
}

}  // namespace

void GdiLine(PictureBox& box, float x1, float y1, float x2, float y2, uint32_t colour, std::unique_ptr<QPainter>* painter)
{
    if (box.Image.isNull())
        return;
    StrokeGdiLine(box, x1, y1, x2, y2, colour, painter);
    emit box.changed();
}

void PaintLink(PictureBox& box, float x1, float y1, float x2, float y2, int linkClass, bool outline,
               std::unique_ptr<QPainter>* painter)
{
    const LinkClassLook look = LinkLookOf(linkClass);
    box.DrawStyle = 0;
    if (outline) {
        box.DrawWidth = int16_t(look.outlineWidth);
        GdiLine(box, x1, y1, x2, y2, look.outline, painter);
    }
    box.DrawWidth = int16_t(look.width);
    box.DrawStyle = look.dotted ? 2 : 0;
    GdiLine(box, x1, y1, x2, y2, look.colour, painter);
    box.DrawStyle = 0;
}

// ---- DrawUnits ----

namespace {

// The unit font of a picture box ("UnitFontSize" on: the default family, three
// points above the small font) with solid lines and fill, copy-pen, width 1.
void SetUnitDrawing(PictureBox& box)
{
    box.DrawMode = DrawModes::CopyPen;
    QFont font = box.Font;
    const QString family = UnitFontSize != 0 ? QFont().family() : SmallFont.Name;
    const int points = UnitFontSize != 0 ? SmallFont.Size + 3 : SmallFont.Size;
    if (!family.isEmpty() && font.family() != family)
        font.setFamily(family);
    if (points > 0 && font.pointSize() != points)
        font.setPointSize(points);
    font.setItalic(false);
    box.Font = font;
    box.DrawStyle = 0;
    box.FillStyle = 0;
    box.DrawWidth = 1;
}

// Places the label and icon of unit u on a map picture and draws its marks as the
// mode says; a unit out of the draw table, at (0, 0) or off the picture is hidden.
void PlaceUnit(PicDoc* w, PictureBox& box, int u, bool inTable, int mode, bool marksOn)
{
    if (size_t(u) >= w->Label4.size() || size_t(u) >= w->Image1.size())
        return;   // the window has no controls for this unit
    OverlayLabel& label = w->Label4[size_t(u)];
    OverlayImage& image = w->Image1[size_t(u)];
    label.Font.setFamily(box.Font.family());
    label.Font.setPointSize(box.Font.pointSize() > 0 ? box.Font.pointSize() : label.Font.pointSize());
    const UnitRecord& rec = Units(u);
    float x = 0, y = 0;
    const bool inside = LatLonToPixel(FrameOf(w), rec.lon, rec.lat, x, y);
    const bool drawn = inTable && (rec.lon != 0 || rec.lat != 0) && inside;
    if (!drawn) {
        image.Visible = false;
        label.Visible = false;
        label.Enabled = false;
        return;
    }
    const uint32_t fore = uint32_t(rec.forecolor) & 0xFFFFFF;
    const uint32_t back = uint32_t(rec.backcolor) & 0xFFFFFF;
    const int n = GetUnitIcon(u);
    QImage icon;
    double y0 = y;
    if (n < 1) {
        // The cross takes the unit's own text colour.
        if (marksOn) {
            box.Line(x - 2, y, x + 3, y, fore);
            box.Line(x, y - 2, x, y + 3, fore);
        }
    } else {
        icon = IconElement(n);
        image.Picture = icon;
        y0 = y + icon.height() / 2.0;
    }
    label.Enabled = true;
    const bool bold = UnitSelected.Get(u) & 1;
    label.Font.setBold(bold);
    box.ForeColor = fore;
    box.Font.setBold(bold);

    label.Caption = UnitLabelCaption(rec.name, rec.style);
    const QString printed = UnitPrintedText(rec.name, rec.style);
    label.ForeColor = fore;
    const double labelWidth = QFontMetricsF(label.Font).horizontalAdvance(label.Caption);
    const double x0 = UnitLabelLeft(rec.style, x, labelWidth);
    label.Left = x0;
    label.Top = y0;
    const bool hasText = !printed.trimmed().isEmpty();
    if (hasText && !(rec.style & 1)) {
        if (marksOn) {
            const double tw = box.TextWidth(printed), th = box.TextHeight(printed);
            box.Line(x0, y0, x0 + tw - 1, y0 + th - 1, back, true, true);
        }
        label.Transparent = false;
        label.BackColor = back;
    } else {
        label.Transparent = true;
    }
    box.ForeColor = fore;
    box.CurrentX = x0;
    box.CurrentY = y0;
    if (marksOn) {
        if (hasText) {
            box.FontTransparent = true;
            box.Print(printed);
        }
    } else if (mode == 2) {
        box.FillColor = back;
        box.FillStyle = 0;
        box.Circle(x, y, 2, fore);
    }
    if (n < 1) {
        image.Visible = false;
    } else {
        image.Picture = icon;
        image.Left = x - icon.width() / 2.0;
        image.Top = y0 - icon.height();
        if (mode <= 1 && !icon.isNull())
            PaintImageAt(box, icon, image.Left, image.Top);
        image.Visible = true;
    }
    label.Visible = hasText;
}

}  // namespace

void DrawUnits(int unit, int mode)
{
    Busy(true);
    RunEvents();
    const bool single = Units.InBounds(unit);
    const int first = single ? unit : 1;
    const int last = single ? unit : Units.Upper();
    const std::vector<uint8_t> table = UnitDrawTable(first, last);
    const bool aprsQuiet = (AprsSettings.AprsMode & 1) && AprsSettings.AprsLog != 0;
    const bool marksOn = mode <= 1 && !aprsQuiet;

    for (PicDoc* w : PictureWindows()) {
        const int kind = PictureKind(w);
        if ((kind != 1 && kind != 2) || !w->Picture1)
            continue;
        PictureBox& box = *w->Picture1;
        if (mode == 1)
            w->PicCls();
        SetUnitDrawing(box);

        for (int u = first; u <= last; ++u)
            PlaceUnit(w, box, u, table[size_t(u - first)] != 0, mode, marksOn);
        box.Refresh();
        w->RefreshView();
        RunEvents();
    }
    Busy(false);
}

void ClearPictureOverlays()
{
    for (PicDoc* w : PictureWindows()) {
        w->Line1.Visible = w->Line2.Visible = w->Line3.Visible = w->Line5.Visible = false;
        w->Shape2.Visible = false;
        for (OverlayShape& s : w->Shape1)
            s.Visible = false;
        for (size_t u = 0; u < w->Label4.size(); ++u) {
            w->Label4[u].Visible = false;
            if (u < w->Image1.size())
                w->Image1[u].Visible = false;
        }
        HideArrow(w);
        w->PicCls();
        w->RefreshView();
    }
}

// ---- DrawNetworks ----

namespace {

// A picture window the nets are drawn on, with its kind.
struct NetPicture {
    PicDoc* w;
    int kind;
};

// What one drawing of the nets works from.
struct NetDrawing {
    int mode = 0;
    int units = 0;                     // the highest unit index
    std::vector<uint8_t> table;        // the draw table of units 1..units (not in mode 2)
    std::vector<NetPicture> pictures;  // every picture window with a picture box
    float height = 2000;               // the nets' height on perspective pictures, m
    bool InTable(int u) const { return u >= 1 && size_t(u - 1) < table.size() && table[size_t(u - 1)]; }
};

// A pair a < b of units linked in the shown nets, and its class; eight bytes, as
// a drawing of many units holds one for nearly every pair (the memory first
// written costs more than the pairs' classes). Unit indexes fit in 24 bits: the
// link cache holds a byte for every pair of units.
struct ShownLink {
    uint32_t a;
    uint32_t b : 24;
    uint32_t linkClass : 8;
};
static_assert(sizeof(ShownLink) == 8);
// Links room is made for at once, at most (the list grows past it as needed).
constexpr size_t kLinksReserved = size_t(1) << 22;

// Where a unit lies on a picture.
struct UnitPlace {
    float x = 0, y = 0;
    bool on = false;
};

// Operation 20 runs from here (or from the link computation) to the end of the
// drawing; a negative mode leaves it running for the caller.
void StartNetLinks(int mode)
{
    if (mode == 1 || !NetDrawHooks.ComputeNetLinks)
        OperationScope(OperationCode::NetworkLinks).HandOver();
    else
        NetDrawHooks.ComputeNetLinks(0);
}

// The draw table and the picture windows, each box set to solid lines and copy-pen.
NetDrawing PrepareNetDrawing(int mode)
{
    NetDrawing d;
    d.mode = mode;
    d.units = Units.Upper();
    if (mode != 2)
        d.table = UnitDrawTable(1, d.units);
    for (PicDoc* w : PictureWindows()) {
        if (!w->Picture1)
            continue;
        d.pictures.push_back({w, PictureKind(w)});
        w->Picture1->DrawStyle = 0;
        w->Picture1->DrawMode = DrawModes::CopyPen;
    }
    d.height = NetDrawHooks.NetHeight ? NetDrawHooks.NetHeight() : 2000.0f;
    return d;
}

// On perspective pictures a mast per unit of the draw table, from its ground up
// to the nets' height, in its background colour.
void DrawMasts(const NetDrawing& d)
{
    for (const NetPicture& t : d.pictures) {
        if (t.kind != 3)
            continue;
        PictureBox& box = *t.w->Picture1;
        box.DrawWidth = 3;
        for (int u = 1; u <= d.units; ++u) {
            if (!d.InTable(u))
                continue;
            const UnitRecord& rec = Units(u);
            float gx, gy, tx, ty;
            if (Project3D(t.w, rec.lon, rec.lat, rec.elevation, gx, gy) && Project3D(t.w, rec.lon, rec.lat, d.height, tx, ty))
                GdiLine(box, gx, gy, tx, ty, uint32_t(rec.backcolor) & 0xFFFFFF);
        }
        box.DrawWidth = 1;
    }
}

// Where each enabled unit lies on each picture (stereo pictures get none), found
// once rather than for every pair.
std::vector<std::vector<UnitPlace>> PlaceUnits(const NetDrawing& d)
{
    std::vector<std::vector<UnitPlace>> places(d.pictures.size());
    for (size_t i = 0; i < d.pictures.size(); ++i) {
        const NetPicture& t = d.pictures[i];
        if (t.kind == kStereoKind)
            continue;
        places[i].resize(size_t(d.units) + 1);
        for (int u = 1; u <= d.units; ++u)
            if (Units(u).flags & 1) {
                UnitPlace& p = places[i][size_t(u)];
                p.on = UnitPixel(t.w, t.kind, u, d.height, p.x, p.y);
            }
    }
    return places;
}

// Every pair a < b of enabled units, in pair order, whose class in the shown nets
// is above 0. Every 0.5 s the progress moves on and events run; false when the
// user stopped (the pairs before the stop are in links).
bool CollectShownLinks(const NetDrawing& d, qint64 t0, std::vector<ShownLink>& links)
{
    std::vector<int> shownNets;
    for (int k = 1; k <= Nets.Upper(); ++k)
        if (NetShown(k))
            shownNets.push_back(k);
    std::vector<int> enabled;
    for (int u = 1; u <= d.units; ++u)
        if (Units(u).flags & 1)
            enabled.push_back(u);
    // Room for every pair at once rather than growing (and copying) the list.
    const size_t pairs = enabled.size() * (enabled.size() - std::min<size_t>(enabled.size(), 1)) / 2;
    links.reserve(std::min(pairs, kLinksReserved));
    const float half = OperationProgress.ProgressTotal * 0.5f;
    qint64 lastProgress = t0;
    int count = 0;
    for (size_t i = 0; i < enabled.size(); ++i) {
        const int a = enabled[i];
        for (size_t j = i + 1; j < enabled.size(); ++j) {
            const int b = enabled[j];
            // The clock is read at every 64th pair only: reading it costs more than a pair.
            if (++count % kPairsPerClockRead == 1) {
                const qint64 now = MonotonicMs();
                if (std::llabs(now - lastProgress) > kProgressStepMs) {
                    lastProgress = now;
                    if (d.mode >= 0)
                        ShowProgress(half + float(count));
                    RunEvents();
                    if (CurrentFeedback().Stopped())
                        return false;
                }
            }
            const int c = PairLinkClass(a, b, shownNets);
            if (c > 0)
                links.push_back({uint32_t(a), uint32_t(b), uint32_t(std::min(c, 255))});
        }
    }
    return true;
}

// The link lines of one picture in drawing order: per link with both ends on the
// picture its outline (when on) and then its line, as PaintLink draws them.
class LinkStrokes {
public:
    LinkStrokes(const std::vector<UnitPlace>& places, const std::vector<ShownLink>& links, bool outline)
        : places_(places), links_(links), perLink_(outline ? 2 : 1)
    {
        size_t k = 0;
        while (k < links.size() && OnPicture(links[k]))
            ++k;
        if (k == links.size()) {
            all_ = true;   // the usual case: no list of the links on the picture
            return;
        }
        onPicture_.reserve(links.size());
        for (size_t j = 0; j < links.size(); ++j)
            if (OnPicture(links[j]))
                onPicture_.push_back(uint32_t(j));
    }
    size_t Count() const { return (all_ ? links_.size() : onPicture_.size()) * perLink_; }
    // The class of the last link on the picture (0 when none).
    int LastClass() const { return Count() == 0 ? 0 : int(Link(Count() / perLink_ - 1).linkClass); }
    // Line i and its colour.
    PictureLine Line(size_t i, uint32_t* colour = nullptr) const
    {
        const ShownLink& link = Link(i / perLink_);
        const UnitPlace& p = places_[size_t(link.a)];
        const UnitPlace& q = places_[size_t(link.b)];
        const LinkClassLook look = LinkLookOf(link.linkClass);
        const bool isOutline = perLink_ == 2 && i % 2 == 0;
        if (colour)
            *colour = isOutline ? look.outline : look.colour;
        return {int(std::lrint(p.x)), int(std::lrint(p.y)), int(std::lrint(q.x)), int(std::lrint(q.y)),
                isOutline ? look.outlineWidth : look.width, !isOutline && look.dotted};
    }

private:
    bool OnPicture(const ShownLink& link) const { return places_[size_t(link.a)].on && places_[size_t(link.b)].on; }
    // The k-th link on the picture.
    const ShownLink& Link(size_t k) const { return links_[all_ ? k : onPicture_[k]]; }

    const std::vector<UnitPlace>& places_;
    const std::vector<ShownLink>& links_;
    size_t perLink_;
    bool all_ = false;                  // every link lies on the picture
    std::vector<uint32_t> onPicture_;   // else: indexes into links_
};

// Draws, in order, the lines of the ascending indexes shows: the same pixels as
// drawing them all when every line that shows is among them. Touches nothing but
// the box (the views are told after).
void StrokeShowingLines(PictureBox& box, const LinkStrokes& strokes, const std::vector<size_t>& shows)
{
    std::unique_ptr<QPainter> painter;
    for (size_t i : shows) {
        uint32_t colour = 0;
        const PictureLine l = strokes.Line(i, &colour);
        box.DrawWidth = int16_t(l.width);
        box.DrawStyle = l.dotted ? 2 : 0;
        StrokeGdiLine(box, float(l.x1), float(l.y1), float(l.x2), float(l.y2), colour, &painter);
    }
}

// Runs every task, side by side: a thread each but the first, which runs here
// (as does any for which no thread is to be had).
void RunSideBySide(const std::vector<std::function<void()>>& tasks)
{
    std::vector<std::thread> workers;
    for (size_t k = 1; k < tasks.size(); ++k) {
        try {
            workers.emplace_back(tasks[k]);
        } catch (const std::system_error&) {
            tasks[k]();
        }
    }
    if (!tasks.empty())
        tasks[0]();
    for (std::thread& w : workers)
        w.join();
}

// The bands of rows each picture's lines are culled in, side by side: as many as
// the processors shared out between the pictures allow, none under
// kLeastBandRows rows.
constexpr int kLeastBandRows = 64;
constexpr int kMostBands = 3;
int BandsOf(int height, size_t pictures)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int share = int(std::max<size_t>(1, cores / std::max<size_t>(1, pictures)));
    return std::clamp(std::min(share, height / kLeastBandRows), 1, kMostBands);
}

// The link lines on every picture but the stereo ones. Which lines show is found
// for bands of each picture's rows side by side (the bands have no pixel in
// common: a line shows when it shows in one of them), then each picture is drawn
// on a thread of its own (the pictures have nothing in common). The boxes' line
// width and style end as PaintLink leaves them.
void PaintLinkStrokes(const NetDrawing& d, const std::vector<std::vector<UnitPlace>>& places,
                      const std::vector<ShownLink>& links)
{
    const bool outline = NetLineStyle[2] & 1;
    std::vector<std::pair<PictureBox*, LinkStrokes>> jobs;
    for (size_t i = 0; i < d.pictures.size(); ++i)
        if (d.pictures[i].kind != kStereoKind) {
            LinkStrokes strokes(places[i], links, outline);
            if (strokes.Count() > 0)
                jobs.emplace_back(d.pictures[i].w->Picture1, std::move(strokes));
        }
    struct Band {
        size_t job;
        int top, rows;
        std::vector<size_t> shows;
    };
    std::vector<Band> bands;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const QImage& image = jobs[j].first->Image;
        const int count = BandsOf(image.height(), jobs.size());
        for (int b = 0; b < count; ++b) {
            const int top = int(int64_t(image.height()) * b / count);
            const int bottom = int(int64_t(image.height()) * (b + 1) / count);
            bands.push_back({j, top, bottom - top, {}});
        }
    }
    std::vector<std::function<void()>> tasks;
    for (Band& band : bands)
        tasks.push_back([&band, &jobs] {
            const LinkStrokes& strokes = jobs[band.job].second;
            const QImage& image = jobs[band.job].first->Image;
            band.shows = ShowingLinesInRows(
                strokes.Count(), [&strokes](size_t i) { return strokes.Line(i); }, image.width(), image.height(),
                band.top, band.rows);
        });
    RunSideBySide(tasks);
    // Per picture the lines that show in any band.
    std::vector<std::vector<size_t>> shows(jobs.size());
    for (const Band& band : bands) {
        std::vector<size_t> both;
        both.reserve(shows[band.job].size() + band.shows.size());
        std::set_union(shows[band.job].begin(), shows[band.job].end(), band.shows.begin(), band.shows.end(),
                       std::back_inserter(both));
        shows[band.job] = std::move(both);
    }
    tasks.clear();
    for (size_t j = 0; j < jobs.size(); ++j)
        tasks.push_back([&job = jobs[j], &picked = shows[j]] { StrokeShowingLines(*job.first, job.second, picked); });
    RunSideBySide(tasks);
    for (auto& [box, strokes] : jobs) {
        box->DrawWidth = int16_t(LinkLookOf(strokes.LastClass()).width);
        box->DrawStyle = 0;
        if (!box->Image.isNull())
            emit box->changed();
    }
}

// The links of the shown nets on every picture but the stereo ones; false when
// the user stopped (the links of the pairs before the stop are drawn).
bool DrawLinks(const NetDrawing& d, qint64 t0)
{
    const std::vector<std::vector<UnitPlace>> places = PlaceUnits(d);
    std::vector<ShownLink> links;
    const bool finished = CollectShownLinks(d, t0, links);
    PaintLinkStrokes(d, places, links);
    return finished;
}

// On perspective pictures a short mast per unit of the draw table above the
// nets' height with the unit's name on top.
void DrawNamesAbove(const NetDrawing& d)
{
    const float nameHeight = d.height + (d.height - MapRecord.hmin) / 4;
    for (const NetPicture& t : d.pictures) {
        if (t.kind != 3)
            continue;
        PictureBox& box = *t.w->Picture1;
        box.DrawStyle = 0;
        box.FillStyle = 0;
        box.DrawMode = DrawModes::CopyPen;
        box.DrawWidth = 3;
        for (int u = 1; u <= d.units; ++u) {
            if (!d.InTable(u))
                continue;
            const UnitRecord& rec = Units(u);
            float px, py, qx, qy;
            if (!Project3D(t.w, rec.lon, rec.lat, d.height, px, py) || !Project3D(t.w, rec.lon, rec.lat, nameHeight, qx, qy))
                continue;
            GdiLine(box, px, py, qx, qy, uint32_t(rec.backcolor) & 0xFFFFFF);
            PrintNameAbove(box, rec, qx, qy);
        }
        box.DrawWidth = 1;
    }
}

// After the links: the full progress, the names and the units, the status of the
// interference mode and a refresh of every picture.
void FinishNetDrawing(const NetDrawing& d)
{
    if (d.mode >= 0) {
        ShowProgress(OperationProgress.ProgressTotal);
        RunEvents();
    }
    if (d.mode != 2) {
        DrawNamesAbove(d);
        DrawUnits(0, 0);
    }
    if (d.mode != 1 && PropParams.PropagationMode == 1)
        SetStatus(QStringLiteral("Режим поширення перешкод"));
    for (const NetPicture& t : d.pictures) {
        t.w->Picture1->Refresh();
        t.w->RefreshView();
    }
}

// The end steps, also after a stop: the link states dropped, automatic redrawing
// switched off after a long drawing, the operation ended.
void EndNetDrawing(int mode, qint64 t0)
{
    LinkCache.Redim(1, 1);
    if (MonotonicMs() - t0 > kAutoRedrawLimitMs && NetDrawHooks.UncheckAutoRedraw)
        NetDrawHooks.UncheckAutoRedraw();
    if (mode >= 0)
        EndOperation();
}

}  // namespace

void DrawNetworks(int mode)
{
    const qint64 t0 = MonotonicMs();
    ClearPictureOverlays();
    StartNetLinks(mode);
    const NetDrawing d = PrepareNetDrawing(mode);
    if (mode != 2)
        DrawMasts(d);
    const bool finished = mode == 1 || DrawLinks(d, t0);
    if (finished)
        FinishNetDrawing(d);
    EndNetDrawing(mode, t0);
}

// ---- SetUnitPosition ----

void SetUnitPosition(float lon, float lat)
{
    const int unit = CurrentUnit;
    if (!Units.InBounds(unit) || !IsGeoPosition(lat, lon))
        return;   // a position from outside that is no place keeps the unit where it is
    UnitRecord& rec = Units(unit);
    rec.lon = lon;
    rec.lat = lat;
    float elevation = 0;
    bool found = false;
    if (ElevationFromFiles != 0) {
        float e = 0;
        found = GetElevation(double(lat), double(lon), e) >= 0;
        if (found)
            elevation = e;
    } else {
        float cx = 0, cy = 0, e = 0;
        uint8_t cover = 0;
        found = LatLonToGridCell(lon, lat, cx, cy, e, 0, cover);
        if (found)
            elevation = e;
    }
    rec.elevation = found ? elevation : 0;
    DrawUnits(unit, 1);
    if (NetDrawHooks.MarkUnitsMoved)
        NetDrawHooks.MarkUnitsMoved();
    if ((GpsSettings.GPSstatus & 0x10) && NetDrawHooks.SendUnitUdp)
        NetDrawHooks.SendUnitUdp(unit);
}

void BindNetDrawing()
{
    NetServices.DrawNetworks = [](int mode) { DrawNetworks(mode); };
    OperationHooks.ClearPictureOverlays = [] { ClearPictureOverlays(); };
}
