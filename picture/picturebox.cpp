#include "picture/picturebox.h"

#include "picture/linesteps.h"
#include "platform/largebuffer.h"
#include "platform/memorylimit.h"
#include "runtime/feedback.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <array>
#include <new>

QColor ToolkitColorToQColor(uint32_t colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

uint32_t QColorToToolkitColor(const QColor& colour)
{
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

static uint32_t toolkitToRgb(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

static uint32_t rgbToToolkit(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

static constexpr qint64 DefaultSurfaceLimit = 400000000;
static qint64 surfaceLimit = DefaultSurfaceLimit;

void PictureBox::SetSurfaceLimit(qint64 pixels)
{
    surfaceLimit = pixels > 0 ? pixels : DefaultSurfaceLimit;
}

qint64 PictureBox::SurfaceLimit() { return surfaceLimit; }

PictureBox::PictureBox(const QString& name, QObject* window) : QObject(window)
{
    setObjectName(name);
}

namespace {

// A surface of the picture: a large one on memory offered huge pages (a 50 km
// picture is touched whole at once, by the background fill), a small one from
// the toolkit's own allocation.
struct SurfaceMemory {
    void* bits;
    size_t bytes;
};

// A null image when the memory is not there: the picture is then not made at
// all (no smaller stand-in), and the caller says so.
QImage NewSurface(int width, int height)
{
    const size_t bytes = size_t(width) * 4 * size_t(height);
    // The toolkit's painting on the new surface may need memory of its own
    // (its worker threads' work, its small blocks): the surface leaves the reserve.
    if (!MemoryFits(bytes))
        return QImage();
    if (bytes >= largebuffer::kHugeFrom) {
        // Refused here (under a limit it would leave the reserve too small) is
        // refused: no plain allocation of the same size in its place.
        void* bits = largebuffer::AllocateHuge(bytes);
        if (!bits)
            return QImage();
        auto* memory = new SurfaceMemory{bits, bytes};
        return QImage(
            static_cast<uchar*>(bits), width, height, qsizetype(width) * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* m = static_cast<SurfaceMemory*>(info);
                largebuffer::FreeHuge(m->bits, m->bytes);
                delete m;
            },
            memory);
    }
    return QImage(width, height, QImage::Format_RGB32);
}

// The pixels of a small area of an image as they were, to tell afterwards
// whether drawing changed any of them. A large area (or an image of less than
// a byte a pixel) is not kept and counts as changed.
class SmallArea {
public:
    SmallArea(const QImage& image, const QRect& area) : rect_(area & image.rect())
    {
        const int depth = image.depth();
        pixelBytes_ = depth >= 8 && depth % 8 == 0 ? size_t(depth / 8) : 0;
        rowBytes_ = size_t(std::max(rect_.width(), 0)) * pixelBytes_;
        kept_ = rowBytes_ > 0 && rowBytes_ * size_t(rect_.height()) <= bytes_.size();
        if (!kept_)
            return;
        uchar* to = bytes_.data();
        for (int y = rect_.top(); y <= rect_.bottom(); ++y, to += rowBytes_)
            std::memcpy(to, Row(image, y), rowBytes_);
    }
    bool SameAs(const QImage& image) const
    {
        if (!kept_ || (image.rect() & rect_) != rect_ || size_t(image.depth()) != pixelBytes_ * 8)
            return false;
        const uchar* was = bytes_.data();
        for (int y = rect_.top(); y <= rect_.bottom(); ++y, was += rowBytes_)
            if (std::memcmp(was, Row(image, y), rowBytes_) != 0)
                return false;
        return true;
    }

private:
    const uchar* Row(const QImage& image, int y) const
    {
        return image.constScanLine(y) + size_t(rect_.left()) * pixelBytes_;
    }
    QRect rect_;
    size_t pixelBytes_ = 0, rowBytes_ = 0;
    bool kept_ = false;
    std::array<uchar, 4096> bytes_;
};

}  // namespace

bool PictureBox::Resize(int width, int height)
{
    return Resize(width, height, PictureMemoryWhat(std::max(width, 0), std::max(height, 0)));
}

bool PictureBox::Resize(int width, int height, const QString& memoryWhat)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_ && (HasSurface() || width == 0 || height == 0))
        return true;
    QImage next;
    if (width > 0 && height > 0) {
        if (qint64(width) * height <= surfaceLimit) {
            try {
                next = NewSurface(width, height);
            } catch (const std::bad_alloc&) {
                next = QImage();
            }
        }
        if (next.isNull()) {
            // Refused: the box keeps its size, its surface and what is drawn on it.
            ReportNotEnoughMemory(memoryWhat);
            return false;
        }
        next.fill(QColor::fromRgb(toolkitToRgb(BackColor)));
        if (!Image.isNull()) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, Image);
        }
    }
    width_ = width;
    height_ = height;
    Image = next;
    emit geometryChanged();
    emit changed();
    return true;
}

