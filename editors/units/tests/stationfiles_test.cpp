// Station export files and their readers, with outside oracles: iconv for the code
// page, python's csv module for the TXT and DAT fields, xmllint and ogrinfo for KML.
#include "editors/units/stationfiles.h"
#include "platform/codepage.h"
#include "testing/fulldisk.h"
#include "testing/testsupport.h"
#include "unitfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

using namespace stations;

namespace {

// Makes a locale the process-wide Qt default for one scope. The previous default is saved in the
// initialiser, before the constructor body replaces it, and the destructor puts it back. Bind it
// to a named variable: an unnamed temporary would be destroyed at the end of its own statement and
// the code after it would run in the old locale.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : before(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(before); }
    QLocale before;
};

// A region whose decimal separator is a comma, so 45.5 reads "45,5" in regional text.
QLocale Ukrainian() { return QLocale(QLocale::Ukrainian, QLocale::Ukraine); }

// Rows of a TXT (TAB) or DAT (comma) file as python's csv module reads them,
// decoded from cp1251; fields joined by "|", rows by "\n".
QString PythonCsv(const QString& path, bool tab)
{
    // The delimiter is inserted as Python source: the tab case passes a backslash and a "t" inside
    // quotes, and Python turns them into the tab. newline='' leaves the line ends for the csv
    // module to interpret.
    const QString script = QStringLiteral(
                               "import csv,sys\n"
                               "with open(sys.argv[1], newline='', encoding='cp1251') as f:\n"
                               "    for row in csv.reader(f, delimiter=%1):\n"
                               "        print('|'.join(row))\n")
                               .arg(tab ? QStringLiteral("'\\t'") : QStringLiteral("','"));
    int code = -1;
    const QByteArray out = testsupport::runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}, &code);
    // A failed run returns a text that matches no expected row, so the caller's comparison fails
    // visibly. Trimming drops the newline of the last print, which would otherwise add an empty
    // row when callers split on "\n". A trailing "|" survives, so an empty last field can still be
    // seen.
    return code == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("<python failed>");
}

}  // namespace

// The ten-unit project with a scratch folder and a plain label style, so the expected rows can be
// written out as literals. A test overrides the few fields it is about.
class StationFiles : public UnitProject {
protected:
    void SetUp() override
    {
        // The base set-up must come first: the loop below overwrites flags, colours, style and
        // notes in the units it has prepared. Notes are cleared because the fixture's own "note N"
        // texts would otherwise end each TXT row and add a description to each placemark.
        UnitProject::SetUp();
        dir = testsupport::scratchDir();
        for (int u = 1; u <= 10; ++u) {
            Units(u).flags = 1;
            Units(u).forecolor = kWhiteRgb;
            Units(u).backcolor = 0;
            Units(u).style = 0;
            UnitNote(u).clear();
        }
    }
    QString dir;
};

TEST_F(StationFiles, ChoosingTheFileOrdersTheFilters)
{
    // The default name stands for "no file chosen yet": a readable name is proposed and KML leads.
    // Each filter is a label and a pattern joined by "|", and FurtherFilters joins those after the
    // first in the same way.
    const FileChoice unset = ChooseStationFile(kDefaultUnitFile);
    EXPECT_EQ(unset.proposedName, QStringLiteral("Станції"));
    EXPECT_EQ(unset.kind, QStringLiteral("kml"));
    EXPECT_EQ(unset.filters.value(0), QStringLiteral("Файл KML (KML)|*.kml"));
    EXPECT_EQ(FurtherFilters(unset), QStringLiteral("Текстовий файл (TXT)|*.txt|Файл міток (DAT)|*.dat"));
    EXPECT_EQ(unset.defaultExtension, QStringLiteral("kml"));

    // The extension is matched without regard to case. The matching filter moves to the front and
    // the other two keep their usual order of KML, TXT, DAT.
    const FileChoice dat = ChooseStationFile(QStringLiteral("/a/labels.DAT"));
    EXPECT_EQ(dat.proposedName, QStringLiteral("/a/labels"));
    EXPECT_EQ(dat.filters, (QStringList{QStringLiteral("Файл міток (DAT)|*.dat"), QStringLiteral("Файл KML (KML)|*.kml"),
                                        QStringLiteral("Текстовий файл (TXT)|*.txt")}));
    // A "." in a folder name: cut at the first ".", so the TXT filter comes first.
    const FileChoice folder = ChooseStationFile(QStringLiteral("/maps.2020/units.txt"));
    EXPECT_EQ(folder.proposedName, QStringLiteral("/maps"));
    EXPECT_EQ(folder.filters.value(0), QStringLiteral("Текстовий файл (TXT)|*.txt"));
    EXPECT_EQ(folder.defaultExtension, QStringLiteral("txt"));

    // The kind follows from the extension in either case; one that is neither KML nor TXT, such as
    // csv here, falls through to the label format.
    EXPECT_EQ(ExportKindOf(QStringLiteral("a.KML")), ExportKind::Kml);
    EXPECT_EQ(ExportKindOf(QStringLiteral("a.txt")), ExportKind::Txt);
    EXPECT_EQ(ExportKindOf(QStringLiteral("a.csv")), ExportKind::Dat);
}

