// A small JPEG decoded in the program by the JPEG library directly, against
// the image library's own decoding of the same copy with the program's flags:
// every copy it takes gives the image library's bitmap field for field and
// byte for byte, with the same remarks; the ones it does not take (CMYK, past
// a small picture's side) are left to the image library.
#include "pictureformats/dib.h"
#include "pictureformats/format_jpeg.h"
#include "pictureformats/imagelibrary.h"
#include "pictureformats/tiledecode.h"
#include "pictureformats/tests/bitmapdifferences.h"
#include "pictureformats/tests/jpegcorpus.h"
#include "testing/testsupport.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

namespace smalljpeg_tests {
namespace {

struct Writing {
    const char* name;
    int width = 256, height = 256;
    J_COLOR_SPACE space = JCS_YCbCr;   // as coded: grey, YCbCr, RGB or CMYK
    int lumaAcross = 2, lumaDown = 2;  // the sampling of the first component
    int quality = 85;
    bool progressive = false, arithmetic = false, optimized = false;
    int restartMcus = 0;
    int densityUnit = 0, xDensity = 1, yDensity = 1;
};

// The scene coded by the JPEG library as the writing says.
QByteArray Written(const Writing& w)
{
    const QImage scene = jpegcorpus::Scene(w.width, w.height, 172);
    const bool grey = w.space == JCS_GRAYSCALE, cmyk = w.space == JCS_CMYK;
    const int components = grey ? 1 : cmyk ? 4 : 3;
    std::vector<JSAMPLE> row(size_t(w.width) * size_t(components));
    return jpegcorpus::EncodeWith(
        w.width, w.height, components, grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB,
        [&w](jpeg_compress_struct& info) {
            jpeg_set_colorspace(&info, w.space);
            jpeg_set_quality(&info, w.quality, TRUE);
            info.comp_info[0].h_samp_factor = w.lumaAcross;
            info.comp_info[0].v_samp_factor = w.lumaDown;
            info.optimize_coding = w.optimized ? TRUE : FALSE;
            info.arith_code = w.arithmetic ? TRUE : FALSE;
            info.restart_interval = unsigned(w.restartMcus);
            info.density_unit = UINT8(w.densityUnit);
            info.X_density = UINT16(w.xDensity);
            info.Y_density = UINT16(w.yDensity);
            if (w.progressive)
                jpeg_simple_progression(&info);
        },
        [&](int y) {
            const uchar* rgb = scene.constScanLine(y);
            for (int x = 0; x < w.width; ++x)
                for (int c = 0; c < components; ++c)
                    row[size_t(x * components + c)] = JSAMPLE(grey ? rgb[3 * x + 1] : rgb[3 * x + c % 3] ^ (c * 37));
            return row.data();
        });
}

// The image library's decoding of a copy, with the program's flags, and the
// messages it passed on.
Dib LibraryDecoding(const QByteArray& copy, QStringList* texts)
{
    ImageLibraryMessages messages;
    FIMEMORY* stream =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(copy.constData())), DWORD(copy.size()));
    Dib dib = FreeImage_LoadFromMemory(FIF_JPEG, stream, PictureLoadFlags(FIF_JPEG));
    FreeImage_CloseMemory(stream);
    *texts = messages.Texts();
    return dib;
}

}  // namespace

