#include "picture/bitmaps.h"

#include "picture/picturebox.h"
#include "platform/hookslot.h"
#include "platform/memorylimit.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>

Hook<void(const QString&)> DibStatusWriter{"DibStatusWriter", HookNeed::TestSeam};

// The top-left width x height pixels of image into pixels (those beyond the image
// stay 0), read in place: no copy of the picture is made beside the array.
static bool imageToPixels(const QImage& image, int width, int height, PixelArray& pixels, bool bottomUp)
{
    if (image.isNull() || image.depth() != 32 || !AllocPixels(pixels, width, height))
        return false;
    const int rows = std::min(height, image.height()), columns = std::min(width, image.width());
    for (int r = 0; r < rows; ++r) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        int32_t* dst = pixels.row(bottomUp ? height - r : r + 1);
        for (int x = 0; x < columns; ++x)
            dst[x] = int32_t(src[x] & 0xFFFFFFu);
    }
    return true;
}

bool PictureToPixels(PictureBox& box, PixelArray& pixels, bool bottomUp)
{
    if (box.ScaleMode() != ScaleModes::Pixels)
        box.SetScaleMode(ScaleModes::Pixels);
    int w = int(std::lrint(box.ScaleWidth())), h = int(std::lrint(box.ScaleHeight()));
    if (!box.HasSurface() || w <= 0 || h <= 0)
        return false;
    if (box.Image.depth() == 32)
        return imageToPixels(box.Image, w, h, pixels, bottomUp);
    if (!MemoryFits(size_t(box.Image.width()) * size_t(box.Image.height()) * 4)) {
        ReportNotEnoughMemory(PictureMemoryWhat(box.Image.width(), box.Image.height()));
        return false;
    }
    return imageToPixels(box.Image.convertToFormat(QImage::Format_RGB32), w, h, pixels, bottomUp);
}

// Sets the box up for a copy (pixels, drawings kept) and answers its whole size.
static QSize PrepareCopy(PictureBox& box)
{
    if (box.ScaleMode() != ScaleModes::Pixels)
        box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    return QSize(int(std::lrint(box.ScaleWidth())), int(std::lrint(box.ScaleHeight())));
}

static uint32_t combine(uint32_t dst, uint32_t src, uint32_t rasterOp)
{
    switch (rasterOp) {
    case RasterOp::SrcPaint: return dst | src;
    case RasterOp::SrcAnd: return dst & src;
    case RasterOp::SrcInvert: return dst ^ src;
    default: return src;
    }
}

static bool knownRasterOp(uint32_t rasterOp)
{
    return rasterOp == 0 || rasterOp == RasterOp::SrcCopy || rasterOp == RasterOp::SrcPaint ||
           rasterOp == RasterOp::SrcAnd || rasterOp == RasterOp::SrcInvert;
}

bool PixelsToPicture(PictureBox& box, const PixelArray& pixels, uint32_t rasterOp)
{
    PrepareCopy(box);
    if (!box.HasSurface() || pixels.width < 1 || pixels.height < 1 || !knownRasterOp(rasterOp))
        return false;
    int w = std::min(pixels.width, box.Image.width());
    int h = std::min(pixels.height, box.Image.height());
    for (int r = 0; r < h; ++r) {
        auto* dst = reinterpret_cast<QRgb*>(box.Image.scanLine(r));
        const int32_t* src = pixels.row(r + 1);
        for (int x = 0; x < w; ++x)
            dst[x] = 0xFF000000u | (combine(dst[x], uint32_t(src[x]), rasterOp) & 0xFFFFFFu);
    }
    return true;
}

// Whether dib is a 24-bit bitmap of width x height holding nothing but its pixels:
// the resolution a new bitmap gets, and no profile, background, thumbnail,
// transparency or metadata. Such a bitmap can be painted white again in place of
// a new one (a picture copied again and again keeps its memory).
static bool IsPlainDib(Dib dib, int32_t width, int32_t height)
{
    static const std::pair<unsigned, unsigned> fresh = [] {
        FIBITMAP* d = FreeImage_Allocate(1, 1, 24);
        const std::pair<unsigned, unsigned> r{d ? FreeImage_GetDotsPerMeterX(d) : 0, d ? FreeImage_GetDotsPerMeterY(d) : 0};
        FreeDib(d);
        return r;
    }();
    if (!dib || !FreeImage_HasPixels(dib) || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 24 ||
        int32_t(FreeImage_GetWidth(dib)) != width || int32_t(FreeImage_GetHeight(dib)) != height)
        return false;
    if (FreeImage_GetDotsPerMeterX(dib) != fresh.first || FreeImage_GetDotsPerMeterY(dib) != fresh.second)
        return false;
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(dib);
    if ((icc && (icc->size != 0 || icc->flags != 0)) || FreeImage_HasBackgroundColor(dib) || FreeImage_GetThumbnail(dib) ||
        FreeImage_IsTransparent(dib) || FreeImage_GetTransparencyCount(dib) != 0)
        return false;
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
        if (FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), dib) != 0)
            return false;
    return true;
}

bool PictureIsItsImage(PictureBox& box)
{
    const QSize whole = PrepareCopy(box);
    return box.HasSurface() && box.Image.depth() == 32 && whole == box.Image.size();
}

