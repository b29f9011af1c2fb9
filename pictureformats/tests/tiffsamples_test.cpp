// Pictures whose samples the image library reads otherwise than the outside
// readers do (TIFF half floats, 12 and 16-bit palette indices, 4-bit colour;
// BMP bit fields of other masks; XBMs after a comment or an empty line;
// small palette PICTs; 16-bit PAM and SGI samples; TGA colour maps of 15-bit entries or that start past
// index 0, or past their length; TIFF samples of 20 and 24 bits; XPM colours
// of 3 or 4 hex digits a channel; an icon whose table holds fewer colours than its depth; a PNG's
// gamma; a 32-bit Sun raster of an odd width; a TIFF's associated alpha), or
// refuses (a PCX of one row; small palette PICTs), opened as the program opens them and
// through the decoder process: pixel for pixel as ImageMagick reads them. And
// files ImageMagick refuses or warns of, or whose data cannot fill the
// picture (a colour index past the colour table of a PNG, GIF, BMP,
// colour-mapped TGA or icon; a JPEG-compressed TIFF cut short or whose
// strip's JPEG picture is narrower; a run-length coded BMP that ends before
// its last row; TGA packets past the picture's end; a palette PSD, or one
// whose width its rows cannot fill; a PICT cut in its colour table, or whose
// short rows are followed by an opcode longer than the file; an icon of 3
// bits a pixel): refused in both routes. The files and ImageMagick's
// reading of each are in tests/data/tiff/ and tests/data/samples/
// (make-tiff.sh and make-samples.sh there).
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QFile>
#include <QSize>
#include <gtest/gtest.h>
#include <zlib.h>

