#include "render/coordgrid.h"

#include "render/keep.h"
#include "render/legend.h"
#include "render/overlay_support.h"

#include "geo/coordtext.h"
#include "geo/corners.h"
#include "network/netdraw.h"   // GdiLine, ClearPictureOverlays
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "platform/numeric.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"   // DegreeSign

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

constexpr double kLocatorSpan = 1.0;    // degrees of latitude above which code 6 draws whole squares
// The loops "from a to b in steps of s" take b itself in spite of the rounding
// of k * s.
constexpr double kLoopSlack = 1e-9;
constexpr std::int16_t kWideLine = 2;
// What stands in a degree-minute-second text between the minutes and the
// hemisphere mark: the minute sign, two digits of seconds and the second sign.
constexpr int kSecondsPartLength = 4;

QString Degree()
{
    return DegreeSign.isEmpty() ? QStringLiteral("°") : DegreeSign;
}

// Degrees and minutes of a degree-minute-second text: the minute sign, the
// seconds and the second sign go, the whole hemisphere mark stays.
QString WithoutSeconds(const QString& dms)
{
    const qsizetype quote = dms.lastIndexOf(QLatin1Char('"'));
    if (quote < kSecondsPartLength - 1)
        return dms;
    return dms.left(quote - (kSecondsPartLength - 1)) + dms.mid(quote + 1);
}

QString Decimal(double value, int decimals)
{
    QString text = LocaleSigned(value, decimals == 1 ? QStringLiteral("0.0") : QStringLiteral("0.00"));
    // No "-0.00" for a value that rounds to zero.
    const bool nonZero = std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (text.startsWith(QLatin1Char('-')) && !nonZero)
        text.remove(0, 1);
    return text + Degree();
}

QString Label(double value, GridLabelKind kind, QString (*dms)(float))
{
    switch (kind) {
    case GridLabelKind::Decimal1: return Decimal(value, 1);
    case GridLabelKind::Decimal2: return Decimal(value, 2);
    case GridLabelKind::DegreesMinutesSeconds: return dms(float(value));
    case GridLabelKind::DegreesMinutes: break;
    }
    return WithoutSeconds(dms(float(value)));
}

// Lets events run; false when the picture went or a stop was asked for.
bool GoOn(const PicDoc* pic)
{
    LetEventsRun();
    return RunLevel != 0 && PictureIsOpen(pic);
}

enum class GridEnd { Drawn, Ended };

GridEnd DrawLines(PicDoc* pic, const PictureFrame& frame, const GridSpacing& s, const CornerBox& b,
                  std::uint32_t colour)
{
    PictureBox& box = *pic->Picture1;
    const double latStart = std::floor(b.latMin / s.latStep) * s.latStep;
    const double lonStart = std::floor(b.lonMin / s.lonStep) * s.lonStep;
    for (double lat : GridLineValues(b.latMin, b.latMax, s.latStep)) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        LatLonToPixel(frame, float(lonStart), float(lat), x1, y1);
        LatLonToPixel(frame, float(b.lonMax), float(lat), x2, y2);
        box.DrawWidth = GridLineWide(lat, s.latStep, s.latMajor) ? kWideLine : 1;
        GdiLine(box, x1, y1, x2, y2, colour);
        box.Refresh();
        if (!GoOn(pic))
            return GridEnd::Ended;
    }
    for (double lon : GridLineValues(b.lonMin, b.lonMax, s.lonStep)) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        LatLonToPixel(frame, float(lon), float(latStart), x1, y1);
        LatLonToPixel(frame, float(lon), float(b.latMax), x2, y2);
        box.DrawWidth = GridLineWide(lon, s.lonStep, s.lonMajor) ? kWideLine : 1;
        GdiLine(box, x1, y1, x2, y2, colour);
        box.Refresh();
        if (!GoOn(pic))
            return GridEnd::Ended;
    }
    box.Refresh();
    return GridEnd::Drawn;
}