QImage PictureBox::NewSurfaceAside(int width, int height)
{
    if (width <= 0 || height <= 0 || qint64(width) * height > surfaceLimit)
        return QImage();
    try {
        return NewSurface(width, height);
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

bool PictureBox::TakeSurface(QImage surface)
{
    if (surface.isNull() || surface.format() != QImage::Format_RGB32)
        return false;
    width_ = surface.width();
    height_ = surface.height();
    Image = std::move(surface);
    emit geometryChanged();
    emit changed();
    return true;
}

// The toolkit's content key of an image changes at every access that may write
// its pixels (each detach counts), and no two images' keys are alike: an
// unchanged key is an unwritten surface.
bool PictureBox::ShowsBitmapUnwritten(Dib dib) const
{
    return dib && HasSurface() && shownDibMark_ != 0 && Image.cacheKey() == shownImageKey_ &&
           DibPixelsMark(dib) == shownDibMark_;
}

void PictureBox::NoteShowsBitmap(Dib dib)
{
    shownImageKey_ = HasSurface() ? Image.cacheKey() : 0;
    shownDibMark_ = HasSurface() ? DibPixelsMark(dib) : 0;
}

void PictureBox::Move(int left, int top)
{
    Left = left;
    Top = top;
    emit geometryChanged();
}

void PictureBox::SetScaleMode(int16_t mode)
{
    if (mode == ScaleModes::User) {
        // Entering the user scale keeps the current extent, as the toolkit does.
        userLeft_ = ScaleLeft();
        userTop_ = ScaleTop();
        userWidth_ = ScaleWidth();
        userHeight_ = ScaleHeight();
        if (userWidth_ == 0)
            userWidth_ = 1;
        if (userHeight_ == 0)
            userHeight_ = 1;
    }
    scaleMode_ = mode;
}

void PictureBox::Scale(double x1, double y1, double x2, double y2)
{
    scaleMode_ = ScaleModes::User;
    userLeft_ = x1;
    userTop_ = y1;
    userWidth_ = (x2 - x1) == 0 ? 1 : x2 - x1;
    userHeight_ = (y2 - y1) == 0 ? 1 : y2 - y1;
}

double PictureBox::ScaleLeft() const { return scaleMode_ == ScaleModes::User ? userLeft_ : 0; }
double PictureBox::ScaleTop() const { return scaleMode_ == ScaleModes::User ? userTop_ : 0; }

// One axis of the scale: the scale mode, the user scale's origin and extent
// along it, and the box's pixels along it.
static double AxisExtent(int16_t mode, double extent, int pixels)
{
    switch (mode) {
    case ScaleModes::User: return extent;
    case ScaleModes::Twips: return pixels * TwipsPerPixel;
    default: return pixels;
    }
}

static double AxisToPixel(int16_t mode, double v, double origin, double extent, int pixels)
{
    switch (mode) {
    case ScaleModes::User: return (v - origin) * pixels / extent;
    case ScaleModes::Twips: return v / TwipsPerPixel;
    default: return v;
    }
}

static double AxisFromPixel(int16_t mode, double p, double origin, double extent, int pixels)
{
    switch (mode) {
    case ScaleModes::User: return pixels ? origin + p * extent / pixels : origin;
    case ScaleModes::Twips: return p * TwipsPerPixel;
    default: return p;
    }
}

double PictureBox::ScaleWidth() const { return AxisExtent(scaleMode_, userWidth_, width_); }
double PictureBox::ScaleHeight() const { return AxisExtent(scaleMode_, userHeight_, height_); }
double PictureBox::ToPixelX(double x) const { return AxisToPixel(scaleMode_, x, userLeft_, userWidth_, width_); }
double PictureBox::ToPixelY(double y) const { return AxisToPixel(scaleMode_, y, userTop_, userHeight_, height_); }
double PictureBox::FromPixelX(double px) const { return AxisFromPixel(scaleMode_, px, userLeft_, userWidth_, width_); }
double PictureBox::FromPixelY(double py) const { return AxisFromPixel(scaleMode_, py, userTop_, userHeight_, height_); }

void PictureBox::Cls()
{
    if (!Image.isNull()) {
        Image.fill(QColor::fromRgb(toolkitToRgb(BackColor)));
        if (!Picture.isNull()) {
            QPainter p(&Image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, Picture);
        }
    }
    CurrentX = ScaleLeft();
    CurrentY = ScaleTop();
    emit changed();
}

// A pixel that was under, drawn over with rgb (0xRRGGBB) in the drawing mode.
static QRgb drawnOver(QRgb under, uint32_t rgb, int16_t mode)
{
    if (mode == DrawModes::MaskPen)
        return 0xFF000000u | ((under & rgb) & 0xFFFFFFu);
    if (mode == DrawModes::Invert)
        return 0xFF000000u | (~under & 0xFFFFFFu);
    return 0xFF000000u | rgb;
}

void PictureBox::plot(int x, int y, uint32_t rgb)
{
    if (x < 0 || y < 0 || x >= Image.width() || y >= Image.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
    line[x] = drawnOver(line[x], rgb, DrawMode);
}

void PictureBox::plotRow(int y, int x1, int x2, uint32_t rgb)
{
    // plot for x1..x2 of row y, the row looked up once.
    if (y < 0 || y >= Image.height())
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, Image.width() - 1);
    if (x1 > x2)
        return;
    auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
    if (DrawMode == DrawModes::MaskPen || DrawMode == DrawModes::Invert) {
        for (int x = x1; x <= x2; ++x)
            line[x] = drawnOver(line[x], rgb, DrawMode);
    } else {
        std::fill(line + x1, line + x2 + 1, QRgb(0xFF000000u | rgb));
    }
}

void PictureBox::SetPixelRgb(int x, int y, uint32_t rgb)
{
    plot(x, y, rgb & 0xFFFFFF);
}

void PictureBox::SetLinePixelsRgb(int x1, int y1, int x2, int y2, uint32_t rgb, bool dotted)
{
    if (Image.isNull())
        return;
    // The rows are found once for the line rather than once a pixel (each row
    // look-up checks the image is not shared).
    uchar* const bits = Image.bits();
    const qsizetype stride = Image.bytesPerLine();
    const int w = Image.width(), h = Image.height();
    const uint32_t colour = rgb & 0xFFFFFFu;
    ForEachThinLinePixel(x1, y1, x2, y2, dotted, [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) {
            QRgb& p = reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride)[x];
            p = drawnOver(p, colour, DrawMode);
        }
    });
}

