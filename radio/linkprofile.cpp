#include "radio/linkprofile.h"

#include "radio/linkmargin.h"  // before the project model, whose PropParams hides the type
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "radio/antenna.h"
#include "radio/gridprofile.h"
#include "radio/linkbudget.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "render/settings_vars.h"
#include "picture/picdoc.h"
#include "terrain/landcover.h"
#include "terrain/pathprofile.h"
#include "terrain/settings_vars.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

ProfilePlotScaleRecord ProfilePlotScale;
std::array<double, 2> LinkEndHeights{};

namespace {

// The worst clearance before any point is looked at.
constexpr float kNoClearance = 1e12f;
// Refractivity of a profile without a net.
constexpr double kDefaultRefractivity = 301.0;
// Land-cover classes the tables hold.
constexpr int kLandCoverClasses = 16;
// Headroom for flat profiles, m, and the stretch of the height range.
constexpr double kFlatRelief = 50.0;
constexpr double kHeightStretch = 1.75;

bool Finite(double v) { return std::isfinite(v); }

// Rounds a pixel value to a whole pixel, halves to even.
int Pixel(double v) { return static_cast<int>(std::nearbyint(v)); }

// Pixel values safe to round: finite and far inside the range of int.
bool Drawable(double v) { return Finite(v) && std::fabs(v) < 1e8; }

// The clutter height of a class; 0 for a class outside the tables.
double Clutter(uint8_t cls) { return cls < kLandCoverClasses ? GetClutterHeight(int16_t(cls)) : 0.0; }

// 0xRRGGBB of a toolkit colour number (red in the low byte).
QRgb FromToolkit(uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)) & 0xFFFFFF; }

// The toolkit's colour number (red in the low byte) of an 0xRRGGBB colour.
uint32_t ToolkitColour(QRgb rgb) { return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16; }

class Planner {
public:
    explicit Planner(LinkProfilePlan& plan) : plan_(plan) {}

    // A polygon of four pixel positions, rounded; left out when one is not drawable.
    void Polygon(std::array<QPointF, 4> p, QRgb colour)
    {
        ProfileShape s;
        s.kind = ProfileShape::Polygon;
        s.colour = colour;
        for (size_t k = 0; k < 4; ++k) {
            if (!Drawable(p[k].x()) || !Drawable(p[k].y()))
                return;
            s.corners[k] = QPoint(Pixel(p[k].x()), Pixel(p[k].y()));
        }
        plan_.shapes.push_back(s);
    }
    void Line(QPointF a, QPointF b, QRgb colour, int width = 1, bool dotted = false)
    {
        if (!Drawable(a.x()) || !Drawable(a.y()) || !Drawable(b.x()) || !Drawable(b.y()))
            return;
        ProfileShape s;
        s.kind = ProfileShape::Line;
        s.from = a;
        s.to = b;
        s.colour = colour;
        s.width = width;
        s.dotted = dotted;
        plan_.shapes.push_back(s);
    }

private:
    LinkProfilePlan& plan_;
};

double X(double v) { return ProfileX(float(v)); }
double Y(double h) { return ProfileY(float(h)); }

}  // namespace

float ProfileX(float v)
{
    const ProfilePlotScaleRecord& s = ProfilePlotScale;
    return ((v - s.XMin) / (s.XMax - s.XMin) / 1.01f + 0.005f) * s.PlotWidth;
}

float ProfileY(float h)
{
    const ProfilePlotScaleRecord& s = ProfilePlotScale;
    return (0.98f - (h - s.YMin) / (s.YMax - s.YMin) / 1.04f) * s.PlotHeight;
}

QRgb LevelColour(double relativeLevel)
{
    const int low = NetLineStyle[0] & 0x7F;
    const int high = NetLineStyle[1] & 0x7F;
    if (relativeLevel >= high)
        return ProfileColour::Good;
    if (relativeLevel > low)
        return ProfileColour::Fair;
    return ProfileColour::Poor;
}

