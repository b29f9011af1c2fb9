/*
 * Runs PngToJpeg on small real files and checks the bytes and files left behind, covering
 * conversion over the same path, conversion to a second path, and failures that must leave the
 * input unchanged.
 */
#include "picture/picturefile.h"
#include "testing/testsupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QString writePng(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor(20, 200, 90, 128));
    // The explicit format overrides the suffix, so a path ending in .jpg still receives PNG data.
    // ASSERT_TRUE cannot be used here because the function returns a value.
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

}

TEST(PngToJpeg, ReplacesPngInPlaceAndKeepsSize)
{
    const QString p = writePng(scratchDir() + "/tile.jpg", 37, 21);
    ASSERT_TRUE(PngToJpeg(p, p));
    const QByteArray bytes = readBytes(p);
    ASSERT_GE(bytes.size(), 2);
    // Where char is signed, 0xFF reads back as -1 and would not equal 255 without the cast.
    EXPECT_EQ(uchar(bytes[0]), 0xFF);
    EXPECT_EQ(uchar(bytes[1]), 0xD8);
    QImage back(p, "JPEG");
    EXPECT_EQ(back.size(), QSize(37, 21));
    EXPECT_FALSE(QFile::exists(p + ".part"));
}

TEST(PngToJpeg, WritesTargetAndRemovesSource)
{
    const QString d = scratchDir();
    writePng(d + "/a.png", 8, 9);
    ASSERT_TRUE(PngToJpeg(d + "/a.png", d + "/b.jpg"));
    EXPECT_FALSE(QFile::exists(d + "/a.png"));
    EXPECT_EQ(QImage(d + "/b.jpg", "JPEG").size(), QSize(8, 9));
}

TEST(PngToJpeg, LeavesFilesAloneOnFailure)
{
    const QString d = scratchDir();
    // Not a PNG at all.
    writeBytes(d + "/page.jpg", "<html>not found</html>");
    EXPECT_FALSE(PngToJpeg(d + "/page.jpg", d + "/page.jpg"));
    EXPECT_EQ(readBytes(d + "/page.jpg"), QByteArray("<html>not found</html>"));
    // A PNG whose JPEG cannot be written keeps the PNG.
    writePng(d + "/keep.png", 4, 4);
    const QByteArray before = readBytes(d + "/keep.png");
    // The target's parent folders were not created, so decoding succeeds but writing cannot.
    EXPECT_FALSE(PngToJpeg(d + "/keep.png", d + "/no/such/folder/x.jpg"));
    EXPECT_EQ(readBytes(d + "/keep.png"), before);
}
