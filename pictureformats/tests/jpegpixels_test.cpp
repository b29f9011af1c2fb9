// A JPEG's pixels as other readers give them: the accurate integer transform and
// smooth upsampling of the colour, in the program's own process (a small
// picture) and in the decoder process alike. The files are in tests/data/jpeg/
// (make-jpeg.sh there says how ImageMagick wrote them), each beside
// ImageMagick's reading of it as a PNG.
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/jpeg/");

// The decoder process made unreachable for a scope: only what is decoded in
// this process gives a picture.
struct NoDecoderProcess {
    NoDecoderProcess() { PictureDecoderProgramHook = [] { return QString(); }; }
    ~NoDecoderProcess() { PictureDecoderProgramHook = nullptr; }
};

// The largest difference of a colour between the picture and ImageMagick's
// reading; -1 when the sizes differ or there is no picture.
int LargestDifference(Dib dib, const QImage& outside)
{
    if (!dib)
        return -1;
    const QImage ours = DibToImage(dib).convertToFormat(QImage::Format_RGB32);
    if (ours.size() != outside.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = outside.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    return worst;
}

}  // namespace

// A quality-100 file of full-size colour (where the fast transform was some
// levels off) and a 4:2:0 one (where the colour's upsampling shows), through
// each route a picture file takes.
TEST(JpegPixels, EveryRouteGivesThePixelsImageMagickReadsWithinALevel)
{
    for (const char* name : {"q100-444", "q90-420"}) {
        SCOPED_TRACE(name);
        const QString path = kData + name + ".jpg";
        const QImage outside = QImage(kData + name + ".imagemagick.png").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(outside.isNull());
        {
            NoDecoderProcess none;
            const DecodedPicture here = ReadPictureHere(path, {.reading = DecodeReading::Unattended});
            EXPECT_LE(LargestDifference(PictureOf(here), outside), 1) << "in the program";
            FreeDib(here.dib);
        }
        const DecodedPicture child = ReadPictureHere(path, {.reading = DecodeReading::Unattended, .decoderOnly = true});
        EXPECT_LE(LargestDifference(PictureOf(child), outside), 1) << "in the decoder";
        FreeDib(child.dib);
        // The library's reading the decoder runs, in this process.
        Dib plain = LoadDibFromFile(path);
        EXPECT_LE(LargestDifference(plain, outside), 1) << "the library's reading";
        FreeDib(plain);
    }
}
