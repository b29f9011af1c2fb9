#include "coverage/studies/combined.h"

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"   // CoverageRunHooks, kCoverageErrorStatus
#include "coverage/plots/workpool.h"
#include "coverage/studies/addlevels.h"
#include "coverage/studies/combinedsetup.h"
#include "coverage/studies/coveragedata.h"
#include "coverage/studies/outlines.h"
#include "coverage/studies/runservices.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "radio/antenna.h"
#include "radio/gridprofile.h"
#include "terrain/gridcell.h"
#include "radio/linkbudget.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "radio/sunits.h"
#include "render/legend.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "render/settings_vars.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

SignalGrid CombinedGrid;
SignalGrid BestStationGrid;
CoverageLevelsResult CombinedLevels;

namespace {

constexpr int kMsgNo = 7;
constexpr int kStyleYesNoQuestion = 36;
constexpr int kNetStyleOffset = 50;
constexpr int16_t kHighestValue = SignalFirstBlank - 1;
constexpr int kLastFramesFolder = 999;

int R(double v) { return int(std::nearbyint(v)); }

struct CombinedError {};

// How one cell is shown.
struct CellLook {
    bool draw = false;
    bool notCovered = false;
    QRgb colour = 0;
};

struct Thresholds {
    int32_t v = 0;   // LossLimitLow
    int32_t w = 0;   // LossLimitHigh
    float rxThreshold = 0;
    float freq = 0;
};

// Colour of a cell whose value (station or combined) is value; L is the value as
// loss against the budget in tenths.
CellLook Look(const CombinedRun& run, int32_t value, int best, bool combinedPass, const Thresholds& th)
{
    CellLook c;
    const int32_t L = value + th.v;
    const int32_t v = th.v, w = th.w;
    const bool band = (run.flags & PlotFlag::BandOnly) != 0;
    if (combinedPass && (run.flags & PlotFlag::BestStation) != 0) {
        if (L > v || best <= 0 || (L <= w && band)) {
            c.notCovered = true;
            return c;
        }
        const int u = std::clamp(best, 1, std::max(1, Units.Upper()));
        c.colour = RgbFromColorRef(Units.InBounds(u) ? Units(u).backcolor : 0);
        c.draw = true;
        return c;
    }
    if ((run.flags & PlotFlag::NetStyle) != 0) {
        if (L <= w) {
            c.colour = qRgb(0, 255, 0);
            c.draw = (run.netLineStyle[2] & 0x80) != 0;
        } else if (L < v) {
            c.colour = qRgb(255, 255, 0);
            c.draw = (run.netLineStyle[1] & 0x80) != 0;
        } else {
            c.colour = qRgb(255, 0, 0);
            c.draw = (run.netLineStyle[0] & 0x80) != 0;
            c.notCovered = combinedPass;
        }
        return c;
    }
    if (run.legendKind == 1) {
        const int n = std::clamp(run.levels, 3, 12);
        double k = 0;
        bool direct0 = false;
        if (run.thresholdMode != 0) {
            // Equal thresholds: a step at the threshold.
            k = (w - v) != 0 ? std::floor(double(value) / (w - v) * (n - 2) + 1) : (value <= 0 ? n - 1 : 0);
        } else {
            const double level = NominalGainAB() - (double(value) + v) / 10.0;
            const int s = SUnits(float(level + th.rxThreshold), float(level), th.freq);
            if (s == 0) {
                direct0 = true;
            } else {
                const double span = double(run.Threshold(4)) - run.Threshold(0);
                k = span != 0 ? (s - run.Threshold(0)) / span * (n - 2) + 1 : (s >= run.Threshold(0) ? n - 1 : 0);
            }
        }
        const int ki = direct0 ? 0 : R(std::max(0.0, std::min(double(n - 1), k)));
        c.colour = LevelPaletteColour(run.palette[size_t(ki)]);
        c.draw = !((band && (w - v) >= value) || (ki < 1 && (run.flags & PlotFlag::Opaque) != 0));
        c.notCovered = combinedPass && ki < 1;
        return c;
    }
    if (L > v || (L <= w && band)) {
        c.notCovered = true;
        return c;
    }
    c.colour = RgbFromColorRef(run.fillColour);
    c.draw = true;
    return c;
}

// Fills one cell, with a painter kept open over a row (begun at its first cell).
void FillCell(QPainter& p, PictureBox& box, bool opaque, int x0, int y0, int size, QRgb colour)
{
    // The square covers size x size pixels from its corner: the far edge belongs
    // to the next cell, so neighbouring cells never overlap.
    if (!opaque && box.Image.format() == QImage::Format_RGB32 && !p.isActive()) {
        // The painter's AND of source and destination over a 32-bit picture,
        // written directly: every pixel of the square ANDed with the opaque colour
        // (the destination's own alpha byte kept), as the painter's solid raster
        // operation does, without a painter call per cell.
        const QRect r = QRect(x0, y0, size, size).intersected(box.Image.rect());
        const QRgb mask = colour | 0xFF000000u;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(box.Image.scanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                line[x] &= mask;
        }
        return;
    }
    if (!p.isActive()) {
        p.begin(&box.Image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(opaque ? QPainter::CompositionMode_Source : QPainter::RasterOp_SourceAndDestination);
    }
    p.fillRect(QRect(x0, y0, size, size), QColor::fromRgb(colour | 0xFF000000u));
}

// A row of one station's pass as a worker leaves it for the merge.
constexpr uint8_t kCellSkipped = 0;
constexpr uint8_t kCellComputed = 1;
constexpr uint8_t kCellFailed = 2;   // computed with the engine's failure loss
struct RowSlot {
    bool skipped = false;
    std::vector<uint8_t> state;
    std::vector<int16_t> value;
    std::vector<float> lon, lat;
};

bool CellInside(const std::optional<QRectF>& sel, double x, double y)
{
    return !sel || (sel->left() <= x && x < sel->left() + sel->width() && sel->top() <= y
                    && y < sel->top() + sel->height());
}

constexpr int kRowYieldMs = 8;   // the least time between two serves after rows

}  // namespace

void MergeStationValue(int16_t value, int16_t station, int32_t dH, bool sum, int16_t& lowest, int16_t& best,
                       int16_t& combined)
{
    if (value < lowest) {
        best = (int32_t(lowest) - value >= dH) ? station : int16_t(0);
        lowest = value;
    } else if (best != 0 && int32_t(value) - lowest < dH) {
        best = 0;
    }
    combined = sum ? AddLevels(combined, value) : lowest;
}

int16_t StationCellValue(double pathLoss, double gain, int32_t lossLimitLow)
{
    const double lossTenths = std::nearbyint((pathLoss - gain) * 10.0);
    const double v = std::nearbyint(lossTenths - lossLimitLow);
    if (!std::isfinite(v))
        return kHighestValue;
    return int16_t(std::clamp(v, -32768.0, double(kHighestValue)));
}

CombinedStationInput CombinedStation(int station, int slot, int32_t lossLimitLow, AntennaPattern& patternCopy)
{
    CombinedStationInput s;
    s.lon = Units(station).lon;
    s.lat = Units(station).lat;
    s.elevation = Units(station).elevation;
    if (slot >= 1 && slot <= kAntennaSlots) {
        patternCopy = AntennaPatternCache.Patterns[size_t(slot)];
        s.pattern = &patternCopy;
    }
    s.rotation = AntennaRotationFor(UnitAntennaAzimuth.Get(station), UnitAntennaTilt.Get(station));
    s.lossLimitLow = lossLimitLow;
    return s;
}

CellOutcome CombinedCellKernel(LinkKernelContext& c, const CombinedStationInput& s, float lon, float lat)
{
    double* h = c.heights;
    PositionAzimuths(s.lon, s.lat, lon, lat, c.azimuthAB, c.azimuthBA);
    if (SampleGridProfile(s.lon, s.lat, lon, lat, h, c.classes, c.distanceKm, nullptr, s.intervalLimit) <= 0)
        return {SignalNoProfile, false};
    h[3] = s.elevation;
    // The elevation angle only turns a pattern; the isotropic antenna gains 0 dB.
    const double angle = s.pattern != nullptr ? ProfileElevationAngleOf(h, c.params->HeightA, c.params->HeightB,
                                                                        R(h[1]), 0, c.engine.fixThreshold)
                                              : 0;
    const bool ok = RunLinkEngine(c.engine, h, c.pointLoss, c.classes, *c.params, 1, c.engineContext);
    const double gain = s.pattern != nullptr ? PatternGain(s.pattern, s.rotation, float(c.azimuthAB), float(angle)) : 0;
    return {StationCellValue(c.params->PathLoss, gain, s.lossLimitLow), !ok};
}

int16_t CombinedCellValue(int station, int mobile, int net, float lon, float lat, int slot, int32_t lossLimitLow)
{
    Units(mobile).lon = lon;
    Units(mobile).lat = lat;
    PathProfile.PointClass.fill(0);
    PathProfile.CurvedProfile.fill(0);
    PathProfile.Heights.fill(0);
    AntennaPattern pattern;
    const CombinedStationInput s = CombinedStation(station, slot, lossLimitLow, pattern);
    LinkKernelContext c = SharedLinkContext(CurrentLinkEngine(int16_t(net)));
    const CellOutcome o = CombinedCellKernel(c, s, lon, lat);
    LinkResults.AzimuthAB = c.azimuthAB;
    LinkResults.AzimuthBA = c.azimuthBA;
    LinkResults.Distance = c.distanceKm;
    if (o.engineFailed)
        ShowEngineFailure();
    return o.value;
}

QString FrameName(int frame, const QString& unitName)
{
    QString name;
    for (const QChar ch : unitName.trimmed()) {
        const QChar c = ch.unicode() < '0' ? QLatin1Char('_') : ch;
        if (c == QLatin1Char('_') && name.endsWith(QLatin1Char('_')))
            continue;
        name += c;
    }
    return QStringLiteral("cov%1_").arg(frame, 4, 10, QLatin1Char('0')) + name;
}

std::vector<int> CombinedStations(const CombinedRun& run)
{
    std::vector<int> stations;
    for (int m = 1; m < int(run.selected.size()); ++m) {
        if (m == run.mobile || !run.Selected(m, 1) || (NetMember.Get(run.net, m) & 0x80) == 0 || !Units.InBounds(m))
            continue;
        float gx = 0, gy = 0, el = 0;
        uint8_t cover = 0;
        if (LatLonToGridCell(Units(m).lon, Units(m).lat, gx, gy, el, 0, cover))
            stations.push_back(m);
    }
    return stations;
}

namespace {

// One combined run: the state its steps share.
class CombinedStudy {
public:
    CombinedStudy(const CombinedRun& run, const CoverageTarget& t, OperationFeedback& fb)
        : run_(run), t_(t), fb_(fb), box_(*t.box), mobile_(run.mobile), net_(run.net)
    {
    }
    // The stations on the grid, the selection and the frames' picture type.
    void Choose();
    // Set-up, the stations' passes, the combined pass and the finishing; throws
    // OperationStopped, CombinedError or what a step throws.
    void Run(OperationScope& op);
    // Leaves the link state of the last computed cell, as a loop on one thread does.
    void RestoreLastCell();
    // The log entry, the status and the data file of a finished run; the area text.
    QString Report(OperationScope& op);
    // A stopped or failed run leaves no empty frames folder behind.
    void DropEmptyFramesFolder() const;
    bool Computed() const { return computed_; }
    size_t StationCount() const { return stations_.size(); }
    double area = 0;

private:
    void OpenFramesFolder();
    void PrepareGrids();
    void StationPass(int m);
    void StationLevels(int m);
    void ComputeRow(int g, int worker);
    bool MergeRow(int g);
    void SaveFrame(int m);
    void RowYield();
    void ReleasePassBuffers();
    void CombinedPass(OperationScope& op);
    void Finish();

