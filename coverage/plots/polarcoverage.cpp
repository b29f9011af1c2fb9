/*
 * Draws the coverage of a station as a fan of radials. The parameters are fixed first: link
 * budget, colour levels, fan geometry and the list of azimuths, partly through shared state such
 * as PropParams and the antenna pattern cache. The sweep then copies what its workers need; each
 * radial is sampled from the terrain, run through the link engine and left in a ring of slots,
 * from which the radials are merged in azimuth order into cells, contour edges and data rows. The
 * order matters, because contours compare each radial with the one before. At the end the link
 * state of the last merged radial goes back to the shared variables, and the area and data rows
 * are reported only for a run that was not stopped.
 */
#include "coverage/plots/polarcoverage.h"

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarsetup.h"
#include "coverage/plots/linkcontext.h"
#include "coverage/plots/workpool.h"
#include "network/netmodel.h"
#include "network/netproject.h"   // CoverageTextName
#include "platform/codepage.h"
#include "platform/numbertext.h"
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "saving/saving.h"
#include "radio/antenna.h"
#include "terrain/gridcell.h"
#include "radio/linkbudget.h"
#include "radio/linkgeometry.h"
#include "radio/linkmargin.h"
#include "radio/linkstate.h"
#include "radio/sunits.h"
#include "render/keep.h"
#include "render/legend.h"
#include "runtime/feedback.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "render/settings_vars.h"   // LevelPalette
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Each coloured cell adds its distance index less this much to the area sum
// (the cell's centre of area lies a little inside its outer edge).
constexpr double kAreaIndexOffset = 0.3;
// Distance steps of a radial at the least.
constexpr int kMinSteps = 2;
// The stop test and the refresh come every this many azimuths.
constexpr int kStopEvery = 10;
// Net-style limits are stored as margin + 50 in the low 7 bits.
constexpr int kNetStyleOffset = 50;

// The column order has to match the order in which DataRow joins its values.
const QString kDataHeader = QStringLiteral(
    "Azimuth(deg)\tDistance(Km)\tLatitude(deg)\tLongitude(deg)\tElevation(m)\tRx(dBm)\tMargin(dB)\r\n");

// CInt / CLng: nearest, halves to even.
int R(double v) { return int(std::nearbyint(v)); }

// A number of the data file and the area text: fixed decimals with the user's
// separator, "-" before every negative value (also one that rounds to zero).
QString Num(double v, int decimals)
{
    return LocaleSigned(v, DigitsPattern(1, decimals));
}

// Thrown by PlanPolar when the run cannot be set up; PolarCoverage turns it into the error status
// and a false result.
struct PolarError {};

// Serves the event loop (Stop, Esc, Space, repaints), as the operation frame does.
void ServeEvents()
{
    if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
    else
        QCoreApplication::processEvents();
}

}  // namespace

// Gives the number of azimuth steps, not of radials: the sweep draws one radial more, at both ends
// of the range. A range whose end lies below its start passes through 0: from 350 to 10 by 5 the
// span is 10 + 360 - 350 = 20, so 4 steps and 5 radials. -1 means the range cannot be used.
int32_t PolarAzimuthCount(float aztMin, float aztMax, float aztInc)
{
    if (!(aztInc != 0) || !std::isfinite(aztInc) || !std::isfinite(aztMin) || !std::isfinite(aztMax))
        return -1;
    // The difference is taken in double, so the float limits lose nothing more before the
    // division.
    const double span = aztMax >= aztMin ? double(aztMax) - aztMin : double(aztMax) + 360.0 - aztMin;
    // The nearest whole number of steps is taken, so a span that is no multiple of the increment
    // ends a little off aztMax: 0 to 360 by 7 gives 51 steps, and the last radial is at 357.
    const double n = std::nearbyint(span / aztInc);
    // A negative count comes from a negative increment; the upper bound keeps the cast and the
    // azimuth list within reach.
    if (n < 0 || n > 1e7)
        return -1;
    return int32_t(n);
}

