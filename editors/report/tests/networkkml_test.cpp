// The network KML: the whole document against a golden file, xmllint, od and ogrinfo
// as outside readers, the link colour rules, which stations, nets and pairs are
// written, and the file written whole.
#include "editors/report/networkkml.h"
#include "network/netmodel.h"
#include "testing/fulldisk.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <random>

namespace {

QString DataFile(const char* name) { return QStringLiteral(OVX_TEST_DATA_DIR "/") + QLatin1String(name); }

// The texts of the <name> lines, in order, entities left as written.
QStringList NameLines(const QByteArray& kml)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("^<name>(.*)</name>\r$"), QRegularExpression::MultilineOption);
    auto it = re.globalMatch(QString::fromUtf8(kml));
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// A project of 5 nets and 7 units that holds every selection case:
//  unit 4 lies at (0, 0), unit 5 has flags 0, unit 6 only icon bits (and no net);
//  net 1 (voice, shown) has members 1, 2, 3, 7 placed and 4, 5 not, with 2 and 3
//  both subordinates; net 2 (star, shown) links 2 and 3; net 3 is hidden; net 4 has
//  one entry; net 5 has two entries (one a role without membership) and one placed
//  member.
class NetworkKml : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNetData(5, 7, 2);
        LinkCache.Redim(5, 7);
        struct U {
            const char* name;
            float lon, lat, elevation;
            int16_t flags;
        };
        const U units[7] = {
            {"Alpha & <Co>", 30.5f, 50.25f, 100, 1},
            {"Гора \"Б\" '2'", 31.125f, 50.5f, 200, 1},
            {"  Charlie", 31.25f, 50.75f, 150.25f, 1},
            {"Zero", 0, 0, 10, 1},
            {"Off", 30.0f, 50.0f, 20, 0},
            {"Icon", 30.75f, 50.125f, 50, 4},
            {"Delta", 32.0f, 51.0f, 300, 1},
        };
        for (int u = 1; u <= 7; ++u) {
            const U& x = units[u - 1];
            Units(u).name = FixedText(QString::fromUtf8(x.name), kUnitNameLength);
            Units(u).lon = x.lon;
            Units(u).lat = x.lat;
            Units(u).elevation = x.elevation;
            Units(u).flags = x.flags;
        }
        RadioSystems(1).AntennaHeight = 10;
        RadioSystems(2).AntennaHeight = 3;
        Nets(1).name = FixedText(QStringLiteral("Net A"), kNetNameLength);
        Nets(2).name = FixedText(QStringLiteral("Мережа <Б>"), kNetNameLength);
        Nets(3).name = FixedText(QStringLiteral("Hidden"), kNetNameLength);
        Nets(4).name = FixedText(QStringLiteral("Lonely"), kNetNameLength);
        Nets(5).name = FixedText(QStringLiteral("Sparse"), kNetNameLength);
        Nets(1).Topology = 256;
        Nets(2).Topology = 256 + 1;
        Nets(3).Topology = 0;
        Nets(4).Topology = 256;
        Nets(5).Topology = 256 + 2;
        // Net 1: 1 commands on system 1 (10 m), 2 is subordinate at 30 m of its own,
        // 3 subordinate on system 2 (3 m), 7 commands on system 2; 4 and 5 are not placed.
        NetMember(1, 1) = 0x80;
        NetMember(1, 2) = 0x81;
        NetMemberHeight(1, 2) = 30;
        NetMember(1, 3) = 0x81;
        NetMemberSystem(1, 3) = 2;
        NetMember(1, 4) = 0x80;
        NetMember(1, 5) = 0x80;
        NetMember(1, 7) = 0x80;
        NetMemberSystem(1, 7) = 2;
        // Net 2: 2 on system 1 (10 m), 3 at 1.5 m of its own (below the 2 m floor).
        NetMember(2, 2) = 0x80;
        NetMember(2, 3) = 0x82;
        NetMemberHeight(2, 3) = 1.5f;
        // Net 3, hidden: still counts for the station heights (unit 1 at 50 m).
        NetMember(3, 1) = 0x80;
        NetMember(3, 2) = 0x80;
        NetMemberHeight(3, 1) = 50;
        NetMember(4, 1) = 0x80;
        NetMember(5, 1) = 0x80;
        NetMember(5, 6) = 0x02;
        NetLineStyle = {uint8_t(0x80 | 44), uint8_t(0x80 | 56), uint8_t(0x80)};
        // Relay quality (net, a, b) and direct margin (net, b, a) for a < b.
        SetLink(1, 1, 2, 50, 56);
        SetLink(1, 1, 3, 48, 44);
        SetLink(1, 1, 7, 0, 50);
        SetLink(1, 2, 7, 49, 0);
        SetLink(1, 3, 7, 99, 57);
        SetLink(2, 2, 3, 50, 45);
        SetLink(3, 1, 2, 50, 60);
    }
    void TearDown() override { LinkCache.Redim(1, 1); }
    static void SetLink(int net, int a, int b, uint8_t relay, uint8_t direct)
    {
        LinkCache.Set(net, a, b, relay);
        LinkCache.Set(net, b, a, direct);
    }
    QString WriteFile(int relayMode)
    {
        const QString path = testsupport::scratchDir() + QStringLiteral("/network.kml");
        EXPECT_TRUE(ExportKML(path, relayMode));
        return path;
    }
};