    const CombinedRun& run_;
    const CoverageTarget& t_;
    OperationFeedback& fb_;
    PictureBox& box_;
    const int mobile_, net_;
    const int16_t savedMapmode_ = MapRecord.Mapmode;
    QString base_;   // the operation's status text
    std::vector<int> stations_;
    std::optional<QRectF> sel_;
    bool frames_ = false;
    QString ext_, folder_;
    int size_ = 1, nx_ = 0, ny_ = 0;
    double half_ = 0;
    int32_t dH_ = 0;
    bool sum_ = false;
    SignalGrid lowestGrid_, stationGrid_;
    std::vector<std::unique_ptr<OwnedLinkContext>> contexts_;
    std::vector<RowSlot> rows_;
    PictureFrame frame_;
    Thresholds th_;
    // The station of the pass: its input, pattern copy, slot and position.
    CombinedStationInput station_;
    AntennaPattern pattern_;
    int slot_ = 0;
    float latS_ = 0, lonS_ = 0;
    double cosS_ = 0;
    int frameNumber_ = 0, done_ = 0, pass_ = 0;
    bool computed_ = false;
    std::chrono::steady_clock::time_point lastRowYield_{};
    struct LastCell {
        int station = 0;
        float lon = 0, lat = 0;
        int slot = 0;
        int32_t lossLimitLow = 0;
    } lastCell_;
};

void CombinedStudy::Choose()
{
    stations_ = CombinedStations(run_);
    if (run_.useSelection && t_.selection) {
        double l = 0, tp = 0, w = 0, h = 0;
        if (t_.selection(l, tp, w, h))
            sel_ = QRectF(l, tp, w, h);
    }
    frames_ = (run_.flags & PlotFlag::Frames) != 0;
    ext_ = (frames_ && (run_.flags & PlotFlag::PngFrames) != 0) ? QStringLiteral("png") : run_.pictureExtension;
}

void CombinedStudy::OpenFramesFolder()
{
    if (!frames_)
        return;
    const QString root = run_.framesRoot.isEmpty() ? ProgramFolder() : run_.framesRoot;
    for (int n = 1; n <= kLastFramesFolder; ++n) {
        folder_ = root + QStringLiteral("/frames%1/").arg(n, 3, 10, QLatin1Char('0'));
        if (!QDir(folder_).exists() || n == kLastFramesFolder)
            break;
    }
    QDir().mkpath(folder_);
    const QStringList old = QDir(folder_).entryList({QStringLiteral("cov*.*")}, QDir::Files);
    if (old.isEmpty())
        return;
    if (fb_.Ask(QStringLiteral("Перезаписати cov Файли BMP?"), kStyleYesNoQuestion) == kMsgNo)
        throw OperationStopped{};   // straight to the end, nothing computed
    for (const QString& f : old)
        QFile::remove(folder_ + f);
}

void CombinedStudy::PrepareGrids()
{
    size_ = std::max<int>(1, run_.cellSize);
    nx_ = R(double(box_.Width()) / size_) - 1;
    ny_ = R(double(box_.Height()) / size_) - 1;
    if (nx_ < 0 || ny_ < 0 || nx_ > 32766 || ny_ > 32766)
        throw CombinedError{};
    // Each grid is made with its starting value: no second pass over it.
    if (!ResizeSignalGrids(nx_, ny_, {{&CombinedGrid, SignalNoValue}, {&BestStationGrid, 0},
                                      {&lowestGrid_, SignalNoValue}, {&stationGrid_, 0}})) {
        ReportNotEnoughMemory(QStringLiteral("сіток сигналу %1 x %2").arg(nx_ + 1).arg(ny_ + 1));
        throw CombinedError{};
    }
    dH_ = int32_t(std::nearbyint(double(run_.lead) * 10));
    sum_ = (run_.flags & PlotFlag::SumLevels) != 0;
    if (t_.values->dib == nullptr && t_.picSet)
        t_.picSet();
    // One link context per worker for the whole run, and the row slots of the
    // workers' look-ahead: six rows a worker, so that the workers seldom wait
    // for the merge and the merge takes its rows in batches.
    const int threads = std::clamp(run_.threads, 1, std::max(1, ny_ + 1));
    for (int w = 0; w < threads; ++w)
        contexts_.push_back(std::make_unique<OwnedLinkContext>(PropParams, LinkEngineCall{}));
    rows_.resize(size_t(std::min(ny_ + 1, 6 * threads + 2)));
    for (RowSlot& r : rows_) {
        r.state.assign(size_t(nx_) + 1, kCellSkipped);
        r.value.assign(size_t(nx_) + 1, 0);
        r.lon.assign(size_t(nx_) + 1, 0);
        r.lat.assign(size_t(nx_) + 1, 0);
    }
    // The clutter tables are built at their first lookup, before any link.
    GetClutterHeight(0);
    frame_ = t_.frame();
    half_ = size_ == 1 ? 0.0 : size_ * 0.5;
}

// The station's link budget, thresholds and signal grid description.
void CombinedStudy::StationLevels(int m)
{
    LinkBudget(m, mobile_, net_);
    double low = run_.Threshold(run_.thresholdMode), high = run_.Threshold(run_.thresholdMode + 4);
    if (run_.thresholdMode == 2) {
        low = 20 * std::log10(low) - 107;
        high = 20 * std::log10(high) - 107;
    }
    const float f = float(PropParams.Frequency);
    CoverageLevelsResult lv;
    if (!CoverageLevels(lv, m, mobile_, net_, run_.thresholdMode, 1, run_.fixedRole, float(low), float(high), f))
        throw CombinedError{};
    const double budget = double(lv.TxLevel) + lv.RxGain - lv.RxLoss - lv.RxThreshold;
    if ((run_.flags & PlotFlag::NetStyle) != 0) {
        lv.HighMargin = float((run_.netLineStyle[1] & 0x7F) - kNetStyleOffset);
        lv.LowMargin = float((run_.netLineStyle[0] & 0x7F) - kNetStyleOffset);
    }
    th_.v = R((budget - lv.LowMargin) * 10);
    th_.w = R((budget - lv.HighMargin) * 10);
    th_.rxThreshold = lv.RxThreshold;
    th_.freq = f;
    SignalGridInfo.DisplayUnit = run_.thresholdMode;
    SignalGridInfo.ReferenceGain = float(NominalGainAB());
    SignalGridInfo.FieldStrengthOffset =
        float(lv.RxThreshold + lv.RxLoss - lv.RxGain + kFieldStrengthConstant + 20 * std::log10(double(f)));
    SignalGridInfo.FrequencyMHz = f;
    SignalGridInfo.ThresholdDbm = lv.RxThreshold;
    SignalGridInfo.ValueOffset = float(th_.v);
    SignalGridInfo.Width = int16_t(nx_);
    SignalGridInfo.Height = int16_t(ny_);
    SignalGridInfo.CellStep = int16_t(size_);
    lv.LowMargin = float(th_.v);
    lv.HighMargin = float(th_.w);
    CombinedLevels = lv;
}

// The per-row kernel, on a worker: every cell of row g for the pass's station.
void CombinedStudy::ComputeRow(int g, int worker)
{
    RowSlot& row = rows_[size_t(g) % rows_.size()];
    const double ry = g * size_ + half_;
    row.skipped = !CellInside(sel_, sel_ ? sel_->left() : 0, ry);
    if (row.skipped)
        return;
    LinkKernelContext& c = *contexts_[size_t(worker)];
    const bool maxRange = (run_.flags & PlotFlag::MaxRange) != 0;
    const double dMax = run_.dMax;
    for (int e = 0; e <= nx_; ++e) {
        uint8_t& state = row.state[size_t(e)];
        state = kCellSkipped;
        const double rx = e * size_ + half_;
        if (!CellInside(sel_, rx, ry))
            continue;
        float lon = 0, lat = 0;
        if (!PixelToLatLon(frame_, float(rx), float(ry), lon, lat))
            continue;
        if (maxRange) {
            const double d = kCoverageEarthKm * kCoverageDeg
                             * std::sqrt(std::pow(double(lat) - latS_, 2) + std::pow((double(lon) - lonS_) * cosS_, 2));
            if (d > dMax)
                continue;
        }
        const CellOutcome o = CombinedCellKernel(c, station_, lon, lat);
        row.value[size_t(e)] = o.value;
        row.lon[size_t(e)] = lon;
        row.lat[size_t(e)] = lat;
        state = o.engineFailed ? kCellFailed : kCellComputed;
    }
}

// The merge, in row order: the row into the grids and onto the picture.
bool CombinedStudy::MergeRow(int g)
{
    const RowSlot& row = rows_[size_t(g) % rows_.size()];
    if (row.skipped)
        return true;
    {
        const bool opaque = (run_.flags & PlotFlag::Opaque) != 0;
        QPainter painter;
        for (int e = 0; e <= nx_; ++e) {
            WaitWhilePaused(false);
            const uint8_t state = row.state[size_t(e)];
            if (state == kCellSkipped)
                continue;
            lastCell_ = {pass_, row.lon[size_t(e)], row.lat[size_t(e)], slot_, th_.v};
            if (state == kCellFailed)
                ShowEngineFailure();
            const int16_t value = row.value[size_t(e)];
            if (value == SignalNoProfile) {
                CombinedGrid.at(e, g) = SignalNoProfile;
                continue;
            }
            stationGrid_.at(e, g) = value;
            MergeStationValue(value, int16_t(pass_), dH_, sum_, lowestGrid_.at(e, g), BestStationGrid.at(e, g),
                              CombinedGrid.at(e, g));
            const CellLook c = Look(run_, value, 0, false, th_);
            if (c.draw)
                FillCell(painter, box_, opaque, e * size_, g * size_, size_, c.colour);
        }
    }
    fb_.Progress(std::max(float(done_) + (ny_ > 0 ? float(g) / ny_ : 1.0f), OperationProgress.ProgressTotal / 50));
    RowYield();
    return !fb_.Stopped();
}

// After a row: the window's events, at most every kRowYieldMs in the program (a
// row of a large run takes far less, and every pass repaints the picture and
// wakes the event loop); every row where a hook serves the events.
void CombinedStudy::RowYield()
{
    if (!OperationHooks.ProcessEvents) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRowYield_ < std::chrono::milliseconds(kRowYieldMs))
            return;
        lastRowYield_ = now;
    }
    LetEventsRun();
}