// Samples the terrain outward from the station until the limit or the first point off the grid,
// runs the engine once over that whole profile and takes the loss at each point from its per-point
// results. The answer is the number of points reached; only that many entries of points are
// filled, and the array must have room for the smaller of in.limit and kEngineMaxIntervals. The
// shared link state is touched only if the caller's context points to it.
int ComputeRadialKernel(LinkKernelContext& c, const RadialInput& in, const AntennaPattern* pattern,
                        const AntennaRotation& rotation, RadialPoint* points, bool& engineFailed)
{
    engineFailed = false;
    // Azimuth 0 points up the picture and angles grow clockwise, with y growing downward: at 0 the
    // step is (0, -step), at 90 it is (step, 0).
    const double dx = std::cos((in.az - 90.0) * kCoverageDeg) * in.step;
    const double dy = std::sin((in.az - 90.0) * kCoverageDeg) * in.step;
    double* h = c.heights;
    const int limit = std::min(in.limit, kEngineMaxIntervals);
    int count = 0;
    for (int j = 1; j <= limit; ++j) {
        const int gx = R(j * dx + in.x0);
        // Picture y is turned over for the grid row: with y0 = 100, step 1 and azimuth 0, point 10
        // is at y = 90 and reads row ny - 90.
        const int gy = in.ny - R(j * dy + in.y0);
        float elev = 0;
        uint8_t cover = 0;
        if (!GridElevationAt(float(gx), float(gy), elev, cover))
            break;
        // Entries 0 to 3 are the profile's head, with the station's own ground in entry 3, so
        // point j sits at 3 + j in heights, classes and losses alike.
        h[size_t(3 + j)] = elev;
        c.classes[size_t(3 + j)] = cover;
        points[j - 1] = RadialPoint{elev, 0};
        ++count;
    }
    // With no point on the grid the engine is not run, and the context keeps what the previous
    // radial left.
    if (count == 0)
        return 0;
    h[0] = 0;
    // The interval count is known only after the loop, as the edge of the grid may have cut the
    // radial short.
    h[1] = count;
    h[2] = in.stepMetres;
    h[3] = in.elevationA;
    c.classes[3] = 0;
    engineFailed = !RunLinkEngine(c.engine, h, c.pointLoss, c.classes, *c.params, 0, c.engineContext);
    // A path loss at the failure value condemns the whole radial: each point then takes that value
    // in place of its own entry in the loss array.
    const bool failed = c.params->PathLoss >= kFailedPathLoss;
    for (int j = 1; j <= count; ++j) {
        const double loss = failed ? kFailedPathLoss : c.pointLoss[size_t(3 + j)];
        // Without a pattern the gain is 0 in every direction: no angle is needed.
        double gain = 0;
        if (pattern != nullptr) {
            const double angle =
                ProfileElevationAngleOf(h, c.params->HeightA, c.params->HeightB, j, 0, c.engine.fixThreshold);
            gain = PatternGain(pattern, rotation, float(in.az), float(angle));
        }
        // For example, a base gain of 150 dB, a loss of 120 dB and a pattern gain of -3 dB leave a
        // margin of 27 dB.
        points[j - 1].margin = in.baseGain - loss + gain;
    }
    return count;
}

// One radial on the shared link state, with no workers. The profile arrays are cleared first, so
// nothing of an earlier, longer profile remains behind the new one, and PathProfile and PropParams
// afterwards describe this radial.
std::vector<RadialPoint> ComputeRadial(const RadialInput& in)
{
    PathProfile.Heights.fill(0);
    PathProfile.PointLoss.fill(0);
    PathProfile.PointClass.fill(0);
    RadialInput input = in;
    // The station's elevation is looked up here and replaces whatever the caller put in; a unit
    // out of bounds counts as 0.
    input.elevationA = Units.InBounds(in.unitA) ? Units(in.unitA).elevation : 0;
    // Room for the most points the kernel can write; a limit of 0 or less gives an empty list. It
    // is cut to the points reached at the end.
    std::vector<RadialPoint> points(size_t(std::max(0, std::min(in.limit, kEngineMaxIntervals))));
    LinkKernelContext c = SharedLinkContext(CurrentLinkEngine(in.net));
    // A slot outside 1..kAntennaSlots means no pattern, which the kernel treats as gain 0 in every
    // direction.
    const AntennaPattern* pattern =
        in.slot >= 1 && in.slot <= kAntennaSlots ? &AntennaPatternCache.Patterns[size_t(in.slot)] : nullptr;
    bool engineFailed = false;
    const int count = ComputeRadialKernel(c, input, pattern, AntennaRotationFor(in.antAzimuth, in.antTilt),
                                          points.data(), engineFailed);
    if (engineFailed)
        ShowEngineFailure();
    points.resize(size_t(count));
    return points;
}

