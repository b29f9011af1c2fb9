#include "coverage/plots/interference.h"

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "coverage/plots/coveragelevels.h"
#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"   // CoverageRunHooks
#include "coverage/plots/workpool.h"
#include "geo/coordgrid.h"
#include "network/netmodel.h"
#include "platform/numeric.h"
#include "radio/gridprofile.h"
#include "radio/linkbudget.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "terrain/gridcell.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double kDeg = num::kDegToRadMap;

int R(double v) { return int(std::nearbyint(v)); }

}  // namespace

InterferenceCell InterferenceCellOf(bool delayMode, float threshold, float ratio, double maxDelayDistance,
                                    const InterferenceLevel& t1, const InterferenceLevel& t2)
{
    // A cell in a transmitter's own grid cell has no level of that transmitter:
    // nothing from another cell may decide its colour.
    if (!t1.computed || !t2.computed)
        return InterferenceCell::None;
    const float diff = float(t1.level - t2.level);
    if (delayMode) {
        if (t1.level < threshold && t2.level < threshold)
            return InterferenceCell::None;
        if (std::fabs(diff) >= ratio)
            return InterferenceCell::RatioReached;
        if (std::fabs(t1.pathLength - t2.pathLength) > maxDelayDistance)
            return InterferenceCell::RatioMissed;
        return InterferenceCell::DelayAccepted;
    }
    if (t1.level < threshold)
        return InterferenceCell::None;
    return diff >= ratio ? InterferenceCell::RatioReached : InterferenceCell::RatioMissed;
}

double EllipseRadiusAt(double latitudeDeg, double a, double b)
{
    const double phi = latitudeDeg * kDeg;
    const double ca = std::cos(phi) / a, sb = std::sin(phi) / b;
    return 1.0 / std::sqrt(ca * ca + sb * sb);
}

double AntennaChordLength(double ra, double rb, int np, double step, double earthRadius)
{
    const double theta = np * step / earthRadius;
    return std::sqrt(std::max(0.0, ra * ra + rb * rb - 2 * ra * rb * std::cos(theta)));
}

InterferenceLevel InterferenceCellKernel(LinkKernelContext& c, const InterferenceTransmitter& t, float lon,
                                         float lat, double earthRadius, bool delay)
{
    InterferenceLevel out;
    double* h = c.heights;
    PositionAzimuths(t.lon, t.lat, lon, lat, c.azimuthAB, c.azimuthBA);
    const int np = SampleGridProfile(t.lon, t.lat, lon, lat, h, c.classes, c.distanceKm, nullptr, t.intervalLimit);
    if (np < 1)
        return out;
    if (np == 1)
        h[2] = c.distanceKm * 1000.0;   // the sampler leaves the spacing of a single interval
    h[3] = t.elevation;
    c.params->HeightA = t.antennaHeight;
    const double angle =
        ProfileElevationAngleOf(h, c.params->HeightA, c.params->HeightB, np, 0, c.engine.fixThreshold);
    out.engineFailed = !RunLinkEngine(c.engine, h, c.pointLoss, c.classes, *c.params, 1, c.engineContext);
    const double gain =
        t.pattern != nullptr ? PatternGain(t.pattern, t.rotation, float(c.azimuthAB), float(angle)) : 0.0;
    out.level = float(double(t.nominalGain) - c.params->PathLoss + gain);
    if (delay) {
        const double mobileRadius =
            earthRadius + PlaceAntenna(h[3 + np], c.params->HeightB, c.engine.fixThreshold).aboveSea;
        out.pathLength = AntennaChordLength(t.antennaRadius, mobileRadius, np, h[2], earthRadius) + t.offsetDistance;
    }
    out.computed = true;
    return out;
}

InterferenceRun InterferenceRunOfState()
{
    InterferenceRun r;
    r.wanted = PlotUnits.unitA;
    r.mobile = PlotUnits.unitB;
    r.net = PlotUnits.net;
    r.interferer = IntfUnit;
    r.thresholdMode = ThresholdMode;
    r.low = CovLow;
    r.high = CovHigh;
    r.ratio = IntfSI;
    r.maxDelay = IntfAD;
    r.offsets = {IntfTO1, IntfTO2};
    r.colourReached = ColorArea;
    r.colourMissed = IntfColor;
    r.colourDelay = IntfADcol;
    r.cellSize = std::max<int16_t>(1, CombSize);
    r.useSelection = UseSelection != 0;
    r.flags = PlotFlags;
    const int16_t units[2] = {r.wanted, r.interferer};
    for (size_t k = 0; k < 2; ++k) {
        const int u = units[k];
        if (!UnitAntennaFile.InBounds(u))
            continue;
        r.antennas[k].file = UnitAntennaFile(u);
        r.antennas[k].azimuth = UnitAntennaAzimuth.InBounds(u) ? UnitAntennaAzimuth(u) : 0;
        r.antennas[k].tilt = UnitAntennaTilt.InBounds(u) ? UnitAntennaTilt(u) : 0;
        r.antennas[k].outline = UnitSelected.InBounds(u) && (UnitSelected(u) & 2) != 0;
    }
    r.maxProfilePoints = MaxProfilePoints();
    r.threads = CoverageThreads();
    return r;
}