TEST_F(NetworkKml, WholeDocumentMatchesTheGoldenFile)
{
    const QByteArray golden = testsupport::readBytes(DataFile("network_relay.kml"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(NetworkKmlBytes(1), golden);
    EXPECT_EQ(testsupport::readBytes(WriteFile(1)), golden);
}

TEST_F(NetworkKml, OutsideReadersAcceptTheFile)
{
    const QString path = WriteFile(1);
    if (testsupport::haveTool(QStringLiteral("head")) && testsupport::haveTool(QStringLiteral("od"))) {
        const QByteArray head = testsupport::runProgram(QStringLiteral("head"), {QStringLiteral("-c3"), path});
        const QByteArray od = testsupport::runProgram(QStringLiteral("od"), {QStringLiteral("-An"), QStringLiteral("-tx1")},
                                                      nullptr, head);
        EXPECT_EQ(od.simplified(), QByteArray("ef bb bf"));
    }
    if (testsupport::haveTool(QStringLiteral("iconv"))) {
        int code = -1;
        testsupport::runProgram(QStringLiteral("iconv"),
                                {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("UTF-8"), path},
                                &code);
        EXPECT_EQ(code, 0);
    }
    if (testsupport::haveTool(QStringLiteral("xmllint"))) {
        int code = -1;
        testsupport::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &code);
        EXPECT_EQ(code, 0);
    }
    if (!testsupport::haveTool(QStringLiteral("ogrinfo")))
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    int code = -1;
    const QString out = QString::fromUtf8(
        testsupport::runProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path}, &code));
    ASSERT_EQ(code, 0) << out.toStdString();
    // Layers follow the folders: the stations, the nets' folder, then the shown nets with
    // more than one entry.
    QStringList layers;
    static const QRegularExpression layerRe(QStringLiteral("^Layer name: (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = layerRe.globalMatch(out); it.hasNext();)
        layers << it.next().captured(1).trimmed();
    EXPECT_EQ(layers, (QStringList{QStringLiteral("Станції"), QStringLiteral("Мережі"), QStringLiteral("Net A"), QStringLiteral("Мережа <Б>"),
                                   QStringLiteral("Sparse")}));
    // Stations: elevation + the largest antenna height over all the unit's nets, at least 2 m.
    for (const char* point : {"POINT Z (30.5 50.25 150)",      // 10, 50 (hidden net), 10, 10
                              "POINT Z (31.125 50.5 230)",     // 30, 10, 10
                              "POINT Z (31.25 50.75 153.25)",  // 3 and 1.5
                              "POINT Z (30.75 50.125 52)",     // no net: + 2
                              "POINT Z (32 51 303)"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(point))) << point;
    EXPECT_EQ(out.count(QStringLiteral("POINT Z")), 5);
    // Link ends: elevation + the height in that net, with no floor.
    EXPECT_TRUE(out.contains(QStringLiteral("LINESTRING Z (30.5 50.25 110,31.125 50.5 230)")));
    EXPECT_TRUE(out.contains(QStringLiteral("LINESTRING Z (30.5 50.25 110,32 51 303)")));
    EXPECT_TRUE(out.contains(QStringLiteral("LINESTRING Z (31.125 50.5 210,31.25 50.75 151.75)")));
    EXPECT_EQ(out.count(QStringLiteral("LINESTRING Z")), 6);
    // Names come back decoded: escaped and UTF-8 on the way out.
    EXPECT_TRUE(out.contains(QStringLiteral("Name (String) = Alpha & <Co>")));
    EXPECT_TRUE(out.contains(QStringLiteral("Name (String) = Гора \"Б\" '2'")));
    EXPECT_TRUE(out.contains(QStringLiteral("Name (String) = Alpha & <Co> - Гора \"Б\" '2'\n")));
}

TEST_F(NetworkKml, WhichStationsNetsAndPairsAreWritten)
{
    const QStringList names = NameLines(NetworkKmlBytes(1));
    const QStringList expected = {
        QStringLiteral("Станції"),
        // Station names keep the whole field, trailing blanks included; 4, 5 are left out.
        QStringLiteral("Alpha &amp; &lt;Co&gt;        "),
        QStringLiteral("Гора &quot;Б&quot; &apos;2&apos;        "),
        QStringLiteral("  Charlie           "),
        QStringLiteral("Icon                "),
        QStringLiteral("Delta               "),
        QStringLiteral("Мережі"),
        QStringLiteral("Net A                         "),
        // Pair names are trimmed; the two subordinates 2 and 3 get no pair.
        QStringLiteral("Alpha &amp; &lt;Co&gt; - Гора &quot;Б&quot; &apos;2&apos;"),
        QStringLiteral("Alpha &amp; &lt;Co&gt; - Charlie"),
        QStringLiteral("Alpha &amp; &lt;Co&gt; - Delta"),
        QStringLiteral("Гора &quot;Б&quot; &apos;2&apos; - Delta"),
        QStringLiteral("Charlie - Delta"),
        QStringLiteral("Мережа &lt;Б&gt;                    "),
        QStringLiteral("Гора &quot;Б&quot; &apos;2&apos; - Charlie"),
        // Net 3 is hidden, net 4 has one entry; net 5 has a folder with its name only.
        QStringLiteral("Sparse                        "),
    };
    EXPECT_EQ(names, expected);
}

// Indexes the tables do not hold are passed over: a system number naming no system
// gives no antenna height, and pairs beyond the link table get no line.
TEST_F(NetworkKml, IndexesOutsideTheTablesArePassedOver)
{
    NetMemberSystem(1, 7) = 9;
    const QByteArray kml = NetworkKmlBytes(1);
    EXPECT_TRUE(kml.contains("<coordinates>32,51,302 </coordinates>"));  // 300 + the 2 m floor
    EXPECT_TRUE(kml.contains("\r\n30.5,50.25,110 \r\n32,51,300 \r\n"));  // the link end has no floor
    LinkCache.Redim(1, 3);  // net 1, units 1 to 3 only
    const QByteArray shrunk = NetworkKmlBytes(1);
    EXPECT_EQ(NameLines(shrunk), NameLines(kml));
    EXPECT_EQ(shrunk.count("<LineString>"), 2);  // 1 - 2 and 1 - 3
    EXPECT_TRUE(shrunk.contains("<name>Alpha &amp; &lt;Co&gt; - Delta</name>\r\n</Placemark>"));
}

TEST_F(NetworkKml, EmptyUnitsStillWriteTheFolders)
{
    Units.Redim(0);
    EXPECT_EQ(NetworkKmlBytes(1),
              QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
                         "<Document>\r\n<Folder>\r\n<name>Станції</name>\r\n</Folder>\r\n"
                         "<Folder>\r\n<name>Мережі</name>\r\n</Folder>\r\n</Document>\r\n</kml>\r\n"));
}