void CombinedStudy::SaveFrame(int m)
{
    LetEventsRun();
    const QString name = folder_ + FrameName(frameNumber_, Units(m).name);
    if (t_.savePicture)
        t_.savePicture(name + QLatin1Char('.') + ext_);
    if ((run_.flags & PlotFlag::SignalFile) != 0) {
        SignalGridRecord info = SignalGridInfo;
        SaveSignalGrid(name + QStringLiteral(".sig"), info, stationGrid_);
        SignalGridInfo.Mark = info.Mark;
    }
}

// One station's pass: the rows computed on the workers and merged here in order.
void CombinedStudy::StationPass(int m)
{
    if (t_.picCls)
        t_.picCls();
    SetStatus(base_ + QStringLiteral(" з ") + Units(m).name);
    std::fill(stationGrid_.cells.begin(), stationGrid_.cells.end(), SignalNoValue);
    const CombinedRun::Antenna antenna =
        size_t(m) < run_.antennas.size() ? run_.antennas[size_t(m)] : CombinedRun::Antenna{};
    slot_ = LoadAntennaPattern(antenna.file);
    StationLevels(m);
    latS_ = Units(m).lat;
    lonS_ = Units(m).lon;
    cosS_ = std::cos(latS_ * kCoverageDeg);   // the same for every cell of the pass
    station_ = CombinedStation(m, slot_, th_.v, pattern_);
    station_.rotation = AntennaRotationFor(antenna.azimuth, antenna.tilt);
    station_.intervalLimit = std::max(0, run_.maxProfilePoints);
    const LinkEngineCall call = CurrentLinkEngine(int16_t(net_));
    for (auto& c : contexts_) {
        *c->params = PropParams;
        c->engine = call;
    }
    pass_ = m;
    OrderedRunRecord ordered;
    ordered.items = ny_ + 1;
    ordered.threads = int(contexts_.size());
    ordered.window = int(rows_.size());
    ordered.compute = [this](int g, int worker) { ComputeRow(g, worker); };
    ordered.merge = [this](int g) { return MergeRow(g); };
    ordered.serve = LetEventsRun;
    RunOrdered(ordered);
    if (fb_.Stopped())
        throw OperationStopped{};
    computed_ = true;
    ++frameNumber_;
    if (frames_)
        SaveFrame(m);
    ++done_;
    fb_.Progress(float(done_));
}