namespace {

// A row as a worker leaves it for the merge.
struct IntfRow {
    bool skipped = false;
    std::vector<uint8_t> visited;   // the cell was computed
    std::vector<InterferenceCell> cell;
    std::vector<uint8_t> failed;    // engine failures of the two links (bits 1, 2)
    std::vector<float> lon, lat;
};

class InterferenceSweep {
public:
    InterferenceSweep(const InterferenceRun& run, const CoverageTarget& t, OperationFeedback& fb)
        : run_(run), t_(t), fb_(fb), box_(*t.box), frame_(t.frame())
    {
    }
    // Preparation steps that need no operation: false when a transmitter lies off the grid.
    bool Choose();
    void Prepare();
    // The sweep; false when stopped.
    bool Run();
    void Finish(int16_t savedMapmode);
    void RestoreLastCell();
    // Whether a cell was painted on the picture.
    bool Painted() const { return painted_; }

private:
    void ComputeRow(int i, int worker);
    bool MergeRow(int i);
    bool Inside(double x, double y) const
    {
        return !sel_ || (sel_->left <= x && x < sel_->right && sel_->top <= y && y < sel_->bottom);
    }

    const InterferenceRun& run_;
    const CoverageTarget& t_;
    OperationFeedback& fb_;
    PictureBox& box_;
    const PictureFrame frame_;
    std::array<int, 2> units_{};
    std::array<int, 2> slots_{};
    std::array<AntennaPattern, 2> patterns_;
    std::array<InterferenceTransmitter, 2> tx_;
    std::array<PropParamsBlock, 2> params_{};
    struct Edges {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    std::optional<Edges> sel_;   // the selection's edges, whole pixels
    double earth_ = 0, maxDelayDistance_ = 0;
    float threshold_ = 0;
    bool delay_ = false;
    int size_ = 1, nx_ = 0, ny_ = 0;
    LinkEngineCall call_;
    // Per worker, one context per transmitter.
    std::vector<std::array<std::unique_ptr<OwnedLinkContext>, 2>> contexts_;
    std::vector<IntfRow> rows_;
    bool stopped_ = false;
    bool anyCell_ = false;
    bool painted_ = false;   // a cell was painted on the picture
    float lastLon_ = 0, lastLat_ = 0;
};

bool InterferenceSweep::Choose()
{
    units_ = {run_.wanted, run_.interferer};
    for (size_t k = 0; k < 2; ++k) {
        float gx = 0, gy = 0, el = 0;
        uint8_t cover = 0;
        if (!LatLonToGridCell(Units(units_[k]).lon, Units(units_[k]).lat, gx, gy, el, 1, cover))
            return false;
        slots_[k] = LoadAntennaPattern(run_.antennas[k].file);
    }
    if (run_.useSelection && t_.selection) {
        double l = 0, tp = 0, w = 0, h = 0;
        if (t_.selection(l, tp, w, h))
            sel_ = Edges{double(R(l)), double(R(tp)), double(R(l + w)), double(R(tp + h))};
    }
    return true;
}

void InterferenceSweep::Prepare()
{
    delay_ = run_.maxDelay > 0;
    maxDelayDistance_ = double(run_.maxDelay) * kSpeedOfLight;
    earth_ = EllipseRadiusAt(MapRecord.lat, CoordinateGrid.a, CoordinateGrid.b);
    size_ = std::max<int>(1, run_.cellSize);
    nx_ = R(double(box_.Width()) / size_) - 1;
    ny_ = R(double(box_.Height()) / size_) - 1;
    LetEventsRun();
    call_ = CurrentLinkEngine(run_.net);
    GetClutterHeight(0);   // the clutter tables are built at their first lookup
    for (size_t k = 0; k < 2; ++k) {
        const int u = units_[k];
        LinkBudget(u, run_.mobile, run_.net);
        InterferenceTransmitter& t = tx_[k];
        t.lon = Units(u).lon;
        t.lat = Units(u).lat;
        t.elevation = Units(u).elevation;
        t.nominalGain = float(NominalGainAB());
        t.antennaRadius = earth_ + PlaceAntenna(Units(u).elevation, PropParams.HeightA, call_.fixThreshold).aboveSea;
        t.antennaHeight = UnitAntennaHeight(run_.net, u);
        t.offsetDistance = double(run_.offsets[k]) * kSpeedOfLight;
        t.intervalLimit = std::max(0, run_.maxProfilePoints);
        if (slots_[k] >= 1 && slots_[k] <= kAntennaSlots) {
            patterns_[k] = AntennaPatternCache.Patterns[size_t(slots_[k])];
            t.pattern = &patterns_[k];
        }
        t.rotation = AntennaRotationFor(run_.antennas[k].azimuth, run_.antennas[k].tilt);
        params_[k] = PropParams;
    }
    CoverageLevelsResult lv;
    if (CoverageLevels(lv, run_.wanted, run_.mobile, run_.net, run_.thresholdMode, 1, 0, run_.low, run_.high,
                       float(PropParams.Frequency)))
        threshold_ = lv.LowMargin;
    else
        threshold_ = std::numeric_limits<float>::infinity();   // nothing reaches a threshold that cannot be had
    OperationProgress.ProgressTotal = float(ny_);
    const int threads = std::clamp(run_.threads, 1, std::max(1, ny_ + 1));
    contexts_.resize(size_t(threads));
    for (auto& pair : contexts_)
        for (size_t k = 0; k < 2; ++k)
            pair[k] = std::make_unique<OwnedLinkContext>(params_[k], call_);
    rows_.resize(size_t(std::max(1, std::min(ny_ + 1, 2 * threads + 2))));
    const size_t n = size_t(std::max(0, nx_ + 1));
    for (IntfRow& r : rows_) {
        r.visited.assign(n, 0);
        r.cell.assign(n, InterferenceCell::None);
        r.failed.assign(n, 0);
        r.lon.assign(n, 0);
        r.lat.assign(n, 0);
    }
}

void InterferenceSweep::ComputeRow(int i, int worker)
{
    IntfRow& row = rows_[size_t(i) % rows_.size()];
    const double yc = i * size_ + size_ * 0.5;
    row.skipped = sel_ && !Inside(sel_->left, yc);
    if (row.skipped)
        return;
    auto& ctx = contexts_[size_t(worker)];
    for (int j = 0; j <= nx_; ++j) {
        row.visited[size_t(j)] = 0;
        const double xc = j * size_ + size_ * 0.5;
        if (!Inside(xc, yc))
            continue;
        float lon = 0, lat = 0;
        if (!PixelToLatLon(frame_, float(xc), float(yc), lon, lat))
            continue;
        InterferenceLevel levels[2];
        for (size_t k = 0; k < 2; ++k)
            levels[k] = InterferenceCellKernel(*ctx[k], tx_[k], lon, lat, earth_, delay_);
        row.visited[size_t(j)] = 1;
        row.cell[size_t(j)] =
            InterferenceCellOf(delay_, threshold_, run_.ratio, maxDelayDistance_, levels[0], levels[1]);
        row.failed[size_t(j)] = uint8_t((levels[0].engineFailed ? 1 : 0) | (levels[1].engineFailed ? 2 : 0));
        row.lon[size_t(j)] = lon;
        row.lat[size_t(j)] = lat;
    }
}

bool InterferenceSweep::MergeRow(int i)
{
    const IntfRow& row = rows_[size_t(i) % rows_.size()];
    const bool opaque = (run_.flags & PlotFlag::Opaque) != 0;
    {
        QPainter painter;
        for (int j = 0; j <= nx_ && !row.skipped; ++j) {
            if (row.visited[size_t(j)] != 0) {
                // The mobile unit stands at the cell while it is drawn, as a redraw sees it.
                Units(run_.mobile).lon = lastLon_ = row.lon[size_t(j)];
                Units(run_.mobile).lat = lastLat_ = row.lat[size_t(j)];
                anyCell_ = true;
                for (int b = 0; b < 2; ++b)
                    if ((row.failed[size_t(j)] & (1 << b)) != 0)
                        ShowEngineFailure();
                int32_t colour = -1;
                switch (row.cell[size_t(j)]) {
                case InterferenceCell::RatioReached: colour = run_.colourReached; break;
                case InterferenceCell::RatioMissed: colour = run_.colourMissed; break;
                case InterferenceCell::DelayAccepted: colour = run_.colourDelay; break;
                case InterferenceCell::None: break;
                }
                if (colour >= 0) {
                    painted_ = true;
                    if (!painter.isActive()) {
                        painter.begin(&box_.Image);
                        painter.setRenderHint(QPainter::Antialiasing, false);
                        painter.setCompositionMode(opaque ? QPainter::CompositionMode_Source
                                                          : QPainter::RasterOp_SourceAndDestination);
                    }
                    // The far edges belong to the next cells.
                    painter.fillRect(QRect(j * size_, i * size_, size_, size_),
                                     QColor::fromRgb(RgbFromColorRef(colour) | 0xFF000000u));
                }
            }
            WaitWhilePaused(false);
        }
        if (row.skipped)
            for (int j = 0; j <= nx_; ++j)
                WaitWhilePaused(false);
    }
    fb_.Progress(float(i));
    LetEventsRun();
    if (fb_.Stopped()) {
        stopped_ = true;
        return false;
    }
    return true;
}

bool InterferenceSweep::Run()
{
    if (nx_ < 0 || ny_ < 0)
        return true;
    OrderedRunRecord ordered;
    ordered.items = ny_ + 1;
    ordered.threads = int(contexts_.size());
    ordered.window = int(rows_.size());
    ordered.compute = [this](int i, int worker) { ComputeRow(i, worker); };
    ordered.merge = [this](int i) { return MergeRow(i); };
    ordered.serve = LetEventsRun;
    RunOrdered(ordered);
    box_.Refresh();
    return !stopped_ && !fb_.Stopped();
}

void InterferenceSweep::Finish(int16_t savedMapmode)
{
    fb_.Progress(float(ny_));
    LetEventsRun();
    for (size_t k = 0; k < 2; ++k)
        if (run_.antennas[k].outline && CoverageRunHooks.drawAntennaPattern)
            CoverageRunHooks.drawAntennaPattern(t_, int16_t(units_[k]), UnitAntennaFile(units_[k]),
                                                UnitAntennaAzimuth(units_[k]),
                                                (run_.flags & PlotFlag::NoBackground) == 0,
                                                (run_.flags & PlotFlag::Small) == 0);
    LetEventsRun();
    KeepCoverageDrawing(t_, QStringLiteral("зона перешкод"), savedMapmode);
}

void InterferenceSweep::RestoreLastCell()
{
    if (!anyCell_)
        return;
    // The shared link state of the last cell, both transmitters in their order.
    Units(run_.mobile).lon = lastLon_;
    Units(run_.mobile).lat = lastLat_;
    PathProfile.PointClass.fill(0);
    PathProfile.CurvedProfile.fill(0);
    PathProfile.Heights.fill(0);
    for (size_t k = 0; k < 2; ++k) {
        PropParams = params_[k];
        LinkKernelContext c = SharedLinkContext(call_);
        const InterferenceLevel l = InterferenceCellKernel(c, tx_[k], lastLon_, lastLat_, earth_, delay_);
        if (l.computed) {
            LinkResults.AzimuthAB = c.azimuthAB;
            LinkResults.AzimuthBA = c.azimuthBA;
            LinkResults.Distance = c.distanceKm;
        }
    }
}

}  // namespace

bool InterferenceCoverage(const InterferenceRun& run, const CoverageTarget& t, OperationFeedback& fb)
{
    for (int u : {int(run.wanted), int(run.interferer), int(run.mobile)})
        if (!Units.InBounds(u))
            return false;
    if (!Nets.InBounds(run.net) || !t.valid())
        return false;
    InterferenceSweep sweep(run, t, fb);
    if (!sweep.Choose())
        return false;   // a transmitter off the grid: nothing changes

    // The mobile unit stands where it stood on every way out.
    struct MobileBack {
        int unit;
        float lon, lat;
        ~MobileBack()
        {
            Units(unit).lon = lon;
            Units(unit).lat = lat;
        }
    } mobileBack{run.mobile, Units(run.mobile).lon, Units(run.mobile).lat};
    const int16_t savedMapmode = MapRecord.Mapmode;
    if (t.toFront)
        t.toFront();
    if (!ClearOverlaysAndOfferGreyRedraw(t, CoverageRunHooks.askRedrawGrey))
        return false;   // stopped while the map was redrawn: its end said so
    OperationScope op(OperationCode::Coverage);
    PictureBox& box = *t.box;
    bool stopped = false;
    try {
        sweep.Prepare();
        stopped = !sweep.Run();
        if (!stopped)
            sweep.Finish(savedMapmode);
    } catch (const std::exception& e) {
        qWarning("interference coverage failed: %s", e.what());
    }
    sweep.RestoreLastCell();
    Units(run.mobile).lon = mobileBack.lon;
    Units(run.mobile).lat = mobileBack.lat;
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    stopped = stopped || fb.Stopped();
    const bool ranToEnd = op.End();
    if (stopped)
        SayCoverageStoppedPartly(t, sweep.Painted());
    return ranToEnd && !stopped;
}

bool InterferenceCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    return InterferenceCoverage(InterferenceRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}
