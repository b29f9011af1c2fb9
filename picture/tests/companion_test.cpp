// Reading picture companions.
#include "picture/companion.h"
#include "platform/codepage.h"
#include "platform/leadingnumber.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Writes small companion files to a scratch directory and checks what the readers take from them:
// the .dat and .adr forms in full, then just the corners, looked up from a picture's path. This
// helper stores the text as Windows-1251 and returns the path for the reader. The first number of
// a .dat is its kind, which decides how far down the file is read. Bad or missing lines do not
// make a read fail; the tests look for zeros, a flag, an error list or a corner count instead.
QString write(const QString& dir, const QString& name, const QString& text)
{
    QString path = dir + "/" + name;
    testsupport::writeBytes(path, StringToCp1251(text));
    return path;
}

TEST(CompanionTest, MapCompanionReadsMaxxBeforeMinx)
{
    QString dir = testsupport::scratchDir();
    QString path = write(dir, "x.dat",
                         "1\r\n30.5,50.25\r\n31.5,50.25\r\n31.5,49.75\r\n30.5,49.75\r\nКарта \"Київ\"\r\n"
                         "3\r\n420.5\r\n-12\r\n335\r\n30\r\n70\r\n9\r\n2\r\n1\r\n-5\r\n400\r\n120.5\r\n"
                         "\"/data/Об'єкти\"\r\n");
    PictureCompanion c;
    ASSERT_TRUE(ReadDatCompanion(path, c));
    EXPECT_EQ(c.Pictype, 1);
    EXPECT_FLOAT_EQ(c.lon[0], 30.5f);
    EXPECT_FLOAT_EQ(c.lat[2], 49.75f);
    EXPECT_EQ(c.Source, "Карта \"Київ\"") << "line 6 is taken whole";
    EXPECT_EQ(c.Mapmode, 3);
    EXPECT_FLOAT_EQ(c.maxx, 420.5f);
    EXPECT_FLOAT_EQ(c.minx, -12.0f);
    EXPECT_EQ(c.c1, 9);
    EXPECT_EQ(c.city, 1);
    EXPECT_FLOAT_EQ(c.hmoy, 120.5f);
    EXPECT_EQ(c.ObjDrive, "/data/Об'єкти");
}

TEST(CompanionTest, PerspectiveCompanionWithoutLine19AndBadLines)
{
    QString dir = testsupport::scratchDir();
    QString path = write(dir, "p.dat",
                         "2.5\n1,2\n3,4\n5,6\n7,8\n3-D\n1.5\n30\n45\n2\n1\n10\n200\n150\n400\n300\n2.5\n88\n");
    PictureCompanion c;
    ASSERT_TRUE(ReadDatCompanion(path, c));
    EXPECT_EQ(c.Pictype, 2) << "2.5 rounds to the even 2";
    EXPECT_FLOAT_EQ(c.amplx, 0) << "kind 2 stops after line 6";

    path = write(dir, "q.dat", "3\n1,2\n3,4\n5,6\n7,8\n3-D\n1.5\n30\n45\n2\n1\n10\n200\n150\n400\n300\n2.5\n88\n");
    ASSERT_TRUE(ReadDatCompanion(path, c));
    EXPECT_EQ(c.Pictype, 3);
    EXPECT_FLOAT_EQ(c.amplx, 1.5f);
    EXPECT_FLOAT_EQ(c.q3, 2.5f);
    EXPECT_FLOAT_EQ(c.hmoy, 88.0f);

    // A fresh companion, so that no value from the reads above can pass for one read here.
    PictureCompanion bad;
    path = write(dir, "b.dat", "1\nabc,2\n");
    ASSERT_TRUE(ReadDatCompanion(path, bad));
    EXPECT_EQ(bad.Pictype, 1);
    EXPECT_FLOAT_EQ(bad.lon[0], 0) << "a bad number is passed over";
    EXPECT_FLOAT_EQ(bad.lat[0], 2);
    EXPECT_FALSE(bad.sourceRead);
}

