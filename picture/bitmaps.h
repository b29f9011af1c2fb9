// Bitmaps and pixel arrays: moving a picture between a picture box, an image
// library bitmap (a window's `dib`) and a PixelArray, plus the small drawing
// helpers the picture code shares. Every transfer copies whole rows at a time.
#pragma once
#include "platform/hookslot.h"
#include "platform/numbertext.h"   // FormatNumber, FormatSigned, LocalePattern, LocaleSigned

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class PictureBox;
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

// Raster operations of the transfers (0 stands for SRCCOPY).
namespace RasterOp {
enum : uint32_t { SrcCopy = 0x00CC0020, SrcPaint = 0x00EE0086, SrcAnd = 0x008800C6, SrcInvert = 0x00660046 };
}

// True when the image library answers (opening it if that has not been done yet).
bool FreeImageAvailable();
// A new 24-bit white bitmap; null when it cannot be made (for want of memory with
// the not-enough-memory message, ReportNotEnoughMemory). The caller releases it.
Dib NewWhiteDib(int32_t width, int32_t height);
// A new bitmap of width x height at bpp bits a pixel (1, 4, 8, 24 or 32), its
// pixels and colour table still to be written: a large one takes its memory
// from the system only as its rows are written, so that a bitmap filled from
// elsewhere (the picture decoder) is never held beside a blank copy of itself.
// Null when it cannot be made (nothing said). The caller releases it (FreeDib).
Dib NewUnwrittenDib(int32_t width, int32_t height, int bpp);
// Releases a bitmap (null is fine).
void FreeDib(Dib dib);
int32_t DibWidth(Dib dib);
int32_t DibHeight(Dib dib);
// The bitmap as an RGB32 image (null image when dib is null or unreadable).
QImage DibToImage(Dib dib);
// A new 24-bit bitmap holding the image; null when it cannot be made.
Dib ImageToDib(const QImage& image);
// A bitmap of samples of another type than 8 bits a channel (16 or 32-bit
// integers, floats, 16-bit or float colours) as a new one of 8 bits a channel,
// each sample at its own value, never stretched (bitmapsamples.cpp); null when
// it cannot be made. The caller releases both.
Dib EightBitsAChannel(Dib dib, int width, int height);
// Loads any picture file the image library recognises by content, in this
// process: what the picture decoder runs (picturedecoder.h); the program opens
// files through ReadPictureForUser. Null on failure.
// A file whose header claims more than MaxPixelArraySide pixels on a side is
// refused with a message (PictureTooLargeText) before any pixel is read.
// *reported is set when the loader has already told the user why (a picture
// too large for the program's arrays, or for the memory left: the not-enough-
// memory message, ReportNotEnoughMemory).
// The bitmap answered has 8 bits a channel, as a window shows it: 16-bit and
// float samples are brought down (float colours, Radiance's among them, 0 to 1
// as black to white; one channel from its least to its largest sample; 16-bit
// bit fields widened to the full range), float maps stand the right way up, and
// a GIF without its trailer or a BMP without the padding of its last row opens
// whole, as other viewers open them. The files the library reads wrong or not
// at all go to our own readers (ownreaders.h).
// The type is the file's (PictureFileType, the path's own name telling a
// wireless bitmap); LoadDibOfType (ownreaders.h) takes one the caller found.
Dib LoadDibFromFile(const QString& path, bool* reported = nullptr);

// Whether the memory LoadDibFromFile weighs a picture against is its bitmap
// alone (true: the decoder process, which makes the bitmap and sends it, no
// pixel array beside it) or its bitmap and a pixel array (the default: the
// picture operations read a window's bitmap into one).
void WeighBitmapsAlone(bool alone);
QString PictureTooLargeText(const QString& path, int width, int height);
// The same without a size (no header the program reads gave one).
QString PictureTooLargeText(const QString& path);

// Re-dimensions pixels to (1..width, 1..height), all zero. False, array kept,
// when a side is outside 1..12000 or memory runs out; the latter with the
// not-enough-memory message (ReportNotEnoughMemory), which stops the running
// operation. The transfers into an array answer false alike.
bool AllocPixels(PixelArray& pixels, int32_t width, int32_t height);
// The whole box (ScaleWidth x ScaleHeight pixels) into pixels.
bool PictureToPixels(PictureBox& box, PixelArray& pixels, bool bottomUp);
// The whole array onto the box at (0, 0), combined by rasterOp (0 = copy).
bool PixelsToPicture(PictureBox& box, const PixelArray& pixels, uint32_t rasterOp);
// The size a picture file's header claims, read without decoding a pixel;
// invalid when the file is no picture the program reads or its header is bad.
QSize PictureFileSize(const QString& path);
// A picture file (opened as ReadPictureForUser opens it), top-down.
bool LoadImageToPixels(const QString& path, PixelArray& pixels);
// The map picture the engine drew: a BMP file the program asked it for, read
// here in the program by our own reader, never by the picture decoder, so that
// a map is drawn whatever became of the decoder. Only the bitmaps the engine
// writes are taken: uncompressed, 24 or 32 bits a pixel, rows bottom-up or
// top-down, sides 1 to MaxPixelArraySide, every row in the file. A 24-bit
// bitmap, or null: *unreadable is then set when the file is no such bitmap,
// cleared when memory ran short (said already, ReportNotEnoughMemory).
Dib ReadMapBitmap(const QString& path, bool* unreadable = nullptr);
// A bitmap into pixels, sized like it.
bool DibToPixels(Dib dib, PixelArray& pixels, bool bottomUp);
// Releases oldDib and answers a new 24-bit bitmap of the box's rectangle at
// (x, y), width x height; height 0 takes the whole box. White where the copy
// failed; null when no bitmap could be made. An old bitmap of that size holding
// nothing but pixels is filled again instead (and answered).
Dib PictureToDib(PictureBox& box, Dib oldDib, int32_t x, int32_t y, int32_t width, int32_t height);
// Whether a whole-box PictureToDib would be a plain copy of the box's 32-bit
// image, pixel for pixel; sets the box up as PictureToDib does.
bool PictureIsItsImage(PictureBox& box);
// Sizes the box to the bitmap and paints it. False (box cleared) for no bitmap
// or a box without a surface.
bool ShowDibInPicture(PictureBox& box, Dib dib);
// A stretched copy from one box to another, pixels, with a raster operation.
void StretchBltPictures(PictureBox& source, PictureBox& destination, int32_t srcX, int32_t srcY,
                        int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY,
                        int32_t destWidth, int32_t destHeight, uint32_t rasterOp);
// Paints an icon at (x, y) in the box's scale units at its own size. False for
// an image without a picture.
bool PaintImageAt(PictureBox& box, const QImage& icon, double x, double y);

// Exchanges the red and blue bytes; the top byte is dropped.
int32_t SwapRedBlue(int32_t colour);
// The program's text for a system error code, with its line end; "" when none.
QString ApiErrorText(int32_t code);

// Where ShowDibInPicture writes when a box has no surface (the main window's
// status label). Set by the program; tests catch it. Unset: nothing is shown.
extern Hook<void(const QString& text)> DibStatusWriter;
