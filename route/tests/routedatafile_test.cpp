// The route data file writer: the old file survives a full disk, the KML labels
// and coordinates keep "." under a decimal-comma locale, icon paths are escaped
// UTF-8, and the header's float texts are the floats' own shortest texts.
#include "route/routedatafile.h"

#include "network/netmodel.h"
#include "runtime/programfolder.h"
#include "testing/fulldisk.h"
#include "testing/killedsave.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

namespace {

QString WriteKml(const QString& path)
{
    RouteDataWriter w;
    EXPECT_TRUE(w.Open(path));
    RouteDataHeader h;
    h.routeFile = "/data/trip <1> & 2.plt";
    h.caption = "Маршрутне радіопокриття";
    w.WriteHeader(h);
    RouteDataRow row;
    row.lat = 48.1173f;
    row.lon = 11.516667f;
    row.height = 500;
    w.WriteRow(row);
    w.CloseTrack();
    w.WritePlacemark(48.1173f, 11.516667f, 510, -2.9, -85.24);
    EXPECT_TRUE(w.Finish());
    return QString::fromUtf8(testsupport::readBytes(path));
}

TEST(RouteDataFile, KmlKeepsPointsUnderACommaLocaleAndEscapesNames)
{
    const QString folder = testsupport::scratchDir() + "/Програма & <dots>";
    QDir().mkpath(folder);
    const QString savedFolder = ProgramFolder();
    SetProgramFolder(folder);
    NetLineStyle = {175, 181, 129};
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "uk_UA.UTF-8"))
        GTEST_SKIP() << "uk_UA.UTF-8 is not generated";
    QLocale::setDefault(QLocale(QStringLiteral("uk_UA")));
    const QString path = testsupport::scratchDir() + "/route.kml";
    const QString doc = WriteKml(path);
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(QLocale::c());
    SetProgramFolder(savedFolder);

    EXPECT_TRUE(doc.contains("<name>-85.2 dBm</name>"));
    EXPECT_TRUE(doc.contains("<styleUrl>#y</styleUrl>"));
    EXPECT_TRUE(doc.contains("<Point><coordinates>11.516667,48.117298,510 </coordinates></Point>"));
    EXPECT_TRUE(doc.contains("<Folder><name>trip &lt;1&gt; &amp; 2.plt</name>"));
    EXPECT_TRUE(doc.contains("/Програма &amp; &lt;dots&gt;/dot_g.png</Icon>"));
    int code = -1;
    testsupport::runProgram("xmllint", {"--noout", path}, &code);
    EXPECT_EQ(code, 0);
}

TEST(RouteDataFile, HeaderFloatsAreTheirShortestTexts)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ShortestFloatText(48.1173f), "48.1173");
    EXPECT_EQ(ShortestFloatText(-0.5f), "-0.5");
}

TEST(RouteDataFile, FullDiskKeepsTheOldFile)
{
    testsupport::FullDisk disk;
    const QString path = disk.dir() + "/RouteData.txt";
    ASSERT_TRUE(testsupport::writeBytes(path, "old table\r\n"));
    disk.fill();
    RouteDataWriter w;
    if (w.Open(path)) {
        w.WriteHeader({});
        RouteDataRow row;
        for (int i = 0; i < 50000; ++i)
            w.WriteRow(row);
        EXPECT_FALSE(w.Finish());
    }
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("old table\r\n"));
}

// A route job's data file killed as it is put in place keeps the old file; the next
// job's file clears what it left. A place no file can be written is told at the start.
TEST(RouteDataFile, AKilledWriteLeavesNothingTheNextWriteKeeps)
{
    const QString folder = testsupport::scratchDir() + "/routedata";
    QDir().mkpath(folder);
    const QString path = folder + "/RouteData.txt";
    ASSERT_TRUE(testsupport::writeBytes(path, "old table\r\n"));
    const auto write = [&path] {
        RouteDataWriter w;
        if (!w.Open(path))
            return false;
        w.WriteHeader({});
        w.WriteRow(RouteDataRow{});
        return w.Finish();
    };
    ASSERT_TRUE(testsupport::SaveKilledInside([&] { write(); }));
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("old table\r\n"));
    EXPECT_EQ(testsupport::NamesIn(folder).size(), 2);
    ASSERT_TRUE(write());
    EXPECT_EQ(testsupport::NamesIn(folder), QStringList{"RouteData.txt"});
    EXPECT_TRUE(testsupport::readBytes(path).endsWith("\t1\r\n"));

    RouteDataWriter w;
    EXPECT_FALSE(w.Open(folder + "/no/such/folder/RouteData.txt"));
    EXPECT_FALSE(w.Open(folder));
}

}  // namespace
