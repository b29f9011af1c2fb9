// The export of a link: the number forms, the path profile text file (golden files
// read back by an independent python reader), the KML document (xmllint, ogrinfo),
// the failures that keep an existing file, and the proposed names.
#include "linkprofile_support.h"

#include "network/csvset.h"
#include "radio/kmlcoord.h"
#include "radio/linkdetails.h"
#include "radio/linkexport.h"
#include "runtime/programfolder.h"
#include "runtime/settings_vars.h"
#include "terrain/pathprofile.h"
#include "testing/killedsave.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

using namespace linkfixture;

namespace {

const QLocale kC(QLocale::C);
const QLocale kUk(QLocale::Ukrainian, QLocale::Ukraine);

// Sets up a short link with fixed names, heights and title, so that exported files can be compared
// byte by byte. The exporter reads the globals left by LinkDetailsText as well as the unit and net
// tables, so a test that changes the link has to consider whether the computation must run again.
// Output goes to a scratch folder, which also serves as the program folder.
class LinkExport : public RidgeLink {
protected:
    void SetUp() override
    {
        RidgeLink::SetUp();
        // Taken before a test changes the default locale, because TearDown has to put this one
        // back.
        before = QLocale();
        // The main program's texts: its product title heads the file.
        title = AboutTexts[3];
        AboutTexts[3] = QStringLiteral("Orvanta для Windows");
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        // At 0 the text file gets one row for each point of the computed profile. A positive
        // number N asks for N + 1 points taken from the terrain instead.
        ProfileExportPoints = 0;
        PlaceUnit(2, 14, 50);   // a short link: 4 km over the plain
        Units(1).elevation = 101.34f;
        Units(2).elevation = 99.5;
        Nets(1).name = QStringLiteral("Мережа ");
        // The blank at the end is deliberate: the KML title must show the name trimmed, as
        // "[Мережа]".
        RadioSystems(1).AntennaHeight = 12.5;
        LinkDetailsText(1, 2, 1);
        // The exporter refuses a profile of two intervals, so a shorter link would make the tests
        // below fail for the wrong reason.
        ASSERT_GE(PathProfile.Heights[1], 3);
    }
    void TearDown() override
    {
        ProfileExportPoints = 0;
        // Back to the locale the run started in, so later tests see the user's.
        QLocale::setDefault(before);
        AboutTexts[3] = title;
        RidgeLink::TearDown();
    }
    QString Path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    // The file ends with a line break, so the split leaves an empty last part, which is dropped.
    // Latin-1 maps each byte to one character; Cyrillic names are not readable this way, but line
    // numbers, tabs and digits are right.
    static QStringList Lines(const QByteArray& bytes)
    {
        QStringList l = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }
    QString dir;
    QString title;
    QLocale before;
};

// ---- number forms ----

TEST(LinkExportNumbers, FormsOfTheFilesAndTheKml)
{
    struct Case {
        QString got, want;
    };
    // KML coordinates keep at most six decimals for the angles and two for the height, drop zeros
    // at the end and close with a blank: 181.372 becomes 181.37. The general form has up to 15
    // significant digits and a blank in place of a plus sign. Patterns fill up with zeros behind
    // the minus, so -12.34 becomes -0012.3. PrintForm has the sign position in front and a blank
    // behind.
    const Case cases[] = {
        {KmlCoord(30.25, 50.4, 181.372), "30.25,50.4,181.37 "},
        {KmlCoord(30.1234567, 50, 12), "30.123457,50,12 "},
        {KmlCoord(30.5000001, -0.25, -3.456), "30.5,-0.25,-3.46 "},
        {KmlGeneralNumber(30.25), " 30.25"},
        {KmlGeneralNumber(-73.5), "-73.5"},
        {KmlGeneralNumber(0), " 0"},
        {KmlGeneralNumber(1234.5678901234567), " 1234.56789012346"},
        {LocaleSigned(-12.34, "0000.0", kC), "-0012.3"},
        {LocaleSigned(-12.34, "0000.0", kUk), "-0012,3"},
        {LocalePattern(12.4, "0", kC), "12"},
        {LocalePattern(0.6, "0.0", kUk), "0,6"},
        {PrintForm(3, kC), " 3 "},
        {PrintForm(-2.5f, kUk), "-2,5 "},
        {PrintForm(15, kC), " 15 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// ---- the path profile text file ----

TEST_F(LinkExport, TextFileMatchesTheGoldenFilesUnderBothLocales)
{
    // The spacing of the computed profile goes to the python reader as an independent reference
    // for the distance column; 17 digits carry a double over without loss.
    const double step = PathProfile.Heights[2];
    for (const auto& [locale, golden, sep] :
         {std::tuple{kC, QStringLiteral("link_profile_c.txt"), QStringLiteral(".")},
          std::tuple{kUk, QStringLiteral("link_profile_uk.txt"), QStringLiteral(",")}}) {
        // The exporter gets no locale argument; it takes the decimal sign from the default locale,
        // so that is what has to change between the two rounds.
        QLocale::setDefault(locale);
        const QString file = Path(QStringLiteral("profile ") + golden);
        ASSERT_TRUE(ExportLinkFile(file, 1, 2, 1));
        const QByteArray bytes = testsupport::readBytes(file);
        // With the variable set, a copy of the file is kept under the golden file's name for
        // viewing; the test's result does not depend on it.
        if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
            testsupport::writeBytes(QString::fromLocal8Bit(out) + "/" + golden, bytes);
        EXPECT_EQ(bytes, testsupport::readBytes(QStringLiteral(OVX_TEST_DATA_DIR "/") + golden)) << golden.toStdString();
        // Starts at -1 so that a reader that never ran cannot pass for a success.
        int code = -1;
        const QByteArray out = testsupport::runProgram(
            QStringLiteral("python3"),
            {QStringLiteral(OVX_TEST_DATA_DIR "/profile_text_check.py"), file, QString::number(step, 'g', 17), sep},
            &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        // A profile of n intervals has n + 1 points, and so n + 1 rows.
        EXPECT_EQ(out.trimmed(), QStringLiteral("rows=%1 name_a=Alpha name_b=Bravo")
                                     .arg(int(PathProfile.Heights[1]) + 1)
                                     .toUtf8());
        // The curvature factor of N = 301 keeps its point only without a net.
        EXPECT_TRUE(Lines(bytes)[19].contains(sep));
    }
}

TEST_F(LinkExport, TextFileWithoutANetAndTheEndElevations)
{
    // The stored elevations differ from the terrain's: they go into the profile.
    Units(1).elevation = 111.5;
    Units(2).elevation = -12.34;
    QLocale::setDefault(kUk);
    ASSERT_TRUE(ExportLinkFile(Path("nonet"), 1, 2, 0));
    // Read after the export, together with the end heights, because the export itself writes the
    // stored elevations into the profile.
    const int n = int(PathProfile.Heights[1]);
    EXPECT_DOUBLE_EQ(PathProfile.Heights[3], 111.5);
    EXPECT_DOUBLE_EQ(PathProfile.Heights[size_t(n + 3)], -12.34f);
    const QStringList l = Lines(testsupport::readBytes(Path("nonet")));
    ASSERT_EQ(l.size(), 20 + n + 1);
    EXPECT_EQ(l[18], " 0 ");
    // The factor keeps its decimal point here although the locale is Ukrainian, while the rows
    // below have commas.
    EXPECT_EQ(l[19], "1.333");
    EXPECT_TRUE(l[20].startsWith("0000,000\t0111,5\t"));
    // The far end's -12.34 m in the form with four digits and one decimal. value() returns an
    // empty text for a missing field, so a short row fails the check instead of stopping the run.
    EXPECT_TRUE(l.last().split('\t').value(1) == "-0012,3") << l.last().toStdString();
}

TEST_F(LinkExport, LayoutBRowsFromTheTerrain)
{
    ProfileExportPoints = 10;
    LandCoverMode = false;
    ASSERT_TRUE(ExportLinkFile(Path("b.txt"), 1, 2, 1));
    QStringList l = Lines(testsupport::readBytes(Path("b.txt")));
    // Ten export intervals give 11 rows, independent of how many intervals the computed profile
    // has.
    ASSERT_EQ(l.size(), 20 + 11);
    for (int i = 20; i < l.size(); ++i) {
        const QStringList f = l[i].split('\t');
        ASSERT_GE(f.size(), 11) << l[i].toStdString();
        // With land cover off, these three fields still hold zeros, so the columns after them keep
        // their places.
        EXPECT_EQ(f[2], "0");
        EXPECT_EQ(f[3], "0");
        EXPECT_EQ(f[4], "000.0");
    }

    // Points off the map have no elevation: NODATA, the row ending with the TAB
    // after the longitude.
    LandCoverMode = true;
    // Three degrees further east the far end lies outside the test map, and with it the later
    // points of the path.
    Units(2).lon += 3;
    ASSERT_TRUE(ExportLinkFile(Path("b.txt"), 1, 2, 1));
    l = Lines(testsupport::readBytes(Path("b.txt")));
    // Points without an elevation keep their row, so the row count stays at 20 + 11.
    ASSERT_EQ(l.size(), 31);
    // The row of point 9, the last one before the far end.
    const QString nodata = l[29];
    EXPECT_EQ(nodata.split('\t').value(1), "NODATA");
    // Seven fields and the TAB at the end make eight parts, against at least eleven in a full row.
    EXPECT_EQ(nodata.split('\t').size(), 8) << nodata.toStdString();
    EXPECT_TRUE(nodata.endsWith('\t'));
}

TEST_F(LinkExport, TheNameChoosesTheKind)
{
    const struct {
        const char* name;
        bool kml;
    } cases[] = {{"x.KML", true}, {"x.Kml", true}, {"x.kml", true}, {"x.txt", false}, {"x.xml", false}, {"x", false}};
    for (const auto& c : cases) {
        const QString file = Path(QString::fromLatin1(c.name));
        ASSERT_TRUE(ExportLinkFile(file, 1, 2, 1)) << c.name;
        // The KML document starts with the UTF-8 byte order mark and the text file does not, so
        // three bytes tell which writer ran. Case in the extension does not matter; a name with
        // another extension or none gives the text file.
        EXPECT_EQ(testsupport::readBytes(file).startsWith("\xEF\xBB\xBF"), c.kml) << c.name;
        // Three of the names differ only in case; removing the file keeps one round's output out
        // of the next, even where such names mean the same file.
        QFile::remove(file);
    }
}

// ---- the KML document ----

struct KmlCheck {
    int xmllint = -1, ogrinfo = -1;
    QString layers;
};

// Two independent readers look at the document: xmllint tests that the XML is well formed, ogrinfo
// opens it as map data and lists every feature. The listing is kept so that a test can look for
// placemark names as a foreign program sees them.
KmlCheck CheckKml(const QString& file)
{
    KmlCheck k;
    testsupport::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &k.xmllint);
    k.layers = QString::fromUtf8(testsupport::runProgram(QStringLiteral("ogrinfo"),
                                                         {QStringLiteral("-ro"), QStringLiteral("-al"), file}, &k.ogrinfo));
    return k;
}

TEST_F(LinkExport, KmlWithANetPassesTheReaders)
{
    if (!testsupport::haveTool("xmllint") || !testsupport::haveTool("ogrinfo"))
        GTEST_SKIP() << "xmllint or ogrinfo missing";
    // The note list must reach index 1 before it is written to, so it is sized like the unit
    // table.
    UnitNote.Redim(Units.Upper());
    UnitNote(1) = QStringLiteral("Щогла & <антена>\rдах");
    // A class on the path with clutter, its name needing escapes.
    GetClutterHeight(-1);
    // Taken at unit A's own position, so the class is certain to occur on the path.
    const uint8_t cls = GetLandCover(Units(1).lat, Units(1).lon);
    ASSERT_LT(cls, 16);
    LandCoverColor(cls);   // the class tables built before they are changed
    // A clutter height above zero makes the class show up in the document with its changed name.
    LandCoverClassTables.clutterHeight[cls] = 7;
    LandCoverClassTables.name[cls] = QStringLiteral("Ліс & <вода>");
    // Seven intervals give eight points, the number the outline counts below rest on.
    ProfileExportPoints = 7;
    // First under the C locale; the decimal comma of the zone names follows below.
    QLocale::setDefault(kC);
    const QString file = Path("link one.kml");
    ASSERT_TRUE(ExportLinkFile(file, 1, 2, 1));
    const QByteArray bytes = testsupport::readBytes(file);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Alpha - Bravo [Мережа]"
                                 "</name>\r\n"))
        << bytes.left(160).toStdString();
    const QString text = QString::fromUtf8(bytes);
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        testsupport::writeBytes(QString::fromLocal8Bit(out) + "/link.kml", bytes);
    const KmlCheck k = CheckKml(file);
    EXPECT_EQ(k.xmllint, 0);
    ASSERT_EQ(k.ogrinfo, 0) << k.layers.toStdString();
    for (const char* name : {"Alpha", "Bravo", "Промінь", "0.6F1", "1.0F1", "1.0F2", "1.0F3"})
        EXPECT_TRUE(k.layers.contains(QStringLiteral("Name (String) = ") + QString::fromUtf8(name))) << name;
    EXPECT_TRUE(k.layers.contains("LINESTRING"));
    // Two of the folders or placemarks start switched off.
    EXPECT_EQ(text.count("<visibility>0</visibility>"), 2);
    EXPECT_TRUE(text.contains("<name>Ліс &amp; &lt;вода&gt;</name>"));
    // The note's single CR becomes a CR LF pair, and its markup characters are escaped.
    EXPECT_TRUE(text.contains("<description>Щогла &amp; &lt;антена&gt;\r\nдах</description>"));
    // KML writes colours as alpha, blue, green, red. The low 24 bits go in unchanged behind the
    // alpha b0, padded to six digits so that a small value keeps its leading zeros.
    EXPECT_TRUE(text.contains("<color>b0"
                              + QStringLiteral("%1").arg(LandCoverColor(cls) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper()
                              + "</color>"));
    // The icon is referred to by its full path in the program folder, which the fixture set to the
    // scratch folder.
    EXPECT_TRUE(text.contains("<href>" + dir + "/antenna.png</href>"));
    // The view point of N = 7 is point 4.
    const ProfilePoint& m = ProfilePoints[4];
    EXPECT_TRUE(text.contains("<longitude>" + KmlGeneralNumber(m.lon) + "</longitude><latitude>"
                              + KmlGeneralNumber(m.lat) + "</latitude>"));
    // End views: range max(L / 50, antenna height), tilt 70, heading az -/+ 20.
    const double L = PathProfile.Heights[1] * PathProfile.Heights[2];
    // Over about 4 km, L / 50 is some 80 m, more than the 12.5 m antenna; on a very short link the
    // antenna height takes over.
    EXPECT_TRUE(text.contains("<range>" + KmlGeneralNumber(std::max(L / 50, double(PropParams.HeightA)))
                              + "</range><tilt>70.0</tilt><heading>"
                              + KmlGeneralNumber(LinkResults.AzimuthAB - 20) + "</heading>"));
    EXPECT_TRUE(text.contains("<heading>" + KmlGeneralNumber(LinkResults.AzimuthBA + 20) + "</heading>"));
    // The outlines: 0.6F1 once, the others there and back.
    const QStringList parts = text.split("<name>1.0F1</name>");
    ASSERT_EQ(parts.size(), 2);
    // Each coordinate ends with a blank and a line break, so counting that pair counts points: 8
    // for one pass along the path, 16 for the way there and back.
    EXPECT_EQ(parts[0].split("<name>0.6F1</name>").value(1).count(" \r\n"), 8);
    EXPECT_EQ(parts[1].split("</Placemark>").value(0).count(" \r\n"), 16);

    // A decimal comma reaches the zone names only.
    QLocale::setDefault(kUk);
    ASSERT_TRUE(ExportLinkFile(file, 1, 2, 1));
    const QString uk = QString::fromUtf8(testsupport::readBytes(file));
    for (const char* name : {"0,6F1", "1,0F1", "1,0F2", "1,0F3"})
        EXPECT_TRUE(uk.contains(QStringLiteral("<name>%1</name>").arg(QLatin1String(name)))) << name;
    // The comma separates values in KML coordinates and its numbers need a point, so a decimal
    // comma inside a longitude would spoil the document.
    EXPECT_FALSE(uk.contains(QRegularExpression("<longitude> ?\\d+,")));
    EXPECT_EQ(CheckKml(file).xmllint, 0);
}

TEST_F(LinkExport, KmlWithoutANetOrLandCover)
{
    if (!testsupport::haveTool("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    LandCoverMode = false;
    LinkResults.Distance = 12.4;
    ProfileExportPoints = 5;
    ASSERT_TRUE(ExportLinkFile(Path("n.kml"), 1, 2, 0));
    const QString text = QString::fromUtf8(testsupport::readBytes(Path("n.kml")));
    // The distance is rounded to whole kilometres: 12.4 becomes 12.
    EXPECT_TRUE(text.contains("<name>Alpha - Bravo</name>\r\n<description>12 km</description>"));
    // Without a net there is no frequency to compute Fresnel zones from, so none of the zone names
    // may appear.
    EXPECT_FALSE(text.contains("F1</name>"));
    EXPECT_FALSE(text.contains("Рослинність"));
    // The view point is the middle of the path, with halves going to the even number: 5 / 2 = 2.5
    // gives point 2, while the 7 / 2 = 3.5 of the test above gives point 4.
    EXPECT_TRUE(text.contains("<longitude>" + KmlGeneralNumber(ProfilePoints[2].lon) + "</longitude>"));
    EXPECT_EQ(CheckKml(Path("n.kml")).xmllint, 0);
}

// ---- failures keep the old file ----

// An export killed as it puts its file in place keeps the old file, and the next
// export clears what it left.
TEST_F(LinkExport, AKilledExportLeavesNothingTheNextExportKeeps)
{
    for (const char* name : {"k.txt", "k.kml"}) {
        SCOPED_TRACE(name);
        // Each kind gets a folder of its own, so that the name counts below see only this export's
        // files.
        const QString folder = Path(QStringLiteral("killed-") + QLatin1String(name));
        QDir().mkpath(folder);
        const QString file = folder + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(testsupport::writeBytes(file, "old"));
        ASSERT_TRUE(testsupport::SaveKilledInside([&] { ExportLinkFile(file, 1, 2, 1); }));
        EXPECT_EQ(testsupport::readBytes(file), QByteArray("old"));
        // The old file and one leftover of the interrupted save.
        EXPECT_EQ(testsupport::NamesIn(folder).size(), 2);
        ASSERT_TRUE(ExportLinkFile(file, 1, 2, 1));
        EXPECT_EQ(testsupport::NamesIn(folder), QStringList{QLatin1String(name)});
        // The old content had three bytes, so the size shows that the new document really took its
        // place.
        EXPECT_GT(QFileInfo(file).size(), 100);
    }
}

TEST_F(LinkExport, NothingWrittenIsAFailureAndKeepsTheOldFile)
{
    const QByteArray old = "old content\r\n";
    // Each case spoils the link in one way after a good computation. The export must then return
    // false and leave the file that is already there untouched, for both kinds of file.
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* name;
    } cases[] = {
        {"two intervals", [] { PathProfile.Heights[1] = 2; }, "a.txt"},
        {"two intervals, KML", [] { PathProfile.Heights[1] = 2; }, "a.kml"},
        // The terrain refuses a unit at (0, 0): the previous link's points must
        // not make a document.
        {"refused ends", [] { Units(2).lon = 0, Units(2).lat = 0; }, "a.kml"},
        {"coincident ends", [] { Units(2).lon = Units(1).lon, Units(2).lat = Units(1).lat; }, "a.kml"},
    };
    const UnitRecord unitB = Units(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case's change to unit B; the computation after it also restores the
        // interval count that the first two cases overwrite.
        Units(2) = unitB;
        LinkDetailsText(1, 2, 1);
        const QString file = Path(QString::fromLatin1(c.name));
        ASSERT_TRUE(testsupport::writeBytes(file, old));
        // Points of an earlier export lie in the terrain's list.
        ProfileExportPoints = 6;
        // Fills the terrain's point list with seven valid points. If the export went on after a
        // refused path, it could write these old points as the new link.
        ASSERT_TRUE(ExportLinkFile(Path("earlier.kml"), 1, 2, 1));
        c.spoil();
        EXPECT_FALSE(ExportLinkFile(file, 1, 2, 1));
        EXPECT_EQ(testsupport::readBytes(file), old);
    }
    // A folder that is not there.
    EXPECT_FALSE(ExportLinkFile(Path("missing/a.txt"), 1, 2, 1));
}

// ---- the proposed name ----

TEST(LinkExportProposal, ProposedNames)
{
    const QString project = testsupport::scratchDir();
    // A number counts as taken whatever the extension, so profile1.kml also blocks profile1.txt.
    // With 0, 1, 3 and 10 in use, the lowest free number is 2.
    for (const char* f : {"profile0.txt", "profile1.kml", "profile3.txt", "profile10.txt"})
        ASSERT_TRUE(testsupport::writeBytes(project + "/" + f, "x"));
    QDir(project).mkdir("profile2.d");   // a folder is no file
    const QString cov = project + "/net.cov";
    // A coverage file with a folder decides alone, and the name is numbered in that folder.
    // Otherwise the stored name is used with its extension exchanged: profile.txt becomes
    // profile.kml. The stored "ab" has no extension to exchange and comes back unchanged.
    const struct {
        QString coverage, stored, extension, want;
    } cases[] = {
        {cov, "", "txt", project + "/profile2.txt"},
        {cov, "", "kml", project + "/profile2.kml"},
        {"", "/home/u/profile.txt", "kml", "/home/u/profile.kml"},
        {"", "/home/u/profile.txt", "txt", "/home/u/profile.txt"},
        {"", "ab", "kml", "ab"},
        {"net.cov", "/p/x.txt", "kml", "/p/x.kml"},   // no folder in the project name
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkExportProposal(c.coverage, c.stored, c.extension), c.want) << c.coverage.toStdString();
}

}  // namespace
