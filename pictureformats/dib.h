// Bitmaps and pixel arrays in memory: an image library bitmap (`Dib`, what every
// reader of a picture file makes and a window keeps), a PixelArray (what the
// picture operations compute on), the memory their pixels take, and the moves
// between them and the toolkit's images. No file is read here.
#pragma once
#include "platform/hookslot.h"

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

struct FIBITMAP;

// A window's bitmap: an image library bitmap, or null for "no bitmap" (0).
using Dib = FIBITMAP*;

// Memory for pixels, zeroed. A large block is taken from the system directly,
// in large pages where the system offers them: a picture some thousand pixels
// square in small pages costs a page fault for every 4 KB on its first use,
// which is most of the time a transfer of it takes. A block is released with
// the size it was taken with.
void* AllocPixelMemory(size_t bytes);  // null when out of memory
void FreePixelMemory(void* memory, size_t bytes);

// The allocator of a PixelArray's data. The memory comes zeroed, so an element
// added without a value is left as it is (zero) rather than written again;
// PixelArray data is only ever sized whole, by AllocPixels.
template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() noexcept = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* memory = AllocPixelMemory(n * sizeof(T));
        if (!memory)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
    // (An element given a value is built by the standard construction.)
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    friend bool operator==(const PixelAllocator&, const PixelAllocator&) noexcept { return true; }
};

// A picture as 32-bit pixels indexed (x, y) from 1, x varying fastest. Each
// element is red * 65536 + green * 256 + blue (the reverse of toolkit colour
// numbers), top byte 0. Row 1 is the top row unless a transfer asked for
// bottom-up order.
struct PixelArray {
    int32_t width = 0;   // upper bound of the first index
    int32_t height = 0;  // upper bound of the second index
    std::vector<int32_t, PixelAllocator<int32_t>> data;

    int32_t& operator()(int32_t x, int32_t y) { return data[size_t(y - 1) * width + (x - 1)]; }
    int32_t operator()(int32_t x, int32_t y) const { return data[size_t(y - 1) * width + (x - 1)]; }
    int32_t* row(int32_t y) { return data.data() + size_t(y - 1) * width; }
    const int32_t* row(int32_t y) const { return data.data() + size_t(y - 1) * width; }
};

// Largest side of a pixel array.
inline constexpr int32_t MaxPixelArraySide = 12000;

// True when the image library answers (opening it if that has not been done yet).
bool FreeImageAvailable();
// A new 24-bit white bitmap; null when it cannot be made (for want of memory with
// the not-enough-memory message, ReportNotEnoughMemory). The caller releases it.
Dib NewWhiteDib(int32_t width, int32_t height);
// A new bitmap of width x height at bpp bits a pixel (1, 4, 8, 24 or 32), its
// pixels and colour table still to be written: a large one takes its memory
// from the system only as its rows are written, so that a bitmap filled from
// elsewhere (the picture decoder) is never held beside a blank copy of itself.
// Its pixels are zero (cleared by the library, or fresh pages of the system):
// no reader ever meets memory a file did not fill. The masks, for 24 and 32
// bits, are the library's colour masks. Null when it cannot be made (nothing
// said). The caller releases it (FreeDib).
Dib NewUnwrittenDib(int32_t width, int32_t height, int bpp, unsigned redMask = 0, unsigned greenMask = 0,
                    unsigned blueMask = 0);
// Tests: the byte every new bitmap of NewUnwrittenDib and NewWhiteDib is
// filled with before it is handed out (unset: zero, and white). Two reads of
// a file with two bytes differ where a reader left a pixel unwritten.
inline Hook<int()> NewBitmapFillHook{"NewBitmapFillHook", HookNeed::TestSeam};
// A new toolkit image of size and format for a reader to write into, its
// pixels cleared as NewUnwrittenDib's are (NewBitmapFillHook's byte in
// tests): the toolkit makes its images with their memory as it was. Null
// when it cannot be made.
QImage NewUnwrittenImage(QSize size, QImage::Format format);
// Releases a bitmap (null is fine).
void FreeDib(Dib dib);
// A number that stands for a bitmap's pixels as they are now: the same while the
// bitmap lives and is not written, never given again: a bitmap made later (at the
// same address too) and one written since through CopyImageIntoDib answer another.
// A bitmap asked for it is released with FreeDib. 0 for none.
quint64 DibPixelsMark(Dib dib);
int32_t DibWidth(Dib dib);
int32_t DibHeight(Dib dib);
// The bitmap as an RGB32 image (null image when dib is null or unreadable).
QImage DibToImage(Dib dib);
// A new 24-bit bitmap holding the image; null when it cannot be made.
Dib ImageToDib(const QImage& image);
// A bitmap of samples of another type than 8 bits a channel (16 or 32-bit
// integers, floats, 16-bit or float colours) as a new one of 8 bits a channel,
// each sample at its own value, never stretched (bitmapsamples.cpp); null when
// it cannot be made. The caller releases both. With linearLight, float colours
// are of linear light (a Radiance picture's), brought through the sRGB curve
// first, as the outside readers show them.
Dib EightBitsAChannel(Dib dib, int width, int height, bool linearLight = false);

// Re-dimensions pixels to (1..width, 1..height), all zero. False, array kept,
// when a side is outside 1..12000 or memory runs out; the latter with the
// not-enough-memory message (ReportNotEnoughMemory), which stops the running
// operation. The transfers into an array answer false alike.
bool AllocPixels(PixelArray& pixels, int32_t width, int32_t height);
// A bitmap into pixels, sized like it.
bool DibToPixels(Dib dib, PixelArray& pixels, bool bottomUp);

// The words of the not-enough-memory message (ReportNotEnoughMemory) for a picture
// of width by height pixels.
QString PictureMemoryWhat(qint64 width, qint64 height);

// The rows of a bitmap into image (32-bit, at least the bitmap's size), top row
// first; false when its rows cannot be read.
bool DibRowsInto(Dib dib, QImage& image);
// Whether a 32-bit image of the bitmap's size shows the bitmap pixel for pixel
// (what DibRowsInto would write); false when its rows cannot be read.
bool ImageShowsDib(Dib dib, const QImage& image);
// The rectangle of a 32-bit image at (x, y), width x height, into the 24-bit
// bitmap of that size: the part of it that lies on the image; the rest of the
// bitmap stays as it is.
void CopyImageIntoDib(const QImage& image, int32_t x, int32_t y, int32_t width, int32_t height, Dib dib);