namespace tiffsamples_tests {
namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/");

// The picture read as the program reads it, as 8-bit samples, rows top first:
// one a pixel (grey) or three (RGB); empty when refused.
QByteArray ReadAsSamples(const QString& path, int perPixel, const PictureReadOptions& options, QSize* size)
{
    const DecodedPicture read = ReadPictureHere(path, options);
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

// The file at name under the test data, unpacked into the scratch folder when
// it is kept gzipped (NAME.gz).
QString Unpacked(const QString& name)
{
    if (!name.endsWith(QLatin1String(".gz")))
        return kData + name;
    const QString path = testsupport::scratchDir() + "/" + name.section('/', -1).chopped(3);
    gzFile in = gzopen(QFile::encodeName(kData + name).constData(), "rb");
    QByteArray bytes;
    char block[1 << 16];
    for (int got; in && (got = gzread(in, block, sizeof block)) > 0;)
        bytes.append(block, got);
    if (in)
        gzclose(in);
    testsupport::writeBytes(path, bytes);
    return path;
}

}  // namespace

// Grey samples of 16-bit floats as ImageMagick reads them, as the 32-bit ones
// of the same values are: below 0 black, 0 to 1 the grey between, from 1 on
// white (not the floats' bits read as 16-bit integers). 12-bit palette
// indices through their colour map, the scaled ones that name colours past
// the ones the picture was made with among them. The others as the table says.
TEST(TiffSamples, PicturesTheLibraryReadsOtherwiseOpenAsImageMagickReadsThemInEitherRoute)
{
    const struct {
        const char* file;
        const char* reading;   // null: ImageMagick refuses it, and so does the program
        int perPixel;
        QSize size;
    } cases[] = {
        {"tiff/half.tif", "tiff/half.gray", 1, {5, 3}},
        {"tiff/float.tif", "tiff/float.gray", 1, {5, 3}},
        {"tiff/palette12.tif", "tiff/palette12.rgb", 3, {6, 4}},
        {"tiff/palette12-scaled.tif", "tiff/palette12-scaled.rgb", 3, {6, 4}},
        // Refused as unreadable before.
        {"samples/palette16.tif.gz", "samples/palette16.rgb", 3, {7, 5}},
        {"samples/rgb4.tif", "samples/rgb4.rgb", 3, {7, 5}},
        {"samples/grey4.tif", "samples/grey4.rgb", 3, {7, 5}},
        {"samples/commented.xbm", "samples/commented.rgb", 3, {7, 5}},
        // Read in other colours before: the decoder's library took every
        // 32-bit pixel for blue, green and red bytes.
        {"samples/swapped.bmp", "samples/swapped.rgb", 3, {7, 5}},
        {"samples/ten-bits.bmp", "samples/ten-bits.rgb", 3, {7, 5}},
        {"samples/rgb565.bmp", "samples/rgb565.rgb", 3, {7, 5}},
        {"samples/argb4444.bmp", "samples/argb4444.rgb", 3, {7, 5}},
        // Read a pixel shifted before, by the library.
        {"samples/palette5x3.pict", "samples/palette5x3.rgb", 3, {5, 3}},
        // Opened all black, or in grey levels, before.
        {"samples/cut-jpeg.tif", nullptr, 3, {}},
        {"samples/cut-ycbcr-jpeg.tif", nullptr, 3, {}},
        {"samples/half-strip-jpeg.tif", nullptr, 3, {}},
        {"samples/past-table.png", nullptr, 3, {}},
        {"samples/past-table.gif", nullptr, 3, {}},
        {"samples/no-table.gif", nullptr, 3, {}},
        {"samples/past-table-rle8.bmp", nullptr, 3, {}},
        {"samples/past-table-8.bmp", nullptr, 3, {}},
        {"samples/past-table-cmap.tga", nullptr, 3, {}},
        {"samples/past-table.ico", nullptr, 3, {}},
        {"samples/early-end-rle8.bmp", nullptr, 3, {}},
        // TGA: runs and a raw packet past the picture's end (opened all black
        // before), an index past the map in a run (opened as map colour 0);
        // a map whose first entry is past 0 (indices past its length shown as
        // grey levels), a map of 15-bit entries (refused).
        {"samples/run-past-end.tga", nullptr, 3, {}},
        {"samples/raw-past-end.tga", nullptr, 3, {}},
        {"samples/run-past-map.tga", nullptr, 3, {}},
        {"samples/map-from-3.tga", "samples/map-from-3.rgb", 3, {4, 3}},
        {"samples/map15.tga", "samples/map15.rgb", 3, {4, 3}},
        // A JPEG-compressed TIFF whose strip's JPEG picture is narrower than
        // the TIFF (the rest opened black).
        {"samples/narrow-strip-jpeg.tif", nullptr, 3, {}},
        // PSD: a palette one (its indices opened as grey levels), run-length
        // coded ones whose width says four times their rows' (opened as wide).
        {"samples/palette.psd", nullptr, 3, {}},
        {"samples/wide-grey.psd", nullptr, 3, {}},
        {"samples/wide-cmyk.psd", nullptr, 3, {}},
        // PICT: rows of fewer than 8 bytes written packed, read as they are,
        // an index past the table in the colour of index 0; one cut in its
        // colour table.
        {"samples/palette2x2.pict", "samples/palette2x2.rgb", 3, {2, 2}},
        {"samples/palette3x5.pict", "samples/palette3x5.rgb", 3, {3, 5}},
        {"samples/cut-table3x7.pict", nullptr, 3, {}},
        // Refused before: a PCX of one row, XBMs after a line comment or an
        // empty line.
        {"samples/one-row.pcx", "samples/one-row.rgb", 3, {77, 1}},
        {"samples/one-row-rgb.pcx", "samples/one-row-rgb.rgb", 3, {9, 1}},
        {"samples/line-comment.xbm", "samples/line-comment.rgb", 3, {7, 5}},
        {"samples/blank-line.xbm", "samples/blank-line.rgb", 3, {7, 5}},
        // An icon whose header says it uses 3 of its 16 colours (opened all
        // red), and one of 3 bits a pixel (its weighing shifted by -1).
        {"samples/three-colours.ico", "samples/three-colours.rgb", 3, {7, 5}},
        {"samples/three-bits.ico", nullptr, 3, {}},
        // A PNG whose gamma chunk says 0.7: its stored samples (the library
        // corrected them for its display before).
        {"samples/gamma07.png", "samples/gamma07.rgb", 3, {7, 5}},
        // A colour index past the table in every version of a BMP's header
        // and depth, rows as they are and run-length coded (those of a
        // version 4 or 5 header opened black before).
        {"samples/past-table-v3-4.bmp", nullptr, 3, {}},
        {"samples/past-table-v3-8.bmp", nullptr, 3, {}},
        {"samples/past-table-v3-rle4.bmp", nullptr, 3, {}},
        {"samples/past-table-v3-rle8.bmp", nullptr, 3, {}},
        {"samples/past-table-v4-4.bmp", nullptr, 3, {}},
        {"samples/past-table-v4-8.bmp", nullptr, 3, {}},
        {"samples/past-table-v4-rle4.bmp", nullptr, 3, {}},
        {"samples/past-table-v4-rle8.bmp", nullptr, 3, {}},
        {"samples/past-table-v5-4.bmp", nullptr, 3, {}},
        {"samples/past-table-v5-8.bmp", nullptr, 3, {}},
        {"samples/past-table-v5-rle4.bmp", nullptr, 3, {}},
        {"samples/past-table-v5-rle8.bmp", nullptr, 3, {}},
        // PICTs of short rows followed by an opcode whose length is more
        // than the file holds: ImageMagick refuses them for insufficient
        // data (opened, their pixels made up, before).
        {"samples/bilevel2x5.pict", nullptr, 3, {}},
        {"samples/insufficient2x7.pict", nullptr, 3, {}},
        {"samples/insufficient3x9.pict", nullptr, 3, {}},
        // 16-bit samples brought down as a PNG's and a TIFF's are (one level
        // off before).
        {"samples/rgb16.pam", "samples/rgb16-pam.rgb", 3, {7, 5}},
        {"samples/grey16.pam", "samples/grey16-pam.rgb", 3, {7, 5}},
        {"samples/rgb16.sgi", "samples/rgb16-sgi.rgb", 3, {7, 5}},
        // Colour-mapped TGA of 8-bit (grey) map entries (refused before).
        {"samples/map8.tga", "samples/map8.rgb", 3, {4, 3}},
        {"samples/map8-packets.tga", "samples/map8-packets.rgb", 3, {4, 3}},
        // PCX one pixel wide, of lines of an odd number of bytes, and of every
        // layout of planes and depths (refused before).
        {"samples/one-wide.pcx", "samples/one-wide.rgb", 3, {1, 9}},
        {"samples/one-wide-rgb.pcx", "samples/one-wide-rgb.rgb", 3, {1, 7}},
        {"samples/odd-line.pcx", "samples/odd-line.rgb", 3, {5, 9}},
        {"samples/planes1x1-1wide.pcx", "samples/planes1x1-1wide.rgb", 3, {1, 9}},
        {"samples/planes1x1-11wide.pcx", "samples/planes1x1-11wide.rgb", 3, {11, 9}},
        {"samples/planes1x2-1wide.pcx", "samples/planes1x2-1wide.rgb", 3, {1, 9}},
        {"samples/planes1x2-11wide.pcx", "samples/planes1x2-11wide.rgb", 3, {11, 9}},
        {"samples/planes1x3-1wide.pcx", "samples/planes1x3-1wide.rgb", 3, {1, 9}},
        {"samples/planes1x3-11wide.pcx", "samples/planes1x3-11wide.rgb", 3, {11, 9}},
        {"samples/planes1x4-1wide.pcx", "samples/planes1x4-1wide.rgb", 3, {1, 9}},
        {"samples/planes1x4-11wide.pcx", "samples/planes1x4-11wide.rgb", 3, {11, 9}},
        {"samples/planes2x1-1wide.pcx", "samples/planes2x1-1wide.rgb", 3, {1, 9}},
        {"samples/planes2x1-11wide.pcx", "samples/planes2x1-11wide.rgb", 3, {11, 9}},
        {"samples/planes4x1-1wide.pcx", "samples/planes4x1-1wide.rgb", 3, {1, 9}},
        {"samples/planes4x1-11wide.pcx", "samples/planes4x1-11wide.rgb", 3, {11, 9}},
        // TIFF of samples of 20 and 24 bits, grey and RGB (refused before);
        // the 24-bit ones as ImageMagick reads the picture they were written
        // from (it reads their samples as 32-bit ones, running into the next).
        {"samples/grey24.tif", "samples/grey24.rgb", 3, {7, 5}},
        {"samples/grey24-msb.tif", "samples/grey24-msb.rgb", 3, {7, 5}},
        {"samples/rgb24.tif", "samples/rgb24.rgb", 3, {7, 5}},
        {"samples/grey20.tif", "samples/grey20.rgb", 3, {7, 5}},
        {"samples/rgb20.tif", "samples/rgb20.rgb", 3, {7, 5}},
        // Colour-mapped TGA whose map's first entry is past its length (not
        // told as a picture before); indices below the map's first entry,
        // which ImageMagick shows black, have no colour in the file.
        {"samples/map-past-length.tga", "samples/map-past-length.rgb", 3, {7, 5}},
        {"samples/map-past-length-packets.tga", "samples/map-past-length-packets.rgb", 3, {7, 5}},
        {"samples/below-map.tga", nullptr, 3, {}},
        // XPM colours of 4 and 3 hex digits a channel, brought down as 16-bit
        // samples are (the library kept their top 8 bits: one level off),
        // in a palette's few colours and in more than a palette holds.
        {"samples/rgb16.xpm", "samples/rgb16-xpm.rgb", 3, {7, 5}},
        {"samples/many16.xpm", "samples/many16-xpm.rgb", 3, {17, 17}},
        {"samples/rgb12.xpm", "samples/rgb12-xpm.rgb", 3, {7, 5}},
        // A 32-bit Sun raster of an odd width (opened sheared before), a
        // TIFF of colour with an associated alpha (shown premultiplied
        // before), palette PICTs of 3 and 5 colours (refused before); one
        // whose data ImageMagick finds insufficient, refused as it is there.
        {"samples/rgba32-odd.ras", "samples/rgba32-odd.rgb", 3, {7, 3}},
        {"samples/associated-alpha.tif", "samples/associated-alpha.rgb", 3, {7, 5}},
        {"samples/palette5x2-3.pict", "samples/palette5x2-3.rgb", 3, {5, 2}},
        {"samples/palette5x2-5.pict", "samples/palette5x2-5.rgb", 3, {5, 2}},
        {"samples/palette6x7-3.pict", nullptr, 3, {}},
    };
    for (const auto& c : cases) {
        const QString path = Unpacked(QString::fromLatin1(c.file));
        const QByteArray outside = c.reading ? testsupport::readBytes(kData + c.reading) : QByteArray();
        if (c.reading)
            ASSERT_EQ(outside.size(), c.perPixel * c.size.width() * c.size.height()) << c.reading;
        for (const bool decoderOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (decoderOnly ? " through the decoder" : " as the program opens it"));
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            QSize size;
            const QByteArray ours = ReadAsSamples(path, c.perPixel, options, &size);
            if (!c.reading) {
                EXPECT_TRUE(ours.isEmpty()) << "opened";
                continue;
            }
            if (ours.isEmpty()) {
                ADD_FAILURE() << "refused";
                continue;
            }
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(ours.toHex(' '), outside.toHex(' '));
        }
    }
}

}  // namespace tiffsamples_tests