// The combined pass: every cell from the merged grids, and the covered area.
void CombinedStudy::CombinedPass(OperationScope& op)
{
    if (t_.picCls)
        t_.picCls();
    op.Restart(OperationCode::Coverage);
    OperationProgress.ProgressTotal = float(ny_);
    SetStatus(StatusText + QStringLiteral(" комбінований"));
    LetEventsRun();
    const bool opaque = (run_.flags & PlotFlag::Opaque) != 0;
    int64_t covered = 0;
    for (int g = 0; g <= ny_; ++g) {
        if (CellInside(sel_, sel_ ? sel_->left() : 0, g * size_)) {
            QPainter painter;   // kept open over the row's cells, closed for a line
            for (int e = 0; e <= nx_; ++e) {
                WaitWhilePaused(false);
                if (!CellInside(sel_, e * size_, g * size_))
                    continue;
                const int16_t value = CombinedGrid.at(e, g);
                if (value == SignalNoProfile) {
                    if (painter.isActive())
                        painter.end();
                    const int16_t oldStyle = box_.DrawStyle, oldMode = box_.DrawMode;
                    box_.DrawStyle = 0;
                    box_.DrawMode = DrawModes::CopyPen;
                    box_.Line(e * size_, g * size_, e * size_ + size_, g * size_ + size_, 0x0000FF);
                    box_.DrawStyle = oldStyle;
                    box_.DrawMode = oldMode;
                    continue;
                }
                if (value >= SignalNoValue)
                    continue;
                const CellLook c = Look(run_, value, BestStationGrid.at(e, g), true, th_);
                if (c.draw)
                    FillCell(painter, box_, opaque, e * size_, g * size_, size_, c.colour);
                if (!c.notCovered)
                    ++covered;
            }
        }
        fb_.Progress(float(g));
        RowYield();
        if (fb_.Stopped())
            throw OperationStopped{};
    }
    const double cells = double(nx_ + 1) * double(ny_ + 1);
    area = covered / cells * PictureAreaKm2(t_);
    fb_.Progress(float(ny_));
    LetEventsRun();
}

