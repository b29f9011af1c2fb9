#include "coverage/studies/combined.h"

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"   // CoverageRunHooks, kCoverageErrorStatus
#include "coverage/plots/workpool.h"
#include "coverage/studies/addlevels.h"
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
CellLook Look(int32_t value, int best, bool combinedPass, const Thresholds& th)
{
    CellLook c;
    const int32_t L = value + th.v;
    const int32_t v = th.v, w = th.w;
    const bool band = (PlotFlags & PlotFlag::BandOnly) != 0;
    if (combinedPass && (PlotFlags & PlotFlag::BestStation) != 0) {
        if (L > v || best <= 0 || (L <= w && band)) {
            c.notCovered = true;
            return c;
        }
        const int u = std::clamp(best, 1, std::max(1, Units.Upper()));
        c.colour = RgbFromColorRef(Units.InBounds(u) ? Units(u).backcolor : 0);
        c.draw = true;
        return c;
    }
    if ((PlotFlags & PlotFlag::NetStyle) != 0) {
        if (L <= w) {
            c.colour = qRgb(0, 255, 0);
            c.draw = (NetLineStyle[2] & 0x80) != 0;
        } else if (L < v) {
            c.colour = qRgb(255, 255, 0);
            c.draw = (NetLineStyle[1] & 0x80) != 0;
        } else {
            c.colour = qRgb(255, 0, 0);
            c.draw = (NetLineStyle[0] & 0x80) != 0;
            c.notCovered = combinedPass;
        }
        return c;
    }
    if (LegendKind == 1) {
        const int n = RainbowLevels();
        double k = 0;
        bool direct0 = false;
        if (CombThresholdMode != 0) {
            // Equal thresholds: a step at the threshold.
            k = (w - v) != 0 ? std::floor(double(value) / (w - v) * (n - 2) + 1) : (value <= 0 ? n - 1 : 0);
        } else {
            const double level = NominalGainAB() - (double(value) + v) / 10.0;
            const int s = SUnits(float(level + th.rxThreshold), float(level), th.freq);
            if (s == 0) {
                direct0 = true;
            } else {
                const double span = double(CombThresholds(4)) - CombThresholds(0);
                k = span != 0 ? (s - CombThresholds(0)) / span * (n - 2) + 1 : (s >= CombThresholds(0) ? n - 1 : 0);
            }
        }
        const int ki = direct0 ? 0 : R(std::max(0.0, std::min(double(n - 1), k)));
        c.colour = LevelPalette[size_t(ki)];
        c.draw = !((band && (w - v) >= value) || (ki < 1 && (PlotFlags & PlotFlag::Opaque) != 0));
        c.notCovered = combinedPass && ki < 1;
        return c;
    }
    if (L > v || (L <= w && band)) {
        c.notCovered = true;
        return c;
    }
    c.colour = RgbFromColorRef(FillColor);
    c.draw = true;
    return c;
}

