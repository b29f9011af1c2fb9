#include "pictureformats/dib.h"

#include "pictureformats/imagelibrary.h"
#include "platform/largebuffer.h"
#include "platform/memorylimit.h"
#include "runtime/feedback.h"

#include <FreeImage.h>
#include <QImage>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>


bool FreeImageAvailable()
{
    if (!ImageLibraryLoaded())
        return false;
    const char* version = FreeImage_GetVersion();
    return version && *version;
}

namespace {
// From this size on a block of pixels comes from the system directly.
constexpr size_t kLargePixelBlock = size_t(4) << 20;

// Bitmaps whose pixels lie in memory of AllocPixelMemory (the bitmap only
// points at them): their first pixel -> the size of the block.
struct WrappedBlock {
    size_t bytes = 0;
};
std::mutex wrappedMutex;
std::unordered_map<const void*, WrappedBlock>& WrappedBits()
{
    static std::unordered_map<const void*, WrappedBlock> bits;
    return bits;
}

// The marks of DibPixelsMark: bitmap -> its mark, until FreeDib or a write.
std::mutex marksMutex;
quint64 lastMark = 0;
std::unordered_map<const void*, quint64>& PixelsMarks()
{
    static std::unordered_map<const void*, quint64> marks;
    return marks;
}

void ForgetPixelsMark(const void* dib)
{
    std::lock_guard<std::mutex> lock(marksMutex);
    PixelsMarks().erase(dib);
}
}  // namespace

quint64 DibPixelsMark(Dib dib)
{
    if (!dib)
        return 0;
    std::lock_guard<std::mutex> lock(marksMutex);
    quint64& mark = PixelsMarks()[dib];
    if (mark == 0)
        mark = ++lastMark;
    return mark;
}

void* AllocPixelMemory(size_t bytes)
{
    // Mapped memory comes zeroed, as calloc's does.
    if (bytes >= kLargePixelBlock)
        return largebuffer::AllocateHuge(bytes);
    return std::calloc(std::max<size_t>(bytes, 1), 1);
}

void FreePixelMemory(void* memory, size_t bytes)
{
    if (bytes >= kLargePixelBlock)
        largebuffer::FreeHuge(memory, bytes);
    else
        std::free(memory);
}

namespace {

// A bitmap over a large block of AllocPixelMemory (the bitmap only points at
// it; FreeDib gives it back): its pages are zero and taken from the system only
// as they are written. Null when it cannot be made.
Dib WrapPixelMemory(int32_t width, int32_t height, int bpp, size_t pitch, size_t bytes, unsigned redMask,
                    unsigned greenMask, unsigned blueMask)
{
    void* bits = AllocPixelMemory(bytes);
    if (!bits)
        return nullptr;
    FIBITMAP* dib = FreeImage_ConvertFromRawBitsEx(FALSE, static_cast<BYTE*>(bits), FIT_BITMAP, width, height,
                                                   int(pitch), unsigned(bpp), redMask, greenMask, blueMask, FALSE);
    if (dib && FreeImage_GetBits(dib) == bits && size_t(FreeImage_GetPitch(dib)) == pitch) {
        std::lock_guard<std::mutex> lock(wrappedMutex);
        WrappedBits()[bits] = {bytes};
        return dib;
    }
    if (dib)
        FreeImage_Unload(dib);
    FreePixelMemory(bits, bytes);
    return nullptr;
}

}  // namespace

Dib NewWhiteDib(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const size_t pitch = (size_t(width) * 24 + 31) / 32 * 4;
    if (!MemoryFits(pitch * size_t(height))) {
        ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return nullptr;
    }
    Dib dib = NewUnwrittenDib(width, height, 24);
    if (!dib) {
        // Without the library there is no bitmap of any size; with it, memory.
        if (ImageLibraryLoaded())
            ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return nullptr;
    }
    std::memset(FreeImage_GetBits(dib), NewBitmapFillHook ? NewBitmapFillHook() : 0xFF,
                size_t(FreeImage_GetPitch(dib)) * size_t(height));
    return dib;
}

namespace {

// A new bitmap's pixels as a test asks them (NewBitmapFillHook).
Dib Filled(Dib dib)
{
    if (dib && NewBitmapFillHook)
        std::memset(FreeImage_GetBits(dib), NewBitmapFillHook(),
                    size_t(FreeImage_GetPitch(dib)) * size_t(FreeImage_GetHeight(dib)));
    return dib;
}

}  // namespace

