#include "coverage/studies/coveragedata.h"
#include "platform/helpers.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/studies/combined.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "platform/numbertext.h"
#include "platform/savefile.h"
#include "render/legend.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "render/settings_vars.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>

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
    const bool opaque = (PlotFlags & PlotFlag::Opaque) != 0;
    const bool band = (PlotFlags & PlotFlag::BandOnly) != 0;
    QFile in;
    bool stopped = false;
    if (OpenForRead(in, file)) {
        const double length = std::max<qint64>(1, in.size());
        const QString first = Cp1251ToString(in.readLine()).trimmed();
        const int tab = first.indexOf(QLatin1Char('\t'));
        const QString after = tab >= 0 ? first.mid(tab + 1) : QString();
        const int d = after.indexOf(QLatin1Char('d'));
        double range = 0;
        if (d >= 0 && ReadNumber(after.left(d).toLower(), range) && range > 0) {
            const int size = std::max<int>(1, CombSize);
            const int h = size / 2;
            const PictureFrame pf = t.frame();
            const int n = RainbowLevels();
            QPainter p(&box.Image);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setCompositionMode(opaque ? QPainter::CompositionMode_Source : QPainter::RasterOp_SourceAndDestination);
            int lines = 0;
            while (!in.atEnd()) {
                const QString row = Cp1251ToString(in.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
                if (++lines % kLinesPerYield == 0) {
                    WaitWhilePaused(false);
                    ShowProgress(float(in.pos() / length));
                    Yield();
                    if (CurrentFeedback().Stopped()) {
                        stopped = true;
                        break;
                    }
                }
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
                if (!LatLonToPixel(pf, float(lon), float(lat), x, y))
                    continue;
                const int x0 = int(std::nearbyint(x - h)), y0 = int(std::nearbyint(y - h));
                bool draw = false;
                QRgb colour = 0;
                if ((PlotFlags & PlotFlag::NetStyle) != 0) {
                    const int t1 = (NetLineStyle[1] & 0x7F) - kNetStyleOffset;
                    const int t0 = (NetLineStyle[0] & 0x7F) - kNetStyleOffset;
                    if (value >= t1) {
                        colour = qRgb(0, 255, 0);
                        draw = (NetLineStyle[2] & 0x80) != 0;
                    } else if (value > t0) {
                        colour = qRgb(255, 255, 0);
                        draw = (NetLineStyle[1] & 0x80) != 0;
                    } else {
                        colour = qRgb(255, 0, 0);
                        draw = (NetLineStyle[0] & 0x80) != 0;
                    }
                } else if ((PlotFlags & PlotFlag::BestStation) != 0) {
                    const int best = int(bestD);
                    if (value >= 0 && (value < range || !band) && bestD == best && Units.InBounds(best)) {
                        colour = RgbFromColorRef(Units(best).backcolor);
                        draw = true;
                    }
                } else if (LegendKind == 1) {
                    const int k = std::clamp(int(std::floor(value / range * (n - 2) + 1)), 0, n - 1);
                    colour = LevelPaletteColour(LevelPalette[size_t(k)]);
                    draw = (k > 0 || !opaque) && (value < range || !band);
                } else if (value >= 0 && (value < range || !band)) {
                    colour = RgbFromColorRef(FillColor);
                    draw = true;
                }
                if (draw)
                    p.fillRect(QRect(x0, y0, size, size), QColor::fromRgb(colour | 0xFF000000u));
            }
            p.end();
            box.Refresh();
            if (!stopped && CoverageLegendPosition > 0 && t.drawLegend) {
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
        in.close();
    }
    t.Commit(QStringLiteral("графік сигналу"));
    operation.End();
}