// Bresenham from (x1, y1) towards (x2, y2), leaving out the end pixel.
void PictureBox::pixelLine(int x1, int y1, int x2, int y2, uint32_t rgb)
{
    ForEachThinLinePixel(x1, y1, x2, y2, false, [this, rgb](int x, int y) { plot(x, y, rgb); });
}

void PictureBox::painterSetup(QPainter& p, uint32_t rgb) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (DrawMode == DrawModes::MaskPen)
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    else if (DrawMode == DrawModes::Invert)
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
    else
        p.setCompositionMode(QPainter::CompositionMode_Source);
    QPen pen(QColor::fromRgb(rgb));
    pen.setWidth(std::max<int>(1, DrawWidth));
    p.setPen(pen);
}

static int roundPixel(double v)
{
    return int(std::lrint(v));
}

void PictureBox::Line(double x1, double y1, double x2, double y2, int64_t colour, bool box, bool filled)
{
    CurrentX = x2;
    CurrentY = y2;
    if (Image.isNull())
        return;
    uint32_t rgb = toolkitToRgb(colour < 0 ? ForeColor : uint32_t(colour));
    int px1 = roundPixel(ToPixelX(x1)), py1 = roundPixel(ToPixelY(y1));
    int px2 = roundPixel(ToPixelX(x2)), py2 = roundPixel(ToPixelY(y2));
    if (box) {
        int l = std::min(px1, px2), r = std::max(px1, px2);
        int t = std::min(py1, py2), b = std::max(py1, py2);
        bool fill = filled || FillStyle == 0;
        uint32_t fillRgb = filled ? rgb : toolkitToRgb(FillColor);
        if (fill)
            for (int y = t; y <= b; ++y)
                plotRow(y, l, r, fillRgb);
        if (!filled && DrawStyle != 5) {
            for (int x = l; x <= r; ++x) {
                plot(x, t, rgb);
                plot(x, b, rgb);
            }
            for (int y = t; y <= b; ++y) {
                plot(l, y, rgb);
                plot(r, y, rgb);
            }
        }
    } else if (DrawStyle != 5) {
        if (DrawWidth <= 1) {
            pixelLine(px1, py1, px2, py2, rgb);
        } else {
            QPainter p(&Image);
            painterSetup(p, rgb);
            p.drawLine(px1, py1, px2, py2);
        }
    }
    emit changed();
}

void PictureBox::Circle(double x, double y, double r, int64_t colour)
{
    Circles(x, y, {{r, colour}});
}