// Finishing: the legend, the stations' outlines, the sound, the drawing kept and
// the combined frame.
void CombinedStudy::Finish()
{
    if (run_.legendPosition > 0 && t_.drawLegend) {
        // The legend window reads the plot state.
        if ((run_.flags & PlotFlag::NetStyle) != 0) {
            const int16_t old = LegendKind;
            LegendKind = 3;
            t_.drawLegend();
            LegendKind = old;
        } else if ((run_.flags & PlotFlag::BestStation) == 0 && run_.legendKind == 1) {
            ThresholdMode = run_.thresholdMode;
            LegendKind = 1;
            t_.drawLegend();
            LegendKind = 1;
        }
    }
    DrawStationPatterns(t_, run_);
    LetEventsRun();
    PlayCompleteSound(run_.flags);
    const bool signalFile = (run_.flags & PlotFlag::SignalFile) != 0;
    auto setLayer = [signalFile](const CoverageTarget& x) {
        if (x.dimSig)
            x.dimSig(0, 0, 0);
        if (signalFile && x.setSig)
            x.setSig(CombinedGrid);
    };
    if (t_.Commit(QStringLiteral("комбіноване покриття"))) {
        setLayer(t_);
    } else {
        MapRecord.Mapmode = savedMapmode_;
        const CoverageTarget now = CurrentCoverageTarget ? CurrentCoverageTarget() : CoverageTarget{};
        if (now.box != nullptr && now.box != t_.box)
            setLayer(now);
    }
    if (frames_ && t_.savePicture)
        t_.savePicture(folder_ + QStringLiteral("Combined.") + ext_);
}