TEST_F(StationFiles, TxtHeaderAppendAndForeignFiles)
{
    const QString path = dir + QStringLiteral("/st.txt");
    ASSERT_EQ(ExportStations(path, {1, 2}), ExportResult::Written);
    // The second export finds the file already there and appends to it. The counts below depend on
    // that: one header, and four line ends for the header and units 1 to 3.
    ASSERT_EQ(ExportStations(path, {3}), ExportResult::Written);
    const QByteArray bytes = testsupport::readBytes(path);
    // The header is spelt in cp1251 bytes, where B0 is the degree sign. The hex escape ends at the
    // ")" because that is not a hex digit; a letter from a to f in its place would be swallowed
    // into the escape.
    const QByteArray header =
        "Unit name\tEnabled\tLatitude(\xB0)\tLongitude(\xB0)\tElevation(m)\tIcon\tForecolor\tStyle\tBackcolor\tText\r\n";
    EXPECT_TRUE(bytes.startsWith(header));
    EXPECT_EQ(bytes.count("Unit name"), 1);
    EXPECT_EQ(bytes.count("\r\n"), 4);
    // iconv reads the header's degree sign as U+00B0.
    int code = -1;
    const QByteArray utf8 = testsupport::runProgram(QStringLiteral("iconv"),
                                                    {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"),
                                                     QStringLiteral("UTF-8"), path},
                                                    &code);
    EXPECT_TRUE(QString::fromUtf8(utf8).startsWith(QStringLiteral("Unit name\tEnabled\tLatitude(°)")));
    const QStringList rows = PythonCsv(path, true).split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 4);
    // Columns follow the header: name without its padding, enabled, latitude, longitude,
    // elevation, icon, text colour in hex, style, background in hex and note. The final "|" is the
    // empty note. Icons are numbered from 1 in the file, one above the stored index.
    EXPECT_EQ(rows[1], QStringLiteral("Unit1|1|51|31|101|2|FFFFFF|0|0|"));
    EXPECT_EQ(rows[3].section(QLatin1Char('|'), 0, 0), QStringLiteral("Unit3"));

    // "UNITS" in capitals is a station file; any other first line is refused untouched.
    const QString upper = dir + QStringLiteral("/upper.txt");
    testsupport::writeBytes(upper, "UNITS\r\n");
    EXPECT_EQ(ExportStations(upper, {1}), ExportResult::Written);
    // The old first line stays as it was; the row goes below it and the full header is not added.
    EXPECT_TRUE(testsupport::readBytes(upper).startsWith("UNITS\r\nUnit1\t"));
    const QString other = dir + QStringLiteral("/other.txt");
    testsupport::writeBytes(other, "name;lat\r\nx;1\r\n");
    EXPECT_EQ(ExportStations(other, {1}), ExportResult::BadHeader);
    EXPECT_EQ(testsupport::readBytes(other), QByteArray("name;lat\r\nx;1\r\n"));
    const QString labels = dir + QStringLiteral("/l.dat");
    // The label header is compared with outer blanks and letter case ignored, while "Labels"
    // alone, further down, does not pass. A refusal must leave the bytes as they were, so the file
    // is read again after it.
    testsupport::writeBytes(labels, "  orvanta labels  \r\n");
    EXPECT_EQ(ExportStations(labels, {1}), ExportResult::Written);
    const QString notLabels = dir + QStringLiteral("/n.dat");
    testsupport::writeBytes(notLabels, "Labels\r\n");
    EXPECT_EQ(ExportStations(notLabels, {1}), ExportResult::BadHeader);
    EXPECT_EQ(testsupport::readBytes(notLabels), QByteArray("Labels\r\n"));
}