Dib NewUnwrittenDib(int32_t width, int32_t height, int bpp, unsigned redMask, unsigned greenMask, unsigned blueMask)
{
    if (width <= 0 || height <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    // A large bitmap gets its pixels from AllocPixelMemory: the same bitmap (rows
    // of whole 4-byte words, bottom row first, the header a new one gets), whose
    // pixels cost a fraction of the page faults.
    const size_t pitch = (size_t(width) * size_t(bpp) + 31) / 32 * 4;
    const size_t bytes = pitch * size_t(height);
    if (bytes >= kLargePixelBlock && pitch <= size_t(INT_MAX))
        if (Dib dib = WrapPixelMemory(width, height, bpp, pitch, bytes, redMask, greenMask, blueMask))
            return Filled(dib);
    return Filled(FreeImage_Allocate(width, height, bpp, redMask, greenMask, blueMask));
}

QImage NewUnwrittenImage(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    QImage image(size, format);
    if (!image.isNull())
        std::memset(image.bits(), NewBitmapFillHook ? NewBitmapFillHook() : 0, size_t(image.sizeInBytes()));
    return image;
}

void FreeDib(Dib dib)
{
    if (!dib)
        return;
    const void* bits = FreeImage_HasPixels(dib) ? FreeImage_GetBits(dib) : nullptr;
    ForgetPixelsMark(dib);
    FreeImage_Unload(dib);
    if (!bits)
        return;
    WrappedBlock block;
    {
        std::lock_guard<std::mutex> lock(wrappedMutex);
        auto it = WrappedBits().find(bits);
        if (it == WrappedBits().end())
            return;
        block = it->second;
        WrappedBits().erase(it);
    }
    FreePixelMemory(const_cast<void*>(bits), block.bytes);
}

int32_t DibWidth(Dib dib) { return dib ? int32_t(FreeImage_GetWidth(dib)) : 0; }
int32_t DibHeight(Dib dib) { return dib ? int32_t(FreeImage_GetHeight(dib)) : 0; }

// The rows of a bitmap as 24 or 32 bits per pixel: other bit depths and sample
// types go through a 32-bit conversion (float colours through a 24-bit one),
// made before any row is read, so that a failed conversion leaves the caller's
// target untouched.
class DibRows {
public:
    explicit DibRows(Dib dib)
    {
        if (!dib || !FreeImage_HasPixels(dib))
            return;
        w_ = int(FreeImage_GetWidth(dib));
        h_ = int(FreeImage_GetHeight(dib));
        if (w_ <= 0 || h_ <= 0)
            return;
        unsigned bpp = FreeImage_GetBPP(dib);
        source_ = dib;
        const bool convert = FreeImage_GetImageType(dib) != FIT_BITMAP || (bpp != 24 && bpp != 32);
        if (convert && !MemoryFits(size_t(w_) * size_t(h_) * 4)) {
            ReportNotEnoughMemory(PictureMemoryWhat(w_, h_));
            return;
        }
        if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
            // 16 bits per channel and other sample types: to 8 bits per channel first.
            FIBITMAP* standard = EightBitsAChannel(dib, w_, h_);
            if (!standard)
                return;
            bpp = FreeImage_GetBPP(standard);
            if (bpp == 24 || bpp == 32) {
                converted_ = standard;
            } else {
                converted_ = FreeImage_ConvertTo32Bits(standard);
                FreeImage_Unload(standard);
                bpp = 32;
            }
            if (!converted_)
                return;
            source_ = converted_;
        } else if (bpp != 24 && bpp != 32) {
            converted_ = FreeImage_ConvertTo32Bits(dib);
            if (!converted_)
                return;
            source_ = converted_;
            bpp = 32;
        }
        step_ = int(bpp / 8);
        ok_ = true;
    }
    ~DibRows()
    {
        if (converted_)
            FreeImage_Unload(converted_);
    }
    DibRows(const DibRows&) = delete;
    DibRows& operator=(const DibRows&) = delete;

    bool ok() const { return ok_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // Calls rowFn(topRow, const BYTE* bgrOrBgra, bytesPerPixel, width) for every
    // row, top row first.
    template <typename RowFn>
    void each(RowFn rowFn) const
    {
        for (int r = 0; r < h_; ++r)
            rowFn(r, static_cast<const BYTE*>(FreeImage_GetScanLine(source_, h_ - 1 - r)), step_, w_);
    }

private:
    FIBITMAP* source_ = nullptr;
    FIBITMAP* converted_ = nullptr;
    int w_ = 0, h_ = 0, step_ = 0;
    bool ok_ = false;
};

bool DibRowsInto(Dib dib, QImage& image)
{
    const DibRows rows(dib);
    if (!rows.ok())
        return false;
    rows.each([&](int r, const BYTE* src, int step, int w) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int x = 0; x < w; ++x, src += step)
            out[x] = qRgb(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE]);
    });
    return true;
}