void CombinedStudy::Run(OperationScope& op)
{
    base_ = StatusText;
    OpenFramesFolder();
    if (t_.toFront)
        t_.toFront();
    ClearCoverageOverlays();
    PrepareGrids();
    for (int m : stations_)
        StationPass(m);
    CombinedPass(op);
    ReleasePassBuffers();
    Finish();
}

// The passes' own grids, rows and engine contexts are done with once the
// combined pass has run: returned before the picture takes its copy of the
// combined grid, so that the two are not held at once.
void CombinedStudy::ReleasePassBuffers()
{
    lowestGrid_ = SignalGrid{};
    stationGrid_ = SignalGrid{};
    std::vector<RowSlot>().swap(rows_);
    contexts_.clear();
}

void CombinedStudy::RestoreLastCell()
{
    if (lastCell_.station <= 0)
        return;
    try {
        // The same kernel as the run's, on the shared link state.
        Units(mobile_).lon = lastCell_.lon;
        Units(mobile_).lat = lastCell_.lat;
        PathProfile.PointClass.fill(0);
        PathProfile.CurvedProfile.fill(0);
        PathProfile.Heights.fill(0);
        AntennaPattern pattern;
        CombinedStationInput s = CombinedStation(lastCell_.station, lastCell_.slot, lastCell_.lossLimitLow, pattern);
        s.intervalLimit = std::max(0, run_.maxProfilePoints);
        LinkKernelContext c = SharedLinkContext(CurrentLinkEngine(int16_t(net_)));
        CombinedCellKernel(c, s, lastCell_.lon, lastCell_.lat);
        LinkResults.AzimuthAB = c.azimuthAB;
        LinkResults.AzimuthBA = c.azimuthBA;
        LinkResults.Distance = c.distanceKm;
    } catch (const std::exception& e) {
        qWarning("link state of the last cell not restored: %s", e.what());
    }
}