void PictureBox::Circles(double x, double y, std::initializer_list<Ring> rings)
{
    CurrentX = x;
    CurrentY = y;
    if (Image.isNull() || rings.size() == 0)
        return;
    const double cx = ToPixelX(x), cy = ToPixelY(y);
    QRect area;
    for (const Ring& ring : rings) {
        const double rx = std::abs(ToPixelX(x + ring.r) - cx);
        const double reach = rx + std::max<int>(1, DrawWidth) + 2;
        area |= QRectF(cx - reach, cy - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    // Small circles drawn over the same ones (a mark put again on a point that
    // moved by a fraction of a pixel often lands on the same pixels) change no
    // pixel: the view is then not repainted. The pixels they may touch are
    // kept to tell.
    const SmallArea before(Image, area);
    QPainter p(&Image);
    for (const Ring& ring : rings) {
        const uint32_t rgb = toolkitToRgb(ring.colour < 0 ? ForeColor : uint32_t(ring.colour));
        const double rx = std::abs(ToPixelX(x + ring.r) - cx);
        painterSetup(p, rgb);
        if (DrawStyle == 5) {
            p.setPen(Qt::NoPen);
        } else if (DrawStyle == 2 && DrawWidth <= 1) {
            // Dotted at width 1: every other pixel, as GdiLine dots a line; a wider pen
            // draws solid.
            QPen pen(QColor::fromRgb(rgb));
            pen.setWidth(1);
            pen.setDashPattern({1.0, 1.0});
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
        }
        if (FillStyle == 0)
            p.setBrush(QColor::fromRgb(toolkitToRgb(FillColor)));
        p.drawEllipse(QPointF(cx, cy), rx, rx);
    }
    p.end();
    if (!before.SameAs(Image))
        emit changedArea(area);
}

void PictureBox::Polygon(const std::array<QPointF, 4>& points)
{
    if (Image.isNull())
        return;
    QPolygonF shape;
    for (const QPointF& pt : points)
        shape << QPointF(ToPixelX(pt.x()), ToPixelY(pt.y()));
    QPainter p(&Image);
    painterSetup(p, toolkitToRgb(ForeColor));
    if (DrawStyle == 5)
        p.setPen(Qt::NoPen);
    if (FillStyle == 0)
        p.setBrush(QColor::fromRgb(toolkitToRgb(FillColor)));
    p.drawPolygon(shape);
    emit changed();
}

void PictureBox::PSet(double x, double y, int64_t colour)
{
    CurrentX = x;
    CurrentY = y;
    uint32_t rgb = toolkitToRgb(colour < 0 ? ForeColor : uint32_t(colour));
    int px = int(std::floor(ToPixelX(x))), py = int(std::floor(ToPixelY(y)));
    if (DrawWidth <= 1) {
        plot(px, py, rgb);
    } else {
        for (int j = 0; j < DrawWidth; ++j)
            for (int i = 0; i < DrawWidth; ++i)
                plot(px - DrawWidth / 2 + i, py - DrawWidth / 2 + j, rgb);
    }
    emit changed();
}

int64_t PictureBox::Point(double x, double y) const
{
    int px = int(std::floor(ToPixelX(x))), py = int(std::floor(ToPixelY(y)));
    if (Image.isNull() || px < 0 || py < 0 || px >= Image.width() || py >= Image.height())
        return -1;
    return rgbToToolkit(Image.pixel(px, py) & 0xFFFFFF);
}

void PictureBox::Print(const QString& text)
{
    if (!Image.isNull()) {
        QPainter p(&Image);
        p.setFont(Font);
        QFontMetricsF fm(Font, &Image);
        double px = ToPixelX(CurrentX), py = ToPixelY(CurrentY);
        if (!FontTransparent)   // the text's width is measured only for its background
            p.fillRect(QRectF(px, py, fm.horizontalAdvance(text), fm.height()), QColor::fromRgb(toolkitToRgb(BackColor)));
        p.setPen(QColor::fromRgb(toolkitToRgb(ForeColor)));
        p.drawText(QPointF(px, py + fm.ascent()), text);
    }
    CurrentX = ScaleLeft();
    CurrentY += TextHeight(text);
    emit changed();
}

double PictureBox::TextWidth(const QString& text) const
{
    QFontMetricsF fm(Font);
    double px = fm.horizontalAdvance(text);
    return FromPixelX(px) - FromPixelX(0);
}

double PictureBox::TextHeight(const QString&) const
{
    QFontMetricsF fm(Font);
    return FromPixelY(fm.height()) - FromPixelY(0);
}

void PictureBox::Refresh()
{
    emit changed();
}