TEST_F(StationFiles, DatAndTxtFieldCases)
{
    // The comma in the name would split an unquoted label row, so the export writes a "." for it
    // and the row below reads "Hill. North". FixedText pads the name to the fixed record length;
    // the padding does not reach the row.
    Units(1).name = FixedText(QStringLiteral("Hill, North"), kUnitNameLength);
    Units(1).style = 1;   // transparent
    Units(2).style = 2;   // opaque, aligned right
    // Colours keep red in the low byte, so 0xFF0000 is blue and 0xFF is red.
    Units(2).backcolor = 0xFF0000;   // blue
    Units(2).forecolor = 0xFF;       // red
    const QString dat = dir + QStringLiteral("/s.dat");
    ASSERT_EQ(ExportStations(dat, {1, 2}), ExportResult::Written);
    const QStringList rows = PythonCsv(dat, false).split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringLiteral("Orvanta Labels"));
    EXPECT_EQ(rows[1], QStringLiteral("FFFFFF|51|31|Hill. North|0|-1"));
    // Both label rows end in 0 and -1 although the units differ in style and background: the label
    // format does not carry those settings. The TXT row of the same unit, checked next, does:
    // style 2 and background FF0000.
    EXPECT_EQ(rows[2], QStringLiteral("FF|52|32|Unit2|0|-1"));
    const QString txt = dir + QStringLiteral("/s.txt");
    ASSERT_EQ(ExportStations(txt, {2}), ExportResult::Written);
    EXPECT_EQ(PythonCsv(txt, true).split(QLatin1Char('\n')).value(1), QStringLiteral("Unit2|1|52|32|102|3|FF|2|FF0000|"));
}

TEST_F(StationFiles, NumbersInACommaLocale)
{
    const LocaleScope uk(Ukrainian());
    Units(1).lat = 45.5f;
    Units(1).lon = -73.5f;
    Units(2).lat = 45.123f;
    Units(2).lon = 10.0f;
    // TXT numbers follow the region. Label rows keep the decimal point in any region, because the
    // comma is their field separator.
    EXPECT_EQ(TxtLine(1).section(QLatin1Char('\t'), 2, 3), QStringLiteral("45,5\t-73,5"));
    EXPECT_EQ(DatLine(1).section(QLatin1Char(','), 1, 2), QStringLiteral("45.5,-73.5"));
    EXPECT_EQ(TxtLine(2).section(QLatin1Char('\t'), 2, 2), QStringLiteral("45,123"));
    EXPECT_EQ(DatLine(2).section(QLatin1Char(','), 1, 1), QStringLiteral("45.123"));
    const QString kml = QString::fromUtf8(KmlDocument({1, 2}));
    EXPECT_TRUE(kml.contains(QStringLiteral("<coordinates>-73.5,45.5,101 </coordinates>")));
    // KML puts longitude before latitude and keeps a decimal point. 45.123 has no exact float; the
    // nearest one is about 45.1230011, which shows as 45.123001 here, while the TXT and label text
    // above is rounded to 45.123.
    EXPECT_TRUE(kml.contains(QStringLiteral("<coordinates>10,45.123001,102 </coordinates>")));
}

