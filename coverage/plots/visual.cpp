/*
 * Computes and paints the cells around an observer in which a target can be seen. The entry
 * without arguments gathers the global plot state into a VisualRun; the other one places the
 * observer on the picture, clears old overlays and hands over to VisualSweep. There Plan turns
 * kilometres and degrees into pixel steps and slopes and has to succeed before Run, which walks
 * the azimuths and paints each radial as it is computed. The states of the previous radial are
 * carried along, so that borders between neighbouring azimuths can be outlined. A stop or an
 * exception ends the sweep early and leaves what is already painted.
 */
#include "coverage/plots/visual.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"   // CoverageRunHooks, PolarAzimuthCount
#include "geo/cursorinfo.h"
#include "network/netmodel.h"
#include "platform/numeric.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "terrain/gridcell.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"

#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int R(double v) { return int(std::nearbyint(v)); }

constexpr double kRad = num::kDegToRad;

struct Direction {
    double x = 0, y = 0;
};
// Unit vector in picture coordinates, where y grows downwards. Azimuth 0 gives (0, -1), up the
// picture, and 90 gives (1, 0), to the right.
Direction Toward(double azimuth)
{
    return {std::cos((azimuth - 90.0) * kRad), std::sin((azimuth - 90.0) * kRad)};
}

class VisualSweep {
public:
    // Keeps references to run, t and fb, which must outlive the sweep, and dereferences t.box, so
    // the target has to be checked before.
    VisualSweep(const VisualRun& run, const CoverageTarget& t, OperationFeedback& fb, float x, float y)
        : run_(run), t_(t), fb_(fb), box_(*t.box), x_(x), y_(y)
    {
    }
    // False when the grid or the map gives no range.
    bool Plan();
    // False when stopped.
    bool Run();

private:
    void Radial(int i, float azimuth);
    void Fill(const QPoint (&P)[6]);
    void Edge(const QPoint& a, const QPoint& b);

    const VisualRun& run_;
    const CoverageTarget& t_;
    OperationFeedback& fb_;
    PictureBox& box_;
    const float x_, y_;
    int n_ = 0, u1_ = 0, u2_ = 0, steps_ = 0, kStart_ = 1;
    double stepM_ = 0, eye_ = 0, tanMin_ = 0, tanMax_ = 0;
    int width_ = 1;
    std::vector<uint8_t> previous_;   // previous-azimuth states, 1..steps
};

bool VisualSweep::Plan()
{
    // Run counts from 0 to n_ inclusive, so n_ + 1 radials are drawn; a negative count is refused
    // below.
    n_ = PolarAzimuthCount(run_.aztMin, run_.aztMax, std::max(0.01f, run_.aztInc));
    u1_ = ElevationGrid.UpperX();
    u2_ = ElevationGrid.UpperY();
    const double S = MapRecord.size;
    if (n_ < 0 || u1_ < 1 || u2_ < 1 || !(S > 0))
        return false;
    OperationProgress.ProgressTotal = float(n_);
    // Pixels from the observer to the farthest corner of the grid; nothing beyond it can be on the
    // picture. With u1_ = u2_ = 100 and the observer at 20, 20 each side is 50 + 30 = 80, and rc
    // is 113.
    const double rc = R(std::sqrt(std::pow(u1_ / 2.0 + std::fabs(x_ - u1_ / 2.0), 2)
                                  + std::pow(u2_ / 2.0 + std::fabs(y_ - u2_ / 2.0), 2)));
    const double dc = rc * S / u2_;
    const double dOut = std::max(0.01, std::min(double(run_.dMax), dc));
    // An inner limit above the outer one is pulled down to it, so kStart_ never exceeds steps_.
    const double dIn = std::max(0.001, std::min(dOut, double(run_.dMin)));
    steps_ = R(std::max(2.0, dOut * u2_ / S));
    kStart_ = R(std::max(1.0, dIn * u2_ / S));
    // Metres per step, taken from the rounded step count so that the last step stands for exactly
    // dOut.
    stepM_ = dOut / steps_ * 1000.0;
    eye_ = double(run_.elevation) + run_.sensorHeight;
    // The limits are kept as slopes, so that a radial compares height over distance without an
    // arctangent at each step. A limit of 10 degrees is 0.176, or 176 m above the eye at 1 km.
    tanMin_ = std::tan(run_.angleMin * kRad);
    tanMax_ = std::tan(run_.angleMax * kRad);
    width_ = std::min<int>(run_.contour, 2);
    previous_.assign(size_t(steps_) + 1, 0);
    GetClutterHeight(0);   // the clutter tables are built at their first lookup
    return true;
}