namespace {

// The ground height of profile point i (0 at A, n at B), m above sea level.
double Ground(int i) { return PathProfile.Heights[size_t(i) + 3]; }

// What the steps of the plan share: the antenna tops, the vertical scale, and the
// terrain of each point with the earth's bulge (b), the ground on it (g) and the
// clutter on that (t).
struct ProfileFrame {
    int n = 0;
    double D = 0;             // path length, km
    double topA = 0, topB = 0;
    double bulge = 0;
    double yMin = 0, yMax = 0;
    bool scaleOk = false;     // the scale can be drawn with
    std::vector<double> b, g, t;
};

// 4. Antenna tops: a height at or above a positive absolute-height threshold is
// already the height above sea level.
void SetAntennaTops(ProfileFrame& f, const PropParamsBlock& p)
{
    f.topA = PlaceAntenna(Ground(0), p.HeightA).aboveSea;
    f.topB = PlaceAntenna(Ground(f.n), p.HeightB).aboveSea;
    LinkEndHeights = {f.topA, f.topB};
}

// 5. Scale.
void SetProfileScale(ProfileFrame& f, const PropParamsBlock& p, int width, int height)
{
    ProfilePlotScaleRecord& s = ProfilePlotScale;
    s.PlotWidth = float(width);
    s.PlotHeight = float(height);
    s.XMin = 0;
    s.XMax = float(f.n);
    double yMin = std::min({Ground(0), Ground(f.n), double(LinkResults.MinHeight)});
    double yMax = std::max({f.topA, f.topB, double(LinkResults.MaxHeight)});
    if (double(LinkResults.MaxHeight) - double(LinkResults.MinHeight) < kFlatRelief)
        yMax += kFlatRelief;
    const double c = (1.0 - 0.04665 * std::exp(p.Refractivity / 179.3)) / 12.75;
    f.bulge = c * f.D * f.D;
    yMax += f.bulge / 4;
    yMax = yMin + kHeightStretch * (yMax - yMin);
    s.YMin = float(yMin);
    s.YMax = float(yMax);
    f.yMin = yMin;
    f.yMax = yMax;
    f.scaleOk = Finite(yMin) && Finite(yMax) && s.YMax != s.YMin && width > 0 && height > 0;
}

// 6. Terrain bands; CurvedProfile is filled even when nothing can be drawn.
void PlanTerrainBands(ProfileFrame& f, Planner& draw)
{
    const int n = f.n;
    auto& curved = PathProfile.CurvedProfile;
    f.b.assign(size_t(n) + 1, 0.0);
    f.g.assign(size_t(n) + 1, 0.0);
    f.t.assign(size_t(n) + 1, 0.0);
    std::vector<double> &b = f.b, &g = f.g, &t = f.t;
    for (int i = 0; i <= n; ++i) {
        const double q = double(i) / n;
        b[size_t(i)] = i == 0 ? 0.0 : q * (1 - q) * f.bulge;
        g[size_t(i)] = Ground(i) + b[size_t(i)];
        curved[size_t(i) + 3] = g[size_t(i)];
        t[size_t(i)] = (i == 0 || i == n) ? g[size_t(i)] : g[size_t(i)] + Clutter(PathProfile.PointClass[size_t(i) + 3]);
    }
    curved[3] = Ground(0);
    if (!f.scaleOk)
        return;
    const double yMin = f.yMin;
    for (int i = 1; i <= n; ++i) {
        const size_t k = size_t(i), j = k - 1;
        const double x0 = std::nearbyint(X(i - 1)), x1 = std::nearbyint(X(i));
        const double base = Y(yMin);
        draw.Polygon({QPointF(x0, base), QPointF(x1, base), QPointF(x1, Y(yMin + b[k])), QPointF(x0, Y(yMin + b[j]))},
                     ProfileColour::Earth);
        draw.Polygon({QPointF(x1, Y(yMin + b[k])), QPointF(x0, Y(yMin + b[j])), QPointF(x0, Y(g[j])), QPointF(x1, Y(g[k]))},
                     ProfileColour::Ground);
        draw.Polygon({QPointF(x0, Y(g[j])), QPointF(x1, Y(g[k])), QPointF(x1, Y(t[k])), QPointF(x0, Y(t[j]))},
                     ProfileColour::Clutter);
        const double skyLeft = i == 1 ? Y(f.yMax) : 0.0;
        draw.Polygon({QPointF(x1, Y(t[k])), QPointF(x0, Y(t[j])), QPointF(x0, skyLeft), QPointF(x1, 0)},
                     ProfileColour::Sky);
    }
}

// 7. Land-cover markers.
void PlanLandCoverMarkers(const ProfileFrame& f, Planner& draw)
{
    if (!f.scaleOk || !LandCoverMode)
        return;
    const auto& curved = PathProfile.CurvedProfile;
    for (int i = 1; i < f.n; ++i) {
        const uint8_t cls = PathProfile.PointClass[size_t(i) + 3];
        if (cls >= kLandCoverClasses)
            continue;
        const double gi = curved[size_t(i) + 3];
        const double ti = gi + GetClutterHeight(int16_t(cls));
        if (!(ti > gi))
            continue;
        const double x = std::nearbyint(X(i));
        const double yg = std::nearbyint(Y(gi)), yt = std::nearbyint(Y(ti)), ym = std::nearbyint(Y((gi + ti) / 2));
        const double w = std::max(2.0, std::min(X(i + 0.5) - X(i - 0.5), (yg - yt) / 3) / 2);
        draw.Polygon({QPointF(x, yg), QPointF(std::nearbyint(x - w), ym), QPointF(x, yt), QPointF(std::nearbyint(x + w), ym)},
                     FromToolkit(LandCoverColor(cls)));
    }
}

// 9. Fresnel zones and the worst clearance of the first zone.
void PlanFresnelZones(const ProfileFrame& f, const PropParamsBlock& p, int net, Planner& draw)
{
    const double F = p.Frequency;
    if (!(net > 0 && F != 0 && Finite(F)))
        return;
    const int n = f.n;
    const double D = f.D, topA = f.topA, topB = f.topB;
    const auto& curved = PathProfile.CurvedProfile;
    const auto los = [&](int i) { const double q = double(i) / n; return topA * (1 - q) + topB * q; };
    const auto r1 = [&](int i) {
        const double q = double(i) / n;
        const double v = q * (1 - q) * D / F;
        return v > 0 ? std::sqrt(v) / kFresnelConstant : 0.0;
    };
    const double zone[3] = {1.0, std::sqrt(2.0), std::sqrt(3.0)};
    for (int i = 1; i <= n; ++i) {
        const double q = double(i) / n;
        const double r = r1(i), rPrev = r1(i - 1);
        const double l = los(i), lPrev = i == 1 ? topA : los(i - 1);
        if (f.scaleOk) {
            for (double z : zone) {
                draw.Line(QPointF(X(i - 1), Y(lPrev - z * rPrev)), QPointF(X(i), Y(l - z * r)), ProfileColour::Fresnel);
                draw.Line(QPointF(X(i - 1), Y(lPrev + z * rPrev)), QPointF(X(i), Y(l + z * r)), ProfileColour::Fresnel);
            }
        }
        if (q > 0 && q < 1 && r != 0) {
            // Compared as it is kept (single precision): of equal minima the
            // nearer one stays, also where double precision tells them apart.
            const float c = float((l - curved[size_t(i) + 3]) / r);
            if (Finite(c) && c < LinkResults.WorstClearance) {
                LinkResults.WorstClearance = c;
                LinkResults.WorstClearanceDistance = float(q * D);
            }
        }
    }
}

// 10. Masts and the level line, the colour of each point by its level; answers the
// colour of the last point.
QRgb PlanLevelLine(const ProfileFrame& f, int unitA, int unitB, int net, Planner& draw)
{
    const int n = f.n;
    std::vector<QRgb> colour(size_t(n) + 1, LevelColour(50));
    if (net > 0) {
        for (int i = 1; i <= n; ++i) {
            const double level = LinkResults.NominalSystemGain[0]
                                 + NetAntennaGain(net, unitA, float(LinkResults.AzimuthAB), float(ProfileElevationAngle(i, 0)))
                                 + NetAntennaGain(net, unitB, float(LinkResults.AzimuthBA), float(ProfileElevationAngle(i, 1)))
                                 - PathProfile.PointLoss[size_t(i) + 3];
            colour[size_t(i)] = LevelColour(std::trunc(level) + 50);
        }
    }
    if (f.scaleOk) {
        draw.Line(QPointF(X(0), Y(f.topA)), QPointF(X(0), Y(Ground(0))), ProfileColour::Mast, 2);
        QPointF at(X(0), Y(Ground(0)));
        double yPrev = 0;
        for (int i = 1; i <= n; ++i) {
            const double y = Y(f.g[size_t(i)]) + 1;
            if (i >= 2) {
                const QPointF mid(X(i - 0.5), (yPrev + y) / 2);
                draw.Line(at, mid, colour[size_t(i) - 1], 2);
                at = mid;
            }
            const QPointF next(X(i), y);
            draw.Line(at, next, colour[size_t(i)], 2);
            at = next;
            yPrev = y;
        }
        draw.Line(QPointF(X(n), yPrev), QPointF(X(n), Y(f.topB)), ProfileColour::Mast, 2);
    }
    return colour[size_t(n)];
}

// 11. Horizon rays of a path beyond line of sight.
void PlanHorizonRays(const ProfileFrame& f, const PropParamsBlock& p, int net, QRgb lastColour, Planner& draw)
{
    if (!f.scaleOk || net <= 0)
        return;
    const int n = f.n;
    const double D = f.D, topA = f.topA, topB = f.topB;
    const double L = n * PathProfile.Heights[2];
    const double sA = 0.5 * p.EarthCurvature * L + p.HorizonAngleA;
    const double sB = 0.5 * p.EarthCurvature * L + p.HorizonAngleB;
    if (std::fabs(sA + sB) > 0 && p.LineOfSight == 0 && D != 0) {
        const double x = (topB - topA + sB * L) / (sA + sB) / 1000;
        const QPointF a(X(0), Y(topA)), m(X(n * x / D), Y(topA + sA * x * 1000)), bTop(X(n), Y(topB));
        draw.Line(a, m, ProfileColour::Black);
        draw.Line(m, bTop, ProfileColour::Black);
        draw.Line(a, m, lastColour, 1, true);
        draw.Line(m, bTop, lastColour, 1, true);
    }
}

// 12. Line of sight.
void PlanLineOfSight(const ProfileFrame& f, QRgb lastColour, Planner& draw)
{
    if (!f.scaleOk)
        return;
    draw.Line(QPointF(X(f.n), Y(f.topB)), QPointF(X(0), Y(f.topA)), ProfileColour::Black);
    draw.Line(QPointF(X(0), Y(f.topA)), QPointF(X(f.n), Y(f.topB)), lastColour, 1, true);
}

}  // namespace