TEST_F(StationFiles, NotesInTxtAndKml)
{
    UnitNote(1) = QStringLiteral("first\r\nsecond");
    // A line break in a note is written as a backslash and an "n", which keeps the unit on one
    // line of the TXT file. KML needs no such escape and keeps the real break.
    EXPECT_TRUE(TxtLine(1).endsWith(QStringLiteral("\tfirst\\nsecond")));
    const QString kml = QString::fromUtf8(KmlDocument({1}));
    EXPECT_TRUE(kml.contains(QStringLiteral("<description>first\r\nsecond</description>\r\n")));
    EXPECT_FALSE(QString::fromUtf8(KmlDocument({2})).contains(QStringLiteral("<description>")));
}

TEST_F(StationFiles, KmlIsValidAndListsThePlacemarks)
{
    Units(1).name = FixedText(QStringLiteral("Hill & Dale"), kUnitNameLength);
    Units(2).name = FixedText(QStringLiteral("Гора"), kUnitNameLength);
    Units(2).flags = 0;            // disabled: written with visibility 0
    // Latitude 0 with longitude 0 counts as a unit without a position. Three units are asked for
    // and two placemarks are expected; the disabled unit 2 is one of them.
    Units(3).lat = Units(3).lon = 0;   // never written
    const QString path = dir + QStringLiteral("/s.kml");
    ASSERT_EQ(ExportStations(path, {1, 2, 3}), ExportResult::Written);
    const QByteArray bytes = testsupport::readBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"));
    // The name keeps its padding in KML: "Hill & Dale" has 11 characters, followed by 9 blanks to
    // make 20. The ampersand is escaped after padding, so the entity does not shorten the padding.
    EXPECT_TRUE(bytes.contains("<name>Hill &amp; Dale         </name>\r\n"));
    EXPECT_TRUE(bytes.contains("<visibility>0</visibility>"));
    EXPECT_EQ(bytes.count("<Placemark>"), 2);
    EXPECT_TRUE(bytes.endsWith("</Folder>\r\n</Document>\r\n</kml>\r\n"));
    // No file whose name continues after "s.kml." may stay in the folder, as a leftover temporary
    // file beside the target would.
    EXPECT_FALSE(QDir(dir).entryList(QDir::Files).join(QLatin1Char(' ')).contains(QStringLiteral("s.kml.")));

    // The outside tools are optional: where one is not installed its check is passed over and the
    // byte checks above still count.
    if (testsupport::haveTool(QStringLiteral("xmllint"))) {
        int code = -1;
        testsupport::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &code);
        EXPECT_EQ(code, 0);
    }
    if (testsupport::haveTool(QStringLiteral("ogrinfo"))) {
        int code = -1;
        const QString out = QString::fromUtf8(
            testsupport::runProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path}, &code));
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(out.contains(QStringLiteral("Hill & Dale")));
        EXPECT_TRUE(out.contains(QStringLiteral("Гора")));
        // Points are listed as x, y, z, which is longitude, latitude, elevation: unit 1 at
        // latitude 51 and longitude 31 gives 31 51 101.
        EXPECT_TRUE(out.contains(QStringLiteral("POINT Z (31 51 101)")));
        EXPECT_TRUE(out.contains(QStringLiteral("POINT Z (32 52 102)")));
        EXPECT_EQ(out.count(QStringLiteral("POINT Z")), 2);
    }
}