namespace {

// The sweep's geometry and levels, fixed by the set-up step.
struct PolarPlan {
    // Azimuth steps; the radials are numbered 0..nAz, one more than this.
    int32_t nAz = 0;
    int nx = 0, ny = 0;
    double size = 0;            // MapRecord.size, km
    float x0 = 0, y0 = 0;       // station pixel
    int limit = 0;              // distance steps
    // The same distance step twice: in picture pixels and in kilometres.
    double step = 0, stepKm = 0;
    double baseGain = 0;
    float freq = 0;
    CoverageLevelsResult lv;
    bool netStyle = false;
    int slot = 0;               // antenna pattern slot
    std::vector<double> azimuths;
};

// Set-up: the link budget, the direction, the levels and the geometry of the fan.
void PlanPolar(const PolarRun& run, PolarPlan& p)
{
    p.nAz = PolarAzimuthCount(run.aztMin, run.aztMax, run.aztInc);
    p.nx = ElevationGrid.UpperX();
    p.ny = ElevationGrid.UpperY();
    // Written as a negated comparison so that a size that is not a number is refused too.
    if (p.nAz < 0 || p.nx < 1 || p.ny < 1 || !(MapRecord.size > 0))
        throw PolarError{};
    // The nominal gains take no arguments and the frequency is read from PropParams, so the budget
    // of this pair has to be worked out before them.
    LinkBudget(run.unitA, run.unitB, run.net);
    const double gAB = NominalGainAB(), gBA = NominalGainBA();
    // Direction 0 takes A to B and 1 takes B to A; another value takes the weaker of the two, and
    // A to B when they are equal. With 140 dB and 135 dB the base gain is 135 and CentralReceives
    // becomes 1. CentralReceives is set before CoverageLevels, which is given it.
    if (run.direction == 0 || (run.direction != 1 && !(gAB > gBA))) {
        p.baseGain = gAB;
        CentralReceives = 0;
    } else {
        p.baseGain = gBA;
        CentralReceives = 1;
    }
    p.freq = float(PropParams.Frequency);
    if (!CoverageLevels(p.lv, run.unitA, run.unitB, run.net, run.thresholdMode, run.areaColour, CentralReceives,
                        run.low, run.high, p.freq))
        throw PolarError{};
    p.netStyle = (run.flags & PlotFlag::NetStyle) != 0;
    // Net style replaces both margins but keeps the receiver threshold found above. A stored value
    // whose low 7 bits are 60 means a margin of 10 dB; bit 0x80 of the same value is a drawing
    // switch, read in CellColour.
    if (p.netStyle) {
        p.lv.HighMargin = float((run.netLineStyle[1] & 0x7F) - kNetStyleOffset);
        p.lv.LowMargin = float((run.netLineStyle[0] & 0x7F) - kNetStyleOffset);
    }
    const int nx = p.nx, ny = p.ny;
    const double S = MapRecord.size;
    p.size = S;
    // Distance in pixels from the station to the farthest corner: |x0 - nx/2| + nx/2 is the larger
    // of x0 and nx - x0, so for nx = 1000 and x0 = 200 it is 300 + 500 = 800. The station pixel
    // must already be in the plan.
    const double c = std::nearbyint(std::sqrt(std::pow(std::fabs(p.x0 - nx / 2.0) + nx / 2.0, 2)
                                              + std::pow(std::fabs(p.y0 - ny / 2.0) + ny / 2.0, 2)));
    const double radius = std::min(double(run.dMax), c * S / ny);
    const int most = std::max(1, run.maxProfilePoints);
    // About one step per pixel until maxProfilePoints is reached, then longer steps. With a radius
    // of 50 km, ny = 1000 and a size of 100 km the radial is 500 pixels long; at most 200 points
    // gives 200 steps of 2.5 pixels, or 0.25 km.
    p.limit = R(std::max<double>(kMinSteps, std::min<double>(most, radius * ny / S)));
    p.step = radius * ny / S / p.limit;
    p.stepKm = p.step * S / ny;
    p.slot = LoadAntennaPattern(run.patternFile);
    // The azimuths as the sweep adds them up, so that every worker draws its
    // radial at the very azimuth of the one-thread sweep.
    p.azimuths.resize(size_t(p.nAz) + 1);
    double a = run.aztMin;
    for (int32_t i = 0; i <= p.nAz; ++i) {
        p.azimuths[size_t(i)] = a;
        a += run.aztInc;
    }
}

// One radial as a worker leaves it for the merge.
struct RadialSlot {
    // Sized once in Prepare and reused; entries from count on belong to an earlier radial and must
    // not be read.
    std::vector<RadialPoint> points;
    int count = 0;
    bool engineFailed = false;
    // The radial's link state, for the end state of the sweep.
    std::vector<double> heights, losses;
    std::vector<uint8_t> classes;
    PropParamsBlock params{};
};

// The sweep: radials computed on the workers (profile, losses, gains, margins)
// and merged here in order, as the contour state depends on the previous azimuth.
class PolarSweep {
public:
    // Run, plan and target are kept by reference, so they must outlive the sweep.
    PolarSweep(const PolarRun& run, const PolarPlan& plan, const CoverageTarget& t, OperationFeedback& fb)
        : run_(run), p_(plan), t_(t), fb_(fb), box_(*t.box), frame_(t.frame())
    {
    }
    // Runs the sweep; false when it was stopped.
    bool Run();
    // Leaves the link state of the last radial drawn, as a sweep on one thread does.
    void RestoreLinkState() const;
    double AreaSum() const { return areaSum_; }
    std::vector<QString>& Rows() { return rows_; }
    bool DataWanted() const { return dataWanted_; }

private:
    void Prepare();
    // Writes only to the slot of radial i and the context of the given worker, which is what lets
    // several run at once.
    void Compute(int i, int worker);
    bool Merge(int32_t i);
    // The colour of a cell of margin m at distance index j; false when not drawn.
    bool CellColour(double m, int j, QRgb& colour);
    void FillCell(const QPoint (&P)[6], QRgb colour);
    void ContourEdges(const QPoint (&P)[6], bool radialEdge, bool arcEdge);
    QString DataRow(double az, int j, double dX, double dY, const RadialPoint& point) const;