QString CombinedStudy::Report(OperationScope& op)
{
    const QString text = QStringLiteral("Площа зони охоплення = ") + QString::number(std::nearbyint(area), 'f', 0)
                         + QStringLiteral(" кв.км");
    AppendCoverageLog(QStringLiteral("Комбіноване декартове покриття\r\n") + text + QStringLiteral(" на ") + t_.caption);
    SetStatus(text);
    if ((run_.flags & PlotFlag::DataFile) == 0)
        return text;
    const QString name = run_.dataFileName.isEmpty() ? QStringLiteral("CoverageData.txt") : run_.dataFileName;
    const QString file = fb_.ChooseSaveFile({name, QStringLiteral("Текстовий файл (TXT)"), QStringLiteral("*.txt"),
                                             QStringLiteral("Зберегти дані покриття"), QStringLiteral("txt")});
    LetEventsRun();
    op.Restart(OperationCode::Coverage);
    OperationProgress.ProgressTotal = float(ny_);
    SetStatus(StatusText + QStringLiteral(" комбінований (Збереження даних у файл)"));
    QString why;
    if (!file.isEmpty() && !WriteCoverageData(file, t_, run_, fb_, &why))
        fb_.Ask(CoverageDataFailedText(file, why), MsgStyle::Exclamation);
    return text;
}

