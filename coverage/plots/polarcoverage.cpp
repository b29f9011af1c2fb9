#include "coverage/plots/polarcoverage.h"

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/linkcontext.h"
#include "coverage/plots/workpool.h"
#include "network/netmodel.h"
#include "network/netproject.h"   // CoverageTextName
#include "platform/codepage.h"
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
#include <QLocale>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Each coloured cell adds its distance index less this much to the area sum
// (the cell's centre of area lies a little inside its outer edge).
constexpr double kAreaIndexOffset = 0.3;
// Distance steps of a radial at the least.
constexpr int kMinSteps = 2;
// The stop test and the refresh come every this many azimuths.
constexpr int kStopEvery = 10;
// Net-style limits are stored as margin + 50 in the low 7 bits.
constexpr int kNetStyleOffset = 50;

const QString kDataHeader = QStringLiteral(
    "Azimuth(deg)\tDistance(Km)\tLatitude(deg)\tLongitude(deg)\tElevation(m)\tRx(dBm)\tMargin(dB)\r\n");

// CInt / CLng: nearest, halves to even.
int R(double v) { return int(std::nearbyint(v)); }

QString Num(double v, int decimals)
{
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(v, 'f', decimals);
}

struct PolarError {};

}  // namespace

int32_t PolarAzimuthCount(float aztMin, float aztMax, float aztInc)
{
    if (!(aztInc != 0) || !std::isfinite(aztInc) || !std::isfinite(aztMin) || !std::isfinite(aztMax))
        return -1;
    const double span = aztMax >= aztMin ? double(aztMax) - aztMin : double(aztMax) + 360.0 - aztMin;
    const double n = std::nearbyint(span / aztInc);
    if (n < 0 || n > 1e7)
        return -1;
    return int32_t(n);
}

int ComputeRadialKernel(LinkKernelContext& c, const RadialInput& in, const AntennaPattern* pattern,
                        const AntennaRotation& rotation, RadialPoint* points, bool& engineFailed)
{
    engineFailed = false;
    const double dx = std::cos((in.az - 90.0) * kCoverageDeg) * in.step;
    const double dy = std::sin((in.az - 90.0) * kCoverageDeg) * in.step;
    double* h = c.heights;
    const int limit = std::min(in.limit, kEngineMaxIntervals);
    int count = 0;
    for (int j = 1; j <= limit; ++j) {
        const int gx = R(j * dx + in.x0);
        const int gy = in.ny - R(j * dy + in.y0);
        float elev = 0;
        uint8_t cover = 0;
        if (!GridElevationAt(float(gx), float(gy), elev, cover))
            break;
        h[size_t(3 + j)] = elev;
        c.classes[size_t(3 + j)] = cover;
        points[j - 1] = RadialPoint{elev, 0};
        ++count;
    }
    if (count == 0)
        return 0;
    h[0] = 0;
    h[1] = count;
    h[2] = in.stepMetres;
    h[3] = in.elevationA;
    c.classes[3] = 0;
    engineFailed = !RunLinkEngine(c.engine, h, c.pointLoss, c.classes, *c.params, 0, c.engineContext);
    const bool failed = c.params->PathLoss >= kFailedPathLoss;
    for (int j = 1; j <= count; ++j) {
        const double loss = failed ? kFailedPathLoss : c.pointLoss[size_t(3 + j)];
        // Without a pattern the gain is 0 in every direction: no angle is needed.
        double gain = 0;
        if (pattern != nullptr) {
            const double angle = ProfileElevationAngleOf(h, c.params->HeightA, c.params->HeightB, j, 0);
            gain = PatternGain(pattern, rotation, float(in.az), float(angle));
        }
        points[j - 1].margin = in.baseGain - loss + gain;
    }
    return count;
}

