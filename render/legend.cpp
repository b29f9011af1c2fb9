/*
 * Draws a colour legend into a corner of a picture box and remembers where it went. DrawLegend
 * takes the title and the entries from LegendTitle and LegendEntriesOf, sizes equal slots from the
 * widest text and paints frame, title, values and swatches. The rectangle it records is what
 * LegendOnTop uses to save those pixels and paint them back over a newer overlay. DrawLegend
 * consumes LegendKind, so it must be set before each call that wants a kind other than 0.
 */
#include "render/legend.h"

#include "network/settings_vars.h"   // LevelValues
#include "network/coveragesettings.h"       // CoverageSettings.ThresholdMode
#include "network/netmodel.h"               // NetLineStyle
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/numbertext.h"   // LocalePattern
#include "terrain/palette.h"
#include "render/settings_vars.h"                  // LevelPalette
#include "runtime/uitext/uitext.h"            // SmallFont, MicrovoltUnit
#include "terrain/mapmodel.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

std::int16_t LegendKind = 0;
std::int16_t LastLegendKind = 0;

namespace {

struct DrawnLegend {
    QPointer<PictureBox> box;
    QRect area;
};
// The legend drawn last on each picture box; boxes that are gone drop out.
std::vector<DrawnLegend>& DrawnLegends()
{
    static std::vector<DrawnLegend> legends;
    // Every access drops entries whose QPointer went null, so a new box at the address of a
    // destroyed one cannot inherit its area.
    legends.erase(std::remove_if(legends.begin(), legends.end(), [](const DrawnLegend& l) { return !l.box; }),
                  legends.end());
    return legends;
}

void RememberLegend(PictureBox* box, const QRect& area)
{
    // One entry per box: a second legend on the same box replaces the first one's area.
    for (DrawnLegend& l : DrawnLegends())
        if (l.box == box) {
            l.area = area;
            return;
        }
    DrawnLegends().push_back({box, area});
}

}  // namespace

QRect LegendAreaOf(const PictureBox* box)
{
    for (const DrawnLegend& l : DrawnLegends())
        if (l.box == box)
            return l.area;
    return {};
}

LegendOnTop::LegendOnTop(PictureBox* box) : box_(box)
{
    if (!box || box->Image.isNull())
        return;
    // Clipped to the image, because copying past its edge would bring in blank pixels that Restore
    // would then paint. With nothing left, pixels_ stays null and Restore does nothing.
    area_ = LegendAreaOf(box).intersected(box->Image.rect());
    if (!area_.isEmpty())
        pixels_ = box->Image.copy(area_);
}

void LegendOnTop::Restore()
{
    if (!box_ || pixels_.isNull() || box_->Image.isNull())
        return;
    QPainter p(&box_->Image);
    // Source mode replaces the overlay's pixels outright instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area_.topLeft(), pixels_);
}

namespace {

constexpr std::uint32_t kTextColour = ToolkitRgb(32, 32, 32);
constexpr std::uint32_t kBoxColour = ToolkitRgb(200, 200, 200);
constexpr int kMinLevels = 3, kMaxLevels = 12;

bool IsWhite(std::uint32_t colour)
{
    return (colour & 0xFFFFFF) == 0xFFFFFF;
}

int SignalLevelCount()
{
    // RainbowNbCol 2 counts as 3 and 20 as 12, so the highest index of kind 1 lies between 2 and
    // 11.
    return std::clamp<int>(RainbowNbCol, kMinLevels, kMaxLevels);
}

// Highest entry index n of kinds 0 to 2.
int EntryBound(int kind)
{
    return kind == 1 ? SignalLevelCount() - 1 : 11;
}

int Whole(double v)
{
    return int(RoundHalfEven(v));
}

// colour's components times k, rounded and limited to 0..255.
std::uint32_t Scaled(std::uint32_t colour, double k)
{
    auto c = [&](int shift) { return std::clamp(Whole(((colour >> shift) & 255) * k), 0, 255); };
    return std::uint32_t(ToolkitRgb(c(0), c(8), c(16)));
}

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, double t)
{
    // t = 0 gives a and t = 1 gives b; components 100 and 200 at t = 0.25 give 125.
    auto c = [&](int shift) {
        return std::clamp(Whole(((a >> shift) & 255) * (1 - t) + ((b >> shift) & 255) * t), 0, 255);
    };
    return std::uint32_t(ToolkitRgb(c(0), c(8), c(16)));
}

QString LevelText(double v)
{
    // ThresholdMode 2 shows three decimals, so 0.1234 becomes 0.123; the others show one, so
    // -87.26 becomes -87.3. The percentages of kind 2 pass through here too and follow the same
    // setting.
    const int decimals = CoverageSettings.ThresholdMode == 2 ? 3 : 1;
    const double scale = std::pow(10.0, decimals);
    const double r = std::nearbyint(v * scale) / scale;
    // No grouping: "1500", not "1 500".
    return LocalePattern(r, decimals == 3 ? QStringLiteral("0.###") : QStringLiteral("0.#"));
}

}  // namespace

