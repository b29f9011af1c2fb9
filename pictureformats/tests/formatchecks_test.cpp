// The weighing of picture files by their format: the bounds of headers, the
// checks of each format's coded data, a file's type from its bytes.
#include "pictureformats/format_gif.h"
#include "pictureformats/formats.h"
#include "pictureformats/tests/wholepictures.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

TEST(PictureCheckTest, BoundsOfHostileHeadersDoNotWrap)
{
    using namespace wholepicture;
    // The weighing of bytes alone (no file), as a fuzzer calls it: every header
    // below declares more than its bytes, whatever its figures multiply to.
    const struct {
        FREE_IMAGE_FORMAT fif;
        QByteArray bytes;
        bool cannotBeWhole;
    } cases[] = {
        {FIF_BMP, Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32), true},
        {FIF_BMP, Bmp(0x7FFFFFFF, INT_MIN, 32), true},
        {FIF_BMP, Bmp(1, 1, 24, 58), false},
        {FIF_BMP, Bmp(1, 1, 24, 57), false},   // the last row's padding byte may be missing
        {FIF_BMP, Bmp(1, 1, 24, 56), true},
        {FIF_PPMRAW, QByteArray("P6 99999999999999999999 99999999999999999999 65535\n") + QByteArray(60, '\x11'), true},
        {FIF_PGMRAW, QByteArray("P5 3 2 70000\n") + QByteArray(12, '\x11'), true},
        {FIF_PGMRAW, QByteArray("P5 3 2 65535\n") + QByteArray(12, '\x11'), false},
        {FIF_PFM, QByteArray("Pf 99999999999 99999999999 1.0\n") + QByteArray(60, '\0'), true},
        {FIF_PFM, QByteArray("Pf 3 2 1.0\n") + QByteArray(24, '\0'), false},
        {FIF_PCX, PcxHeader(65535, 65535, 65535, 200), true},
        // 4 x 2 pixels of 8 bits, each line 4 bytes, then the 256 colours: whole,
        // one byte short, and overlapping the lines' last byte.
        {FIF_PCX, PcxHeader(4, 2, 4, 136) + '\x0C' + QByteArray(768, '\0'), false},
        {FIF_PCX, (PcxHeader(4, 2, 4, 136) + '\x0C' + QByteArray(768, '\0')).chopped(1), true},
        {FIF_PCX, PcxHeader(4, 2, 4, 135) + '\x0C' + QByteArray(768, '\0'), true},
        {FIF_WBMP, QByteArray::fromHex("0000ffffff7fffffff7f") + QByteArray(60, '\0'), true},
        {FIF_WBMP, QByteArray::fromHex("00000903") + QByteArray(6, '\0'), false},   // 9 x 3: 2 bytes a row
        {FIF_WBMP, QByteArray::fromHex("00000903") + QByteArray(5, '\0'), true},
        {FIF_SGI, QByteArray::fromHex("01da000100030fa00fa00003") + QByteArray(500, '\0'), true},
        {FIF_TARGA, QByteArray::fromHex("000002000000000000000000ffffffff1800") + QByteArray(60, '\0'), true},
        {FIF_TIFF, Tiff(0xFFFFFFFF, 0xFFFFFFFF, 8, 0xFFFFFFFF, {200}, {0xFFFFFFF0}, 300), true},
        {FIF_TIFF, Tiff(0xFFFFFFFF, 0xFFFFFFFF, 8, 1, {200, 201}, {1, 1}, 300), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(PictureCannotBeWhole(c.fif, buffer), c.cannotBeWhole);
    }
}