std::vector<RadialPoint> ComputeRadial(const RadialInput& in)
{
    PathProfile.Heights.fill(0);
    PathProfile.PointLoss.fill(0);
    PathProfile.PointClass.fill(0);
    RadialInput input = in;
    input.elevationA = Units.InBounds(in.unitA) ? Units(in.unitA).elevation : 0;
    std::vector<RadialPoint> points(size_t(std::max(0, std::min(in.limit, kEngineMaxIntervals))));
    LinkKernelContext c = SharedLinkContext(CurrentLinkEngine(in.net));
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

bool PolarCoverage()
{
    if (!CurrentCoverageTarget)
        return false;
    return PolarCoverage(CurrentCoverageTarget());
}

bool PolarCoverage(const CoverageTarget& t)
{
    const int16_t unitA = PlotUnits.unitA, unitB = PlotUnits.unitB, net = PlotUnits.net;
    if (net == 0 || unitA == 0 || unitB == 0 || unitA == unitB || !Units.InBounds(unitA) || !Units.InBounds(unitB))
        return false;
    if (!t.valid())
        return false;
    float x0 = 0, y0 = 0;
    if (!LatLonToPixel(t.frame(), Units(unitA).lon, Units(unitA).lat, x0, y0))
        return false;

    PictureBox& box = *t.box;
    const int16_t savedMapmode = MapRecord.Mapmode;
    if (t.toFront)
        t.toFront();
    ClearCoverageOverlays();
    if (CoverageRunHooks.askRedrawGrey)
        CoverageRunHooks.askRedrawGrey(t);
    OperationScope op(OperationCode::Coverage);

    bool failed = false;
    double area = 0;
    bool dataWanted = false;
    std::vector<QString> rows;
    CoverageLevelsResult lv;
    try {
        const int32_t nAz = PolarAzimuthCount(AztMin, AztMax, AztInc);
        const int nx = ElevationGrid.UpperX(), ny = ElevationGrid.UpperY();
        if (nAz < 0 || nx < 1 || ny < 1 || !(MapRecord.size > 0))
            throw PolarError{};
        OperationProgress.ProgressTotal = float(nAz);

        LinkBudget(unitA, unitB, net);
        double baseGain = 0;
        const double gAB = NominalGainAB(), gBA = NominalGainBA();
        if (CovDir == 0 || (CovDir != 1 && !(gAB > gBA))) {
            baseGain = gAB;
            CentralReceives = 0;
        } else {
            baseGain = gBA;
            CentralReceives = 1;
        }
        const float f = float(PropParams.Frequency);
        if (!CoverageLevels(lv, unitA, unitB, net, ThresholdMode, ColorArea, CentralReceives, CovLow, CovHigh, f))
            throw PolarError{};
        const bool netStyle = (PlotFlags & PlotFlag::NetStyle) != 0;
        if (netStyle) {
            lv.HighMargin = float((NetLineStyle[1] & 0x7F) - kNetStyleOffset);
            lv.LowMargin = float((NetLineStyle[0] & 0x7F) - kNetStyleOffset);
        }

        const double S = MapRecord.size;
        const double c = std::nearbyint(std::sqrt(std::pow(std::fabs(x0 - nx / 2.0) + nx / 2.0, 2)
                                                  + std::pow(std::fabs(y0 - ny / 2.0) + ny / 2.0, 2)));
        const double radius = std::min(double(DMax), c * S / ny);
        const int limit = R(std::max<double>(kMinSteps, std::min<double>(MaxProfilePoints(), radius * ny / S)));
        const double step = radius * ny / S / limit;
        const double stepKm = step * S / ny;

        const bool solid = (AreaStyle & kAreaSolid) != 0;
        const double h = AztInc / 2.0;
        const int slot = LoadAntennaPattern(PatternFile);
        dataWanted = (PlotFlags & PlotFlag::DataFile) != 0 && nAz <= 360;
        if (dataWanted)
            rows.assign(size_t(nAz) + 1, QString());
        const int levels = RainbowLevels();
        const double span = double(lv.HighMargin) - lv.LowMargin;
        const double sSpan = double(CovHigh) - CovLow;
        const int contourWidth = std::clamp<int>(Contour, 0, 2);

        std::vector<uint8_t> state(size_t(limit) + 1, 0);
        double areaSum = 0;
        const PictureFrame frame = t.frame();

        // The azimuths as the sweep adds them up, so that every worker draws its
        // radial at the very azimuth of the one-thread sweep.
        std::vector<double> azimuths(size_t(nAz) + 1);
        {
            double a = AztMin;
            for (int32_t i = 0; i <= nAz; ++i) {
                azimuths[size_t(i)] = a;
                a += AztInc;
            }
        }
        // Radials are computed on the workers (profile, losses, gains, margins) and
        // drawn here in order: the contour state depends on the previous azimuth.
        const int threads = std::clamp(CoverageThreads(), 1, std::max(1, nAz + 1));
        const LinkEngineCall call = CurrentLinkEngine(net);
        std::vector<std::unique_ptr<OwnedLinkContext>> contexts;
        for (int w = 0; w < threads; ++w)
            contexts.push_back(std::make_unique<OwnedLinkContext>(PropParams, call));
        AntennaPattern pattern;
        const AntennaPattern* patternRead = nullptr;
        if (slot >= 1 && slot <= kAntennaSlots) {
            pattern = AntennaPatternCache.Patterns[size_t(slot)];
            patternRead = &pattern;
        }
        const AntennaRotation rotation = AntennaRotationFor(AntAzt, AntElv);
        struct RadialSlot {
            std::vector<RadialPoint> points;
            int count = 0;
            bool engineFailed = false;
            // The radial's link state, for the end state of the sweep.
            std::vector<double> heights, losses;
            std::vector<uint8_t> classes;
            PropParamsBlock params{};
        };
        std::vector<RadialSlot> radialSlots(size_t(std::min(nAz + 1, 2 * threads + 4)));
        for (RadialSlot& r : radialSlots) {
            r.points.resize(size_t(std::max(1, std::min(limit, kEngineMaxIntervals))));
            r.heights.reserve(r.points.size() + 4);
            r.losses.reserve(r.points.size() + 4);
            r.classes.reserve(r.points.size() + 4);
        }
        RadialInput base;
        base.x0 = x0;
        base.y0 = y0;
        base.step = step;
        base.limit = limit;
        base.ny = ny;
        base.stepMetres = stepKm * 1000.0;
        base.baseGain = baseGain;
        base.slot = slot;
        base.antAzimuth = AntAzt;
        base.antTilt = AntElv;
        base.unitA = unitA;
        base.unitB = unitB;
        base.net = net;
        base.elevationA = Units(unitA).elevation;

        auto compute = [&](int i, int worker) {
            RadialSlot& r = radialSlots[size_t(i) % radialSlots.size()];
            RadialInput in = base;
            in.az = azimuths[size_t(i)];
            LinkKernelContext& c = *contexts[size_t(worker)];
            r.count = ComputeRadialKernel(c, in, patternRead, rotation, r.points.data(), r.engineFailed);
            const size_t used = r.count > 0 ? size_t(r.count) + 4 : 0;
            r.heights.assign(c.heights, c.heights + used);
            r.losses.assign(c.pointLoss, c.pointLoss + used);
            r.classes.assign(c.classes, c.classes + used);
            r.params = *c.params;
        };
        int32_t lastMerged = -1;
        auto merge = [&](int32_t i) {
            const RadialSlot& r = radialSlots[size_t(i) % radialSlots.size()];
            lastMerged = i;
            const double az = azimuths[size_t(i)];
            if (r.engineFailed)
                ShowEngineFailure();
            const RadialPoint* pts = r.points.data();
            const int count = r.count;
            const double dX = std::cos((az - 90.0) * kCoverageDeg) * step, dY = std::sin((az - 90.0) * kCoverageDeg) * step;
            const double lX = std::cos((az - h - 90.0) * kCoverageDeg) * step,
                         lY = std::sin((az - h - 90.0) * kCoverageDeg) * step;
            const double rX = std::cos((az + h - 90.0) * kCoverageDeg) * step,
                         rY = std::sin((az + h - 90.0) * kCoverageDeg) * step;
            const int jMin = int(std::max(1.0, std::min(double(count - 1), double(DMin) * ny / (step * S))));
            uint8_t prev = 0;
            for (int j = 1; j <= count; ++j) {
                const double m = pts[j - 1].margin;
                const uint8_t cell = (Contour > 0 && m > lv.LowMargin) ? 1 : 0;
                if (j > jMin) {
                    const double rin = j - 0.5, rout = j + 0.5;
                    const QPoint P[6] = {
                        {R(x0 + rin * lX), R(y0 + rin * lY)},  {R(x0 + rout * lX), R(y0 + rout * lY)},
                        {R(x0 + rout * dX), R(y0 + rout * dY)}, {R(x0 + rout * rX), R(y0 + rout * rY)},
                        {R(x0 + rin * rX), R(y0 + rin * rY)},  {R(x0 + rin * dX), R(y0 + rin * dY)},
                    };
                    // Data row.
                    if (dataWanted) {
                        float lon = 0, lat = 0;
                        if (PixelToLatLon(frame, float(j * dX + x0), float(j * dY + y0), lon, lat)) {
                            rows[size_t(i)] += Num(az, 1) + QLatin1Char('\t') + Num(j * stepKm, 3) + QLatin1Char('\t')
                                               + Num(lat, 6) + QLatin1Char('\t') + Num(lon, 6) + QLatin1Char('\t')
                                               + Num(pts[j - 1].elevation, 1) + QLatin1Char('\t')
                                               + Num(m + lv.RxThreshold, 2) + QLatin1Char('\t') + Num(m, 2)
                                               + QStringLiteral("\r\n");
                        }
                    }
                    // Colouring.
                    if ((AreaStyle & kAreaFill) != 0) {
                        bool draw = false;
                        QRgb colour = 0;
                        if (netStyle) {
                            if (m >= lv.HighMargin) {
                                colour = qRgb(0, 255, 0);
                                draw = (NetLineStyle[2] & 0x80) != 0;
                                areaSum += j - kAreaIndexOffset;
                            } else if (m >= lv.LowMargin) {
                                colour = qRgb(255, 255, 0);
                                draw = (NetLineStyle[1] & 0x80) != 0;
                                areaSum += j - kAreaIndexOffset;
                            } else {
                                colour = qRgb(255, 0, 0);
                                draw = (NetLineStyle[0] & 0x80) != 0;
                            }
                        } else if (ColorArea != 0) {
                            if (m >= lv.LowMargin && !(m >= lv.HighMargin && (PlotFlags & PlotFlag::BandOnly) != 0)) {
                                colour = RgbFromColorRef(ColorArea);
                                draw = true;
                                areaSum += j - kAreaIndexOffset;
                            }
                        } else {
                            double level = 0;
                            if (ThresholdMode != 0) {
                                // Equal thresholds: a step at the threshold.
                                level = span != 0 ? (m - lv.LowMargin) / span * (levels - 2) + 1
                                                  : (m >= lv.LowMargin ? levels - 1 : 0);
                                if (level > 0)
                                    areaSum += j - kAreaIndexOffset;
                                colour = LevelColor(float(level));
                            } else {
                                const int s = SUnits(float(m + lv.RxThreshold), float(m), f);
                                if (s == 0) {
                                    colour = LevelPalette[0];
                                    level = 0;
                                } else {
                                    const double l = sSpan != 0 ? (s - CovLow) / sSpan * (levels - 2) + 1
                                                                : (s >= CovLow ? levels - 1 : 0);
                                    colour = LevelColor(float(l));
                                    areaSum += j - kAreaIndexOffset;
                                    level = s;
                                }
                            }
                            draw = level >= 1 || !solid;
                        }
                        if (draw) {
                            QPainter p(&box.Image);
                            p.setRenderHint(QPainter::Antialiasing, false);
                            p.setCompositionMode(solid ? QPainter::CompositionMode_Source
                                                       : QPainter::RasterOp_SourceAndDestination);
                            p.setPen(Qt::NoPen);
                            p.setBrush(QColor::fromRgb(colour | 0xFF000000u));
                            p.drawPolygon(P, 6);
                        }
                    }
                    // Contour edges.
                    if (contourWidth > 0 && (cell != prev || (i > 0 && cell != state[size_t(j)]))) {
                        const int16_t oldMode = box.DrawMode, oldStyle = box.DrawStyle;
                        box.DrawMode = DrawModes::CopyPen;
                        box.DrawStyle = 0;
                        box.DrawWidth = int16_t(contourWidth);
                        const uint32_t cc = uint32_t(ColorContour);
                        if (cell != prev) {
                            box.Line(P[0].x(), P[0].y(), P[5].x(), P[5].y(), cc);
                            box.Line(P[5].x(), P[5].y(), P[4].x(), P[4].y(), cc);
                        }
                        if (i > 0 && cell != state[size_t(j)])
                            box.Line(P[0].x(), P[0].y(), P[1].x(), P[1].y(), cc);
                        box.DrawWidth = 1;
                        box.DrawMode = oldMode;
                        box.DrawStyle = oldStyle;
                    }
                }
                state[size_t(j)] = cell;
                prev = cell;
            }
            for (int j = count + 1; j < limit; ++j)
                state[size_t(j)] = 0;
            if (i % kStopEvery == 0) {
                EngineProgressCallback(i);
                box.Refresh();
                if (t.refresh)
                    t.refresh();
                if (RunLevel == 0)
                    return false;
            }
            WaitWhilePaused(false);
            return true;
        };
        OrderedRunRecord run;
        run.items = nAz + 1;
        run.threads = threads;
        run.window = int(radialSlots.size());
        run.compute = compute;
        run.merge = merge;
        run.serve = [] {
            if (OperationHooks.ProcessEvents)
                OperationHooks.ProcessEvents();
            else
                QCoreApplication::processEvents();
        };
        RunOrdered(run);
        // The link state of the last radial drawn, as a sweep on one thread leaves it.
        if (lastMerged >= 0) {
            const RadialSlot& r = radialSlots[size_t(lastMerged) % radialSlots.size()];
            PathProfile.Heights.fill(0);
            PathProfile.PointLoss.fill(0);
            PathProfile.PointClass.fill(0);
            std::copy(r.heights.begin(), r.heights.end(), PathProfile.Heights.begin());
            std::copy(r.losses.begin(), r.losses.end(), PathProfile.PointLoss.begin());
            std::copy(r.classes.begin(), r.classes.end(), PathProfile.PointClass.begin());
            if (r.count > 0)
                PropParams = r.params;
        }
        box.Refresh();

        if (RunLevel > 0) {
            if (CoverageLegendPosition > 0 && t.drawLegend) {
                if (netStyle) {
                    const int16_t old = LegendKind;
                    LegendKind = 3;
                    t.drawLegend();
                    LegendKind = old;
                } else if (LegendKind == 1) {
                    t.drawLegend();
                }
            }
            area = AztInc * areaSum * kPi / 180.0 * stepKm * stepKm;
            if (CovAntDraw != 0 && CoverageRunHooks.drawAntennaPattern)
                CoverageRunHooks.drawAntennaPattern(t, unitA, PatternFile, AntAzt,
                                                    (PlotFlags & PlotFlag::NoBackground) == 0,
                                                    (PlotFlags & PlotFlag::Small) == 0);
            if (CoverageRunHooks.playSound)
                CoverageRunHooks.playSound();
            const bool kept = t.Commit(QStringLiteral("покриття"));
            if (kept) {
                if (t.dimSig)
                    t.dimSig(0, 0, 0);
            } else {
                MapRecord.Mapmode = savedMapmode;
                const CoverageTarget now = CurrentCoverageTarget ? CurrentCoverageTarget() : CoverageTarget{};
                if (now.box != t.box && now.dimSig)
                    now.dimSig(0, 0, 0);
            }
        }
    } catch (const PolarError&) {
        failed = true;
    } catch (const std::exception& e) {
        qWarning("polar coverage failed: %s", e.what());
        failed = true;
    }

    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    const bool result = RunLevel != 0 && !failed;
    op.End();
    if (failed) {
        SetStatus(QString::fromUtf8(kCoverageErrorStatus));
        return false;
    }
    if (!(area > 0) || !result)
        return result;
    const QString text = QStringLiteral("Площа покриття = ") + Num(area, 0) + QStringLiteral(" кв.км");
    if (CoverageRunHooks.appendLog)
        CoverageRunHooks.appendLog(QStringLiteral("Полярне покриття з центром на ") + FixedText(Units(unitA).name, kUnitNameLength)
                                   + QStringLiteral("\r\n") + text + QStringLiteral(" на ") + t.caption);
    SetStatus(text);
    if (dataWanted) {
        if (CoverageTextName.isEmpty())
            CoverageTextName = QStringLiteral("CoverageData.txt");
        const QString file = CurrentFeedback().ChooseSaveFile({CoverageTextName, QStringLiteral("Text file (TXT)"),
                                              QStringLiteral("*.txt"), QStringLiteral("Зберегти дані покриття"),
                                              QStringLiteral("txt")});
        if (!file.isEmpty()) {
            QByteArray bytes = StringToCp1251(kDataHeader);
            for (const QString& r : rows)
                bytes += StringToCp1251(r);
            QFile out(file);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(bytes);
        }
    }
    return result;
}