TEST(NetworkKmlPlaced, FlagsAndPosition)
{
    InitNetData(1, 1, 1);
    struct Case {
        int16_t flags;
        float lon, lat;
        bool placed;
    } const cases[] = {
        {1, 30, 50, true},       {1, 0, 0, false},  {0, 30, 50, false}, {4, 30, 50, true},  // icon bits alone
        {int16_t(0x8000), 1, 1, true}, {1, 0, 50, true},  {1, 30, 0, true},
    };
    for (const Case& c : cases) {
        Units(1).flags = c.flags;
        Units(1).lon = c.lon;
        Units(1).lat = c.lat;
        EXPECT_EQ(UnitIsPlaced(1), c.placed) << c.flags << " " << c.lon << " " << c.lat;
    }
    EXPECT_FALSE(UnitIsPlaced(0));
    EXPECT_FALSE(UnitIsPlaced(2));
}

// One pair of a one-net project: the colour line for each mode, link entries,
// thresholds and switched classes.
TEST(NetworkKmlColours, ModeValueAndThresholds)
{
    InitNetData(1, 2, 1);
    LinkCache.Redim(1, 2);
    Nets(1).Topology = 256;
    for (int u = 1; u <= 2; ++u) {
        NetMember(1, u) = 0x80;
        Units(u).lon = 30.0f + u;
        Units(u).lat = 50;
    }
    constexpr uint8_t R = 0x80, Y = 0x80, G = 0x80;
    struct Case {
        int mode;
        uint8_t relay, direct;  // (1, 1, 2) and (1, 2, 1)
        uint8_t t1, t2;
        uint8_t on[3];          // bit 7 of the red, yellow and green entries
        const char* colour;     // nullptr: no line
    } const cases[] = {
        // With relaying: the relay entry, thresholds ignored.
        {1, 50, 0, 44, 56, {R, Y, G}, "00FF00"},
        {1, 99, 0, 44, 56, {R, Y, G}, "00FF00"},
        {1, 200, 0, 44, 56, {R, Y, G}, "00FF00"},  // compared unsigned
        {1, 48, 99, 44, 56, {R, Y, G}, "00FFFF"},
        {1, 1, 99, 44, 56, {R, Y, G}, "00FFFF"},
        {1, 0, 99, 44, 56, {R, Y, G}, "0000FF"},
        {1, 0, 99, 44, 56, {0, Y, G}, nullptr},
        {1, 48, 0, 44, 56, {R, 0, G}, nullptr},
        {1, 50, 0, 44, 56, {R, Y, 0}, nullptr},
        {1, 50, 0, 60, 70, {R, Y, G}, "00FF00"},
        // Direct paths: the direct entry against T1 and T2.
        {0, 0, 56, 44, 56, {R, Y, G}, "00FF00"},
        {0, 0, 99, 44, 56, {R, Y, G}, "00FF00"},
        {0, 0, 200, 44, 56, {R, Y, G}, "00FF00"},  // compared unsigned
        {0, 50, 44, 44, 56, {R, Y, G}, "0000FF"},
        {0, 50, 0, 44, 56, {R, Y, G}, "0000FF"},
        {0, 0, 50, 44, 56, {R, Y, G}, "00FFFF"},
        {0, 0, 45, 44, 56, {R, Y, G}, "00FFFF"},
        {0, 0, 55, 44, 56, {R, Y, G}, "00FFFF"},
        {0, 0, 50, 44, 56, {R, 0, G}, nullptr},
        {0, 0, 44, 44, 56, {0, Y, G}, nullptr},
        {0, 0, 56, 44, 56, {R, Y, 0}, nullptr},
        {2, 0, 56, 44, 56, {R, Y, G}, "00FF00"},   // any mode but 1 reads direct margins
        // Green, then red, then yellow: T1 >= T2 leaves no yellow.
        {0, 0, 49, 56, 50, {R, Y, G}, "0000FF"},
        {0, 0, 50, 56, 50, {R, Y, G}, "00FF00"},
    };
    for (const Case& c : cases) {
        LinkCache.Set(1, 1, 2, c.relay);
        LinkCache.Set(1, 2, 1, c.direct);
        // The thresholds share their bytes with the class switches.
        NetLineStyle = {uint8_t(c.on[0] | c.t1), uint8_t(c.on[1] | c.t2), c.on[2]};
        const QByteArray kml = NetworkKmlBytes(c.mode);
        const QString what = QStringLiteral("mode %1 relay %2 direct %3 T1 %4 T2 %5 on %6%7%8")
                                 .arg(c.mode).arg(c.relay).arg(c.direct).arg(c.t1).arg(c.t2)
                                 .arg(c.on[0] ? 'R' : '-').arg(c.on[1] ? 'Y' : '-').arg(c.on[2] ? 'G' : '-');
        EXPECT_EQ(kml.count("<Placemark>"), 3) << what.toStdString();
        if (c.colour) {
            EXPECT_TRUE(kml.contains("<Style><LineStyle><color>FF" + QByteArray(c.colour)
                                     + "</color><width>5</width></LineStyle></Style>\r\n<LineString>\r\n"))
                << what.toStdString();
        } else {
            EXPECT_TRUE(kml.contains("</name>\r\n</Placemark>\r\n</Folder>")) << what.toStdString();
            EXPECT_FALSE(kml.contains("<LineString>")) << what.toStdString();
        }
    }
    LinkCache.Redim(1, 1);
}