Dib PictureToDib(PictureBox& box, Dib oldDib, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const QSize whole = PrepareCopy(box);
    if (height == 0) {
        x = 0;
        y = 0;
        width = whole.width();
        height = whole.height();
    }
    Dib dib = nullptr;
    if (IsPlainDib(oldDib, width, height)) {
        dib = oldDib;
        std::memset(FreeImage_GetBits(dib), 0xFF, size_t(FreeImage_GetPitch(dib)) * size_t(height));
    } else {
        FreeDib(oldDib);
        dib = NewWhiteDib(width, height);
    }
    // The part of the rectangle that lies on the surface; the rest stays white.
    if (dib && box.HasSurface()) {
        CopyImageIntoDib(box.Image, x, y, width, height, dib);
        // The whole surface copied: it shows its new bitmap.
        if (x == 0 && y == 0 && width == box.Image.width() && height == box.Image.height() &&
            box.Image.depth() == 32)
            box.NoteShowsBitmap(dib);
    }
    return dib;
}

// The main window's status label, written directly (not through SetStatus).
static void writeStatus(const QString& text)
{
    if (DibStatusWriter)
        DibStatusWriter(text);
    else if (OperationHost)
        OperationHost->SetStatusLabel(text);
}

bool ShowDibInPicture(PictureBox& box, Dib dib)
{
    bool result = false;
    int w = DibWidth(dib), h = DibHeight(dib);
    if (dib && w > 0 && h > 0) {
        // A surface of the picture's size that cannot be made was said so; the box
        // keeps the picture it had (no picture of this size is written into it).
        bool sized = true;
        if (box.Width() != w || box.Height() != h || !box.HasSurface()) {
            box.AutoRedraw = false;
            sized = box.Resize(w, h);
        }
        box.AutoRedraw = true;
        if (sized) {
            if (box.ScaleMode() != ScaleModes::Pixels)
                box.SetScaleMode(ScaleModes::Pixels);
            box.Picture = QImage();
        }
        if (sized && box.HasSurface()) {
            // A surface that shows the bitmap and was not written since is left
            // as it is: a picture window cleared of its drawings at the start of
            // every operation costs no pass over a large picture's pixels.
            result = box.ShowsBitmapUnwritten(dib) || DibRowsInto(dib, box.Image);
            if (result) {
                box.NoteShowsBitmap(dib);
                box.Refresh();
            }
        } else {
            QString text = ApiErrorText(1425);
            text.chop(2);
            writeStatus(QStringLiteral("*** ") + text + QStringLiteral(" W=") + QString::number(w) +
                                QStringLiteral(" H=") + QString::number(h) + QStringLiteral(" ***"));
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(500);
            if (!sized)
                return false;
        }
    }
    box.AutoRedraw = true;
    if (!result)
        box.Cls();
    return result;
}

bool SurfaceShowsBitmap(PictureBox& box, Dib dib)
{
    if (box.ShowsBitmapUnwritten(dib))
        return true;
    if (!dib || !ImageShowsDib(dib, box.Image))
        return false;
    box.NoteShowsBitmap(dib);
    return true;
}

void StretchBltPictures(PictureBox& source, PictureBox& destination, int32_t srcX, int32_t srcY,
                        int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY,
                        int32_t destWidth, int32_t destHeight, uint32_t rasterOp)
{
    if (!source.HasSurface() || !destination.HasSurface() || srcWidth == 0 || srcHeight == 0 ||
        destWidth == 0 || destHeight == 0 || !knownRasterOp(rasterOp))
        return;
    QImage& dst = destination.Image;
    const QImage& src = source.Image;
    int dw = std::abs(destWidth), dh = std::abs(destHeight);
    for (int r = 0; r < dh; ++r) {
        int ty = destHeight > 0 ? destY + r : destY - r;
        if (ty < 0 || ty >= dst.height())
            continue;
        int sy = srcY + int(std::floor((r + 0.5) * srcHeight / double(destHeight) * (destHeight > 0 ? 1 : -1)));
        if (sy < 0 || sy >= src.height())
            continue;
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(ty));
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        for (int c = 0; c < dw; ++c) {
            int tx = destWidth > 0 ? destX + c : destX - c;
            if (tx < 0 || tx >= dst.width())
                continue;
            int sx = srcX + int(std::floor((c + 0.5) * srcWidth / double(destWidth) * (destWidth > 0 ? 1 : -1)));
            if (sx < 0 || sx >= src.width())
                continue;
            out[tx] = 0xFF000000u | (combine(out[tx], in[sx], rasterOp) & 0xFFFFFFu);
        }
    }
    destination.Refresh();
}

bool PaintImageAt(PictureBox& box, const QImage& icon, double x, double y)
{
    if (icon.isNull())
        return false;
    if (!box.HasSurface())
        return true;
    QPainter p(&box.Image);
    p.drawImage(QPointF(box.ToPixelX(x), box.ToPixelY(y)), icon);
    p.end();
    box.Refresh();
    return true;
}

int32_t SwapRedBlue(int32_t colour)
{
    uint32_t c = uint32_t(colour);
    uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    return int32_t(red * 65536 + green * 256 + blue);
}

QString ApiErrorText(int32_t code)
{
    switch (code) {
    case 1425: return QStringLiteral("Поверхня для малювання недоступна.\r\n");
    default: return {};
    }
}
