#include "coverage/studies/coveragedata.h"
#include "platform/helpers.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/studies/combined.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "platform/numbertext.h"
#include "platform/plainfile.h"
#include "platform/promptsink.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "render/keep.h"
#include "render/legend.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "render/settings_vars.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr int kLinesPerYield = 21;
constexpr int kNetStyleOffset = 50;

// Fixed decimals with the user's separator, "-" before every negative value.
QString Fixed(double x, int decimals)
{
    return LocaleSigned(x, DigitsPattern(1, decimals));
}

// A number of a file line: "," read as ".", blanks dropped; false when unreadable.
bool ReadNumber(QString text, double& out)
{
    text = text.trimmed().remove(QLatin1Char(' '));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}

void Yield()
{
    if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
}

// The lines of the file for the last combined run; false when a write failed.
bool WriteCoverageLines(QIODevice& out, const CoverageTarget& t, const CombinedRun& run, OperationFeedback& fb);

}  // namespace

QString FormatSignedNumber(double x, int intDigits, int decimals, bool padded)
{
    // A value that rounds to zero shows no sign (and takes the blank when padded).
    const QString text = LocalePattern(x, DigitsPattern(std::max(1, intDigits), decimals));
    return padded && !text.startsWith(QLatin1Char('-')) ? QLatin1Char(' ') + text : text;
}

bool WriteCoverageData(const QString& file, const CoverageTarget& t, const CombinedRun& run, OperationFeedback& fb,
                       QString* error)
{
    if (!t.valid()) {
        if (error)
            *error = QStringLiteral("no picture");
        return false;
    }
    // The whole file or none: the old file stays until every line reached the disk.
    return ReplaceFileWholeWith(
        file, [&](QIODevice& out) { return WriteCoverageLines(out, t, run, fb); }, error);
}

namespace {

bool WriteCoverageLines(QIODevice& out, const CoverageTarget& t, const CombinedRun& run, OperationFeedback& fb)
{
    const int cellSize = std::max<int>(1, run.cellSize);
    bool written = true;
    const CoverageLevelsResult& lv = CombinedLevels;
    const auto line = [&out, &written](const QString& s) {
        const QByteArray bytes = StringToCp1251(s + QStringLiteral("\r\n"));
        if (written && out.write(bytes) != bytes.size())
            written = false;
    };
    line(QStringLiteral("Діапазон\t") + Fixed(std::fabs(double(lv.HighMargin) - lv.LowMargin) / 10, 1)
         + QStringLiteral("dB\t") + Fixed(double(lv.TxLevel) + lv.RxGain - lv.RxLoss - lv.LowMargin / 10.0, 1)
         + QStringLiteral("dBm"));
    for (int u = 1; u < int(run.selected.size()); ++u) {
        if ((NetMember.Get(run.net, u) & 0x80) == 0 || !Units.InBounds(u))
            continue;
        QString role;
        if (u == run.mobile)
            role = QStringLiteral("Мобільна станція");
        else if (run.Selected(u, 1))
            role = QStringLiteral("Стаціонарна станція");
        else if ((run.flags & PlotFlag::UnselectedToo) != 0)
            role = QStringLiteral("Не вибрано");
        else
            continue;
        const UnitRecord& r = Units(u);
        line(role + QLatin1Char('\t') + QString::number(u) + QLatin1Char('\t') + r.name.trimmed() + QLatin1Char('\t')
             + FormatSignedNumber(r.lat, 2, 5, true) + QLatin1Char('\t') + FormatSignedNumber(r.lon, 3, 5, true)
             + QLatin1Char('\t') + FormatSignedNumber(r.elevation, 1, 1, false));
    }
    line(QStringLiteral("Широта\tДовгота\tRx(dB)\tНайкраща станція"));
    double l = 0, tp = 0, w = 0, h = 0;
    const bool sel = run.useSelection && t.selection && t.selection(l, tp, w, h);
    const PictureFrame pf = t.frame();
    const int half = cellSize / 2;
    for (int g = 0; g <= CombinedGrid.ub2; ++g) {
        const double y = double(g) * cellSize;
        if (sel && !(tp <= y && y < tp + h))
            continue;
        for (int e = 0; e <= CombinedGrid.ub1; ++e) {
            const double x = double(e) * cellSize;
            if (sel && !(l <= x && x < l + w))
                continue;
            const int16_t v = CombinedGrid.at(e, g);
            if (v >= SignalNoProfile)
                continue;
            float lon = 0, lat = 0;
            if (!PixelToLatLon(pf, float(x + half), float(y + half), lon, lat))
                continue;
            line(FormatSignedNumber(lat, 2, 5, true) + QLatin1Char('\t') + FormatSignedNumber(lon, 3, 5, true)
                 + QLatin1Char('\t') + FormatSignedNumber(-v / 10.0, 3, 1, true) + QLatin1Char('\t')
                 + QString::number(BestStationGrid.Contains(e, g) ? BestStationGrid.at(e, g) : 0));
        }
        fb.Progress(float(g));
        Yield();
        if (fb.Stopped() || !written)
            break;
    }
    return written;
}

}  // namespace

