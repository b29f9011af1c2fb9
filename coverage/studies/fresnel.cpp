#include "coverage/studies/fresnel.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/polarcoverage.h"   // kCoverageErrorStatus
#include "coverage/studies/runservices.h"
#include "geo/angles.h"
#include "geo/corners.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "platform/memorylimit.h"
#include "radio/linkstate.h"   // UnitAntennaHeight, PlaceAntenna
#include "radio/settings_vars.h"   // FixElevThreshold
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int R(double v) { return int(std::nearbyint(v)); }

// The work between two looks at Стій (pause, events, the stop): profile steps of
// the rays and of the evaluations. A ray over a large map costs the square of its
// length, far more than this: the stop is looked at inside it, not only after it.
constexpr int64_t kStepsBetweenLooks = int64_t(1) << 18;
float Root(float v) { return float(std::sqrt(double(v))); }

class FresnelSweep {
public:
    FresnelSweep(const FresnelRun& run, const CoverageTarget& t, OperationFeedback& fb, float x0, float y0)
        : run_(run), t_(t), fb_(fb), x0_(x0), y0_(y0)
    {
    }
    // False when the picture cannot be had.
    bool Prepare();
    // Throws OperationStopped when stopped.
    void Run();
    int lastSteps = 0;
    // Whether a painted pixel was moved onto the picture.
    bool Drawn() const { return drawn_; }

private:
    // Counts steps of work; past kStepsBetweenLooks, looks at Стій.
    void Tally(int64_t steps);
    // Pause, the events, and the stop (thrown: the run ends at once).
    void Look();
    void Edge(int e);
    void Ray(float xc, float yc);
    void Evaluate(int l, float d, int px, int py);
    void Transfer();

    const FresnelRun& run_;
    const CoverageTarget& t_;
    OperationFeedback& fb_;
    float x0_, y0_;
    QImage pixels_;
    std::vector<uint8_t> state_;   // (nx + 1) x (ny + 1), 0 open, 1 painted, 2 left
    std::vector<float> profile_;
    int nx_ = 0, ny_ = 0;
    float s_ = 1, f_ = 0, b_ = 0, hT_ = 0, hR_ = 0;
    float threshold_ = 0;   // the absolute-height threshold of the mobile's antenna
    uint32_t solid_ = 0, filter_ = 0;
    int64_t stepsSinceLook_ = 0;
    bool painted_ = false;   // a pixel painted on the copy
    bool drawn_ = false;     // and moved onto the picture
};

void FresnelSweep::Tally(int64_t steps)
{
    stepsSinceLook_ += steps;
    if (stepsSinceLook_ >= kStepsBetweenLooks)
        Look();
}

void FresnelSweep::Look()
{
    stepsSinceLook_ = 0;
    WaitWhilePaused(false);
    LetEventsRun();
    if (fb_.Stopped())
        throw OperationStopped{};
}

bool FresnelSweep::Prepare()
{
    if (!t_.box || !t_.box->HasSurface())
        return false;
    // A copy of its own (the sweep writes it before the picture takes it back),
    // made here whole: a copy made at the first write would not be checked.
    const QImage& image = t_.box->Image;
    if (!MemoryFits(size_t(image.width()) * size_t(image.height()) * 4)) {
        ReportNotEnoughMemory(PictureMemoryWhat(image.width(), image.height()));
        return false;
    }
    pixels_ = image.format() == QImage::Format_RGB32 ? image.copy() : image.convertToFormat(QImage::Format_RGB32);
    if (pixels_.isNull()) {
        ReportNotEnoughMemory(PictureMemoryWhat(image.width(), image.height()));
        return false;
    }
    const uint32_t red = uint32_t(run_.colour) & 255u, green = (uint32_t(run_.colour) >> 8) & 255u,
                   blue = (uint32_t(run_.colour) >> 16) & 255u;
    // Memory order B, G, R, reserved.
    solid_ = (red << 16) | (green << 8) | blue;
    filter_ = 0xFF000000u | solid_;
    nx_ = ElevationGrid.UpperX();
    ny_ = ElevationGrid.UpperY();
    if (nx_ < 2 || ny_ < 2)
        return false;
    if (!AssignIfFits(state_, size_t(nx_ + 1) * size_t(ny_ + 1), uint8_t(0)) ||
        !AssignIfFits(profile_, size_t(R(std::sqrt(double(nx_) * nx_ + double(ny_) * ny_))) + 2, 0.f)) {
        pixels_ = QImage();
        ReportNotEnoughMemory(PictureMemoryWhat(nx_ + 1, ny_ + 1));
        return false;
    }
    const NetRecord& net = Nets(run_.net);
    b_ = FresnelEarthOf(net.Refractivity).b;
    f_ = (net.FreqMax + net.FreqMin) / 2000.0f;
    hT_ = float(UnitAntennaPlace(run_.net, run_.unitA).aboveSea);
    hR_ = UnitAntennaHeight(run_.net, run_.unitB);
    threshold_ = FixElevThreshold;
    return true;
}