void CombinedStudy::DropEmptyFramesFolder() const
{
    if (!frames_ || folder_.isEmpty())
        return;
    QDir dir(folder_);
    if (dir.exists() && dir.entryList(QDir::Files).isEmpty())
        dir.rmdir(folder_);
}

}  // namespace

bool CombinedCoverage(const CombinedRun& run, const CoverageTarget& t, OperationFeedback& fb)
{
    const int mobile = run.mobile, net = run.net;
    if (!Units.InBounds(mobile) || !Nets.InBounds(net) || (NetMember.Get(net, mobile) & 0x80) == 0)
        return false;
    if (!t.valid())
        return false;
    // No station on the map: nothing to draw, so no run and no drawing offered
    // for keeping.
    if (CombinedStations(run).empty()) {
        SetStatus(QString::fromUtf8(kCombinedNoStationStatus));
        return false;
    }
    CombinedStudy study(run, t, fb);
    study.Choose();

    OperationScope op(OperationCode::Coverage);
    OperationProgress.ProgressTotal = float(study.StationCount());
    PictureBox& box = *t.box;
    // The mobile unit stands where it stood on every way out, an exception's too.
    struct MobileBack {
        int unit;
        float lon, lat;
        ~MobileBack()
        {
            Units(unit).lon = lon;
            Units(unit).lat = lat;
        }
    } mobileBack{mobile, Units(mobile).lon, Units(mobile).lat};
    bool failed = false;
    try {
        study.Run(op);
    } catch (const OperationStopped&) {
        // a stop, or No to the frames question
    } catch (const CombinedError&) {
        failed = true;
    } catch (const std::exception& e) {
        qWarning("combined coverage failed: %s", e.what());
        failed = true;
    }
    study.RestoreLastCell();
    Units(mobile).lon = mobileBack.lon;
    Units(mobile).lat = mobileBack.lat;
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    bool stopped = fb.Stopped();
    const bool stoppedDrawing = stopped && !failed;
    QString areaText;
    if (!stopped && !failed && study.Computed() && study.area > 0)
        areaText = study.Report(op);
    stopped = stopped || fb.Stopped();
    if (!stopped && !failed)
        t.values->PicIsNew = true;
    else
        study.DropEmptyFramesFolder();
    // The result is taken once the frame has served its last events: a Stop
    // pressed up to then counts.
    const bool ranToEnd = op.End();
    if (failed)
        SetStatus(QString::fromUtf8(kCoverageErrorStatus));
    else if (stoppedDrawing)
        SayCoverageStoppedPartly(t);
    else if (ranToEnd && !areaText.isEmpty())
        SetStatus(areaText);
    return ranToEnd && !stopped && !failed;
}

bool CombinedCoverage(const CoverageTarget& t)
{
    return CombinedCoverage(CombinedRunOfState(), t, CurrentFeedback());
}

bool CombinedCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    // PNG frames are drawn in a new overlay window, which becomes the current picture.
    const int png = PlotFlag::Frames | PlotFlag::PngFrames;
    if ((PlotFlags & png) == png && CombinedPngOverlayHook && Units.InBounds(CombMobile) && Nets.InBounds(CombNet)
        && (NetMember.Get(CombNet, CombMobile) & 0x80) != 0 && !CombinedStations(CombinedRunOfState()).empty())
        CombinedPngOverlayHook();
    return CombinedCoverage(CurrentCoverageTarget());
}