void LoadCoverageData(const QString& file)
{
    if (CurrentCoverageTarget)
        LoadCoverageData(file, CurrentCoverageTarget());
}

namespace {

// What a load draws with, taken on the interface thread before the file is
// read: the reading (on a worker) looks at nothing else of the program's state.
struct CoverageDataPlan {
    QString file;
    PictureFrame frame;
    QSize size;
    int cell = 1;             // CombSize
    bool opaque = false;      // solid squares, else ANDed over the picture
    bool band = false;        // the upper bound of the range applies
    bool netStyle = false;
    bool bestStation = false;
    bool rainbow = false;
    std::array<int, 3> style{};   // NetLineStyle
    std::vector<QRgb> levels;     // the rainbow's colours
    std::vector<QRgb> units;      // the label colour of unit i at i - 1
    QRgb fill = 0;
};

// The load as the worker leaves it; the interface thread reads it once the
// work has ended.
struct CoverageDataLoad {
    std::atomic<bool> stop{false};
    std::atomic<float> progress{0};   // of the file's bytes, 0..1
    QImage layer;                     // the squares drawn (made at the first)
    qint64 drawn = 0;                 // squares drawn
    double range = 0;                 // above 0 once the range line was read
    PlainFileRead unread;             // why the file was not read, or its first line past its bound
};

CoverageDataPlan PlanCoverageData(const QString& file, const CoverageTarget& t)
{
    CoverageDataPlan plan;
    plan.file = file;
    plan.frame = t.frame();
    plan.size = t.box->Image.size();
    plan.cell = std::max<int>(1, CombSize);
    plan.opaque = (PlotFlags & PlotFlag::Opaque) != 0;
    plan.band = (PlotFlags & PlotFlag::BandOnly) != 0;
    plan.netStyle = (PlotFlags & PlotFlag::NetStyle) != 0;
    plan.bestStation = !plan.netStyle && (PlotFlags & PlotFlag::BestStation) != 0;
    plan.rainbow = !plan.netStyle && !plan.bestStation && LegendKind == 1;
    for (size_t i = 0; i < plan.style.size(); ++i)
        plan.style[i] = NetLineStyle[i];
    const int n = RainbowLevels();
    for (int k = 0; k < n; ++k)
        plan.levels.push_back(LevelPaletteColour(LevelPalette[size_t(k)]));
    for (int u = 1; u <= Units.Upper(); ++u)
        plan.units.push_back(RgbFromColorRef(Units(u).backcolor));
    plan.fill = RgbFromColorRef(FillColor);
    return plan;
}

// The colour of a row's square, when it is drawn.
std::optional<QRgb> RowColour(const CoverageDataPlan& plan, double range, double value, double bestD)
{
    if (plan.netStyle) {
        const int t1 = (plan.style[1] & 0x7F) - kNetStyleOffset;
        const int t0 = (plan.style[0] & 0x7F) - kNetStyleOffset;
        if (value >= t1)
            return (plan.style[2] & 0x80) != 0 ? std::optional<QRgb>(qRgb(0, 255, 0)) : std::nullopt;
        if (value > t0)
            return (plan.style[1] & 0x80) != 0 ? std::optional<QRgb>(qRgb(255, 255, 0)) : std::nullopt;
        return (plan.style[0] & 0x80) != 0 ? std::optional<QRgb>(qRgb(255, 0, 0)) : std::nullopt;
    }
    const bool inBand = value < range || !plan.band;
    if (plan.bestStation) {
        const int best = int(bestD);
        if (value >= 0 && inBand && bestD == best && best >= 1 && best <= int(plan.units.size()))
            return plan.units[size_t(best - 1)];
        return std::nullopt;
    }
    if (plan.rainbow) {
        const int n = int(plan.levels.size());
        if (n == 0)
            return std::nullopt;
        const int k = std::clamp(int(std::floor(value / range * (n - 2) + 1)), 0, n - 1);
        if ((k > 0 || !plan.opaque) && inBand)
            return plan.levels[size_t(k)];
        return std::nullopt;
    }
    if (value >= 0 && inBand)
        return plan.fill;
    return std::nullopt;
}

// Reads the file of plan a line at a time, each within a data row's bound, and
// draws its squares into load.layer (solid squares over a clear layer, or
// squares ANDed together over a white one, so that the layer laid over the
// picture as it is gives what drawing them there would). Memory holds one line
// and the layer, never the file. Runs on a worker; load.stop ends it early.
void ReadCoverageData(const CoverageDataPlan& plan, CoverageDataLoad& load)
{
    PlainLineFile in;
    if (!in.Open(plan.file, readbound::kCoverageDataLine, &load.unread, PlainLineFile::Reach::SizeAtOpen,
                 readbound::kCoverageData))
        return;
    const double length = double(std::max<qint64>(1, in.Size()));
    QByteArray bytes;
    if (in.Next(bytes) != PlainLineFile::Got::Line) {
        load.unread = in.LineFault();
        return;
    }
    const QString first = Cp1251ToString(bytes).trimmed();
    const int tab = first.indexOf(QLatin1Char('\t'));
    const QString after = tab >= 0 ? first.mid(tab + 1) : QString();
    const int d = after.indexOf(QLatin1Char('d'));
    double range = 0;
    if (d < 0 || !ReadNumber(after.left(d).toLower(), range) || !(range > 0))
        return;
    load.range = range;
    const int h = plan.cell / 2;
    QPainter p;
    int lines = 0;
    for (;;) {
        const PlainLineFile::Got got = in.Next(bytes);
        if (got == PlainLineFile::Got::End)
            break;
        if (++lines % kLinesPerYield == 0) {
            load.progress = float(double(in.Pos()) / length);
            if (load.stop)
                break;
        }
        if (got == PlainLineFile::Got::TooLong)
            continue;
        const QString row = Cp1251ToString(bytes).remove(QLatin1Char('\r'));
        if (row.isEmpty() || row.at(0).unicode() >= 58)
            continue;
        const QStringList f = row.split(QLatin1Char('\t'));
        if (f.size() < 3)
            continue;
        double lat = 0, lon = 0, value = 0, bestD = 0;
        if (!ReadNumber(f[0], lat) || !ReadNumber(f[1], lon) || !ReadNumber(f[2].left(6), value))
            continue;
        const QString rest = f[2].mid(6) + (f.size() > 3 ? f.mid(3).join(QString()) : QString());
        if (!ReadNumber(rest, bestD))
            bestD = 0;
        float x = 0, y = 0;
        if (!LatLonToPixel(plan.frame, float(lon), float(lat), x, y))
            continue;
        const std::optional<QRgb> colour = RowColour(plan, range, value, bestD);
        if (!colour)
            continue;
        if (load.layer.isNull()) {
            load.layer = QImage(plan.size, QImage::Format_ARGB32_Premultiplied);
            if (load.layer.isNull())
                throw std::bad_alloc();
            load.layer.fill(plan.opaque ? Qt::transparent : Qt::white);
            p.begin(&load.layer);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setCompositionMode(plan.opaque ? QPainter::CompositionMode_Source
                                             : QPainter::RasterOp_SourceAndDestination);
        }
        const int x0 = int(std::nearbyint(x - h)), y0 = int(std::nearbyint(y - h));
        p.fillRect(QRect(x0, y0, plan.cell, plan.cell), QColor::fromRgb(*colour | 0xFF000000u));
        ++load.drawn;
    }
    if (p.isActive())
        p.end();
    if (load.unread.ok())
        load.unread = in.LineFault();
}

}  // namespace