TEST(CompanionTest, LegacyAdrCompanion)
{
    QString dir = testsupport::scratchDir();
    PictureCompanion c;
    QStringList errors;
    ASSERT_TRUE(ReadAdrCompanion(write(dir, "a.adr", "Name\r\n74.0,45.5\r\n73.0,45.0\r\n"), c, errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(c.Pictype, 2);
    EXPECT_EQ(c.Source, "Name");
    // The file gives two opposite corners with west longitudes as positive numbers. The reader
    // negates them and builds four corners, going round from the top left: 74.0 and 73.0 become
    // -74, -73, -73, -74.
    const float expect[4][2] = {{-74, 45.5f}, {-73, 45.5f}, {-73, 45.0f}, {-74, 45.0f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(c.lon[k], expect[k][0]) << k;
        EXPECT_FLOAT_EQ(c.lat[k], expect[k][1]) << k;
    }
    PictureCompanion shortOne;
    ASSERT_TRUE(ReadAdrCompanion(write(dir, "s.adr", "Name\r\n74.0,x\r\n"), shortOne, errors));
    // The list was empty after the first read, so both entries come from this file.
    EXPECT_EQ(errors.size(), 2) << "a bad number and a missing line";
}

TEST(CompanionTest, CompanionNamesAndReadPictureCorners)
{
    EXPECT_EQ(CompanionPath("/a/x.bmp", "dat"), "/a/x.dat");
    EXPECT_EQ(CompanionPath("/a/x.jpeg", "dat"), "/a/x.dat");
    EXPECT_EQ(CompanionPath("/a/Maps/X.PNG", "sig"), "/a/Maps/X.sig");

    QString dir = testsupport::scratchDir();
    write(dir, "x.dat", "2\n10.5,50\n11,50\n11,49.5\n10.5,49.5\nsrc\n");
    for (const char* name : {"x.jpeg", "x.bmp"}) {
        // Corner k goes into element k, from 1 to 4, which is why the arrays have five elements;
        // the companion's own lon and lat start at 0. The pictures named here are never created,
        // as only the .dat beside them is read.
        float lats[5] = {0}, lons[5] = {0};
        EXPECT_EQ(ReadPictureCorners(dir + "/" + name, lats, lons), 2) << name;
        EXPECT_FLOAT_EQ(lons[1], 10.5f);
        EXPECT_FLOAT_EQ(lats[3], 49.5f);
    }
    write(dir, "z.dat", "  0 \n1,2\n");
    // Filled with 9 so that an untouched element can be told from one set to 0.
    float lats[5] = {9, 9, 9, 9, 9}, lons[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(ReadPictureCorners(dir + "/none.png", lats, lons), 0);
    EXPECT_FLOAT_EQ(lats[2], 9) << "a missing companion leaves the arrays";
    // The corners a companion gives are counted; one it does not give is 0,
    // never what the arrays held.
    int corners = -1;
    EXPECT_EQ(ReadPictureCorners(dir + "/z.png", lats, lons, &corners), 0);
    EXPECT_EQ(corners, 1);
    EXPECT_FLOAT_EQ(lons[1], 1);
    EXPECT_FLOAT_EQ(lats[1], 2);
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(lats[i] == 0 && lons[i] == 0) << "corner " << i;
    write(dir, "w.dat", "1\n1,2\n3\n5,6\n7,8\n");
    EXPECT_EQ(ReadPictureCorners(dir + "/w.png", lats, lons, &corners), 1);
    // Four corner lines, but the second is just "3", so 3 are counted.
    EXPECT_EQ(corners, 3) << "a line with one number gives no corner";
    EXPECT_EQ(ReadPictureCorners(dir + "/x.png", lats, lons, &corners), 2);
    EXPECT_EQ(corners, 4);
    EXPECT_EQ(CornersNeeded(1), 4);
    EXPECT_EQ(CornersNeeded(2), 4);
    EXPECT_EQ(CornersNeeded(0), 0);
    // Leading spaces are skipped and reading stops at the first character that cannot belong to
    // the number; with no number at all the result is 0.
    EXPECT_DOUBLE_EQ(LeadingNumber("  12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("x"), 0);
}

}  // namespace