void VisualSweep::Fill(const QPoint (&P)[6])
{
    QPainter painter(&box_.Image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The AND keeps the map readable under the fill: black lines stay black and white ground takes
    // the fill colour. The opaque bit replaces the pixels instead.
    painter.setCompositionMode((run_.areaStyle & kAreaSolid) != 0 ? QPainter::CompositionMode_Source
                                                                  : QPainter::RasterOp_SourceAndDestination);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(RgbFromColorRef(run_.fillColour) | 0xFF000000u));
    painter.drawPolygon(P, 6);
}

void VisualSweep::Edge(const QPoint& a, const QPoint& b)
{
    box_.DrawMode = DrawModes::CopyPen;
    box_.DrawStyle = 0;
    box_.DrawWidth = int16_t(width_);
    box_.Line(a.x(), a.y(), b.x(), b.y(), uint32_t(run_.contourColour));
    box_.DrawWidth = 1;
}

// Walks outwards one pixel at a time, keeping the steepest slope met so far as the horizon. The
// walk starts at step 1 even when kStart_ is larger, because ground nearer than the inner limit
// still blocks the view.
void VisualSweep::Radial(int i, float azimuth)
{
    const double h = run_.aztInc / 2.0;
    const Direction c = Toward(azimuth), l = Toward(azimuth - h), r = Toward(azimuth + h);
    double horizon = -1e99;
    uint8_t prevStep = 0;
    for (int k = 1; k <= steps_; ++k) {
        const int col = R(x_ + k * c.x);
        // Grid rows count from the bottom and picture rows from the top: with u2_ = 100, y = 20 is
        // row 80.
        const int row = u2_ - R(y_ + k * c.y);
        if (col < 0 || col > u1_ || row < 0 || row > u2_)
            break;
        const double d = k * stepM_;
        const double drop = VisualCurvatureDrop(d);
        float g = 0;
        uint8_t cover = 0;
        GridElevationAt(float(col), float(row), g, cover);
        const double top = double(g) + GetClutterHeight(cover) - drop - eye_;
        // The cell's own top is included before the test below, so a target given above sea level
        // is hidden where the ground or clutter rises above it.
        horizon = std::max(horizon, top / d);
        const double q = run_.targetFollowsTerrain ? top + run_.targetHeight : run_.targetHeight - drop - eye_;
        const float s = float(q / d);
        // The horizon is rounded to float like s. A target of height 0 on the terrain then has an
        // equal slope and counts as visible, where a double could exceed s by rounding alone.
        const bool hidden = float(horizon) > s || k < kStart_ || s < tanMin_ || s > tanMax_;
        const uint8_t state = hidden ? 0 : 1;
        const double ri = k - 0.5, ro = k + 0.5;
        // The cell reaches half a step and half an azimuth increment to each side. The points run
        // inner left, outer left, outer centre, outer right, inner right, inner centre.
        const QPoint P[6] = {
            {R(x_ + ri * l.x), R(y_ + ri * l.y)}, {R(x_ + ro * l.x), R(y_ + ro * l.y)},
            {R(x_ + ro * c.x), R(y_ + ro * c.y)}, {R(x_ + ro * r.x), R(y_ + ro * r.y)},
            {R(x_ + ri * r.x), R(y_ + ri * r.y)}, {R(x_ + ri * c.x), R(y_ + ri * c.y)},
        };
        if (state != 0 && (run_.areaStyle & kAreaFill) != 0)
            Fill(P);
        if (width_ > 0) {
            // A change along the radial draws the cell's inner side. The step at kStart_ is left
            // out, so the near limit itself gets no line.
            if (state != prevStep && k > kStart_) {
                Edge(P[0], P[5]);
                Edge(P[5], P[4]);
            }
            // A change against the previous azimuth draws the left side; the first radial has no
            // neighbour to compare with.
            if (state != previous_[size_t(k)] && i > 0)
                Edge(P[0], P[1]);
        }
        previous_[size_t(k)] = state;
        prevStep = state;
    }
}

