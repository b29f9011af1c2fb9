#include "radio/linkcharts.h"

#include "picture/bitmaps.h"
#include "picture/picturebox.h"
#include "platform/numeric.h"
#include "radio/antenna.h"
#include "radio/linkdetails.h"
#include "radio/linkexport.h"
#include "radio/linkgeometry.h"
#include "radio/linkmargin.h"
#include "radio/linkstate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// Toolkit colours (red in the low byte) of RGB values.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kBlue = Rgb(0, 0, 255);
constexpr uint32_t kLegend = Rgb(0, 160, 0);

// Puts the net's percentages back and runs the model once more when the chart
// ends, whichever way it ends: later links must not inherit 50 or 84.1 %.
class NetPercentages {
public:
    NetPercentages(int16_t net, int16_t a, int16_t b)
        : net_(net), a_(a), b_(b), saved_{PropParams.PctTime, PropParams.PctLocation, PropParams.PctSituation}
    {
    }
    NetPercentages(const NetPercentages&) = delete;
    NetPercentages& operator=(const NetPercentages&) = delete;
    ~NetPercentages()
    {
        PropParams.PctTime = saved_[0];
        PropParams.PctLocation = saved_[1];
        PropParams.PctSituation = saved_[2];
        try {
            bool failed = false;
            LinkMargin(a_, b_, net_, 0, &failed);
            if (failed)
                ShowEngineFailure();
        } catch (...) {
        }
    }

private:
    int16_t net_, a_, b_;
    std::array<double, 3> saved_;
};

void SetPercentages(double p)
{
    PropParams.PctTime = p;
    PropParams.PctLocation = p;
    PropParams.PctSituation = p;
}

// The path loss at equal percentages; a failed model run ends the chart.
double LossAt(double percent, int16_t net, int16_t a, int16_t b)
{
    SetPercentages(percent);
    bool failed = false;
    LinkMargin(a, b, net, 0, &failed);
    if (failed) {
        ShowEngineFailure();
        throw std::runtime_error("the propagation model failed");
    }
    return PropParams.PathLoss;
}

// Prints text so that it ends at x (x grows to the left in the chart).
void PrintEndingAt(PictureBox& pic, const QString& text, double x)
{
    pic.CurrentX = x + std::abs(pic.TextWidth(text));
    pic.Print(text);
}

}  // namespace

void DrawSignalChart(PictureBox& pic, int16_t net, int16_t unitA, int16_t unitB)
{
    if (LinkDetailsLines[2].isEmpty() || net == 0)
        return;
    pic.Cls();
    const double lossCur = PropParams.PathLoss;
    const double gainAB = LinkResults.SystemGainAB;
    double loss50 = 0, loss84 = 0;
    {
        const NetPercentages restore(net, unitA, unitB);
        loss50 = LossAt(50, net, unitA, unitB);
        loss84 = LossAt(84.1, net, unitA, unitB);
        // The guard's model run here: the drawing below reads no PropParams.
    }

    double lo = std::min({loss50, loss84, lossCur, gainAB});
    double hi = std::max({loss50, loss84, lossCur, gainAB});
    // Room around the bell and for the legend texts at both edges.
    lo -= std::max(hi - lo, 2 * loss84) / 2;
    hi += std::max(hi - lo, loss84) / 2;
    pic.Scale(hi, 2, lo, -0.1);

    pic.DrawMode = DrawModes::CopyPen;
    pic.DrawStyle = 0;
    pic.DrawWidth = 1;
    pic.ForeColor = kLegend;
    for (double x = hi - 1; x >= lo; x -= 10)
        pic.Line(x, 0, x, 1);

    pic.CurrentX = hi - 1;
    pic.CurrentY = 1.45;
    pic.Print(QStringLiteral("Отриманий сигнал"));
    PrintEndingAt(pic, QStringLiteral("10 дБ/діл"), lo + 1);
    pic.CurrentX = hi - 1;
    pic.CurrentY = 1.2;
    pic.Print(QStringLiteral("Слабкий"));
    PrintEndingAt(pic, QStringLiteral("Сильний"), lo + 1);

    const double sigma = std::max(loss84 - loss50, 1.0);
    auto bar = [&](double x, uint32_t colour) {
        const double h = std::exp(-(x - loss50) * (x - loss50) / (2 * sigma * sigma));
        pic.Line(x + 0.5, 0, x - 0.5, h, colour, true, true);
    };
    double x = lo;
    for (; x <= gainAB; x += 1)
        bar(x, kGreen);
    for (x = gainAB + 1; x <= hi; x += 1)
        bar(x, kRed);

    pic.ForeColor = 0;
    auto marker = [&](double at, double top, double textY, uint32_t colour, const QString& text) {
        pic.Line(at, -0.1, at, top, colour);
        pic.Line(at, top, at - 5, top, colour);
        pic.CurrentX = at - 5;
        pic.CurrentY = textY;
        pic.Print(text);
    };
    marker(gainAB, 1.9, 2, kWhite, QStringLiteral("Чутливість приймача"));
    marker(lossCur, 1.7, 1.8, kWhite, QStringLiteral("Необхідний статистичний поріг"));
    marker(loss50, 1.2, 1.3, kBlue, QStringLiteral("Середній сигнал"));

    pic.DrawWidth = 3;
    const double m = gainAB - lossCur;
    const QString marginText = QStringLiteral(" (Маржа = ") + LocaleSigned(m, QStringLiteral("0.00 dB")) + QLatin1Char(')');
    const bool fails = m < 0;
    const double right = std::min(lossCur, gainAB);
    pic.Line(fails ? lossCur : std::max(lossCur, gainAB), 1.45, fails ? gainAB : right, 1.45, fails ? kRed : kGreen);
    const QString verdict = fails ? QStringLiteral(" Невдача") : QStringLiteral(" Успіх");
    pic.CurrentX = right;
    pic.CurrentY = 1.55;
    pic.Print(verdict);
    pic.CurrentX = right - std::abs(pic.TextWidth(verdict));
    pic.CurrentY = 1.55;
    pic.Print(marginText);
    pic.DrawWidth = 1;
    pic.Refresh();
}