TEST(PictureCheckTest, APortableArbitraryMapIsWeighedByItsHeader)
{
    const QByteArray rgb = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    const struct {
        const char* name;
        QByteArray bytes;
        QSize declared;
        bool cannotHold;
    } cases[] = {
        {"whole", rgb + QByteArray(18, '\x40'), {3, 2}, false},
        {"one byte short", rgb + QByteArray(17, '\x40'), {3, 2}, true},
        {"16-bit samples, 8-bit's bytes", QByteArray(rgb).replace("255", "65535") + QByteArray(18, '\x40'), {3, 2}, true},
        {"comments, any order", "P7\n# made here\nHEIGHT 2\nMAXVAL 1\nWIDTH 3\nDEPTH 1\nENDHDR\n" + QByteArray(6, '\x01'), {3, 2}, false},
        {"no end of header", "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n" + QByteArray(60, '\0'), {3, 2}, true},
        {"five samples a pixel", QByteArray(rgb).replace("DEPTH 3", "DEPTH 5") + QByteArray(30, '\0'), {3, 2}, true},
        {"no largest sample", QByteArray(rgb).replace("MAXVAL 255", "MAXVAL 0") + QByteArray(18, '\0'), {3, 2}, true},
        {"negative height", QByteArray(rgb).replace("HEIGHT 2", "HEIGHT -2") + QByteArray(18, '\0'), {}, true},
        {"sizes past any file", QByteArray(rgb).replace("WIDTH 3", "WIDTH 9999999999").replace("HEIGHT 2", "HEIGHT 9999999999") +
                                    QByteArray(60, '\0'), {}, true},
        {"too large, whole", QByteArray(rgb).replace("WIDTH 3", "WIDTH 13000").replace("HEIGHT 2", "HEIGHT 1") +
                                 QByteArray(39000, '\0'), {13000, 1}, false},
    };
    for (const auto& c : cases) {
        QByteArray copy = c.bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(DeclaredPictureSize(kFifPam, buffer), c.declared) << c.name;
        EXPECT_EQ(FileCannotHoldPicture(kFifPam, buffer), c.cannotHold) << c.name;
    }
}

TEST(PictureCheckTest, AGifLackingOnlyItsTrailerIsToldFromACutOne)
{
    // The smallest whole GIF: a global colour table, a graphic control
    // extension, one 1 x 1 image and its coded pixels, the trailer.
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000" "00ffffff000000" "21f90401000000" "00"
                                               "2c00000000010001000002024401" "00" "3b");
    // The same with a local colour table of two colours for its image.
    QByteArray local = gif;
    local[local.indexOf(QByteArray::fromHex("2c000000000100010000")) + 9] = char(0x80);
    local.insert(local.indexOf(QByteArray::fromHex("020244")), QByteArray::fromHex("000000ff0000"));
    const struct {
        const char* name;
        QByteArray bytes;
        bool lacksOnlyTrailer;
    } cases[] = {
        {"whole", gif, false},
        {"no trailer", gif.chopped(1), true},
        {"local table, no trailer", local.chopped(1), true},
        {"no end of the coded pixels", gif.chopped(2), false},
        {"cut in the coded pixels", gif.chopped(3), false},
        {"cut in the extension", gif.left(gif.indexOf(QByteArray::fromHex("2c")) - 2), false},
        {"no image", gif.left(gif.indexOf(QByteArray::fromHex("2c"))), false},
        {"cut in the local table", local.left(local.indexOf(QByteArray::fromHex("ff000002"))), false},
        {"not a GIF", QByteArray("GIF90a") + gif.mid(6).chopped(1), false},
    };
    for (const auto& c : cases) {
        QByteArray copy = c.bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(GifLacksOnlyItsTrailer(buffer), c.lacksOnlyTrailer) << c.name;
    }
}