    const PolarRun& run_;
    const PolarPlan& p_;
    const CoverageTarget& t_;
    OperationFeedback& fb_;
    PictureBox& box_;
    const PictureFrame frame_;
    std::vector<std::unique_ptr<OwnedLinkContext>> contexts_;
    std::vector<RadialSlot> slots_;
    AntennaPattern pattern_;
    // Null, or the address of pattern_ in this same object: moving the sweep after Prepare would
    // leave it pointing into the old one.
    const AntennaPattern* patternRead_ = nullptr;
    AntennaRotation rotation_;
    RadialInput base_;
    // For each distance index, whether the previous radial's cell was above the low margin; the
    // contour between neighbouring azimuths comes from it.
    std::vector<uint8_t> state_;
    std::vector<QString> rows_;
    bool dataWanted_ = false;
    // Sum of distance indexes, not yet an area: PolarCoverage scales it by the azimuth step and
    // the squared distance step.
    double areaSum_ = 0;
    int32_t lastMerged_ = -1;
    bool stopped_ = false;
};

void PolarSweep::Prepare()
{
    // No more workers than radials, and one at the least.
    const int threads = std::clamp(run_.threads, 1, std::max(1, p_.nAz + 1));
    const LinkEngineCall call = CurrentLinkEngine(run_.net);
    for (int w = 0; w < threads; ++w)
        contexts_.push_back(std::make_unique<OwnedLinkContext>(PropParams, call));
    if (p_.slot >= 1 && p_.slot <= kAntennaSlots) {
        // Copied, so the workers read a pattern of the sweep's own, whatever the shared cache
        // holds later.
        pattern_ = AntennaPatternCache.Patterns[size_t(p_.slot)];
        patternRead_ = &pattern_;
    }
    rotation_ = AntennaRotationFor(run_.antennaAzimuth, run_.antennaTilt);
    // A ring of slots: with 4 threads and many radials there are 12, and radial 13 uses slot 1.
    // Two slots a thread and a few more let workers run ahead of the merge.
    slots_.resize(size_t(std::min(p_.nAz + 1, 2 * threads + 4)));
    for (RadialSlot& r : slots_) {
        r.points.resize(size_t(std::max(1, std::min(p_.limit, kEngineMaxIntervals))));
        // Four more than the points, for the head of the profile, so that copying a radial needs
        // no new memory.
        r.heights.reserve(r.points.size() + 4);
        r.losses.reserve(r.points.size() + 4);
        r.classes.reserve(r.points.size() + 4);
    }
    base_.x0 = p_.x0;
    base_.y0 = p_.y0;
    base_.step = p_.step;
    base_.limit = p_.limit;
    base_.ny = p_.ny;
    base_.stepMetres = p_.stepKm * 1000.0;
    base_.baseGain = p_.baseGain;
    base_.slot = p_.slot;
    base_.antAzimuth = run_.antennaAzimuth;
    base_.antTilt = run_.antennaTilt;
    base_.unitA = run_.unitA;
    base_.unitB = run_.unitB;
    base_.net = run_.net;
    // The kernel does not look the elevation up itself, unlike ComputeRadial.
    base_.elevationA = Units(run_.unitA).elevation;
    state_.assign(size_t(p_.limit) + 1, 0);
    // Rows are gathered for up to 360 steps, that is 361 radials; a finer fan is drawn without a
    // data file.
    dataWanted_ = (run_.flags & PlotFlag::DataFile) != 0 && p_.nAz <= 360;
    if (dataWanted_)
        rows_.assign(size_t(p_.nAz) + 1, QString());
}

void PolarSweep::Compute(int i, int worker)
{
    RadialSlot& r = slots_[size_t(i) % slots_.size()];
    RadialInput in = base_;
    in.az = p_.azimuths[size_t(i)];
    LinkKernelContext& c = *contexts_[size_t(worker)];
    r.count = ComputeRadialKernel(c, in, patternRead_, rotation_, r.points.data(), r.engineFailed);
    // A radial without points has no head either, so nothing is copied.
    const size_t used = r.count > 0 ? size_t(r.count) + 4 : 0;
    // Copied out because this worker's next radial overwrites its context before the merge may
    // have come to this one.
    r.heights.assign(c.heights, c.heights + used);
    r.losses.assign(c.pointLoss, c.pointLoss + used);
    r.classes.assign(c.classes, c.classes + used);
    r.params = *c.params;
}

// Tries net style first, then the single area colour, then the rainbow palette. It also adds the
// cell to the area sum, in some cases even when the answer is false, so it must be called once per
// cell and no more.
bool PolarSweep::CellColour(double m, int j, QRgb& colour)
{
    const CoverageLevelsResult& lv = p_.lv;
    if (p_.netStyle) {
        if (m >= lv.HighMargin) {
            colour = qRgb(0, 255, 0);
            areaSum_ += j - kAreaIndexOffset;
            // The drawing switch of the top band is in entry 2, though its limit comes from entry
            // 1; likewise the middle band uses entry 1 and the part below entry 0. A band switched
            // off still counts in the area.
            return (run_.netLineStyle[2] & 0x80) != 0;
        }
        if (m >= lv.LowMargin) {
            colour = qRgb(255, 255, 0);
            areaSum_ += j - kAreaIndexOffset;
            return (run_.netLineStyle[1] & 0x80) != 0;
        }
        colour = qRgb(255, 0, 0);
        return (run_.netLineStyle[0] & 0x80) != 0;
    }
    if (run_.areaColour != 0) {
        // With BandOnly, cells at or above the high margin are neither painted nor counted.
        if (m >= lv.LowMargin && !(m >= lv.HighMargin && (run_.flags & PlotFlag::BandOnly) != 0)) {
            colour = RgbFromColorRef(run_.areaColour);
            areaSum_ += j - kAreaIndexOffset;
            return true;
        }
        return false;
    }
    // At least 3 levels, so that levels - 2, the number of steps between the thresholds, stays
    // above 0.
    const int levels = std::clamp(run_.levels, 3, 12);
    const bool blur = (run_.areaStyle & kAreaBlur) != 0;
    double level = 0;
    if (run_.thresholdMode != 0) {
        // Equal thresholds: a step at the threshold.
        const double span = double(lv.HighMargin) - lv.LowMargin;
        // The low margin maps to level 1 and the high one to levels - 1. With 12 levels and
        // margins of 0 and 20 dB, a cell of 10 dB gets 0.5 * 10 + 1 = 6.
        level = span != 0 ? (m - lv.LowMargin) / span * (levels - 2) + 1 : (m >= lv.LowMargin ? levels - 1 : 0);
        if (level > 0)
            areaSum_ += j - kAreaIndexOffset;
        colour = LevelColorOf(float(level), run_.palette.data(), levels, blur);
    } else {
        // S-unit mode: the margin plus the receiver threshold is the received level. A cell of 0
        // units takes the lowest entry and adds no area.
        const int s = SUnits(float(m + lv.RxThreshold), float(m), p_.freq);
        if (s == 0) {
            colour = LevelPaletteColour(run_.palette[0]);
            level = 0;
        } else {
            const double sSpan = double(run_.high) - run_.low;
            // The same scale over S-units: with limits 1 and 9 and 10 levels, 5 units give 4 / 8 *
            // 8 + 1 = 5.
            const double l =
                sSpan != 0 ? (s - run_.low) / sSpan * (levels - 2) + 1 : (s >= run_.low ? levels - 1 : 0);
            colour = LevelColorOf(float(l), run_.palette.data(), levels, blur);
            areaSum_ += j - kAreaIndexOffset;
            // The test below then goes by the S-units themselves, not by the palette level, so a
            // cell under the low limit is still painted.
            level = s;
        }
    }
    // Solid painting replaces the picture, so there a cell below level 1 is left alone; in the
    // other style it is painted too.
    return level >= 1 || (run_.areaStyle & kAreaSolid) == 0;
}

// Solid style overwrites the pixels. Otherwise the colour is combined with the picture bit by bit
// (AND), so white takes the full colour and black map lines stay black: green (0, 255, 0) over
// grey (200, 200, 200) gives (0, 200, 0).
void PolarSweep::FillCell(const QPoint (&P)[6], QRgb colour)
{
    QPainter painter(&box_.Image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode((run_.areaStyle & kAreaSolid) != 0 ? QPainter::CompositionMode_Source
                                                                   : QPainter::RasterOp_SourceAndDestination);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(colour | 0xFF000000u));
    painter.drawPolygon(P, 6);
}

// P runs from the inner left corner outward, across the outer side and back along the inner one. A
// change along the radial draws the inner side, P0 to P5 to P4; a change from the previous azimuth
// draws the left side, P0 to P1. Mode and style are put back afterwards, while the width is left
// at 1.
void PolarSweep::ContourEdges(const QPoint (&P)[6], bool radialEdge, bool arcEdge)
{
    const int16_t oldMode = box_.DrawMode, oldStyle = box_.DrawStyle;
    box_.DrawMode = DrawModes::CopyPen;
    box_.DrawStyle = 0;
    box_.DrawWidth = int16_t(std::clamp<int>(run_.contour, 0, 2));
    const uint32_t cc = uint32_t(run_.contourColour);
    if (radialEdge) {
        box_.Line(P[0].x(), P[0].y(), P[5].x(), P[5].y(), cc);
        box_.Line(P[5].x(), P[5].y(), P[4].x(), P[4].y(), cc);
    }
    if (arcEdge)
        box_.Line(P[0].x(), P[0].y(), P[1].x(), P[1].y(), cc);
    box_.DrawWidth = 1;
    box_.DrawMode = oldMode;
    box_.DrawStyle = oldStyle;
}

QString PolarSweep::DataRow(double az, int j, double dX, double dY, const RadialPoint& point) const
{
    float lon = 0, lat = 0;
    // A position that cannot be converted gives an empty string, so the row is simply missing from
    // the file.
    if (!PixelToLatLon(frame_, float(j * dX + p_.x0), float(j * dY + p_.y0), lon, lat))
        return {};
    const double m = point.margin;
    const QLatin1Char tab('\t');
    // Adding the receiver threshold turns the margin into a level: 12 dB over -110 dBm is written
    // as -98.
    return Num(az, 1) + tab + Num(j * p_.stepKm, 3) + tab + Num(lat, 6) + tab + Num(lon, 6) + tab
           + Num(point.elevation, 1) + tab + Num(m + p_.lv.RxThreshold, 2) + tab + Num(m, 2) + QStringLiteral("\r\n");
}

// The merge kernel: one radial's data rows, cells and contour edges, in order.
bool PolarSweep::Merge(int32_t i)
{
    const RadialSlot& r = slots_[size_t(i) % slots_.size()];
    lastMerged_ = i;
    const double az = p_.azimuths[size_t(i)];
    if (r.engineFailed)
        ShowEngineFailure();
    // Half the azimuth step: a cell reaches this far to both sides of its radial, so neighbouring
    // cells meet.
    const double step = p_.step, h = run_.aztInc / 2.0;
    const float x0 = p_.x0, y0 = p_.y0;
    const double dX = std::cos((az - 90.0) * kCoverageDeg) * step, dY = std::sin((az - 90.0) * kCoverageDeg) * step;
    const double lX = std::cos((az - h - 90.0) * kCoverageDeg) * step,
                 lY = std::sin((az - h - 90.0) * kCoverageDeg) * step;
    const double rX = std::cos((az + h - 90.0) * kCoverageDeg) * step,
                 rY = std::sin((az + h - 90.0) * kCoverageDeg) * step;
    const int count = r.count;
    // The minimum distance as an index; cells above it are drawn. With dMin = 5 km, ny = 1000, a
    // size of 100 km and steps of 2.5 pixels it is 50 / 2.5 = 20, and drawing starts at cell 21.
    const int jMin = int(std::max(1.0, std::min(double(count - 1), double(run_.dMin) * p_.ny / (step * p_.size))));
    const bool contour = std::clamp<int>(run_.contour, 0, 2) > 0;
    uint8_t prev = 0;
    for (int j = 1; j <= count; ++j) {
        const double m = r.points[size_t(j - 1)].margin;
        const uint8_t cell = (run_.contour > 0 && m > p_.lv.LowMargin) ? 1 : 0;
        if (j > jMin) {
            const double rin = j - 0.5, rout = j + 0.5;
            const QPoint P[6] = {
                {R(x0 + rin * lX), R(y0 + rin * lY)},  {R(x0 + rout * lX), R(y0 + rout * lY)},
                {R(x0 + rout * dX), R(y0 + rout * dY)}, {R(x0 + rout * rX), R(y0 + rout * rY)},
                {R(x0 + rin * rX), R(y0 + rin * rY)},  {R(x0 + rin * dX), R(y0 + rin * dY)},
            };
            if (dataWanted_)
                rows_[size_t(i)] += DataRow(az, j, dX, dY, r.points[size_t(j - 1)]);
            QRgb colour = 0;
            // The fill comes before the edges, so that it does not cover the contour of its own
            // cell.
            if ((run_.areaStyle & kAreaFill) != 0 && CellColour(m, j, colour))
                FillCell(P, colour);
            // The first radial has no neighbour before it, so it gets no edge on its left side.
            const bool radialEdge = cell != prev, arcEdge = i > 0 && cell != state_[size_t(j)];
            if (contour && (radialEdge || arcEdge))
                ContourEdges(P, radialEdge, arcEdge);
        }
        // Kept for undrawn cells near the station as well, so the first drawn cell is compared
        // with its real neighbour and not with an empty start value.
        state_[size_t(j)] = cell;
        prev = cell;
    }
    for (int j = count + 1; j < p_.limit; ++j)
        state_[size_t(j)] = 0;
    if (i % kStopEvery == 0) {
        // Events are served before the stop test, so a Stop pressed during the last radials is
        // seen at once. Returning false ends the merge.
        fb_.Progress(float(i));
        ServeEvents();
        box_.Refresh();
        if (t_.refresh)
            t_.refresh();
        if (fb_.Stopped()) {
            stopped_ = true;
            return false;
        }
    }
    WaitWhilePaused(false);
    return true;
}

bool PolarSweep::Run()
{
    Prepare();
    OrderedRunRecord ordered;
    ordered.items = p_.nAz + 1;
    ordered.threads = int(contexts_.size());
    // The window has to be the number of slots: it ties how far the workers may run ahead to the
    // ring, so that a radial still waiting for its merge keeps its slot.
    ordered.window = int(slots_.size());
    ordered.compute = [this](int i, int worker) { Compute(i, worker); };
    ordered.merge = [this](int32_t i) { return Merge(i); };
    ordered.serve = ServeEvents;
    RunOrdered(ordered);
    RestoreLinkState();
    box_.Refresh();
    return !stopped_;
}

void PolarSweep::RestoreLinkState() const
{
    if (lastMerged_ < 0)
        return;
    const RadialSlot& r = slots_[size_t(lastMerged_) % slots_.size()];
    PathProfile.Heights.fill(0);
    PathProfile.PointLoss.fill(0);
    PathProfile.PointClass.fill(0);
    std::copy(r.heights.begin(), r.heights.end(), PathProfile.Heights.begin());
    std::copy(r.losses.begin(), r.losses.end(), PathProfile.PointLoss.begin());
    std::copy(r.classes.begin(), r.classes.end(), PathProfile.PointClass.begin());
    // Without points the engine was not run for this radial, and PropParams keeps its value.
    if (r.count > 0)
        PropParams = r.params;
}

// Finishing: the legend, the antenna outline, the sound, and the drawing kept.
void FinishPolar(const PolarRun& run, const PolarPlan& p, const CoverageTarget& t, int16_t savedMapmode)
{
    if (run.legendPosition > 0 && t.drawLegend) {
        // The legend window reads the plot state.
        const int16_t old = LegendKind;
        // LegendKind is changed only for the drawing and then put back. Net style has a legend
        // kind of its own; otherwise only kind 1 is drawn here.
        if (p.netStyle) {
            LegendKind = 3;
            t.drawLegend();
        } else if (run.legendKind == 1) {
            LegendKind = 1;
            t.drawLegend();
        }
        LegendKind = old;
    }
    if (run.drawAntenna && CoverageRunHooks.drawAntennaPattern)
        CoverageRunHooks.drawAntennaPattern(t, run.unitA, run.patternFile, run.antennaAzimuth,
                                            (run.flags & PlotFlag::NoBackground) == 0,
                                            (run.flags & PlotFlag::Small) == 0);
    if (CoverageRunHooks.playSound)
        CoverageRunHooks.playSound(run.flags);
    KeepCoverageDrawing(t, QStringLiteral("покриття"), savedMapmode);
}

// After the frame: the log entry, the status and the data file.
void ReportPolar(const PolarRun& run, const CoverageTarget& t, OperationFeedback& fb, double area,
                 const std::vector<QString>* rows)
{
    const QString text = QStringLiteral("Площа покриття = ") + Num(area, 0) + QStringLiteral(" кв.км");
    if (CoverageRunHooks.appendLog)
        CoverageRunHooks.appendLog(QStringLiteral("Полярне покриття з центром на ")
                                   + FixedText(Units(run.unitA).name, kUnitNameLength) + QStringLiteral("\r\n") + text
                                   + QStringLiteral(" на ") + t.caption);
    SetStatus(text);
    if (rows == nullptr)
        return;
    const QString name = run.dataFileName.isEmpty() ? QStringLiteral("CoverageData.txt") : run.dataFileName;
    const QString file = fb.ChooseSaveFile({name, QStringLiteral("Text file (TXT)"), QStringLiteral("*.txt"),
                                            QStringLiteral("Зберегти дані покриття"), QStringLiteral("txt")});
    // No name chosen means no file; the log entry and the status have been given already.
    if (file.isEmpty())
        return;
    QByteArray bytes = StringToCp1251(kDataHeader);
    for (const QString& r : *rows)
        bytes += StringToCp1251(r);
    // The whole file or none: a full disk keeps the old file and says so.
    QString why;
    if (!ReplaceFileWhole(file, bytes, &why))
        fb.Ask(CoverageDataFailedText(file, why), MsgStyle::Exclamation);
}

}  // namespace