TEST_F(StationFiles, TxtRoundTripRestoresEveryField)
{
    Units(1).name = FixedText(QStringLiteral("Вершина"), kUnitNameLength);
    Units(1).flags = 0;
    Units(1).lat = 45.123f;
    Units(1).lon = -73.25f;
    Units(1).elevation = 250.5f;
    // 300 is 256 + 44 and does not fit the eight-bit icon value; the high part is kept in the
    // flags above the enabled bit. The flags are therefore set before this call, since a later
    // assignment of 0 would wipe it.
    SetUnitIcon(1, 300);
    Units(1).forecolor = 0x1234;
    Units(1).style = 0x83;
    Units(1).backcolor = 0xFF0000;
    UnitNote(1) = QStringLiteral("first\r\nsecond");
    SetUnitIcon(2, 0);
    for (const QLocale& l : {QLocale::c(), Ukrainian()}) {
        const LocaleScope scope(l);
        // Each locale needs its own file name. Exporting to an existing file appends, so with a
        // shared path the second pass would read four stations instead of two.
        const QString path = dir + QStringLiteral("/rt_%1.txt").arg(l.name());
        ASSERT_EQ(ExportStations(path, {1, 2}), ExportResult::Written);
        const auto read = ReadStationFile(path);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const Station& s = (*read)[size_t(i)];
            const UnitRecord& u = Units(i + 1);
            EXPECT_EQ(s.rec.name, u.name);
            EXPECT_EQ(s.row, u.name.trimmed());
            EXPECT_EQ(s.rec.flags, u.flags);
            // The comparison is exact, not within a tolerance: the decimal text must lead back to
            // the same float, also for 45.123, which has no exact binary form.
            EXPECT_EQ(s.rec.lat, u.lat);
            EXPECT_EQ(s.rec.lon, u.lon);
            EXPECT_EQ(s.rec.elevation, u.elevation);
            EXPECT_EQ(s.icon, UnitIcon(i + 1));
            EXPECT_EQ(s.rec.forecolor, u.forecolor);
            EXPECT_EQ(s.rec.style, u.style);
            EXPECT_EQ(s.rec.backcolor, u.backcolor);
            // The file has no column for the lock, so a station that is read comes in unlocked.
            EXPECT_EQ(s.rec.locked, 0);
            EXPECT_EQ(s.note, UnitNote(i + 1));
        }
    }
}

TEST_F(StationFiles, TxtAndLabelReadingCases)
{
    // Comma decimals, an empty elevation, "-1" background, a short line and 0, 0.
    const QByteArray txt = StringToCp1251(QStringLiteral(
        "Unit name\tEnabled\tLat\r\n"
        "A\t1\t45,5\t-73,25\t\t\tFF\t1\t-1\tx\\ny\\\r\n"
        "Short\t1\t45\t10\r\n"
        "Zero\t1\t0\t0\t1\t1\t0\t0\t0\r\n"
        "NoLat\t1\t\t10\t1\t1\t0\t0\t0\r\n"
        "B\t1\t1.5\t2.5\t3\t\t\t\t\r\n"));
    const auto s = ReadStationBytes(txt, false);
    // Two of five rows survive. "Short" has too few fields, "Zero" lies at 0, 0 and "NoLat" has an
    // empty latitude. Row A uses decimal commas and row B decimal points, and both are understood
    // in one file.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].rec.lat, 45.5f);
    EXPECT_EQ(s[0].rec.lon, -73.25f);
    EXPECT_EQ(s[0].rec.elevation, 0.0f);
    EXPECT_EQ(s[0].icon, 0);
    EXPECT_EQ(s[0].rec.forecolor, 0xFF);
    // A background of -1 becomes 0xFFFFFF, its low 24 bits, whereas the empty background of row B
    // gives 0.
    EXPECT_EQ(s[0].rec.backcolor, 0xFFFFFF);
    // The written backslash and "n" turn back into a line break; the single backslash at the end
    // has nothing after it to form an escape and is kept.
    EXPECT_EQ(s[0].note, QStringLiteral("x\r\ny\\"));
    EXPECT_EQ(s[1].rec.name.trimmed(), QStringLiteral("B"));
    EXPECT_EQ(s[1].rec.backcolor, 0);

    // A first line without fields: no header test at all.
    EXPECT_EQ(ReadStationBytes("\r\nA\t1\t1\t2\t3\t1\t0\t0\t0\r\n", false).size(), 1u);
    // Another header: nothing.
    EXPECT_TRUE(ReadStationBytes("Name\tLat\r\nA\t1\t1\t2\t3\t1\t0\t0\t0\r\n", false).empty());

    // Label rows: option 1 with red text; option 0 with "-1"; a quoted name with a comma.
    const auto l = ReadStationBytes(
        "Orvanta Labels\r\n"
        "FF,45.5,-73.5,Red,1,0\r\n"
        "FF,45.5,-73.5,White,0,-1\r\n"
        "0,1,2,\"Hill, North\"\r\n"
        "0,1,2\r\n",
        true);
    // The last row stops after the longitude and has no name, so it is dropped.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].rec.style, 1);
    // For the row with option 1 the background is the complement of the text colour, 0xFFFFFF -
    // 0xFF = 0xFFFF00, and not the 0 in its last field.
    EXPECT_EQ(l[0].rec.backcolor, 0xFFFF00);
    EXPECT_EQ(l[0].rec.flags, 1);
    EXPECT_EQ(l[0].icon, 0);
    EXPECT_EQ(l[1].rec.style, 0);
    EXPECT_EQ(l[1].rec.backcolor, 0xFFFFFF);
    EXPECT_EQ(l[2].row, QStringLiteral("Hill, North"));
    EXPECT_EQ(l[2].rec.backcolor, 0xFFFFFF);
    EXPECT_TRUE(ReadStationBytes("Labels\r\nFF,45.5,-73.5,Red,1,0\r\n", true).empty());
    // A missing file gives no value at all, which callers can tell from a file with a foreign
    // header, whose list is empty.
    EXPECT_FALSE(ReadStationFile(dir + QStringLiteral("/missing.txt")).has_value());
}

