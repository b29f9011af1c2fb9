// TIFF pictures whose samples the image library reads otherwise than the
// outside readers do (half floats, 12-bit palette indices), opened as the
// program opens them: pixel for pixel as ImageMagick reads them. The files and
// ImageMagick's reading of each are in tests/data/tiff/ (make-tiff.sh there).
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QSize>
#include <gtest/gtest.h>

namespace tiffsamples_tests {
namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/tiff/");

// The picture read as the program reads it, as 8-bit samples, rows top first:
// one a pixel (grey) or three (RGB); empty when refused.
QByteArray ReadAsSamples(const QString& path, int perPixel, QSize* size)
{
    const DecodedPicture read = ReadPictureHere(path);
    if (read.outcome != DecodeOutcome::Picture)
        return {};
    PixelArray px;
    const bool ok = DibToPixels(read.dib, px, false);
    FreeDib(read.dib);
    if (!ok)
        return {};
    *size = QSize(px.width, px.height);
    QByteArray out;
    for (const int32_t p : px.data) {
        const int red = (p >> 16) & 255, green = (p >> 8) & 255, blue = p & 255;
        if (perPixel == 1) {
            // Grey comes out as three equal samples.
            out.append(red == green && green == blue ? char(red) : '?');
        } else {
            out.append(char(red));
            out.append(char(green));
            out.append(char(blue));
        }
    }
    return out;
}

}  // namespace

// Grey samples of 16-bit floats as ImageMagick reads them, as the 32-bit ones
// of the same values are: below 0 black, 0 to 1 the grey between, from 1 on
// white (not the floats' bits read as 16-bit integers). 12-bit palette
// indices through their colour map, the scaled ones that name colours past
// the ones the picture was made with among them.
TEST(TiffSamples, HalfFloatsAndTwelveBitPalettesOpenAsImageMagickReadsThem)
{
    const struct {
        const char* file;
        const char* reading;
        int perPixel;
        QSize size;
    } cases[] = {
        {"half.tif", "half.gray", 1, {5, 3}},
        {"float.tif", "float.gray", 1, {5, 3}},
        {"palette12.tif", "palette12.rgb", 3, {6, 4}},
        {"palette12-scaled.tif", "palette12-scaled.rgb", 3, {6, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray outside = testsupport::readBytes(kData + c.reading);
        ASSERT_EQ(outside.size(), c.perPixel * c.size.width() * c.size.height());
        QSize size;
        const QByteArray ours = ReadAsSamples(kData + c.file, c.perPixel, &size);
        if (ours.isEmpty()) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(ours.toHex(' '), outside.toHex(' '));
    }
}

}  // namespace tiffsamples_tests