QString LegendTitle(int kind)
{
    if (kind == 0)
        return QStringLiteral("Висота (м)");
    if (kind == 2)
        return QStringLiteral("Охоплення (%)");
    QString t = QStringLiteral("Сигнал ");
    if (kind >= 3)
        return t + QStringLiteral("(dB)");
    switch (CoverageSettings.ThresholdMode) {
    case 1: return t + QStringLiteral("(dBm)");
    case 2: return t + QStringLiteral("(") + MicrovoltUnit + QStringLiteral(")");
    case 3: return t + QStringLiteral("(dB") + MicrovoltUnit + QStringLiteral("/m)");
    case 4: return t + QStringLiteral("(dB)");
    default: return t + QStringLiteral("(S-Unit)");
    }
}

LegendEntries LegendEntriesOf(int kind)
{
    LegendEntries e;
    if (kind >= 3) {
        // The low seven bits hold the limit raised by 50: 53 shows as 3, and so does 181 (128 +
        // 53). The middle entry keeps its slot but has no text.
        e.texts = {QStringLiteral("<") + QString::number((NetLineStyle[0] & 127) - 50), QString(),
                   QStringLiteral(">=") + QString::number((NetLineStyle[1] & 127) - 50)};
        e.computed = e.texts;
        e.levels = {0, 1, 2};
        e.slotCount = 3;
        return e;
    }
    e.texts << QStringLiteral("<");
    e.levels.push_back(0);
    const int bound = EntryBound(kind);
    if (kind == 0) {
        for (int i = 1; i <= bound; ++i) {
            e.texts << QString::number(ElevationThresholds[i - 1]);
            e.levels.push_back(i);
        }
        e.computed = e.texts;
        e.slotCount = bound + 1;
        return e;
    }
    // Each value spreads over the levels counted so far: a white level met on the
    // way takes one off the count for the values after it, and off the levels
    // drawn at the end, so the last level then drops out as well.
    const double t0 = LevelValues[0], t10 = LevelValues[10];
    int n = bound;
    QStringList values{QString()};
    for (int i = 1; i <= bound; ++i) {
        // With bound 4, t0 = 0 and t10 = 30 the values are 0, 10, 20, 30. If level 2 is white, n
        // falls to 3 after it: level 3 gets 30 * 2 / 2 = 30 and level 4 gets 45. Levels 1 and 3
        // are then drawn, and 45 only counts for the slot width. The max keeps the divisor at 1 or
        // more when many levels are white.
        values << LevelText(t0 + (t10 - t0) * (i - 1) / std::max(1, n - 1));
        if (IsWhite(LevelPalette[i]))
            --n;
    }
    e.computed = values;
    // The empty placeholder keeps values[i] in step with level i; here it becomes the "<" that is
    // drawn.
    e.computed[0] = e.texts[0];
    for (int i = 1; i <= n; ++i)
        if (!IsWhite(LevelPalette[i])) {
            e.texts << values[i];
            e.levels.push_back(i);
        }
    e.slotCount = n + 1;
    return e;
}

QStringList LegendTexts(int kind)
{
    return LegendEntriesOf(kind).texts;
}