struct LabelColumn {
    int left = 0;
    int right = 0;
};

// Labels of the parallels; column takes the column of the last one, drawn the
// rectangles of all of them.
GridEnd DrawLatitudeLabels(PicDoc* pic, const PictureFrame& frame, const GridSpacing& s, const CornerBox& b,
                           std::uint32_t colour, bool transparent, const QRect& legend,
                           std::optional<LabelColumn>& column, std::vector<QRect>& drawn)
{
    PictureBox& box = *pic->Picture1;
    const double lonMid = (b.lonMin + b.lonMax) / 2;
    for (double lat : GridLineValues(b.latMin, b.latMax, s.latStep)) {
        float x = 0, y = 0;
        LatLonToPixel(frame, float(lonMid), float(lat), x, y);
        const QString text = GridLatitudeLabel(lat, s.label);
        const double w = std::nearbyint(box.TextWidth(text));
        const double h = std::nearbyint(box.TextHeight(text));
        double left = pic->Pictype == 1 ? 0.0 : x - w / 2;
        double top = y - h / 2;
        // The column the rules give, before the label moves off the legend.
        column = LabelColumn{int(std::nearbyint(left)), int(std::nearbyint(left + w))};
        const QRect rule(int(std::floor(left)), int(std::floor(top)), int(w), int(h));
        // A parallel beyond the picture's edge keeps its label where the rules put it.
        const bool onPicture = std::nearbyint(y) >= 0 && std::nearbyint(y) < box.Image.height();
        const QRect placed =
            onPicture ? PlaceGridLabel(rule, box.Image.size(), legend, GridLabelSlide::Sideways) : rule;
        left += placed.left() - rule.left();
        top += placed.top() - rule.top();
        const double right = left + w, bottom = top + h;
        drawn.push_back(QRect(int(std::nearbyint(left)), int(std::nearbyint(top)), int(w), int(h)));
        if (!transparent)
            box.Line(left, top, right, bottom - 1, colour, true, true);
        box.CurrentX = left;
        box.CurrentY = top;
        box.Print(text);
        box.Refresh();
        if (!GoOn(pic))
            return GridEnd::Ended;
    }
    return GridEnd::Drawn;
}

// Picture3 takes what the labels are written with.
void PrepareScratchBox(const PictureBox& from, PictureBox& scratch)
{
    scratch.SetScaleMode(ScaleModes::Pixels);
    scratch.AutoRedraw = true;
    scratch.Font = from.Font;
    scratch.DrawMode = from.DrawMode;
    scratch.DrawStyle = from.DrawStyle;
    scratch.DrawWidth = from.DrawWidth;
    scratch.FillStyle = from.FillStyle;
    scratch.FillColor = from.FillColor;
    scratch.ForeColor = from.ForeColor;
    scratch.FontTransparent = true;
}