bool ImageShowsDib(Dib dib, const QImage& image)
{
    if (image.isNull() || image.depth() != 32 || image.width() != DibWidth(dib) || image.height() != DibHeight(dib))
        return false;
    const DibRows rows(dib);
    if (!rows.ok())
        return false;
    bool same = true;
    rows.each([&](int r, const BYTE* src, int step, int w) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        for (int x = 0; same && x < w; ++x, src += step)
            same = (in[x] & 0xFFFFFFu) == (qRgb(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE]) & 0xFFFFFFu);
    });
    return same;
}

QImage DibToImage(Dib dib)
{
    if (!dib)
        return {};
    QImage image;
    const qint64 width = DibWidth(dib), height = DibHeight(dib);
    if (width > 0 && height > 0 && !MemoryFits(size_t(width) * size_t(height) * 4)) {
        ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return {};
    }
    try {
        image = QImage(int(width), int(height), QImage::Format_RGB32);
    } catch (const std::bad_alloc&) {
        image = QImage();
    }
    if (image.isNull()) {
        if (width > 0 && height > 0)
            ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return {};
    }
    return DibRowsInto(dib, image) ? image : QImage();
}

void CopyImageIntoDib(const QImage& image, int32_t x, int32_t y, int32_t width, int32_t height, Dib dib)
{
    ForgetPixelsMark(dib);
    const int imageW = image.width(), imageH = image.height();
    const int firstC = int(std::clamp<int64_t>(-int64_t(x), 0, width));
    const int endC = int(std::clamp<int64_t>(int64_t(imageW) - x, 0, width));
    for (int r = 0; r < height; ++r) {
        int sy = y + r;
        if (sy < 0 || sy >= imageH)
            continue;
        BYTE* dst = FreeImage_GetScanLine(dib, height - 1 - r);
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        for (int c = firstC; c < endC; ++c) {
            int sx = x + c;
            BYTE* px = dst + 3 * c;
            px[FI_RGBA_RED] = BYTE(qRed(src[sx]));
            px[FI_RGBA_GREEN] = BYTE(qGreen(src[sx]));
            px[FI_RGBA_BLUE] = BYTE(qBlue(src[sx]));
        }
    }
}

Dib ImageToDib(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                     ? image
                     : image.convertToFormat(QImage::Format_RGB32);
    Dib dib = NewWhiteDib(rgb.width(), rgb.height());
    if (dib)
        CopyImageIntoDib(rgb, 0, 0, rgb.width(), rgb.height(), dib);
    return dib;
}

bool AllocPixels(PixelArray& pixels, int32_t width, int32_t height)
{
    if (width < 1 || width > MaxPixelArraySide || height < 1 || height > MaxPixelArraySide)
        return false;
    try {
        // Zero already: the allocator's memory comes zeroed.
        decltype(pixels.data) data(size_t(width) * size_t(height));
        pixels.data.swap(data);
    } catch (const std::bad_alloc&) {
        ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    return true;
}

bool DibToPixels(Dib dib, PixelArray& pixels, bool bottomUp)
{
    if (!dib || DibWidth(dib) <= 0 || DibHeight(dib) <= 0)
        return false;
    const DibRows rows(dib);
    if (!rows.ok())
        return false;
    const int32_t w = rows.width(), h = rows.height();
    // Every pixel is written below: an array of the same size is filled in place
    // (a new one costs the system fresh pages on every call), any other size gets
    // a new array, swapped in only once it could be allocated.
    const bool sameSize = pixels.width == w && pixels.height == h && pixels.data.size() == size_t(w) * size_t(h);
    if (!sameSize && !AllocPixels(pixels, w, h))
        return false;
    rows.each([&](int r, const BYTE* src, int step, int width) {
        int32_t* dst = pixels.row(bottomUp ? h - r : r + 1);
        for (int x = 0; x < width; ++x, src += step)
            dst[x] = (int32_t(src[FI_RGBA_RED]) << 16) | (int32_t(src[FI_RGBA_GREEN]) << 8) | src[FI_RGBA_BLUE];
    });
    return true;
}

QString PictureMemoryWhat(qint64 width, qint64 height)
{
    return QStringLiteral("зображення %1 x %2 пікселів").arg(width).arg(height);
}