// The pairs of each net, in order, as a plain loop over every unit pair i < j gives them.
TEST(NetworkKmlPairs, SameAsTheLoopOverAllUnits)
{
    std::mt19937 rng(11);
    const int nUnits = 40, nNets = 3;
    InitNetData(nNets, nUnits, 1);
    LinkCache.Redim(nNets, nUnits);
    for (int u = 1; u <= nUnits; ++u) {
        Units(u).name = FixedText(QStringLiteral("U%1").arg(u), kUnitNameLength);
        Units(u).lon = rng() % 5 == 0 ? 0.0f : 30.0f + float(u) / 64;
        Units(u).lat = Units(u).lon == 0 ? 0.0f : 50.0f;
        Units(u).flags = int16_t(rng() % 6 == 0 ? 0 : 1);
        for (int n = 1; n <= nNets; ++n)
            NetMember(n, u) = uint8_t(rng() % 2 ? 0x80 | (rng() % 3) : rng() % 2);
    }
    for (int n = 1; n <= nNets; ++n)
        Nets(n).Topology = 256;
    QStringList expected;
    for (int n = 1; n <= nNets; ++n) {
        expected << Nets(n).name;
        for (int i = 1; i < nUnits; ++i)
            for (int j = i + 1; j <= nUnits; ++j) {
                const bool both = UnitIsPlaced(i) && UnitIsPlaced(j) && (NetMember(n, i) & 0x80) && (NetMember(n, j) & 0x80);
                if (both && !((NetMember(n, i) & 127) == 1 && (NetMember(n, j) & 127) == 1))
                    expected << QStringLiteral("U%1 - U%2").arg(i).arg(j);
            }
    }
    QStringList names = NameLines(NetworkKmlBytes(1));
    names = names.mid(names.indexOf(QStringLiteral("Мережі")) + 1);
    EXPECT_GT(expected.size(), 30);
    EXPECT_EQ(names, expected);
    LinkCache.Redim(1, 1);
}

TEST_F(NetworkKml, FileIsWrittenWholeOrNotAtAll)
{
    const QString dir = testsupport::scratchDir();
    QString error = QStringLiteral("untouched");
    // No name: nothing written, and false.
    EXPECT_FALSE(ExportKML(QString(), 1, &error));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    // A folder that does not exist: false with the reason, no file.
    const QString missing = dir + QStringLiteral("/no/such/folder/n.kml");
    EXPECT_FALSE(ExportKML(missing, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A full disk keeps the older file as it was and leaves no new file behind.
    testsupport::FullDisk disk;
    const QString path = disk.dir() + QStringLiteral("/n.kml");
    ASSERT_TRUE(ExportKML(path, 0, &error));
    const QByteArray old = testsupport::readBytes(path);
    EXPECT_EQ(old, NetworkKmlBytes(0));
    disk.fill();
    error.clear();
    EXPECT_FALSE(ExportKML(path, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::readBytes(path), old);
    EXPECT_FALSE(ExportKML(disk.dir() + QStringLiteral("/new.kml"), 1));
    EXPECT_FALSE(QFileInfo::exists(disk.dir() + QStringLiteral("/new.kml")));
}

}  // namespace