GridEnd DrawLongitudeLabels(PicDoc* pic, const PictureFrame& frame, const GridSpacing& s, const CornerBox& b,
                            std::uint32_t colour, bool transparent, const QRect& legend,
                            const std::optional<LabelColumn>& column, const std::vector<QRect>& latitudeLabels)
{
    PictureBox& box = *pic->Picture1;
    PictureBox& scratch = *pic->Picture3;
    PrepareScratchBox(box, scratch);
    const std::uint32_t textRgb = std::uint32_t(SwapRedBlue(std::int32_t(ContrastColour(colour))));
    const double latMid = (b.latMin + b.latMax) / 2;
    for (double lon : GridLineValues(b.lonMin, b.lonMax, s.lonStep)) {
        const QString text = GridLongitudeLabel(lon, s.label);
        const int w = int(std::nearbyint(scratch.TextWidth(text)));
        const int h = int(std::nearbyint(scratch.TextHeight(text)));
        if ((scratch.Width() < w || scratch.Height() < h) &&
            !scratch.Resize(std::max(scratch.Width(), w), std::max(scratch.Height(), h)))
            break;   // said so; no label is drawn from a scratch box too small for it
        scratch.Line(0, 0, w, h, colour, true, true);
        scratch.CurrentX = 0;
        scratch.CurrentY = 0;
        scratch.Print(text);

        float x = 0, y = 0;
        LatLonToPixel(frame, float(lon), float(latMid), x, y);
        int xr = int(std::nearbyint(x + h / 2.0));
        int top = pic->Pictype == 1 ? 0 : int(std::nearbyint(y - w / 2.0));
        // The pixels the label covers (TurnedLabelPixel), inside the picture and
        // off the legend.
        const QRect rule(xr - h + 1, top + 2, h, w);
        const bool onPicture = std::nearbyint(x) >= 0 && std::nearbyint(x) < box.Image.width();
        const QRect placed =
            onPicture ? PlaceGridLabel(rule, box.Image.size(), legend, GridLabelSlide::Lengthwise) : rule;
        xr += placed.left() - rule.left();
        top += placed.top() - rule.top();
        const bool overLatitude = std::any_of(latitudeLabels.begin(), latitudeLabels.end(),
                                              [&](const QRect& r) { return r.intersects(placed); });
        const bool clear = (!column || xr < column->left || xr - h > column->right) && !overLatitude;
        if (clear) {
            PixelArray pixels;
            if (!PictureToPixels(scratch, pixels, false))
                return GridEnd::Ended;
            const int iMax = std::min(w, pixels.width), jMax = std::min(h, pixels.height);
            for (int j = 1; j <= jMax; ++j) {
                for (int i = 1; i <= iMax; ++i) {
                    const std::uint32_t rgb = std::uint32_t(pixels(i, j)) & 0xFFFFFFu;
                    if (transparent && rgb != textRgb)
                        continue;
                    int px = 0, py = 0;
                    TurnedLabelPixel(i, j, xr, top, px, py);
                    box.SetPixelRgb(px, py, rgb);
                }
            }
        }
        box.Refresh();
        if (!GoOn(pic))
            return GridEnd::Ended;
    }
    return GridEnd::Drawn;
}

GridEnd DrawGrid(PicDoc* pic, const GridSpacing& s, std::uint32_t colour, std::int16_t options)
{
    const PictureFrame frame = FrameOfPicture(pic);
    const CornerBox b = CornerBoxOf(frame);
    if (DrawLines(pic, frame, s, b, colour) != GridEnd::Drawn)
        return GridEnd::Ended;
    if (!(options & GridOptions::Labels))
        return GridEnd::Drawn;
    const bool transparent = (options & GridOptions::TransparentLabels) != 0;
    // Labels keep off the legend (it is painted back over the grid at the end).
    const QRect legend = LegendAreaOf(pic->Picture1).intersected(pic->Picture1->Image.rect());
    std::optional<LabelColumn> column;
    std::vector<QRect> latitudeLabels;
    if (DrawLatitudeLabels(pic, frame, s, b, colour, transparent, legend, column, latitudeLabels) != GridEnd::Drawn)
        return GridEnd::Ended;
    if (!pic->Picture3)
        return GridEnd::Ended;
    return DrawLongitudeLabels(pic, frame, s, b, colour, transparent, legend, column, latitudeLabels);
}

}  // namespace

GridSpacing GridSpacingOf(int spacingCode, double latitudeSpan)
{
    using K = GridLabelKind;
    switch (spacingCode) {
    case 0: return {10, 10, 0, 0, K::DegreesMinutes};
    case 2: return {0.25, 0.25, 4, 4, K::DegreesMinutes};
    case 3: return {1.0 / 60, 1.0 / 60, 60, 60, K::DegreesMinutes};
    case 4: return {0.1, 0.1, 10, 10, K::Decimal1};
    case 5: return {0.01, 0.01, 100, 100, K::Decimal2};
    case 6:
        if (latitudeSpan > kLocatorSpan)
            return {1, 2, 1, 2, K::DegreesMinutesSeconds};
        return {1.0 / 24, 1.0 / 12, 24, 24, K::DegreesMinutesSeconds};
    default: return {1, 1, 10, 10, K::DegreesMinutes};
    }
}