void DrawLegend(PicDoc* window)
{
    const int kind = LegendKind;
    LastLegendKind = std::int16_t(kind + 1);
    if (!window || !window->Picture1) {
        LegendKind = 0;
        return;
    }
    PictureBox& box = *window->Picture1;
    QFont font(SmallFont.Name.isEmpty() ? QStringLiteral("Small Fonts") : SmallFont.Name);
    font.setPointSize(SmallFont.Size > 0 ? SmallFont.Size : 7);
    font.setBold(false);
    font.setItalic(false);
    // These box settings are not put back at the end, so whoever draws next must set their own.
    box.Font = font;
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    box.FillStyle = 0;
    box.DrawWidth = 1;
    box.FontTransparent = true;
    box.ForeColor = kTextColour;
    box.FillColor = kBoxColour;
    const double scaleW = box.ScaleWidth(), scaleH = box.ScaleHeight();
    const QString title = LegendTitle(kind);
    const LegendEntries entries = LegendEntriesOf(kind);
    const QStringList& texts = entries.texts;
    auto print = [&](double x, double y, const QString& text) {
        box.CurrentX = x;
        box.CurrentY = y;
        box.Print(text);
    };

    // The legend is three text lines high: title, values, swatches.
    const int textH = Whole(box.TextHeight(texts[0]));
    const int slotCount = entries.slotCount;
    int slotW = 0;
    if (kind >= 3) {
        for (const QString& t : texts)
            slotW = std::max(slotW, Whole(2 * box.TextWidth(t)));
    } else {
        double widest = 0;
        for (const QString& t : entries.computed)
            widest = std::max(widest, box.TextWidth(t));
        // The 6 spare pixels leave room for the 3 pixel offset at which each swatch begins.
        slotW = Whole(widest) + 6;
    }
    // 2 is upper right, 3 lower left, 4 lower right, and any other value upper left. On a box 800
    // wide, 12 slots of 30 give left0 = 800 - 6 - 360 = 434, and the frame ends at 797, 3 pixels
    // from the edge.
    const int position = kind == 0 ? ElevationLegendPosition : CoverageLegendPosition;
    int left0 = 3, top0 = 3;
    if (position == 2 || position == 4)
        left0 = Whole(scaleW - 6 - slotCount * slotW);
    if (position == 3 || position == 4)
        top0 = Whole(scaleH - 3 - 3 * textH);

    box.Line(left0, top0, left0 + slotCount * slotW + 3, top0 + 3 * textH, 0, true);
    // Stored in image pixels, not box units, because LegendOnTop copies straight from the image.
    RememberLegend(&box, QRect(QPoint(int(std::lrint(box.ToPixelX(left0))), int(std::lrint(box.ToPixelY(top0)))),
                               QPoint(int(std::lrint(box.ToPixelX(left0 + slotCount * slotW + 3))),
                                      int(std::lrint(box.ToPixelY(top0 + 3 * textH))))));
    print(left0 + (slotCount * slotW - box.TextWidth(title)) / 2, top0, title);
    // The frame above needed a solid fill; from here on outlines must stay open or they would
    // cover their swatches.
    box.FillStyle = 1;

    auto swatch = [&](int s, auto colourOf) {
        for (int c = 3; c <= slotW; ++c)
            box.Line(left0 + s * slotW + c, top0 + 2 * textH, left0 + s * slotW + c, top0 + 3 * textH - 2, colourOf(c));
    };
    auto text = [&](int s, const QString& t) {
        print(left0 + s * slotW + 3 + (slotW - 3 - box.TextWidth(t)) / 2, top0 + textH, t);
    };
    auto outline = [&](int s) { box.Line(left0 + s * slotW + 3, top0 + 2 * textH, left0 + s * slotW + slotW, top0 + 3 * textH - 2, 0, true); };
    auto linear = [&](int c) { return std::max(0.0, std::min(1.0, double(c - 3) / std::max(1, slotW - 3))); };
    // The floor of 0.1 makes a swatch start at about 0.32 of its colour (the root of 0.1) rather
    // than at black, and reach the full colour at column slotW.
    auto rootRamp = [&](int c) { return std::sqrt(std::max(0.1, std::min(1.0, double(c - 3) / std::max(1, slotW - 3)))); };

    if (kind >= 3) {
        const std::uint32_t base[3] = {std::uint32_t(ToolkitRgb(255, 0, 0)), std::uint32_t(ToolkitRgb(255, 255, 0)),
                                       std::uint32_t(ToolkitRgb(0, 233, 0))};
        for (int i = 0; i < 3; ++i) {
            text(i, texts[i]);
            swatch(i, [&](int c) { return Scaled(base[i], linear(c)); });
        }
    } else if (kind == 0) {
        double b = 1;
        if (LayeredColours == 0) {
            if (window->bri == 0)
                window->bri = MapRecord.bri;
            // A brightness of 30 gives 0.57; 20 would give 0.38 and is raised to 0.4, and 60 is
            // capped at 1.
            b = std::max(0.4, std::min(1.0, window->bri * 1.9 / 100));
        }
        for (int i = 0; i <= 11; ++i) {
            text(i, texts[i]);
            const std::uint32_t colour = std::uint32_t(ElevationPalette[i]);
            if (LayeredColours != 0) {
                swatch(i, [&](int c) { return Scaled(colour, rootRamp(c)); });
            } else {
                const std::uint32_t start = Scaled(colour, b);
                const std::uint32_t end =
                    (i >= 1 && i <= 10) ? Scaled(std::uint32_t(ElevationPalette[i + 1]), b) : start;
                swatch(i, [&](int c) { return Blend(start, end, linear(c)); });
            }
            outline(i);
        }
    } else {
        text(0, texts[0]);
        for (int s = 1; s < int(texts.size()); ++s) {
            // The slot s and the level differ once a white level was left out, so the colour must
            // come from levels: with level 2 white, slot 2 shows level 3.
            const std::uint32_t colour = LevelPalette[entries.levels[size_t(s)]] & 0xFFFFFF;
            text(s, texts[s]);
            swatch(s, [&](int c) { return Scaled(colour, rootRamp(c)); });
            outline(s);
        }
    }
    box.Refresh();
    LegendKind = 0;
}
