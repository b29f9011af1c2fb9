// Object files: the number texts, Load of tracks and label lists, the writer,
// the KML coordinates import and the row builders. Outside readers check what is
// written: gpsbabel and a reader of the track table for ".plt", Python's csv module
// for ".dat", ogr2ogr for the KML coordinates.
#include "tools/objectfile.h"

#include "platform/codepage.h"
#include "saving/saving.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <clocale>

using namespace objects;

namespace {

const QDateTime kCreated(QDate(2026, 3, 14), QTime(9, 26, 53));

QString DataFile(const char* name)
{
    return QStringLiteral(OVX_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// Every elevation known: 200 m.
bool Ground200(double, double, float& m)
{
    m = 200;
    return true;
}

QStringList Lines(const QByteArray& bytes)
{
    QStringList l = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// ---- number texts ----

TEST(ObjectNumbers, CoordinateAndPlainNumberTextsUnderAnyLocale)
{
    struct Case {
        QString got;
        const char* want;
    };
    for (const char* loc : {"C", "uk_UA.UTF-8"}) {
        std::setlocale(LC_ALL, loc);
        QLocale::setDefault(QLocale(QString::fromLatin1(loc).left(5)));
        const Case cases[] = {
            {FixNbr(45.5f), "45.50000"},
            {FixNbr(-0.000001f), "-0.00000"},
            {FixNbr(-73.5f), "-73.50000"},
            {FixNbr(0.0f), "0.00000"},
            {PlainNumberText(0.5), ".5"},
            {PlainNumberText(-0.25), "-.25"},
            {PlainNumberText(40000), "40000"},
            {PlainNumberText(-0.0), "0"},
            {PlainNumberText(1.0 / 3.0), ".333333333333333"},
            {PlainNumberText(1.0 / 3.0, 7), ".3333333"},
            {PlainNumberText(1e20), "1E+20"},
            {PlainNumberText(16711680), "16711680"},
            {HexColorText(255), "FF"},
            {HexColorText(0), "0"},
            {HexColorText(0xFF8000), "FF8000"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.got, QString::fromLatin1(c.want)) << loc;
    }
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(ObjectNumbers, RowFieldIsTheTextBetweenCommasWithoutQuotes)
{
    EXPECT_EQ(RowField(QStringLiteral("a, \"b\" ,c"), 2), QStringLiteral(" b "));
    EXPECT_EQ(RowField(QStringLiteral("a,b,c"), 3), QStringLiteral("c"));
    EXPECT_EQ(RowField(QStringLiteral("a,b,c"), 4), QString());
    // A comma inside quotes is the field's own.
    EXPECT_EQ(RowField(QStringLiteral("FF,1,2,\"Kyiv, centre\",1,-1"), 4), QStringLiteral("Kyiv, centre"));
    EXPECT_EQ(RowField(QStringLiteral("FF,1,2,\"Kyiv, centre\",1,-1"), 5), QStringLiteral("1"));
    EXPECT_EQ(RowField(QStringLiteral(""), 1), QString());
    // A doubled quote, as a quoted label is written with its quotes doubled, reads
    // back as one quote of the text.
    const struct {
        const char* field;
        const char* text;
    } quotes[] = {{R"("""a""")", R"("a")"}, {R"("say ""hi"", then")", R"(say "hi", then)"}, {R"("5"" dish")", R"(5" dish)"}};
    for (const auto& q : quotes) {
        const QString row = QStringLiteral("FF,1,2,") + QString::fromUtf8(q.field) + QStringLiteral(",0,-1");
        EXPECT_EQ(RowField(row, 4), QString::fromUtf8(q.text)) << row.toStdString();
        EXPECT_EQ(RowField(row, 5), QStringLiteral("0")) << row.toStdString();
    }
}

// ---- row builders ----

TEST(ObjectRows, BuildersAndTheTrackLine)
{
    EXPECT_EQ(TrackPointRow(45.5, -73.5, 1, 0.5), QStringLiteral("45.50000,-73.50000,1,.5"));
    EXPECT_EQ(TrackPointRow(90, 180, 0, 328), QStringLiteral("90.00000,180.00000,0,328"));
    EXPECT_EQ(LabelRow(255, 45.5, -73.5, QStringLiteral(" Kyiv, centre "), 4, std::nullopt),
              QStringLiteral("FF,45.50000,-73.50000,Kyiv. centre,4,-1"));
    EXPECT_EQ(LabelRow(0, 1, 2, QString(), 0, 0xFFFFFFu), QStringLiteral("0,1.00000,2.00000,,0,FFFFFF"));
    const QString line = QStringLiteral("0,1,0,14.03.2026 09:26:53");
    EXPECT_EQ(TrackLineWithWidth(line, 3), QStringLiteral("0,3,0,14.03.2026 09:26:53"));
    EXPECT_EQ(TrackLineWithColor(line, 255), QStringLiteral("0,1,255,14.03.2026 09:26:53"));
    // Only while field 1 is "0".
    EXPECT_EQ(TrackLineWithWidth(QStringLiteral("1,1,0,x"), 5), QStringLiteral("1,1,0,x"));
    EXPECT_EQ(TrackLineWithColor(QStringLiteral("1,1,0,x"), 5), QStringLiteral("1,1,0,x"));
}

TEST(ObjectRows, NextSequenceStartWalksOnAndEndsWithNone)
{
    QStringList rows = NewTrackRows(kCreated);
    rows << "1,1,1,0" << "2,2,0,0" << "3,3,1,0" << "4,4,0,0";
    EXPECT_EQ(NextSequenceStart(rows, -1), 6);
    EXPECT_EQ(NextSequenceStart(rows, 2), 6);
    EXPECT_EQ(NextSequenceStart(rows, 6), 8);
    EXPECT_EQ(NextSequenceStart(rows, 8), -1);
}

TEST(ObjectRows, NewTrackHeader)
{
    const QStringList rows = NewTrackRows(kCreated);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "OziExplorer Track Point File Version 2.1");
    EXPECT_EQ(rows[1], "WGS 84");
    EXPECT_EQ(rows[2], "Altitude is in metre");
    EXPECT_EQ(rows[3], "Reserved 3");
    EXPECT_TRUE(rows[4].startsWith("0,1,0,")) << rows[4].toStdString();
    EXPECT_TRUE(rows[4].contains("09:26:53")) << rows[4].toStdString();
    EXPECT_EQ(rows[4].count(QLatin1Char(',')), 3);
    EXPECT_EQ(rows[5], "0");
}

// ---- Load ----

struct LoadCase {
    const char* name;
    const char* file;
    QByteArray bytes;
    bool ok;
    int kind;
    QStringList rows;   // empty: not checked
    bool metric;
    int selectRow;
};

TEST(ObjectLoad, Table)
{
    const QString dir = testsupport::scratchDir();
    const LoadCase cases[] = {
        {"label header in capitals", "a.dat", "ORVANTA LABELS\r\nFF,1,2,x,0,-1\r\n", true, kLabels,
         {"ORVANTA LABELS", "FF,1,2,x,0,-1"}, true, 1},
        {"label header followed by a field", "b.dat", "Orvanta Labels,x\r\nFF,1,2,x,0,-1\r\n", false, kLabels, {}, true,
         0},
        {"label header after a blank", "c.dat", " Orvanta Labels\r\n", false, kLabels, {}, true, 0},
        {"empty label file", "e.dat", "", false, kLabels, {}, true, 0},
        {"feet", "f.plt", "OziExplorer\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n0,1,0,x\r\n1\r\n1,2,0,3\r\n",
         true, kTrack, {"OziExplorer", "WGS 84", "Altitude is in Feet", "Reserved 3", "0,1,0,x", "1", "1,2,0,3"},
         false, 6},
        {"upper-case extension is a track", "G.PLT",
         "a\r\nb\r\nAltitude is in metre\r\nd\r\n0,1,0,x\r\n0\r\n", true, kTrack, {}, true, 6},
        {"a .txt name is a label file", "h.txt", "Orvanta Labels\r\nFF,1,2,x,0,-1\r\n", true, kLabels, {}, true, 1},
        // A line of commas is a row (four fields, completed as a label line).
        {"blank lines dropped, commas kept", "i.dat", "Orvanta Labels\r\n\r\n   \r\n,,,\r\nFF,1,2,x,0,-1\r\n", true,
         kLabels, {"Orvanta Labels", ",,, ,0 ,-1", "FF,1,2,x,0,-1"}, true, 1},
        {"blank track lines dropped, commas kept", "i.plt", "a\r\n\r\nb\r\nc\r\nd\r\n0,1,0,x\r\n0\r\n,,,\r\n", true,
         kTrack, {"a", "b", "c", "d", "0,1,0,x", "0", ",,,"}, true, 6},
        {"seven point fields keep four, eight track line fields keep four", "j.plt",
         "a\nb\nc\nd\n0, 2 ,255,desc,1,2,3,4\n1\n 45.5 ,-73.5,0,12,5,6,7\n", true, kTrack,
         {"a", "b", "c", "d", "0,2,255,desc", "1", "45.5,-73.5,0,12"}, true, 6},
        {"label lines of three to five fields are completed", "k.dat",
         "Orvanta Labels\r\nFF,1,2\r\nFF,1,2,text\r\nFF,1,2,text,3\r\nFF,1,2,t,3,0,extra\r\n", true, kLabels,
         {"Orvanta Labels", "FF,1,2 ,0 ,0 ,-1", "FF,1,2,text ,0 ,-1", "FF,1,2,text,3 ,-1", "FF,1,2,t,3,0"}, true, 1},
        {"short track gets the missing header rows", "l.plt", "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n",
         true, kTrack, {}, true, 6},
        {"label select row is the first with two fields", "m.dat", "Orvanta Labels\r\nonly\r\nFF,1,2,x,0,-1\r\n", true,
         kLabels, {"Orvanta Labels", "only", "FF,1,2,x,0,-1"}, true, 2},
        {"quotes group a field and stay", "n.dat", "Orvanta Labels\r\nFF,1,2,\"a,b\",0,-1\r\n", true, kLabels,
         {"Orvanta Labels", "FF,1,2,\"a,b\",0,-1"}, true, 1},
        {"fields trimmed outside their quotes", "o.dat", "Orvanta Labels\r\nFF, 1 ,2,  \"a\" , 0,-1\r\n", true,
         kLabels, {"Orvanta Labels", "FF,1,2,\"\"\"a\"\"\",0,-1"}, true, 1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.file;
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        const LoadOutcome got = LoadObjectFile(path, {}, kCreated);
        EXPECT_EQ(got.ok, c.ok);
        if (!c.ok) {
            EXPECT_TRUE(got.clearName);
            EXPECT_EQ(got.line, 1);
            EXPECT_TRUE(got.message.contains(QString::fromLatin1(c.file))) << got.message.toStdString();
            EXPECT_TRUE(got.message.contains(QStringLiteral("рядок 1")));
            continue;
        }
        EXPECT_EQ(got.object.kind, c.kind);
        EXPECT_EQ(got.object.metric, c.metric);
        EXPECT_EQ(got.object.selectRow, c.selectRow);
        EXPECT_EQ(got.object.fileName, path);
        if (!c.rows.isEmpty())
            EXPECT_EQ(got.object.rows, c.rows);
        if (c.kind == kTrack)
            EXPECT_GE(got.object.rows.size(), 6);
    }
    // The short track's header was completed from a new file's.
    const LoadOutcome shortTrack = LoadObjectFile(dir + "/l.plt", {}, kCreated);
    const QStringList fresh = NewTrackRows(kCreated);
    EXPECT_EQ(shortTrack.object.rows, (QStringList{fresh[0], fresh[1], fresh[2], fresh[3], fresh[4], fresh[5]}));
}

TEST(ObjectLoad, MissingFileIsRefusedWithItsName)
{
    const LoadOutcome got = LoadObjectFile(testsupport::scratchDir() + "/none.plt");
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.message.contains("none.plt"));
}

TEST(ObjectLoad, FortyThousandLineTrackLoadsWholeAndSavesBackIdentical)
{
    QByteArray bytes = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in metre\r\nReserved 3\r\n"
                       "0,2,255,long\r\n39994\r\n";
    for (int i = 0; i < 39994; ++i)
        bytes += QByteArray::number(45 + i * 1e-5, 'f', 5) + ",-73.50000," + (i % 1000 == 0 ? "1" : "0") + "," +
                 QByteArray::number(i % 300) + "\r\n";
    const QString dir = testsupport::scratchDir();
    ASSERT_TRUE(testsupport::writeBytes(dir + "/long.plt", bytes));
    const LoadOutcome got = LoadObjectFile(dir + "/long.plt");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.object.rows.size(), 40000);
    EXPECT_TRUE(got.message.isEmpty());
    ASSERT_TRUE(SaveObject(dir + "/back.plt", kTrack, got.object.rows));
    EXPECT_EQ(testsupport::readBytes(dir + "/back.plt"), bytes);
}

TEST(ObjectLoad, CanonicalFilesRoundTripByteForByte)
{
    const QString dir = testsupport::scratchDir();
    const QByteArray track = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in metre\r\nReserved 3\r\n"
                             "0,1,255,Маршрут\r\n2\r\n45.50000,-73.50000,1,123\r\n45.60000,-73.40000,0,.5\r\n";
    const QByteArray labels = "Orvanta Labels\r\nFF,45.50000,-73.50000,Київ,0,-1\r\n0,1.00000,2.00000,b,4,FFFFFF\r\n";
    struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"t.plt", track}, {"l.dat", labels}};
    for (const auto& f : files) {
        const QString path = dir + "/" + f.name;
        // The files are code page 1251 text.
        const QByteArray bytes = StringToCp1251(QString::fromUtf8(f.bytes));
        ASSERT_TRUE(testsupport::writeBytes(path, bytes));
        const LoadOutcome got = LoadObjectFile(path);
        ASSERT_TRUE(got.ok) << f.name;
        const QString back = dir + "/back_" + f.name;
        ASSERT_TRUE(SaveObject(back, got.object.kind, got.object.rows));
        EXPECT_EQ(testsupport::readBytes(back), bytes) << f.name;
    }
}

// ---- writing ----

TEST(ObjectSave, TrackOfSixRowsWritesCountZeroAndNoPoints)
{
    const QByteArray bytes = ObjectFileBytes(kTrack, NewTrackRows(kCreated));
    const QStringList lines = Lines(bytes);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[5], "0");
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // The count row of the list is not used: the data rows are counted.
    QStringList rows = NewTrackRows(kCreated);
    rows[5] = " 17 ";
    rows << " 1.00000,2.00000,0,3 ";
    EXPECT_EQ(Lines(ObjectFileBytes(kTrack, rows)).mid(5), (QStringList{"1", "1.00000,2.00000,0,3"}));
}

TEST(ObjectSave, FullDiskKeepsTheOldFile)
{
    const QString path = testsupport::scratchDir() + "/keep.dat";
    ASSERT_TRUE(testsupport::writeBytes(path, "Orvanta Labels\r\nold\r\n"));
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    QString error;
    EXPECT_FALSE(SaveObject(path, kLabels, {"Orvanta Labels", "new"}, &error));
    SaveFileFaultHook = nullptr;
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("Orvanta Labels\r\nold\r\n"));
}

// The written track read by gpsbabel (on a copy whose unit line it accepts) and by
// a reader of the track table; the label list by Python's csv module.
TEST(ObjectSave, OutsideReadersAcceptTheWrittenFiles)
{
    const QString dir = testsupport::scratchDir();
    QStringList rows = NewTrackRows(kCreated);
    rows << TrackPointRow(45.5, -73.5, 1, 123) << TrackPointRow(45.6, -73.4, 0, 0.5)
         << TrackPointRow(-12.25, 150.125, 1, 10);
    ASSERT_TRUE(SaveObject(dir + "/t.plt", kTrack, rows));
    const QByteArray written = testsupport::readBytes(dir + "/t.plt");

    if (testsupport::haveTool("python3")) {
        const char* reader = R"PY(
import sys
lines = open(sys.argv[1], 'rb').read().decode('cp1251').split('\r\n')
assert lines[-1] == '', 'last line ends in CR LF'
lines = lines[:-1]
assert lines[0].startswith('OziExplorer Track Point File'), lines[0]
track = lines[4].split(',')
assert len(track) == 4 and track[0] == '0' and 1 <= int(track[1]) <= 9, track
count = int(lines[5])
points = lines[6:]
assert count == len(points), (count, len(points))
for p in points:
    f = p.split(',')
    assert len(f) == 4, f
    assert -90 <= float(f[0]) <= 90 and -180 <= float(f[1]) <= 180 and f[2] in ('0', '1')
    assert -777 <= float(f[3]) <= 29999
    print('%.5f %.5f %s %g' % (float(f[0]), float(f[1]), f[2], float(f[3])))
)PY";
        int code = -1;
        const QByteArray out = testsupport::runProgram("python3", {"-c", reader, dir + "/t.plt"}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out, "45.50000 -73.50000 1 123\n45.60000 -73.40000 0 0.5\n-12.25000 150.12500 1 10\n");
    }
    ASSERT_TRUE(SaveObject(dir + "/l.dat", kLabels,
                           {"Orvanta Labels", LabelRow(255, 45.5, -73.5, "Київ, центр", 1, std::nullopt),
                            LabelRow(0, -1, 2, "", 4, 0xFFFFFFu)}));
    if (testsupport::haveTool("python3")) {
        const char* reader = R"PY(
import csv, sys
with open(sys.argv[1], newline='', encoding='cp1251') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['Orvanta Labels'], rows[0]
for r in rows[1:]:
    print(len(r), '|'.join(r))
)PY";
        int code = -1;
        const QByteArray out = testsupport::runProgram("python3", {"-c", reader, dir + "/l.dat"}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("6 FF|45.50000|-73.50000|Київ. центр|1|-1\n"
                                                         "6 0|-1.00000|2.00000||4|FFFFFF\n"));
    }
    if (!testsupport::haveTool("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed (scripts/install-deps)";
    {
        QByteArray copy = written;
        copy.replace("Altitude is in metre", "Altitude is in Meters");
        ASSERT_TRUE(testsupport::writeBytes(dir + "/copy.plt", copy));
        int code = -1;
        const QByteArray out = testsupport::runProgram(
            "gpsbabel", {"-t", "-i", "ozi", "-f", dir + "/copy.plt", "-o", "unicsv", "-F", "-"}, &code);
        EXPECT_EQ(code, 0);
        const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << out.toStdString();
        EXPECT_TRUE(lines[0].startsWith("No,Latitude,Longitude,Altitude")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("1,45.500000,-73.500000,123.0")) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith("2,45.600000,-73.400000,0.5")) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].startsWith("3,-12.250000,150.125000,10.0")) << lines[3].toStdString();
    }
}

// ---- KML ----

struct KmlCase {
    const char* file;
    bool elevationKnown;
    QStringList points;   // rows 6 onward
};

TEST(ObjectKml, Table)
{
    const KmlCase cases[] = {
        // Two tuples each followed by a blank: the first altitude 0 takes the ground.
        {"two_tuples.kml", true, {"45.5,-73.5,1,200", "45.6,-73.4,0,10"}},
        {"two_tuples.kml", false, {"45.5,-73.5,1,0", "45.6,-73.4,0,10"}},
        // The last tuple written against the closing tag is kept.
        {"against_end.kml", true, {"50.25,30.5,1,100", "50.3,30.6,0,120"}},
        // Tuples of two values, a skipped 0,0 tuple in the middle, a second element.
        {"mixed.kml", false, {"50.1,30.1,1,0", "50.2,30.2,0,0", "50.3,30.3,0,0", "51,31,1,5", "51.1,31.1,0,6"}},
    };
    for (const KmlCase& c : cases) {
        SCOPED_TRACE(c.file);
        LoadedObject o;
        ASSERT_TRUE(ImportKmlTrack(DataFile(c.file), o, c.elevationKnown ? Ground200 : nullptr, kCreated));
        EXPECT_EQ(o.kind, kTrack);
        EXPECT_TRUE(o.metric);
        EXPECT_EQ(o.rows.mid(0, 5), NewTrackRows(kCreated).mid(0, 5));
        EXPECT_EQ(o.rows[5], QString::number(c.points.size()));
        EXPECT_EQ(o.rows.mid(6), c.points);
        EXPECT_TRUE(o.fileName.endsWith(QString::fromLatin1(c.file).replace(".kml", ".plt")));
        EXPECT_EQ(o.selectRow, 6);
    }
    // Through Load, by the extension.
    const LoadOutcome got = LoadObjectFile(DataFile("against_end.kml"), Ground200, kCreated);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.object.rows.size(), 8);
    LoadedObject none;
    EXPECT_FALSE(ImportKmlTrack(DataFile("missing.kml"), none, nullptr));
}

// The coordinates the import keeps are those ogr2ogr reads, less the 0,0 tuples.
TEST(ObjectKml, MatchesOgr2ogr)
{
    if (!testsupport::haveTool("ogr2ogr"))
        GTEST_SKIP() << "ogr2ogr not installed";
    for (const char* file : {"two_tuples.kml", "against_end.kml", "mixed.kml"}) {
        SCOPED_TRACE(file);
        int code = -1;
        const QByteArray csv = testsupport::runProgram(
            "ogr2ogr", {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "/vsistdout/", DataFile(file)}, &code);
        ASSERT_EQ(code, 0);
        // "LINESTRING Z (30.5 50.25 100,30.6 50.3 120)" per line.
        QStringList expected;
        for (const QString& line : QString::fromUtf8(csv).split('\n')) {
            const qsizetype open = line.indexOf('('), close = line.indexOf(')');
            if (!line.startsWith("\"LINESTRING") || open < 0 || close < open)
                continue;
            bool first = true;
            for (const QString& tuple : line.mid(open + 1, close - open - 1).split(',')) {
                const QStringList v = tuple.split(' ');
                if (v[0].toDouble() == 0 && v[1].toDouble() == 0)
                    continue;
                expected << v[1] + "," + v[0] + "," + (first ? "1" : "0") + "," + (v.size() > 2 ? v[2] : "0");
                first = false;
            }
        }
        LoadedObject o;
        ASSERT_TRUE(ImportKmlTrack(DataFile(file), o, nullptr, kCreated));
        EXPECT_EQ(o.rows.mid(6), expected);
    }
}

}  // namespace