namespace {

// A start on one axis that keeps size pixels within 0..room (0 when they cannot fit).
int Inside(int start, int size, int room)
{
    return size >= room ? 0 : std::clamp(start, 0, room - size);
}

// A start on one axis that takes size pixels off the span from..to (to excluded):
// the nearer side with room for them, or start itself when neither has.
int OffSpan(int start, int size, int from, int to, int room)
{
    const int after = to, before = from - size;
    const bool roomAfter = after + size <= room, roomBefore = before >= 0;
    if (roomAfter && roomBefore)
        return std::abs(after - start) <= std::abs(start - before) ? after : before;
    return roomAfter ? after : roomBefore ? before : start;
}

}  // namespace

QRect PlaceGridLabel(const QRect& label, const QSize& picture, const QRect& legend, GridLabelSlide slide)
{
    QRect r = label;
    r.moveTo(Inside(r.left(), r.width(), picture.width()), Inside(r.top(), r.height(), picture.height()));
    if (legend.isEmpty() || !r.intersects(legend))
        return r;
    if (slide == GridLabelSlide::Sideways)
        r.moveLeft(OffSpan(r.left(), r.width(), legend.left(), legend.right() + 1, picture.width()));
    else
        r.moveTop(OffSpan(r.top(), r.height(), legend.top(), legend.bottom() + 1, picture.height()));
    return r;
}

std::vector<double> GridLineValues(double min, double max, double step)
{
    std::vector<double> out;
    if (!(step > 0) || !std::isfinite(min) || !std::isfinite(max))
        return out;
    const double startIndex = std::floor(min / step);
    const double end = max + std::fabs(max) * kLoopSlack + step * kLoopSlack;
    for (double k = startIndex;; k += 1) {
        const double v = k * step;
        if (v > end)
            break;
        out.push_back(v);
    }
    return out;
}

bool GridLineWide(double value, double step, int major)
{
    if (major <= 0)
        return false;
    return std::fmod(RoundEven(value / step), double(major)) == 0;
}

QString GridLatitudeLabel(double lat, GridLabelKind kind)
{
    return Label(lat, kind, FormatLat);
}

QString GridLongitudeLabel(double lon, GridLabelKind kind)
{
    return Label(lon, kind, FormatLon);
}

void DrawCoordinateGrid(PicDoc* pic, float spacingCode, std::uint32_t colour, std::int16_t options)
{
    // Other kinds of picture have no corners to draw by; they get nothing, and
    // no operation is begun or ended (ending one would report a stop nobody
    // asked for).
    if (!pic || !pic->Picture1 || (pic->Pictype != 1 && pic->Pictype != 2))
        return;
    ClearPictureOverlays();
    const CornerBox b = CornerBoxOf(FrameOfPicture(pic));
    const GridSpacing spacing = GridSpacingOf(int(RoundEven(spacingCode)), b.latMax - b.latMin);
    SetUpOverlayBox(*pic->Picture1, ContrastColour(colour), colour);
    OperationScope op(OperationCode::DrawMap);
    // The grid lies under the legend.
    LegendOnTop legend(pic->Picture1);
    try {
        const GridEnd end = DrawGrid(pic, spacing, colour, options);
        legend.Restore();
        pic->Picture1->Refresh();
        if (end == GridEnd::Drawn)
            CommitOverlay(pic->Picture1, QStringLiteral("сітка"));
    } catch (const std::exception& e) {
        qWarning().noquote() << "coordinate grid:" << e.what();
    }
}