LinkProfilePlan PlanLinkProfile(int unitA, int unitB, int net, int n, int width, int height)
{
    LinkProfilePlan plan;
    Planner draw(plan);
    LinkResults.WorstClearance = kNoClearance;
    LinkResults.WorstClearanceDistance = 0;
    if (n <= 1 || n > kEngineMaxIntervals)
        return plan;
    const PropParamsBlock& p = PropParams;
    ProfileFrame f;
    f.n = n;
    f.D = LinkResults.Distance;
    SetAntennaTops(f, p);                               // 4.
    SetProfileScale(f, p, width, height);               // 5.
    PlanTerrainBands(f, draw);                          // 6.
    PlanLandCoverMarkers(f, draw);                      // 7.
    PlanFresnelZones(f, p, net, draw);                  // 9.
    plan.lastColour = PlanLevelLine(f, unitA, unitB, net, draw);   // 10.
    PlanHorizonRays(f, p, net, plan.lastColour, draw);  // 11.
    PlanLineOfSight(f, plan.lastColour, draw);          // 12.
    return plan;
}

void PaintLinkProfile(QImage& image, const LinkProfilePlan& plan)
{
    if (image.isNull())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const ProfileShape& s : plan.shapes) {
        const QColor colour = QColor::fromRgb(s.colour);
        if (s.kind == ProfileShape::Polygon) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPolygon(s.corners.data(), int(s.corners.size()));
        } else {
            QPen pen(colour);
            pen.setWidth(s.width);
            pen.setStyle(s.dotted ? Qt::DotLine : Qt::SolidLine);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(QLineF(s.from, s.to));
        }
    }
}