TEST(PictureCheckTest, AJpeg2000CodestreamWhosePacketsCannotCoverItsPictureIsRefused)
{
    using namespace wholepicture;
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QImage img = Pattern(301, 203);
    // The same codestream with its picture and its one tile raised to side x
    // side in its header: its packets' headers are read for code-blocks the
    // picture never had.
    const auto raised = [](QByteArray j2k, quint32 side) {
        if (j2k.size() < 40)
            return QByteArray();
        for (const int at : {8, 12, 24, 28})
            qToBigEndian<quint32>(side, j2k.data() + at);
        for (const int at : {16, 20, 32, 36})
            qToBigEndian<quint32>(0, j2k.data() + at);
        return j2k;
    };
    const QByteArray plain = Converted(img, {"-define", "jp2:quality=30"}, "j2k");
    const QByteArray layered = Converted(img, {"-define", "jp2:quality=20,30,40"}, "j2k");
    const QByteArray resolutions = Converted(img, {"-define", "jp2:number-resolutions=3"}, "j2k");
    const QByteArray rlcp = Converted(img, {"-define", "jp2:progression-order=RLCP", "-define", "jp2:quality=20,40"}, "j2k");
    const QByteArray grey = Converted(img, {"-colorspace", "Gray", "-define", "jp2:quality=30"}, "j2k");
    const struct {
        const char* name;
        QByteArray bytes;
        bool cannotHold;
    } cases[] = {
        {"whole", plain, false},
        {"whole, three layers", layered, false},
        {"whole, three resolutions", resolutions, false},
        {"whole, resolutions before layers", rlcp, false},
        {"whole, grey", grey, false},
        {"whole, in a JP2 file", Converted(img, {"-define", "jp2:quality=30"}, "jp2"), false},
        {"raised to 4000 x 4000", raised(plain, 4000), true},
        {"raised to 12000 x 12000", raised(plain, 12000), true},
        {"three layers raised", raised(layered, 4000), true},
        {"resolutions before layers raised", raised(rlcp, 4000), true},
        {"grey raised", raised(grey, 12000), true},
        {"cut at two thirds", plain.left(plain.size() * 2 / 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        QByteArray copy = c.bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        const FREE_IMAGE_FORMAT fif = c.bytes.startsWith(QByteArray("\xFF\x4F\xFF\x51", 4)) ? FIF_J2K : FIF_JP2;
        EXPECT_EQ(FileCannotHoldPicture(fif, buffer), c.cannotHold);
    }
}

// A Sun raster of byte runs (0x80 n v: v n + 1 times; 0x80 0: 0x80 itself) is
// followed to its last pixel: runs that stop short of it, or a run cut by the
// end of the file, cannot hold the picture.
TEST(PictureCheckTest, SunRasterRunsAreFollowedToTheLastPixel)
{
    // 4 x 1 pixels of 8 bits: a row of 4 bytes.
    const QByteArray header = QByteArray::fromHex("59a66a95" "00000004" "00000001" "00000008"
                                                  "00000000" "00000002" "00000000" "00000000");
    const struct {
        const char* data;
        bool cannotHold;
    } cases[] = {
        {"800305", false},       // one run of 4
        {"0180000203", false},   // a byte, 0x80 itself, two bytes
        {"8002050600", false},   // a run of 3 and a byte, more after the picture
        {"800205", true},        // a run of 3: one pixel short
        {"01020380", true},      // a run cut at the end of the file
        {"0102038002", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        QBuffer buffer;
        buffer.setData(header + QByteArray::fromHex(c.data));
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(FileCannotHoldPicture(FIF_RAS, buffer), c.cannotHold);
    }
}

// A small file's type is read from its bytes in memory: the same type as from
// the file, for every format the tests keep, a map with no magic number named
// by its extension, and the portable arbitrary map.
TEST(PictureCheckTest, AFilesTypeFromItsBytesIsItsTypeFromTheFile)
{
    const QString dir = testsupport::scratchDir();
    QStringList paths;
    for (const QFileInfo& f : QDir(QStringLiteral(OVX_TEST_DATA_DIR "/hostile")).entryInfoList(QDir::Files))
        paths << f.absoluteFilePath();
    // A 16 x 2 wireless bitmap: type 0, fixed header 0, the sides, its rows.
    const QByteArray wbmp = QByteArray("\x00\x00\x10\x02", 4) + QByteArray(4, '\xAA');
    ASSERT_TRUE(testsupport::writeBytes(dir + "/map.wbmp", wbmp));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/map.bin", wbmp));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/map.pam",
                                        "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + QByteArray(6, '\x40')));
    paths << dir + "/map.wbmp" << dir + "/map.bin" << dir + "/map.pam";
    int known = 0;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const FREE_IMAGE_FORMAT fromFile = PictureFileType(path, path);
        EXPECT_EQ(PictureBytesType(f.readAll(), path), fromFile);
        known += fromFile != FIF_UNKNOWN;
    }
    EXPECT_GE(known, 50);
    EXPECT_EQ(PictureFileType(dir + "/map.wbmp", dir + "/map.wbmp"), FIF_WBMP);
    EXPECT_EQ(PictureFileType(dir + "/map.bin", dir + "/map.bin"), FIF_UNKNOWN);
    EXPECT_EQ(PictureFileType(dir + "/map.pam", dir + "/map.pam"), kFifPam);
}