// Fills one cell's square with a painter kept open over a row (begun at its first cell).
void FillCell(QPainter& p, PictureBox& box, int x0, int y0, int size, QRgb colour)
{
    // The square covers size x size pixels from its corner: the far edge belongs
    // to the next cell, so neighbouring cells never overlap.
    if ((PlotFlags & PlotFlag::Opaque) == 0 && box.Image.format() == QImage::Format_RGB32 && !p.isActive()) {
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
        p.setCompositionMode((PlotFlags & PlotFlag::Opaque) != 0 ? QPainter::CompositionMode_Source
                                                                 : QPainter::RasterOp_SourceAndDestination);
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

// Serves the event loop (Stop, Esc, Space, repaints), as the operation frame does.
void Yield()
{
    if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
    else
        QCoreApplication::processEvents();
}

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
    if (SampleGridProfile(s.lon, s.lat, lon, lat, h, c.classes, c.distanceKm, nullptr) <= 0)
        return {SignalNoProfile, false};
    h[3] = s.elevation;
    // The elevation angle only turns a pattern; the isotropic antenna gains 0 dB.
    const double angle =
        s.pattern != nullptr ? ProfileElevationAngleOf(h, c.params->HeightA, c.params->HeightB, R(h[1]), 0) : 0;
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

bool CombinedCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    // PNG frames are drawn in a new overlay window, which becomes the current picture.
    const int png = PlotFlag::Frames | PlotFlag::PngFrames;
    if ((PlotFlags & png) == png && CombinedPngOverlayHook && Units.InBounds(CombMobile) && Nets.InBounds(CombNet)
        && (NetMember.Get(CombNet, CombMobile) & 0x80) != 0)
        CombinedPngOverlayHook();
    return CombinedCoverage(CurrentCoverageTarget());
}

bool CombinedCoverage(const CoverageTarget& t)
{
    const int mobile = CombMobile, net = CombNet;
    if (!Units.InBounds(mobile) || !Nets.InBounds(net) || (NetMember.Get(net, mobile) & 0x80) == 0)
        return false;
    if (!t.valid())
        return false;

    std::vector<int> stations;
    for (int m = 1; m <= UnitSelected.Upper(); ++m) {
        if (m == mobile || (UnitSelected(m) & 1) == 0 || (NetMember.Get(net, m) & 0x80) == 0 || !Units.InBounds(m))
            continue;
        float gx = 0, gy = 0, el = 0;
        uint8_t cover = 0;
        if (LatLonToGridCell(Units(m).lon, Units(m).lat, gx, gy, el, 0, cover))
            stations.push_back(m);
    }

    std::optional<QRectF> sel;
    if (UseSelection != 0 && t.selection) {
        double l = 0, tp = 0, w = 0, h = 0;
        if (t.selection(l, tp, w, h))
            sel = QRectF(l, tp, w, h);
    }
    const bool frames = (PlotFlags & PlotFlag::Frames) != 0;
    const QString ext = (frames && (PlotFlags & PlotFlag::PngFrames) != 0)
                            ? QStringLiteral("png")
                            : GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));

    OperationScope op(OperationCode::Coverage);
    OperationProgress.ProgressTotal = float(stations.size());
    const QString base = StatusText;
    PictureBox& box = *t.box;
    const float mobileLon = Units(mobile).lon, mobileLat = Units(mobile).lat;
    // The mobile unit stands where it stood on every way out, an exception's too.
    struct MobileBack {
        int unit;
        float lon, lat;
        ~MobileBack()
        {
            Units(unit).lon = lon;
            Units(unit).lat = lat;
        }
    } mobileBack{mobile, mobileLon, mobileLat};
    const int16_t savedMapmode = MapRecord.Mapmode;
    QString folder;
    std::vector<std::unique_ptr<OwnedLinkContext>> contexts;
    std::vector<RowSlot> rows;
    struct LastCell {
        int station = 0;
        float lon = 0, lat = 0;
        int slot = 0;
        int32_t lossLimitLow = 0;
    } lastCell;
    bool failed = false, computed = false;
    double area = 0;
    int ny = 0;

    try {
        if (frames) {
            const QString root = CoverageFileName.isEmpty() ? ProgramFolder() : QFileInfo(CoverageFileName).absolutePath();
            for (int n = 1; n <= kLastFramesFolder; ++n) {
                folder = root + QStringLiteral("/frames%1/").arg(n, 3, 10, QLatin1Char('0'));
                if (!QDir(folder).exists() || n == kLastFramesFolder)
                    break;
            }
            QDir().mkpath(folder);
            const QStringList old = QDir(folder).entryList({QStringLiteral("cov*.*")}, QDir::Files);
            if (!old.isEmpty()) {
                if (MsgBoxU(QStringLiteral("Перезаписати cov Файли BMP?"), kStyleYesNoQuestion) == kMsgNo)
                    throw OperationStopped{};   // straight to the end, nothing computed
                for (const QString& f : old)
                    QFile::remove(folder + f);
            }
        }
        if (t.toFront)
            t.toFront();
        ClearCoverageOverlays();

        const int size = std::max<int>(1, CombSize);
        const int nx = R(double(box.Width()) / size) - 1;
        ny = R(double(box.Height()) / size) - 1;
        if (nx < 0 || ny < 0 || nx > 32766 || ny > 32766)
            throw CombinedError{};
        SignalGrid lowestGrid, stationGrid;
        if (!CombinedGrid.Resize(nx, ny) || !BestStationGrid.Resize(nx, ny) || !lowestGrid.Resize(nx, ny)
            || !stationGrid.Resize(nx, ny))
            throw CombinedError{};
        std::fill(CombinedGrid.cells.begin(), CombinedGrid.cells.end(), SignalNoValue);
        std::fill(lowestGrid.cells.begin(), lowestGrid.cells.end(), SignalNoValue);
        const int32_t dH = int32_t(std::nearbyint(double(IntfSI) * 10));
        const bool sum = (PlotFlags & PlotFlag::SumLevels) != 0;
        if (t.values->dib == nullptr && t.picSet)
            t.picSet();

        // One link context per worker for the whole run, and the row slots of the
        // workers' look-ahead.
        const int threads = std::clamp(CoverageThreads(), 1, std::max(1, ny + 1));
        for (int w = 0; w < threads; ++w)
            contexts.push_back(std::make_unique<OwnedLinkContext>(PropParams, LinkEngineCall{}));
        rows.resize(size_t(std::min(ny + 1, 2 * threads + 2)));
        for (RowSlot& r : rows) {
            r.state.assign(size_t(nx) + 1, kCellSkipped);
            r.value.assign(size_t(nx) + 1, 0);
            r.lon.assign(size_t(nx) + 1, 0);
            r.lat.assign(size_t(nx) + 1, 0);
        }
        // The clutter tables are built at their first lookup, before any link.
        GetClutterHeight(0);

        Thresholds th;
        int frame = 0;
        int done = 0;
        const PictureFrame pf = t.frame();
        const double half = size == 1 ? 0.0 : size * 0.5;
        for (int m = 1; m <= UnitSelected.Upper(); ++m) {
            if (std::find(stations.begin(), stations.end(), m) == stations.end()) {
                ShowProgress(float(done));
                continue;
            }
            if (t.picCls)
                t.picCls();
            SetStatus(base + QStringLiteral(" з ") + Units(m).name);
            std::fill(stationGrid.cells.begin(), stationGrid.cells.end(), SignalNoValue);
            const int slot = LoadAntennaPattern(UnitAntennaFile.Get(m));
            LinkBudget(m, mobile, net);
            double low = CombThresholds(CombThresholdMode), high = CombThresholds(CombThresholdMode + 4);
            if (CombThresholdMode == 2) {
                low = 20 * std::log10(low) - 107;
                high = 20 * std::log10(high) - 107;
            }
            const float f = float(PropParams.Frequency);
            CoverageLevelsResult lv;
            if (!CoverageLevels(lv, m, mobile, net, CombThresholdMode, 1, CombFixedRole, float(low), float(high), f))
                throw CombinedError{};
            const double budget = double(lv.TxLevel) + lv.RxGain - lv.RxLoss - lv.RxThreshold;
            if ((PlotFlags & PlotFlag::NetStyle) != 0) {
                lv.HighMargin = float((NetLineStyle[1] & 0x7F) - kNetStyleOffset);
                lv.LowMargin = float((NetLineStyle[0] & 0x7F) - kNetStyleOffset);
            }
            th.v = R((budget - lv.LowMargin) * 10);
            th.w = R((budget - lv.HighMargin) * 10);
            th.rxThreshold = lv.RxThreshold;
            th.freq = f;
            SignalGridInfo.DisplayUnit = CombThresholdMode;
            SignalGridInfo.ReferenceGain = float(NominalGainAB());
            SignalGridInfo.FieldStrengthOffset =
                float(lv.RxThreshold + lv.RxLoss - lv.RxGain + kFieldStrengthConstant + 20 * std::log10(double(f)));
            SignalGridInfo.FrequencyMHz = f;
            SignalGridInfo.ThresholdDbm = lv.RxThreshold;
            SignalGridInfo.ValueOffset = float(th.v);
            SignalGridInfo.Width = int16_t(nx);
            SignalGridInfo.Height = int16_t(ny);
            SignalGridInfo.CellStep = int16_t(size);
            lv.LowMargin = float(th.v);
            lv.HighMargin = float(th.w);
            CombinedLevels = lv;
            const float latS = Units(m).lat, lonS = Units(m).lon;

            // The rows are computed on the workers and merged here in order.
            AntennaPattern pattern;
            const CombinedStationInput station = CombinedStation(m, slot, th.v, pattern);
            const LinkEngineCall call = CurrentLinkEngine(int16_t(net));
            for (auto& c : contexts) {
                *c->params = PropParams;
                c->engine = call;
            }
            const bool maxRange = (PlotFlags & PlotFlag::MaxRange) != 0;
            const double dMax = DMax;
            const double cosS = std::cos(latS * kCoverageDeg);   // the same for every cell of the pass
            auto compute = [&](int g, int worker) {
                RowSlot& row = rows[size_t(g) % rows.size()];
                const double ry = g * size + half;
                row.skipped = !CellInside(sel, sel ? sel->left() : 0, ry);
                if (row.skipped)
                    return;
                LinkKernelContext& c = *contexts[size_t(worker)];
                for (int e = 0; e <= nx; ++e) {
                    uint8_t& state = row.state[size_t(e)];
                    state = kCellSkipped;
                    const double rx = e * size + half;
                    if (!CellInside(sel, rx, ry))
                        continue;
                    float lon = 0, lat = 0;
                    if (!PixelToLatLon(pf, float(rx), float(ry), lon, lat))
                        continue;
                    if (maxRange) {
                        const double d = kCoverageEarthKm * kCoverageDeg
                                         * std::sqrt(std::pow(double(lat) - latS, 2)
                                                     + std::pow((double(lon) - lonS) * cosS, 2));
                        if (d > dMax)
                            continue;
                    }
                    const CellOutcome o = CombinedCellKernel(c, station, lon, lat);
                    row.value[size_t(e)] = o.value;
                    row.lon[size_t(e)] = lon;
                    row.lat[size_t(e)] = lat;
                    state = o.engineFailed ? kCellFailed : kCellComputed;
                }
            };
            bool stopped = false;
            auto merge = [&](int g) {
                const RowSlot& row = rows[size_t(g) % rows.size()];
                if (row.skipped)
                    return true;
                {
                    QPainter painter;
                    for (int e = 0; e <= nx; ++e) {
                        WaitWhilePaused(false);
                        const uint8_t state = row.state[size_t(e)];
                        if (state == kCellSkipped)
                            continue;
                        lastCell = {m, row.lon[size_t(e)], row.lat[size_t(e)], slot, th.v};
                        if (state == kCellFailed)
                            ShowEngineFailure();
                        const int16_t value = row.value[size_t(e)];
                        if (value == SignalNoProfile) {
                            CombinedGrid.at(e, g) = SignalNoProfile;
                            continue;
                        }
                        stationGrid.at(e, g) = value;
                        MergeStationValue(value, int16_t(m), dH, sum, lowestGrid.at(e, g), BestStationGrid.at(e, g),
                                          CombinedGrid.at(e, g));
                        const CellLook c = Look(value, 0, false, th);
                        if (c.draw)
                            FillCell(painter, box, e * size, g * size, size, c.colour);
                    }
                }
                ShowProgress(std::max(float(done) + (ny > 0 ? float(g) / ny : 1.0f),
                                      OperationProgress.ProgressTotal / 50));
                Yield();
                if (RunLevel == 0) {
                    stopped = true;
                    return false;
                }
                return true;
            };
            OrderedRunRecord run;
            run.items = ny + 1;
            run.threads = int(contexts.size());
            run.window = int(rows.size());
            run.compute = compute;
            run.merge = merge;
            run.serve = Yield;
            RunOrdered(run);
            if (stopped)
                throw OperationStopped{};
            computed = true;
            ++frame;
            if (frames) {
                Yield();
                const QString name = folder + FrameName(frame, Units(m).name);
                if (t.savePicture)
                    t.savePicture(name + QLatin1Char('.') + ext);
                if ((PlotFlags & PlotFlag::SignalFile) != 0) {
                    SignalGridRecord info = SignalGridInfo;
                    SaveSignalGrid(name + QStringLiteral(".sig"), info, stationGrid);
                    SignalGridInfo.Mark = info.Mark;
                }
            }
            ++done;
            ShowProgress(float(done));
        }

        // Combined pass.
        if (t.picCls)
            t.picCls();
        BeginOperation(OperationCode::Coverage);
        OperationProgress.ProgressTotal = float(ny);
        SetStatus(StatusText + QStringLiteral(" комбінований"));
        Yield();
        int64_t covered = 0;
        for (int g = 0; g <= ny; ++g) {
            if (CellInside(sel, sel ? sel->left() : 0, g * size)) {
                QPainter painter;   // kept open over the row's cells, closed for a line
                for (int e = 0; e <= nx; ++e) {
                    WaitWhilePaused(false);
                    if (!CellInside(sel, e * size, g * size))
                        continue;
                    const int16_t value = CombinedGrid.at(e, g);
                    if (value == SignalNoProfile) {
                        if (painter.isActive())
                            painter.end();
                        const int16_t oldStyle = box.DrawStyle, oldMode = box.DrawMode;
                        box.DrawStyle = 0;
                        box.DrawMode = DrawModes::CopyPen;
                        box.Line(e * size, g * size, e * size + size, g * size + size, 0x0000FF);
                        box.DrawStyle = oldStyle;
                        box.DrawMode = oldMode;
                        continue;
                    }
                    if (value >= SignalNoValue)
                        continue;
                    const CellLook c = Look(value, BestStationGrid.at(e, g), true, th);
                    if (c.draw)
                        FillCell(painter, box, e * size, g * size, size, c.colour);
                    if (!c.notCovered)
                        ++covered;
                }
            }
            ShowProgress(float(g));
            Yield();
            if (RunLevel == 0)
                throw OperationStopped{};
        }
        const double cells = double(nx + 1) * double(ny + 1);
        area = covered / cells * PictureAreaKm2(t);
        ShowProgress(float(ny));
        Yield();

        if (CoverageLegendPosition > 0 && t.drawLegend) {
            if ((PlotFlags & PlotFlag::NetStyle) != 0) {
                const int16_t old = LegendKind;
                LegendKind = 3;
                t.drawLegend();
                LegendKind = old;
            } else if ((PlotFlags & PlotFlag::BestStation) == 0 && LegendKind == 1) {
                ThresholdMode = CombThresholdMode;
                t.drawLegend();
                LegendKind = 1;
            }
        }
        DrawStationPatterns(t);
        Yield();
        PlayCompleteSound();
        auto setLayer = [](const CoverageTarget& x) {
            if (x.dimSig)
                x.dimSig(0, 0, 0);
            if ((PlotFlags & PlotFlag::SignalFile) != 0 && x.setSig)
                x.setSig(CombinedGrid);
        };
        if (t.Commit(QStringLiteral("комбіноване покриття"))) {
            setLayer(t);
        } else {
            MapRecord.Mapmode = savedMapmode;
            const CoverageTarget now = CurrentCoverageTarget ? CurrentCoverageTarget() : CoverageTarget{};
            if (now.box != nullptr && now.box != t.box)
                setLayer(now);
        }
        if (frames && t.savePicture)
            t.savePicture(folder + QStringLiteral("Combined.") + ext);
    } catch (const OperationStopped&) {
        // a stop, or No to the frames question
    } catch (const CombinedError&) {
        failed = true;
    } catch (const std::exception& e) {
        qWarning("combined coverage failed: %s", e.what());
        failed = true;
    }

    // The link state of the last computed cell, as a loop on one thread leaves it.
    if (lastCell.station > 0) {
        try {
            // The same kernel as the run's, on the shared link state.
            Units(mobile).lon = lastCell.lon;
            Units(mobile).lat = lastCell.lat;
            PathProfile.PointClass.fill(0);
            PathProfile.CurvedProfile.fill(0);
            PathProfile.Heights.fill(0);
            AntennaPattern pattern;
            const CombinedStationInput s = CombinedStation(lastCell.station, lastCell.slot, lastCell.lossLimitLow, pattern);
            LinkKernelContext c = SharedLinkContext(CurrentLinkEngine(int16_t(net)));
            CombinedCellKernel(c, s, lastCell.lon, lastCell.lat);
            LinkResults.AzimuthAB = c.azimuthAB;
            LinkResults.AzimuthBA = c.azimuthBA;
            LinkResults.Distance = c.distanceKm;
        } catch (const std::exception& e) {
            qWarning("link state of the last cell not restored: %s", e.what());
        }
    }
    Units(mobile).lon = mobileLon;
    Units(mobile).lat = mobileLat;
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    if (RunLevel == 0 || failed || !computed)
        area = 0;
    QString areaText;
    if (area > 0) {
        const QString text = QStringLiteral("Площа зони охоплення = ") + QString::number(std::nearbyint(area), 'f', 0)
                             + QStringLiteral(" кв.км");
        AppendCoverageLog(QStringLiteral("Комбіноване декартове покриття\r\n") + text + QStringLiteral(" на ")
                          + t.caption);
        SetStatus(text);
        areaText = text;
        if ((PlotFlags & PlotFlag::DataFile) != 0) {
            if (CoverageTextName.isEmpty())
                CoverageTextName = QStringLiteral("CoverageData.txt");
            const QString file = CurrentFeedback().ChooseSaveFile({CoverageTextName, QStringLiteral("Текстовий файл (TXT)"),
                                              QStringLiteral("*.txt"), QStringLiteral("Зберегти дані покриття"),
                                              QStringLiteral("txt")});
            Yield();
            BeginOperation(OperationCode::Coverage);
            OperationProgress.ProgressTotal = float(ny);
            SetStatus(StatusText + QStringLiteral(" комбінований (Збереження даних у файл)"));
            if (!file.isEmpty())
                WriteCoverageData(file, t, std::max<int>(1, CombSize));
        }
    }
    if (RunLevel > 0 && !failed) {
        t.values->PicIsNew = true;
    } else if (frames && !folder.isEmpty()) {
        QDir dir(folder);
        if (dir.exists() && dir.entryList(QDir::Files).isEmpty())
            dir.rmdir(folder);
    }
    const bool result = RunLevel != 0 && !failed;
    op.End();
    if (failed)
        SetStatus(QString::fromUtf8(kCoverageErrorStatus));
    else if (!areaText.isEmpty())
        SetStatus(areaText);
    return result;
}