void LoadCoverageData(const QString& file, const CoverageTarget& t)
{
    if (!t.valid())
        return;
    if (t.toFront)
        t.toFront();
    ClearCoverageOverlays();
    PictureBox& box = *t.box;
    OperationScope operation(OperationCode::Coverage);   // ends also when drawing throws
    SetStatus(StatusText + QStringLiteral(" (Завантаження даних з файлу)"));
    OperationProgress.ProgressTotal = 1;

    // The file is read off the interface thread, which serves its events (and
    // the Stop) meanwhile and shows how far the reading has come.
    const auto plan = std::make_shared<const CoverageDataPlan>(PlanCoverageData(file, t));
    const auto load = std::make_shared<CoverageDataLoad>();
    const auto work = [plan, load] { ReadCoverageData(*plan, *load); };
    const WorkAnswer answer = RunWithInterfaceAlive(
        StatusText, work, [load] { load->stop = true; },
        [load] {   // asked at every turn of the wait: the progress is shown, the work goes on
            ShowProgress(load->progress);
            return false;
        });
    if (answer.end == WorkEnd::NotStarted)
        work();   // no thread for it: read here
    // A Stop that came while the file was read is served now.
    Yield();
    const bool stopped =
        answer.end == WorkEnd::NotTaken || answer.end == WorkEnd::Stopped || CurrentFeedback().Stopped();
    // Left to its worker (a read that does not come back), the load is not looked at.
    const bool ended = answer.end != WorkEnd::Stopped;
    QString refused;
    if (answer.end == WorkEnd::Failed)
        refused = file + QStringLiteral("\r\n")
                  + (answer.error == ENOMEM ? NotEnoughMemoryText(QStringLiteral("малюнка даних покриття"))
                                            : QString::fromLocal8Bit(std::strerror(answer.error)));
    else if (ended && !load->unread.ok())
        refused = PlainReadRefusedText(file, load->unread);
    const bool drew = ended && answer.end != WorkEnd::Failed && load->drawn > 0;
    if (drew) {
        QPainter p(&box.Image);
        p.setCompositionMode(plan->opaque ? QPainter::CompositionMode_SourceOver
                                          : QPainter::RasterOp_SourceAndDestination);
        p.drawImage(0, 0, load->layer);
        p.end();
        box.Refresh();
        if (!stopped && CoverageLegendPosition > 0 && t.drawLegend) {
            const double range = load->range;
            if ((PlotFlags & PlotFlag::BestStation) == 0 && LegendKind == 1) {
                for (int i = 0; i <= 10; ++i)
                    LevelValues[size_t(i)] = float(range * i / 10);
                const int16_t oldMode = ThresholdMode;
                ThresholdMode = 4;
                t.drawLegend();
                LegendKind = 1;
                ThresholdMode = oldMode;
            }
            if ((PlotFlags & PlotFlag::NetStyle) != 0) {
                const int16_t old = LegendKind;
                LegendKind = 3;
                t.drawLegend();
                LegendKind = old;
            }
        }
    }
    if (!refused.isEmpty())
        MsgBoxU(refused, MsgStyle::Exclamation);
    // Only a drawing is offered for keeping: a file that gave no square asks nothing.
    if (drew)
        t.Commit(QStringLiteral("графік сигналу"));
    else if (!refused.isEmpty())
        RefuseOperation(refused);   // not ended as done: the status line keeps the reason
    else if (ended)
        NothingDrawn(QStringLiteral("графік сигналу"), QStringLiteral("у файлі немає даних покриття для цього зображення"));
    operation.End();
}