void FresnelSweep::Evaluate(int l, float d, int px, int py)
{
    // The mobile's antenna on the ground of the pixel, or at its altitude.
    const float hr = float(PlaceAntenna(profile_[size_t(l)], hR_, threshold_).aboveSea);
    const float rise = (hr - hT_) / float(l);
    const float q = Root(f_ * d) / 17.3f;
    float r = 1e19f;
    float los = hT_, dj = 0;
    for (int j = 1; j < l; ++j) {
        los += rise;
        dj += s_;
        const float p = (d - dj) * dj;
        const float clearance = los - profile_[size_t(j)] - p * b_;
        const float ratio = clearance / Root(p) * q;
        if (ratio < r) {
            r = ratio;
            if (r < run_.fresnelMin)
                break;   // the minimum only falls: the pixel is left as it is
        }
    }
    uint8_t& state = state_[size_t(py) * size_t(nx_ + 1) + size_t(px)];
    if (r < run_.fresnelMin || r > run_.fresnelMax || px >= pixels_.width() || py >= pixels_.height()) {
        state = 2;
        return;
    }
    state = 1;
    painted_ = true;
    auto* pixel = reinterpret_cast<uint32_t*>(pixels_.scanLine(py)) + px;
    *pixel = run_.solid ? solid_ : (*pixel & filter_);
}

void FresnelSweep::Ray(float xc, float yc)
{
    const float dx = xc - x0_, dy = yc - y0_;
    const int n = R(Root(dy * dy + dx * dx));
    if (n < 1)
        return;   // the station lies at the cell: no ray
    const float sx = dx / float(n), sy = dy / float(n);
    const int m = std::min(R(std::min(float(n), run_.dMax / s_)), int(profile_.size()) - 1);
    float x = x0_, y = y0_, d = 0;
    for (int l = 0; l <= m; ++l) {
        float h = 0;
        uint8_t cover = 0;
        GridElevationAt(x, float(ny_) - y, h, cover);
        profile_[size_t(l)] = h;
        if (run_.dMin <= d && d <= run_.dMax && d > 0) {
            const int px = R(x), py = R(y);
            if (px >= 0 && px <= nx_ && py >= 0 && py <= ny_
                && state_[size_t(py) * size_t(nx_ + 1) + size_t(px)] == 0) {
                Evaluate(l, d, px, py);
                Tally(l);
            }
        }
        Tally(1);
        x += sx;
        y += sy;
        d += s_;
    }
    lastSteps = m;
}

void FresnelSweep::Transfer()
{
    QImage& image = t_.box->Image;
    const int w = std::min(image.width(), pixels_.width()), h = std::min(image.height(), pixels_.height());
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* src = reinterpret_cast<const uint32_t*>(pixels_.constScanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = 0xFF000000u | (src[x] & 0xFFFFFFu);
    }
    drawn_ = drawn_ || painted_;
    t_.box->Refresh();
    if (t_.refresh)
        t_.refresh();
}