int16_t ComputeLinkProfile(PictureBox& pic, int16_t unitA, int16_t unitB, int16_t net)
{
    // 1. Start: the worst clearance reset, the picture cleared.
    LinkResults.WorstClearance = kNoClearance;
    LinkResults.WorstClearanceDistance = 0;
    pic.AutoRedraw = true;
    if (PicDoc* doc = PictureOfBox(&pic))
        doc->PicCls();
    else
        pic.Cls();

    // 2. The profile.
    int16_t n = 0;
    if (ElevationFromFiles != 0) {
        PathProfile.Heights[1] = 0;
        if (Units.InBounds(unitA) && Units.InBounds(unitB)) {
            const UnitRecord& a = Units(unitA);
            const UnitRecord& b = Units(unitB);
            if (BuildPathProfile(a.lat, a.lon, UnitAntennaPlace(net, unitA).aboveSea, b.lat, b.lon,
                                 UnitAntennaPlace(net, unitB).aboveSea, 0, 0)) {
                const double count = PathProfile.Heights[1];
                n = Finite(count) && count >= 0 && count <= kEngineMaxIntervals ? int16_t(std::nearbyint(count)) : 0;
            }
        }
    } else {
        n = GridProfile(unitA, unitB);
    }
    if (n <= 1 || !Units.InBounds(unitA) || !Units.InBounds(unitB))
        return n;

    // 3. The units' stored elevations at the ends, the losses cleared, the link.
    PathProfile.Heights[3] = Units(unitA).elevation;
    PathProfile.Heights[size_t(n) + 3] = Units(unitB).elevation;
    PathProfile.PointLoss.fill(0);
    if (net != 0) {
        LinkBudget(unitA, unitB, net);
        bool failed = false;
        LinkMargin(unitA, unitB, net, 0, &failed);
        if (failed)
            ShowEngineFailure();
    } else {
        PropParams.HeightA = Def_h1;
        PropParams.HeightB = Def_h2;
        PropParams.Refractivity = kDefaultRefractivity;
    }

    // 4.-12. The drawing.
    pic.SetScaleMode(ScaleModes::Pixels);
    const LinkProfilePlan plan = PlanLinkProfile(unitA, unitB, net, n, pic.Width(), pic.Height());
    PaintLinkProfile(pic.Image, plan);

    // 13. The link arrow in the last point's colour.
    if (ShowLinkArrowHook)
        ShowLinkArrowHook(unitA, unitB, ToolkitColour(plan.lastColour));
    pic.ForeColor = 0;
    pic.Refresh();
    return n;
}