bool VisualSweep::Run()
{
    float azimuth = run_.aztMin;
    for (int i = 0; i <= n_; ++i) {
        Radial(i, azimuth);
        // Progress, repaint and the stop request are served at radials 0, 10, 20 and so on, so a
        // stop takes effect after at most ten more radials.
        if (i % 10 == 0) {
            EngineProgressCallback(i);
            box_.Refresh();
            if (t_.refresh)
                t_.refresh();
            if (fb_.Stopped())
                return false;
        }
        azimuth += run_.aztInc;   // in single precision, never reduced
    }
    return true;
}

}  // namespace

VisualRun VisualRunOfState()
{
    VisualRun r;
    if (Units.InBounds(CurrentUnit)) {
        r.lon = Units(CurrentUnit).lon;
        r.lat = Units(CurrentUnit).lat;
        r.elevation = Units(CurrentUnit).elevation;
        r.observer = Units(CurrentUnit).name.trimmed();
    } else {
        // observer keeps its default text here, which names the cursor in the status message.
        r.lon = CursorPosition.lon;
        r.lat = CursorPosition.lat;
        r.elevation = CursorPosition.elevation;
    }
    r.sensorHeight = SensorH;
    r.targetHeight = TargetH;
    r.targetFollowsTerrain = VisualTargetGround;
    r.aztMin = AztMin;
    r.aztMax = AztMax;
    // The sweep adds this value as it stands; an increment of 0 would repeat the same azimuth.
    r.aztInc = std::max(0.01f, AztInc);
    r.dMin = DMin;
    r.dMax = DMax;
    r.angleMin = VisualAngleMin;
    r.angleMax = VisualAngleMax;
    r.areaStyle = AreaStyle;
    r.fillColour = VisualColor;
    r.contour = Contour;
    r.contourColour = ColorContour;
    return r;
}

bool VisualCoverage(const VisualRun& run, const CoverageTarget& t, OperationFeedback& fb)
{
    if (!t.valid())
        return false;
    float x = 0, y = 0;
    if (!LatLonToPixel(t.frame(), run.lon, run.lat, x, y)) {
        // Nothing is drawn; the user learns why.
        SetStatus(PlotCentreOffPictureText(QStringLiteral("Візуальне покриття"), run.observer, run.lat, run.lon));
        return false;
    }
    // Read before anything touches the picture, so that KeepCoverageDrawing receives the map mode
    // the plot started from.
    const int16_t savedMapmode = MapRecord.Mapmode;
    if (t.toFront)
        t.toFront();
    PictureBox& box = *t.box;
    OperationScope op(OperationCode::Coverage);
    if (!ClearOverlaysAndOfferGreyRedraw(t, CoverageRunHooks.askRedrawGrey)) {
        op.End();
        return false;
    }
    bool finished = false, stoppedDrawing = false;
    try {
        VisualSweep sweep(run, t, fb, x, y);
        // A grid without two rows and columns, or a map without size, ends the
        // plot before any division, without a message.
        if (sweep.Plan()) {
            if (sweep.Run()) {
                box.Refresh();
                finished = true;
                KeepCoverageDrawing(t, QStringLiteral("покриття"), savedMapmode);
            } else {
                stoppedDrawing = true;
            }
        }
    } catch (const std::exception& e) {
        qWarning("visual coverage failed: %s", e.what());
        // Needed because finished is already true when KeepCoverageDrawing runs, and an exception
        // from there must still make the result false.
        finished = false;
    }
    // Reached after a stop or an exception too, so later drawing on the box finds the plain pen.
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    const bool ranToEnd = op.End();
    if (stoppedDrawing)
        SayCoverageStoppedPartly(t);
    return ranToEnd && finished;
}

bool VisualCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    return VisualCoverage(VisualRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}