TEST_F(StationFiles, KmlReadingCases)
{
    // The export comes back with names, positions and elevations, white on black, icon 1.
    Units(1).name = FixedText(QStringLiteral("Гора & Co"), kUnitNameLength);
    // Colours and a note that differ from the reader's defaults: they do not come back from KML,
    // and with default values the checks below could not show that.
    Units(1).forecolor = 0xFF;
    Units(1).backcolor = 0xFF00;
    UnitNote(1) = QStringLiteral("note");
    const QString path = dir + QStringLiteral("/STATIONS.KML");
    ASSERT_EQ(ExportStations(path, {1, 2}), ExportResult::Written);
    const auto back = ReadKmlFile(path);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].rec.name, Units(1).name);
    EXPECT_EQ((*back)[0].rec.lat, Units(1).lat);
    EXPECT_EQ((*back)[0].rec.lon, Units(1).lon);
    EXPECT_EQ((*back)[0].rec.elevation, Units(1).elevation);
    EXPECT_EQ((*back)[0].rec.forecolor, kWhiteRgb);
    EXPECT_EQ((*back)[0].rec.backcolor, 0);
    EXPECT_EQ((*back)[0].rec.flags, 1);
    EXPECT_EQ((*back)[0].icon, 0);
    EXPECT_TRUE((*back)[0].note.isEmpty());

    // 0, 0 skipped; two coordinates; the name read last; entities; name case kept.
    const QByteArray doc =
        "<?xml version=\"1.0\"?><kml><Folder><NAME>Folder A</NAME>"
        "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>"
        "<Placemark><name>Zero</name><Point><coordinates>0,0,5</coordinates></Point></Placemark>"
        "<Placemark><name>  A &amp;amp; B &LT;x&gt;</name><Point><coordinates>\n  -73.5,45.5,250\n</coordinates></Point></Placemark>"
        "<Placemark><name>NoPoint</name></Placemark>"
        "</Folder></kml>";
    const auto k = ReadKmlBytes(doc);
    ASSERT_EQ(k.size(), 2u);
    // The first placemark has no name of its own and takes the last name read before it, the
    // folder's. The capitals in NAME do not matter. "Zero" at 0, 0 and "NoPoint" without
    // coordinates are left out, which leaves two.
    EXPECT_EQ(k[0].row, QStringLiteral("Folder A"));
    EXPECT_EQ(k[0].rec.lon, 1.0f);
    EXPECT_EQ(k[0].rec.lat, 2.0f);
    EXPECT_EQ(k[0].rec.elevation, 0.0f);
    // A double-encoded ampersand is an ampersand.
    EXPECT_EQ(k[1].row, QStringLiteral("A & B <x>"));
    EXPECT_EQ(k[1].rec.elevation, 250.0f);
    EXPECT_EQ(DecodeKmlEntities(QStringLiteral("&QUOT;&apos;")), QStringLiteral("\"'"));

    // UTF-8 without a byte-order mark, switched on by the declaration; cp1251 without one.
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml><Placemark><name>"
                            + QStringLiteral("Київ").toUtf8() + "</name><coordinates>30.5,50.4</coordinates></Placemark></kml>";
    ASSERT_EQ(ReadKmlBytes(utf8).size(), 1u);
    EXPECT_EQ(ReadKmlBytes(utf8)[0].row, QStringLiteral("Київ"));
    const QByteArray ansi = "<kml><Placemark><name>" + StringToCp1251(QStringLiteral("Київ"))
                            + "</name><coordinates>30.5,50.4</coordinates></Placemark></kml>";
    // Without an encoding declaration the bytes are taken as cp1251, so the same name is recovered
    // from different bytes.
    ASSERT_EQ(ReadKmlBytes(ansi).size(), 1u);
    EXPECT_EQ(ReadKmlBytes(ansi)[0].row, QStringLiteral("Київ"));
    // Entities and declarations of a DTD are not expanded.
    const QByteArray dtd = "<!DOCTYPE kml [<!ENTITY x \"boom\">]><kml><Placemark><name>&x;</name>"
                           "<coordinates>1,1</coordinates></Placemark></kml>";
    ASSERT_EQ(ReadKmlBytes(dtd).size(), 1u);
    EXPECT_EQ(ReadKmlBytes(dtd)[0].row, QStringLiteral("&x;"));
    // The caption drops the folder, and the last argument chooses the wording. The blank before
    // the number belongs to the text.
    EXPECT_EQ(CountCaption(QStringLiteral("/a/b.kml"), 2, true), QStringLiteral("b.kml ( 2 entries)"));
    EXPECT_EQ(CountCaption(kDefaultUnitFile, 0, false), QStringLiteral("Станції ( 0 шт.)"));
}