// Every way of coding the JPEG library has, grey and colour, at odd sizes and
// with each kind of density; and a file padded before its end marker, which
// draws a remark and still decodes whole.
TEST(SmallJpeg, EveryCopyTakenGivesTheImageLibrarysBitmapAndRemarks)
{
    ASSERT_TRUE(ImageLibraryLoaded());
    const Writing writings[] = {
        {.name = "baseline 4:2:0"},
        {.name = "4:4:4 at quality 95", .lumaAcross = 1, .lumaDown = 1, .quality = 95},
        {.name = "4:2:2", .lumaAcross = 2, .lumaDown = 1},
        {.name = "4:4:0", .lumaAcross = 1, .lumaDown = 2},
        {.name = "progressive", .progressive = true},
        {.name = "optimised, restart every 3 MCUs", .optimized = true, .restartMcus = 3},
        {.name = "arithmetic", .arithmetic = true},
        {.name = "progressive arithmetic", .progressive = true, .arithmetic = true},
        {.name = "grey", .space = JCS_GRAYSCALE, .lumaAcross = 1, .lumaDown = 1},
        {.name = "grey progressive", .space = JCS_GRAYSCALE, .lumaAcross = 1, .lumaDown = 1, .progressive = true},
        {.name = "RGB without the colour transform", .space = JCS_RGB, .lumaAcross = 1, .lumaDown = 1},
        {.name = "333 x 217", .width = 333, .height = 217},
        {.name = "1 x 1", .width = 1, .height = 1},
        {.name = "512 x 3", .width = 512, .height = 3},
        {.name = "3 x 512, 4:2:2", .width = 3, .height = 512, .lumaAcross = 2, .lumaDown = 1},
        {.name = "300 dots an inch", .densityUnit = 1, .xDensity = 300, .yDensity = 150},
        {.name = "118 dots a centimetre", .densityUnit = 2, .xDensity = 118, .yDensity = 59},
        {.name = "an aspect only", .densityUnit = 0, .xDensity = 2, .yDensity = 1},
    };
    for (const Writing& w : writings)
        for (const bool padded : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (padded ? ", padded before its end marker" : ""));
            QByteArray file = Written(w);
            if (padded)
                file.insert(file.size() - 2, QByteArray(8, '\0'));
            const QByteArray copy = JpegWithoutMetadata(file);
            ASSERT_FALSE(copy.isEmpty());
            QStringList remarks, texts;
            const std::optional<Dib> ours = DecodeSmallJpegCopy(copy, &remarks);
            Dib library = LibraryDecoding(copy, &texts);
            ASSERT_TRUE(ours.has_value());
            ASSERT_TRUE(*ours);
            ASSERT_TRUE(library);
            EXPECT_EQ(bitmapdifferences::Differences(*ours, library), QStringList());
            EXPECT_EQ(remarks.isEmpty(), !padded) << remarks.join(QLatin1Char('|')).toStdString();
            if (!texts.isEmpty())
                EXPECT_TRUE(texts.value(0).endsWith(remarks.value(0))) << texts.value(0).toStdString();
            // Through the in-program decoding, a whole picture either way.
            bool wide = true;
            PictureDamage damage = PictureDamage::None;
            Dib read = DecodeCopyHere(copy, FIF_JPEG, &wide, &damage);
            EXPECT_EQ(damage, PictureDamage::None);
            EXPECT_TRUE(read);
            FreeDib(read);
            FreeDib(*ours);
            FreeDib(library);
        }
}

// A CMYK picture and one past a small picture's side are left to the image
// library, which still decodes them in the in-program reading; a copy cut in
// its scan is decoded with the library's remark and refused as cut short.
TEST(SmallJpeg, WhatItDoesNotTakeIsTheImageLibrarysAndACutCopyIsRefused)
{
    ASSERT_TRUE(ImageLibraryLoaded());
    for (const Writing& w : {Writing{.name = "CMYK", .space = JCS_CMYK, .lumaAcross = 1, .lumaDown = 1},
                             Writing{.name = "513 x 20", .width = 513, .height = 20}}) {
        SCOPED_TRACE(w.name);
        const QByteArray copy = JpegWithoutMetadata(Written(w));
        ASSERT_FALSE(copy.isEmpty());
        QStringList remarks;
        EXPECT_FALSE(DecodeSmallJpegCopy(copy, &remarks).has_value());
        if (w.width <= kSmallPictureSide) {
            bool wide = true;
            Dib read = DecodeCopyHere(copy, FIF_JPEG, &wide);
            EXPECT_TRUE(read);
            EXPECT_EQ(FreeImage_GetBPP(read), 24u);
            FreeDib(read);
        }
    }
    const QByteArray whole = JpegWithoutMetadata(Written({.name = "cut"}));
    const QByteArray cut = whole.left(whole.size() * 2 / 3);
    QStringList remarks;
    const std::optional<Dib> ours = DecodeSmallJpegCopy(cut, &remarks);
    ASSERT_TRUE(ours.has_value());
    FreeDib(*ours);
    EXPECT_FALSE(remarks.isEmpty());
    bool wide = false;
    PictureDamage damage = PictureDamage::None;
    EXPECT_FALSE(DecodeCopyHere(cut, FIF_JPEG, &wide, &damage));
    EXPECT_EQ(damage, PictureDamage::EndsEarly);
}

}  // namespace smalljpeg_tests
