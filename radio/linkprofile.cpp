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
#include "radio/settings_vars.h"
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

LinkProfilePlan PlanLinkProfile(int unitA, int unitB, int net, int n, int width, int height)
{
    LinkProfilePlan plan;
    Planner draw(plan);
    LinkResults.WorstClearance = kNoClearance;
    LinkResults.WorstClearanceDistance = 0;
    if (n <= 1 || n > kEngineMaxIntervals)
        return plan;
    const auto& H = PathProfile.Heights;
    auto& curved = PathProfile.CurvedProfile;
    const auto ground = [&H](int i) { return H[size_t(i) + 3]; };
    const double D = LinkResults.Distance;
    const PropParamsBlock& p = PropParams;

    // 4. Antenna tops: a height at or above a positive absolute-height threshold
    // is already the height above sea level.
    const auto top = [](double antenna, double groundHeight) {
        if (FixElevThreshold > 0 && float(antenna) >= FixElevThreshold)
            return antenna;
        return antenna + groundHeight;
    };
    const double topA = top(p.HeightA, ground(0));
    const double topB = top(p.HeightB, ground(n));
    LinkEndHeights = {topA, topB};

    // 5. Scale.
    ProfilePlotScaleRecord& s = ProfilePlotScale;
    s.PlotWidth = float(width);
    s.PlotHeight = float(height);
    s.XMin = 0;
    s.XMax = float(n);
    double yMin = std::min({ground(0), ground(n), double(LinkResults.MinHeight)});
    double yMax = std::max({topA, topB, double(LinkResults.MaxHeight)});
    if (double(LinkResults.MaxHeight) - double(LinkResults.MinHeight) < kFlatRelief)
        yMax += kFlatRelief;
    const double c = (1.0 - 0.04665 * std::exp(p.Refractivity / 179.3)) / 12.75;
    const double bulge = c * D * D;
    yMax += bulge / 4;
    yMax = yMin + kHeightStretch * (yMax - yMin);
    s.YMin = float(yMin);
    s.YMax = float(yMax);
    const bool scaleOk = Finite(yMin) && Finite(yMax) && s.YMax != s.YMin && width > 0 && height > 0;

    // 6. Terrain bands; CurvedProfile is filled even when nothing can be drawn.
    std::vector<double> b(size_t(n) + 1), g(size_t(n) + 1), t(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double f = double(i) / n;
        b[size_t(i)] = i == 0 ? 0.0 : f * (1 - f) * bulge;
        g[size_t(i)] = ground(i) + b[size_t(i)];
        curved[size_t(i) + 3] = g[size_t(i)];
        t[size_t(i)] = (i == 0 || i == n) ? g[size_t(i)] : g[size_t(i)] + Clutter(PathProfile.PointClass[size_t(i) + 3]);
    }
    curved[3] = ground(0);
    if (scaleOk) {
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
            const double skyLeft = i == 1 ? Y(yMax) : 0.0;
            draw.Polygon({QPointF(x1, Y(t[k])), QPointF(x0, Y(t[j])), QPointF(x0, skyLeft), QPointF(x1, 0)},
                         ProfileColour::Sky);
        }
    }

    // 7. Land-cover markers.
    if (scaleOk && LandCoverMode) {
        for (int i = 1; i < n; ++i) {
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
    const double F = p.Frequency;
    if (net > 0 && F != 0 && Finite(F)) {
        const auto los = [&](int i) { const double f = double(i) / n; return topA * (1 - f) + topB * f; };
        const auto r1 = [&](int i) {
            const double f = double(i) / n;
            const double q = f * (1 - f) * D / F;
            return q > 0 ? std::sqrt(q) / kFresnelConstant : 0.0;
        };
        const double zone[3] = {1.0, std::sqrt(2.0), std::sqrt(3.0)};
        for (int i = 1; i <= n; ++i) {
            const double f = double(i) / n;
            const double r = r1(i), rPrev = r1(i - 1);
            const double l = los(i), lPrev = i == 1 ? topA : los(i - 1);
            if (scaleOk) {
                for (double z : zone) {
                    draw.Line(QPointF(X(i - 1), Y(lPrev - z * rPrev)), QPointF(X(i), Y(l - z * r)), ProfileColour::Fresnel);
                    draw.Line(QPointF(X(i - 1), Y(lPrev + z * rPrev)), QPointF(X(i), Y(l + z * r)), ProfileColour::Fresnel);
                }
            }
            if (f > 0 && f < 1 && r != 0) {
                const double q = (l - curved[size_t(i) + 3]) / r;
                if (Finite(q) && q < LinkResults.WorstClearance) {
                    LinkResults.WorstClearance = float(q);
                    LinkResults.WorstClearanceDistance = float(f * D);
                }
            }
        }
    }

    // 10. Masts and the level line, the colour of each point by its level.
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
    plan.lastColour = colour[size_t(n)];
    if (scaleOk) {
        draw.Line(QPointF(X(0), Y(topA)), QPointF(X(0), Y(ground(0))), ProfileColour::Mast, 2);
        QPointF at(X(0), Y(ground(0)));
        double yPrev = 0;
        for (int i = 1; i <= n; ++i) {
            const double y = Y(g[size_t(i)]) + 1;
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
        draw.Line(QPointF(X(n), yPrev), QPointF(X(n), Y(topB)), ProfileColour::Mast, 2);
    }

    // 11. Horizon rays of a path beyond line of sight.
    if (scaleOk && net > 0) {
        const double L = n * H[2];
        const double sA = 0.5 * p.EarthCurvature * L + p.HorizonAngleA;
        const double sB = 0.5 * p.EarthCurvature * L + p.HorizonAngleB;
        if (std::fabs(sA + sB) > 0 && p.LineOfSight == 0 && D != 0) {
            const double x = (topB - topA + sB * L) / (sA + sB) / 1000;
            const QPointF a(X(0), Y(topA)), m(X(n * x / D), Y(topA + sA * x * 1000)), bTop(X(n), Y(topB));
            draw.Line(a, m, ProfileColour::Black);
            draw.Line(m, bTop, ProfileColour::Black);
            draw.Line(a, m, plan.lastColour, 1, true);
            draw.Line(m, bTop, plan.lastColour, 1, true);
        }
    }

    // 12. Line of sight.
    if (scaleOk) {
        draw.Line(QPointF(X(n), Y(topB)), QPointF(X(0), Y(topA)), ProfileColour::Black);
        draw.Line(QPointF(X(0), Y(topA)), QPointF(X(n), Y(topB)), plan.lastColour, 1, true);
    }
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
            const double hA = UnitAntennaHeight(net, unitA), hB = UnitAntennaHeight(net, unitB);
            if (BuildPathProfile(a.lat, a.lon, double(a.elevation) + hA, b.lat, b.lon, double(b.elevation) + hB, 0, 0)) {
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