TEST_F(StationFiles, KmlEntityChainsCollapseInLinearWork)
{
    // "&amp;" to "&" until none is left, then the other four.
    const std::pair<const char*, const char*> cases[] = {
        {"A &amp;amp; B", "A & B"},
        {"a &amp;lt;b&amp;gt; c", "a <b> c"},
        {"&AMP;amp;", "&"},
        {"&amp;amp;amp;quot;", "\""},
        {"&lt;&gt;&apos;&quot;&amp;", "<>'\"&"},
        {"&amp;&amp;", "&&"},
        {"&amp", "&amp"},
        {"&lt;lt;", "<lt;"},
        {"& &x; &&amp;;", "& &x; &&;"},
        {"&a&amp;mp;", "&a&mp;"},
    };
    // The order of the passes matters: "&amp;lt;" first becomes "&lt;" and then "<". A decoded "<"
    // is not joined with what follows, so "&lt;lt;" stops at "<lt;".
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DecodeKmlEntities(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    // A chain 100000 deep collapses to one character.
    QString chain = QStringLiteral("&");
    for (int k = 0; k < 100000; ++k)
        chain += QStringLiteral("amp;");
    // Each step removes one "amp;" and leaves the ampersand in front of the next, until "&lt;"
    // remains and becomes "<".
    EXPECT_EQ(DecodeKmlEntities(chain + QStringLiteral("lt;")), QStringLiteral("<"));

    // A name of 500 kB of entities, imported whole: the check that the work stays
    // linear (a walk of the text for each entity would not end in the test's time).
    QByteArray name;
    // Five bytes are added at a time until 512000 is reached, which makes 102400 entities and as
    // many ampersands expected in the row. The row text is not cut to the length of a unit name.
    while (name.size() < 500 * 1024)
        name += "&amp;";
    const QByteArray doc = "<kml><Placemark><name>" + name + "</name><coordinates>1,2</coordinates></Placemark></kml>";
    const auto k = ReadKmlBytes(doc);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].row, QString(name.size() / 5, QLatin1Char('&')));
}

