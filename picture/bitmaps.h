// Pictures in picture boxes: moving a picture between a picture box, an image
// library bitmap (a window's `dib`, pictureformats/dib.h) and a PixelArray, plus
// the small drawing helpers the picture code shares. Every transfer copies whole
// rows at a time.
#pragma once
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "platform/hookslot.h"
#include "platform/numbertext.h"   // FormatNumber, FormatSigned, LocalePattern, LocaleSigned

#include <QImage>
#include <QString>
#include <cstdint>

class PictureBox;

// Raster operations of the transfers (0 stands for SRCCOPY).
namespace RasterOp {
enum : uint32_t { SrcCopy = 0x00CC0020, SrcPaint = 0x00EE0086, SrcAnd = 0x008800C6, SrcInvert = 0x00660046 };
}

// The whole box (ScaleWidth x ScaleHeight pixels) into pixels.
bool PictureToPixels(PictureBox& box, PixelArray& pixels, bool bottomUp);
// The whole array onto the box at (0, 0), combined by rasterOp (0 = copy).
bool PixelsToPicture(PictureBox& box, const PixelArray& pixels, uint32_t rasterOp);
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
// Whether the box's surface shows dib pixel for pixel: known at once while
// neither was written since it last did (PictureBox::ShowsBitmapUnwritten), else
// looked at pixel by pixel, and what was found noted for the next ask.
bool SurfaceShowsBitmap(PictureBox& box, Dib dib);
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
