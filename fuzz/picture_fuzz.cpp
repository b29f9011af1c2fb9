// Arbitrary bytes as a picture file: the size its header claims, and the picture
// opened as a picture window opens it (the size and damage checks first, then the
// image library, then the toolkit's reader); what opens is read into a pixel array
// as the picture operations read it.
#include "fuzz/fuzzinput.h"
#include "picture/bitmaps.h"

#include <FreeImage.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzinput::Expect;
    const fuzzinput::AnsweredPrompts answered(fuzzinput::Dismissed());
    const QString path = fuzzinput::WriteInput(QStringLiteral("picture"), QStringLiteral("picture"), data, size);
    PictureFileSize(path);
    bool reported = false;
    Dib dib = LoadDibFromFile(path, &reported);
    Expect(!(dib && reported), "a picture that opened was not refused");
    if (!dib)
        return 0;
    const int32_t width = DibWidth(dib), height = DibHeight(dib);
    Expect(width >= 1 && height >= 1 && width <= MaxPixelArraySide && height <= MaxPixelArraySide,
           "an opened picture fits the program's pixel arrays");
    // Larger pictures only cost the fuzzer time and memory here. The library's
    // float and wide types (a PFM, a 16-bit TIFF) are left to their own checks.
    if (qint64(width) * height <= 4 * 1024 * 1024 && FreeImage_GetImageType(dib) == FIT_BITMAP) {
        PixelArray pixels;
        Expect(DibToPixels(dib, pixels, false), "an opened picture reads into a pixel array");
    }
    FreeDib(dib);
    return 0;
}
