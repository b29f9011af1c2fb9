// Arbitrary bytes as a picture file: the size its header claims, and the picture
// opened as a picture window opens it (our own header reading and weighing, then
// the decoder process); what opens is read into a pixel array as the picture
// operations read it. The promises: the program neither crashes nor hangs
// whatever the decoder met, no picture past the program's largest side opens,
// and opening takes no more of the program's memory than the picture it gives.
// The same bytes are read as a web merge reads a tile (decoded in the program's
// own process when weighed small): nothing larger than a tile comes of it, and
// a PNG our own reader takes is the bitmap the library reads from the file.
#include "fuzz/fuzzinput.h"
#include "picture/bitmaps.h"
#include "pictureformats/format_bmp.h"
#include "pictureformats/formats.h"
#include "pictureread/picturedecoder.h"
#include "pictureformats/format_gif.h"
#include "pictureread/readpicture.h"
#include "pictureformats/format_png.h"
#include "pictureformats/tiledecode.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>

#include <cstring>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define OVX_FUZZ_HEAP_FROM_SANITIZER 1
#endif
#endif

namespace {

// The bytes the program's heap holds now.
qint64 HeapInUse()
{
#ifdef OVX_FUZZ_HEAP_FROM_SANITIZER
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
#endif
}

// What opening may take beside the picture's own bitmap: the library's bitmap
// header, the file's header read, the decoder's answer's header.
constexpr qint64 kOpeningMargin = qint64(16) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzinput::Expect;
    const fuzzinput::AnsweredPrompts answered(fuzzinput::Dismissed());
    const QString path = fuzzinput::WriteInput(QStringLiteral("picture"), QStringLiteral("picture"), data, size);
    PictureFileSize(path);
    {
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        Dib tile = SmallPictureDecodesInProcess(bytes) ? PictureOf(ReadPictureUnattended(path)) : nullptr;
        Expect(!tile || (DibWidth(tile) <= kSmallPictureSide && DibHeight(tile) <= kSmallPictureSide),
               "a picture decoded in the program's own process is no larger than a tile");
        FreeDib(tile);
        // A file our own readers take holds its picture by the weighing too.
        const auto weighedWhole = [&](FREE_IMAGE_FORMAT fif) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            return !FileCannotHoldPicture(fif, buffer);
        };
        if (Dib gif = ReadSmallGif(bytes)) {
            Expect(weighedWhole(FIF_GIF), "a GIF our own reader takes fills its frame by the weighing");
            FreeDib(gif);
        }
        // Our own PNG and BMP readers: a file one takes, the library reads to
        // the same bitmap (16-bit samples brought down as the program keeps them).
        const auto libraryBitmap = [&](Dib own, FREE_IMAGE_FORMAT fif) {
            Dib plain = FreeImage_Load(fif, QFile::encodeName(path).constData(), 0);
            if (plain && FreeImage_GetImageType(plain) != FIT_BITMAP) {
                Dib eight = EightBitsAChannel(plain, DibWidth(plain), DibHeight(plain));
                FreeDib(plain);
                plain = eight;
            }
            bool same = plain && FreeImage_GetWidth(own) == FreeImage_GetWidth(plain) &&
                        FreeImage_GetHeight(own) == FreeImage_GetHeight(plain) &&
                        FreeImage_GetBPP(own) == FreeImage_GetBPP(plain) &&
                        FreeImage_GetPitch(own) == FreeImage_GetPitch(plain);
            for (int y = 0; same && y < DibHeight(own); ++y)
                same = std::memcmp(FreeImage_GetScanLine(own, y), FreeImage_GetScanLine(plain, y),
                                   FreeImage_GetPitch(own)) == 0;
            FreeDib(plain);
            FreeDib(own);
            return same;
        };
        if (Dib own = ReadSmallPng(bytes)) {
            Expect(weighedWhole(FIF_PNG), "a PNG our own reader takes holds its rows by the weighing");
            Expect(libraryBitmap(own, FIF_PNG), "a PNG our own reader takes is the library's bitmap");
        }
        if (Dib own = ReadSmallBmp(bytes)) {
            Expect(weighedWhole(FIF_BMP), "a BMP our own reader takes holds its rows by the weighing");
            Expect(libraryBitmap(own, FIF_BMP), "a BMP our own reader takes is the library's bitmap");
        }
    }
    bool reported = false;
    const qint64 before = HeapInUse();
    Dib dib = ReadPictureForUser(path, &reported);
    const qint64 grown = HeapInUse() - before;
    Expect(!(dib && reported), "a picture that opened was not refused");
    if (!dib) {
        Expect(grown <= kOpeningMargin, "a refused picture leaves the memory as it was",
               QStringLiteral("%1 bytes more").arg(grown));
        return 0;
    }
    const int32_t width = DibWidth(dib), height = DibHeight(dib);
    Expect(width >= 1 && height >= 1 && width <= MaxPixelArraySide && height <= MaxPixelArraySide,
           "an opened picture fits the program's pixel arrays");
    const qint64 bitmap = qint64(FreeImage_GetPitch(dib)) * height;
    Expect(grown <= bitmap + kOpeningMargin, "opening takes the memory of the picture it gives",
           QStringLiteral("%1 bytes for a bitmap of %2").arg(grown).arg(bitmap));
    // Larger pictures only cost the fuzzer time and memory here. The library's
    // float and wide types (a PFM, a 16-bit TIFF) are left to their own checks.
    if (qint64(width) * height <= 4 * 1024 * 1024 && FreeImage_GetImageType(dib) == FIT_BITMAP) {
        PixelArray pixels;
        Expect(DibToPixels(dib, pixels, false), "an opened picture reads into a pixel array");
    }
    FreeDib(dib);
    return 0;
}
