#include "picture/keptviews.h"

#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "pictureformats/dib.h"
#include "platform/memorylimit.h"
#include "runtime/operation.h"

#include <FreeImage.h>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

bool SameFrame(const PictureFrame& a, const PictureFrame& b)
{
    return a.Pictype == b.Pictype && a.lon1 == b.lon1 && a.lon2 == b.lon2 && a.lon3 == b.lon3 &&
           a.lon4 == b.lon4 && a.lat1 == b.lat1 && a.lat2 == b.lat2 && a.lat3 == b.lat3 && a.lat4 == b.lat4 &&
           a.ScaleWidth == b.ScaleWidth && a.ScaleHeight == b.ScaleHeight;
}

// The pixels of the surface that are not those of the picture (8 bits a
// channel, 24 or 32 bits a pixel, as the windows keep it): their bounding
// rectangle and an image of it that holds them and is transparent elsewhere.
// Nothing when the surface shows the picture, or the picture is of another kind.
// Answers whether the surface's pixels were looked at: a surface not written
// since it last showed its picture is not, and one found to show it is noted so.
bool TakeDrawnPixels(Dib dib, PictureBox& box, QRect& area, QImage& drawn)
{
    if (box.ShowsBitmapUnwritten(dib))
        return false;
    const QImage& surface = std::as_const(box.Image);
    if (!dib || surface.isNull() || surface.depth() != 32 || !FreeImage_HasPixels(dib) ||
        FreeImage_GetImageType(dib) != FIT_BITMAP)
        return false;
    const int w = int(FreeImage_GetWidth(dib)), h = int(FreeImage_GetHeight(dib));
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (w != surface.width() || h != surface.height() || (bpp != 24 && bpp != 32))
        return false;
    const int step = int(bpp / 8);
    auto differs = [step](int x, const BYTE* row, const QRgb* in) {
        const BYTE* p = row + x * step;
        return (in[x] & 0xFFFFFFu) != (qRgb(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]) & 0xFFFFFFu);
    };
    int left = w, right = -1, top = h, bottom = -1;
    for (int r = 0; r < h; ++r) {
        const BYTE* row = FreeImage_GetScanLine(dib, h - 1 - r);   // the library keeps rows bottom-up
        const auto* in = reinterpret_cast<const QRgb*>(surface.constScanLine(r));
        int x = 0;
        while (x < w && !differs(x, row, in))
            ++x;
        if (x == w)
            continue;
        int last = w - 1;
        while (last > x && !differs(last, row, in))
            --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = std::min(top, r);
        bottom = r;
    }
    if (right < 0) {
        box.NoteShowsBitmap(dib);
        return true;
    }
    const QRect rect(left, top, right - left + 1, bottom - top + 1);
    // Whatever cannot be kept is not put back; the drawing goes on all the same.
    if (!MemoryFits(size_t(rect.width()) * size_t(rect.height()) * 4))
        return true;
    QImage image(rect.size(), QImage::Format_ARGB32);
    if (image.isNull())
        return true;
    image.fill(Qt::transparent);
    for (int r = rect.top(); r <= rect.bottom(); ++r) {
        const BYTE* row = FreeImage_GetScanLine(dib, h - 1 - r);
        const auto* in = reinterpret_cast<const QRgb*>(surface.constScanLine(r));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(r - rect.top()));
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (differs(x, row, in))
                out[x - rect.left()] = in[x] | 0xFF000000u;
    }
    area = rect;
    drawn = image;
    return true;
}

// What the running operation frame took at its start.
std::optional<PictureViewsKept> FrameViews;

}  // namespace

PictureViewsKept::PictureViewsKept()
{
    for (PicDoc* w : PictureWindows()) {
        if (!w)
            continue;
        View v;
        v.doc = w;
        v.frame = FrameOfPicture(w);
        v.line1 = w->Line1, v.line2 = w->Line2, v.line3 = w->Line3, v.line5 = w->Line5;
        v.line4 = w->Line4;
        v.shape2 = w->Shape2;
        v.shape1 = w->Shape1;
        v.image1 = w->Image1;
        v.label4 = w->Label4;
        if (w->Picture1 && w->Picture1->HasSurface() &&
            TakeDrawnPixels(w->dib, *w->Picture1, v.drawnArea, v.drawn))
            ++surfacesLookedAt_;
        bytesKept_ += v.drawn.sizeInBytes();
        views_.push_back(std::move(v));
    }
}

PictureViewsKept::~PictureViewsKept() = default;

void PictureViewsKept::PutBack() const
{
    for (const View& v : views_) {
        PicDoc* w = v.doc;
        if (!PictureIsOpen(w) || !SameFrame(v.frame, FrameOfPicture(w)))
            continue;
        PictureBox* box = w->Picture1;
        if (box && box->HasSurface() && w->dib && !SurfaceShowsBitmap(*box, w->dib))
            continue;
        w->Line1 = v.line1, w->Line2 = v.line2, w->Line3 = v.line3, w->Line5 = v.line5;
        w->Line4 = v.line4;
        w->Shape2 = v.shape2;
        w->Shape1 = v.shape1;
        // The unit arrays keep the size they have now; the units taken are put back.
        for (size_t i = 0; i < w->Image1.size() && i < v.image1.size(); ++i)
            w->Image1[i] = v.image1[i];
        for (size_t i = 0; i < w->Label4.size() && i < v.label4.size(); ++i)
            w->Label4[i] = v.label4[i];
        if (box && box->HasSurface() && !v.drawn.isNull() && box->Image.width() >= v.drawnArea.right() + 1 &&
            box->Image.height() >= v.drawnArea.bottom() + 1) {
            QPainter p(&box->Image);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(v.drawnArea.topLeft(), v.drawn);
            p.end();
            box->Refresh();
        }
        w->RefreshView();
    }
}

void BindKeptViews()
{
    OperationHooks.KeepPictureViews = [] {
        FrameViews.reset();
        FrameViews.emplace();
    };
    OperationHooks.EndPictureViews = [](bool putBack) {
        if (FrameViews && putBack)
            FrameViews->PutBack();
        FrameViews.reset();
    };
}

const PictureViewsKept* FrameViewsKept()
{
    return FrameViews ? &*FrameViews : nullptr;
}