void FresnelSweep::Edge(int e)
{
    struct EdgeWalk {
        int x, y, dx, dy, cells;
    };
    const EdgeWalk walks[4] = {
        {1, 1, 1, 0, nx_ - 2},
        {nx_ - 1, 1, 0, 1, ny_ - 2},
        {nx_ - 1, ny_ - 1, -1, 0, nx_ - 2},
        {1, ny_ - 1, 0, -1, ny_ - 2},
    };
    const EdgeWalk& w = walks[e - 1];
    OperationProgress.ProgressTotal = 4;
    s_ = MapRecord.size / float(ny_);
    int xc = w.x, yc = w.y;
    for (int c = 0; c <= w.cells; ++c, xc += w.dx, yc += w.dy) {
        float az = float(Atan2Deg(double(float(xc) - x0_), double(float(yc) - y0_))) + 90;
        if (az >= 360)
            az -= 360;
        if (FresnelSectorTakes(run_.aztMin, run_.aztMax, az)) {
            Ray(float(xc), float(yc));
            Look();
        }
        fb_.Progress(float(e - 1) + (w.cells > 0 ? float(c) / float(w.cells) : 1.f));
    }
    Transfer();
}

void FresnelSweep::Run()
{
    for (int e = 1; e <= 4; ++e)
        Edge(e);
}

}  // namespace

FresnelEarth FresnelEarthOf(float refractivity)
{
    FresnelEarth e;
    e.k = 1.0f / (1.0f - 0.04665f * float(std::exp(double(refractivity) / 179.3)));
    e.b = (1.0f / 12.75f) / e.k;
    return e;
}

FresnelRun FresnelRunOfState()
{
    FresnelRun r;
    r.unitA = PlotUnits.unitA;
    r.unitB = PlotUnits.unitB;
    r.net = PlotUnits.net;
    r.dMin = DMin;
    r.dMax = DMax;
    r.aztMin = AztMin;
    r.aztMax = AztMax;
    r.fresnelMin = FresnelMin;
    r.fresnelMax = FresnelMax;
    r.colour = ColorArea;
    r.solid = (PlotFlags & PlotFlag::Opaque) != 0;
    return r;
}

bool FresnelSectorTakes(float aztMin, float aztMax, float az)
{
    if (aztMin > aztMax)
        return az >= aztMin || az < aztMax;
    if (aztMin < aztMax)
        return aztMin <= az && az <= aztMax;
    return false;
}

bool FresnelCoverage(const FresnelRun& run, const CoverageTarget& t, OperationFeedback& fb)
{
    if (run.net == 0 || run.unitA == run.unitB || run.unitA == 0 || run.unitB == 0)
        return false;
    if (!Units.InBounds(run.unitA) || !Units.InBounds(run.unitB) || !Nets.InBounds(run.net) || !t.box
        || !t.values)
        return false;
    float x0 = 0, y0 = 0;
    if (!LatLonToPixel(t.frame(), Units(run.unitA).lon, Units(run.unitA).lat, x0, y0)) {
        SetStatus(PlotCentreOffPictureText(QStringLiteral("Зону Френеля"), Units(run.unitA).name,
                                           Units(run.unitA).lat, Units(run.unitA).lon));
        return false;
    }
    const int16_t savedMapmode = MapRecord.Mapmode;
    if (t.toFront)
        t.toFront();
    if (!ClearOverlaysAndOfferGreyRedraw(t, [](const CoverageTarget& target) { AskRedrawGrey(target); }))
        return false;   // stopped while the map was redrawn: its end said so
    OperationScope op(OperationCode::Coverage);
    FresnelSweep sweep(run, t, fb, x0, y0);
    bool failed = false, stopped = false;
    try {
        if (!sweep.Prepare())
            failed = true;
        else
            sweep.Run();
    } catch (const OperationStopped&) {
        stopped = true;
    } catch (const std::exception& e) {
        qWarning("Fresnel coverage failed: %s", e.what());
        failed = true;
    }
    if (!failed && !stopped) {
        t.box->Refresh();
        EngineProgressCallback(sweep.lastSteps);
        KeepCoverageDrawing(t, QStringLiteral("Покриття Френеля"), savedMapmode);
    }
    const bool ranToEnd = op.End();
    if (failed)
        SetStatus(QString::fromUtf8(kCoverageErrorStatus));
    else if (stopped)
        SayCoverageStoppedPartly(t, sweep.Drawn());
    return ranToEnd && !stopped && !failed;
}

bool FresnelCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    return FresnelCoverage(FresnelRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}