int DrawLinkRange(PictureBox& pic, int16_t net, int16_t unitA, int16_t unitB)
{
    if (unitA == unitB)
        return -1;
    const int n = int(RoundEven(PathProfile.Heights[1]));
    pic.Cls();
    if (PathProfile.PointLoss[5] == 0 || n < 1 || n + 3 >= kEngineArrayEntries)
        return -1;
    const double G = LinkResults.NominalSystemGain[0];
    // The link colours' thresholds: entries 1 and 2 of the style, margin + 50.
    const double lo = (NetLineStyle[0] & 127) - 50.0;
    const double hi = (NetLineStyle[1] & 127) - 50.0;
    pic.Scale(-0.05 * n, G, 1.05 * n, -0.25 * G);
    pic.Line(0, hi, n, lo, Rgb(128, 128, 128), true, true);
    pic.Line(n, 0, 0, 0, kYellow);
    pic.CurrentX = 0;
    pic.CurrentY = 0;
    pic.Print(QStringLiteral("Поріг приймача"));

    pic.DrawWidth = 2;
    double cx = 0, cy = G;
    auto lineTo = [&](double x, double y, uint32_t colour) {
        pic.Line(cx, cy, x, y, colour);
        cx = x;
        cy = y;
    };
    double prev = 50;
    int first = n;
    for (int j = 1; j <= n; ++j) {
        const double gA = NetAntennaGain(net, unitA, float(LinkResults.AzimuthAB), float(ProfileElevationAngle(j, 0)));
        const double gB = NetAntennaGain(net, unitB, float(LinkResults.AzimuthBA), float(ProfileElevationAngle(j, -1)));
        const double m = G + gA + gB - PathProfile.PointLoss[size_t(j + 3)];
        const uint32_t c = m >= hi ? kGreen : m >= lo ? kYellow : kRed;
        if (prev >= hi && m < hi)
            lineTo(j - 0.5, hi, kGreen);
        if (prev >= lo && m < lo) {
            lineTo(j - 0.5, lo, kYellow);
            if (first == n)
                first = j;
        }
        if (prev < lo && m >= lo)
            lineTo(j - 0.5, lo, kRed);
        if (prev < hi && m >= hi)
            lineTo(j - 0.5, hi, kYellow);
        lineTo(j, m, c);
        prev = m;
    }
    pic.DrawWidth = 1;
    pic.Refresh();
    return first;
}