bool PolarCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    return PolarCoverage(PolarRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}

// Checks and the placing of the station come first and return false before the operation scope
// opens. From there on, failures and stops go through the common end, which resets the drawing
// mode and closes the scope. True means the run reached its end, even if no cell was coloured.
bool PolarCoverage(const PolarRun& run, const CoverageTarget& t, OperationFeedback& fb)
{
    const int16_t unitA = run.unitA, unitB = run.unitB, net = run.net;
    if (net == 0 || unitA == 0 || unitB == 0 || unitA == unitB || !Units.InBounds(unitA) || !Units.InBounds(unitB))
        return false;
    if (!t.valid())
        return false;
    PolarPlan plan;
    // The station's pixel goes straight into the plan; PlanPolar reads it for the radius.
    if (!LatLonToPixel(t.frame(), Units(unitA).lon, Units(unitA).lat, plan.x0, plan.y0)) {
        SetStatus(PlotCentreOffPictureText(QStringLiteral("Покриття"), Units(unitA).name, Units(unitA).lat,
                                           Units(unitA).lon));
        return false;
    }

    PictureBox& box = *t.box;
    // Taken before the overlays are cleared and the map perhaps redrawn in grey, and handed on
    // when the drawing is kept.
    const int16_t savedMapmode = MapRecord.Mapmode;
    if (t.toFront)
        t.toFront();
    if (!ClearOverlaysAndOfferGreyRedraw(t, CoverageRunHooks.askRedrawGrey))
        return false;   // stopped while the map was redrawn: its end said so
    OperationScope op(OperationCode::Coverage);

    bool failed = false, stopped = false;
    double area = 0;
    // Built only once the plan is complete, and declared outside the try block because its data
    // rows are needed after it.
    std::optional<PolarSweep> sweep;
    try {
        PlanPolar(run, plan);
        OperationProgress.ProgressTotal = float(plan.nAz);
        sweep.emplace(run, plan, t, fb);
        stopped = !sweep->Run() || fb.Stopped();
        if (!stopped) {
            // A cell is stepKm deep and its arc is radius times the azimuth step in radians. With
            // 1 degree and 0.25 km, cell 20 adds 19.7 * 0.01745 * 0.0625, about 0.0215 square km.
            area = run.aztInc * sweep->AreaSum() * num::kPi / 180.0 * plan.stepKm * plan.stepKm;
            FinishPolar(run, plan, t, savedMapmode);
        }
    } catch (const PolarError&) {
        failed = true;
    } catch (const std::exception& e) {
        qWarning("polar coverage failed: %s", e.what());
        failed = true;
    }

    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    stopped = stopped || fb.Stopped();
    // The result is taken once the frame has served its last events: a Stop
    // pressed up to then counts.
    const bool ranToEnd = op.End();
    if (failed) {
        SetStatus(QString::fromUtf8(kCoverageErrorStatus));
        return false;
    }
    // The sweep is empty if the stop came before it was built; then nothing has been painted to
    // speak of.
    if (stopped && sweep)
        SayCoverageStoppedPartly(t);
    const bool result = ranToEnd && !stopped;
    // A finished run that coloured no area still answers true, but writes no log entry, status or
    // data file.
    if (!(area > 0) || !result)
        return result;
    ReportPolar(run, t, fb, area, sweep->DataWanted() ? &sweep->Rows() : nullptr);
    return result;
}