TEST_F(StationFiles, PositionsThatAreNoPlaceAreRefusedByRow)
{
    struct Case {
        const char* lat;
        const char* lon;
        bool taken;
    };
    // The limits themselves are valid: 90 and 180 pass in both signs, -90.01 does not. 1e39 is a
    // valid double but exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"45.5", "-73.5", true}, {"90", "180", true},      {"-90", "-180", true},       {"95", "30", false},
        {"45", "500", false},    {"-90.01", "0.5", false}, {"1e308", "1e308", false}, {"1e39", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " " + c.lon);
        // KML: longitude first; a placemark is named by its number in the file.
        QStringList refused;
        const QByteArray kml = QByteArray("<kml><Placemark><name>Fine</name><coordinates>1,2</coordinates></Placemark>"
                                          "<Placemark><name>P</name><coordinates>")
                               + c.lon + "," + c.lat + "</coordinates></Placemark></kml>";
        // The good placemark in front shows that a bad one costs just its own entry and that the
        // rest of the file is still read.
        EXPECT_EQ(ReadKmlBytes(kml, &refused).size(), c.taken ? 2u : 1u);
        EXPECT_EQ(refused, c.taken ? QStringList() : QStringList{QStringLiteral("Рядок 2: P")});
        // TXT and label files: the line number, header included.
        refused.clear();
        const QByteArray txt = QByteArray("Unit\r\nOk\t1\t1\t2\t0\t1\t0\t0\t0\r\nT\t1\t") + c.lat + "\t" + c.lon
                               + "\t0\t1\t0\t0\t0\r\n";
        EXPECT_EQ(ReadStationBytes(txt, false, &refused).size(), c.taken ? 2u : 1u);
        EXPECT_EQ(refused, c.taken ? QStringList() : QStringList{QStringLiteral("Рядок 3: T")});
        refused.clear();
        const QByteArray dat = QByteArray("Orvanta Labels\r\nFF,") + c.lat + "," + c.lon + ",L\r\n";
        EXPECT_EQ(ReadStationBytes(dat, true, &refused).size(), c.taken ? 1u : 0u);
        EXPECT_EQ(refused, c.taken ? QStringList() : QStringList{QStringLiteral("Рядок 2: L")});
    }
}

TEST_F(StationFiles, AFailedAppendKeepsTheFileWholeAndSaysWhy)
{
    testsupport::FullDisk disk;
    if (!disk.real())
        GTEST_SKIP() << "needs a small file system of its own";
    // Replaces the fixture's ten units with 500, enough text that the append cannot fit once the
    // disk is full.
    InitNetData(1, 500, 1);
    for (int u = 1; u <= 500; ++u) {
        Units(u).lat = 45 + u / 1000.0f;
        Units(u).lon = 30;
        Units(u).name = FixedText(QStringLiteral("Станція %1").arg(u), kUnitNameLength);
    }
    const QString path = disk.dir() + QStringLiteral("/st.txt");
    // The file must exist with good content before the disk is filled; the bytes saved next are
    // the reference for the failed append.
    ASSERT_EQ(ExportStations(path, {1, 2}), ExportResult::Written);
    const QByteArray old = testsupport::readBytes(path);
    disk.fill();
    std::vector<int> all(500);
    for (int u = 1; u <= 500; ++u)
        all[size_t(u - 1)] = u;
    QString error;
    EXPECT_EQ(ExportStations(path, all, &error), ExportResult::Failed);
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(testsupport::readBytes(path), old);
    // A new file that cannot be written is not left behind, and KML names its reason too.
    EXPECT_EQ(ExportStations(disk.dir() + QStringLiteral("/new.dat"), all, &error), ExportResult::Failed);
    EXPECT_FALSE(QFileInfo::exists(disk.dir() + QStringLiteral("/new.dat")));
    // The text of the earlier failures is removed, otherwise the last check would pass even if the
    // KML export gave no reason.
    error.clear();
    EXPECT_EQ(ExportStations(disk.dir() + QStringLiteral("/st.kml"), all, &error), ExportResult::Failed);
    EXPECT_FALSE(error.isEmpty());
}
