// The CSV project set: its text helpers, the five files it writes (checked with
// Python's csv module and iconv), reading it back, and how bad sets are handled.
#include "netstubs.h"

#include "network/csvset.h"
#include "network/netfile.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "saving/saving.h"
#include "testing/fulldisk.h"
#include "testing/nolocks.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList Lines(const QString& path)
{
    QString text = Cp1251ToString(testsupport::readBytes(path));
    QStringList l = text.split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// Hand-written sets: the main file's start, a net row, and a whole set of one
// net, one unit and one system (their counts and rows) to build on.
const QString kSetHead = QStringLiteral("\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n");
QString NetRowText(int net, const QString& loss = QStringLiteral("0"))
{
    return QStringLiteral("\"%1\",\"n\",\"1\",\"144\",\"148\",\"301\",\"0.005\",\"15\",\"1\",\"5\",\"0\","
                          "\"50\",\"50\",\"70\",\"0\",\"0\",\"%2\"\r\n").arg(net).arg(loss);
}
const QString kSystemRow =
    QStringLiteral("\"$System\"\r\n\"1\",\"S\",\"5\",\"1\",\"0\",\"omni.ant\",\"6\",\"10\",\"-100\"\r\n");
QString CountsText(int nets, int units, int systems)
{
    return QStringLiteral("\"$Net\"\r\n\"h\"\r\n\"%1\",\"%2\",\"%3\"\r\n\"h\"\r\n").arg(nets).arg(units).arg(systems);
}
const QString kOneOfEach = kSetHead + CountsText(1, 1, 1) + NetRowText(1) + kSystemRow;

// Another process that holds the folder of the set at path and does nothing
// until it is ended: its pid, or -1 when it could not hold it.
pid_t HoldFolderElsewhere(const QString& path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const FilesTogetherLock lock(path);
        (void)!::write(ready[1], lock.held() ? "y" : "n", 1);
        ::pause();
        std::_Exit(0);
    }
    char c = 0;
    const bool held = holder > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
    if (!held && holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    return held ? holder : -1;
}

} // namespace

class CsvSet : public NetServicesTest {
protected:
    QString dir;
    QString separator = QStringLiteral(",");

    void SetUp() override
    {
        ignoreMissingFiles = true;
        NetServicesTest::SetUp();
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        AppTitle = QStringLiteral("Orvanta");
        NetServices.AskCsvSeparator = [this] { return separator; };
        RunLevel = 0;
        NetTableMemoryLimit = 0;
    }

    // Every message said since the list was cleared, on one line.
    QByteArray Said()
    {
        QStringList all;
        for (const auto& m : messages.list())
            all << m.first;
        return all.join(QStringLiteral(" | ")).simplified().toUtf8();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        NetTableMemoryLimit = 0;
        NetServicesTest::TearDown();
    }

    // Three placed units and one at (0, 0) in no net; two nets with members and a
    // third without; notes, icons, pointing antennas, "&" and quotes in names.
    void BuildProject()
    {
        InitNetData(3, 4, 3);
        UnitRecord& a = Units(1);
        a.name = FixedText(QStringLiteral("Альфа & \"Бета\""), kUnitNameLength);
        a.lat = 50.45f;
        a.lon = 30.5234f;
        a.elevation = 179.5f;
        a.style = 3;
        a.locked = 255;
        a.forecolor = 0x00FF00;
        a.backcolor = 0x0000AB;
        SetUnitIcon(1, 300);
        UnitNote(1) = QStringLiteral("Перший\r\nдругий");
        UnitRecord& b = Units(2);
        b.name = FixedText(QStringLiteral("Браво"), kUnitNameLength);
        b.lat = 50.5f;
        b.lon = 30.75f;
        b.elevation = 120;
        b.flags = 0;
        SetUnitIcon(2, 0);
        UnitRecord& c = Units(3);
        c.name = FixedText(QStringLiteral("Чарлі"), kUnitNameLength);
        c.lat = -33.25f;
        c.lon = 151.125f;
        c.elevation = 12;
        Units(4).name = FixedText(QStringLiteral("Нуль"), kUnitNameLength);
        UnitNote(4) = QStringLiteral("не записується");

        Nets(1).name = FixedText(QStringLiteral("Мережа \"Північ\" & Co"), kNetNameLength);
        Nets(2).name = FixedText(QStringLiteral("Друга"), kNetNameLength);
        Nets(2).Topology = 1;   // hidden star net
        Nets(2).MaxRelays = 3;
        Nets(2).FreqMin = 430.125f;
        NetExtraLoss(2) = 12.5;
        NetMember(1, 1) = 128;
        NetMemberSystem(1, 1) = 2;
        NetMember(1, 2) = 129;
        NetMemberHeight(1, 2) = 12.5f;
        NetMemberAzimuth(1, 2) = 10003;
        NetMemberTilt(1, 2) = 10003;
        NetMember(2, 3) = 130;
        NetMemberSystem(2, 3) = 3;
        NetMemberHeight(2, 3) = 3.25f;
        NetMemberAzimuth(2, 3) = 455;
        NetMemberTilt(2, 3) = -25;
        NetMember(2, 1) = 129;
        NetMemberTilt(2, 1) = 30;   // its azimuth is 0, so the tilt is not written

        RadioSystems(2).name = FixedText(QStringLiteral("Сист \"X\""), kSystemNameLength);
        RadioSystems(2).AntennaHeight = 7.5f;
        SystemAntenna(2) = QStringLiteral("yagi,5.ant");
        SystemCableLoss(3) = 0.25f;
        RadioSystems(3).TxPower = 0.1f;

        CoverageSettingsRecord& cov = CoverageSettings;
        cov.AntennaAzimuth = 45.5f;
        cov.AreaStyle = 4;
        cov.AreaColor = 0x123456;
        cov.ContourStyle = 1;
        cov.ContourColor = 0x00FF00;
        cov.MinDistance = 0.5f;
        cov.MaxDistance = 120;
        cov.AzimuthMin = 10;
        cov.AzimuthMax = 350;
        cov.AzimuthStep = 2;
        cov.ThresholdMode = 2;
        cov.VisualColor = 0x0000FF;
        cov.SensorHeight = 1.5f;
        cov.TargetHeight = 2.5f;
        cov.ThresholdLevel = -95;
        cov.AntennaFile = QStringLiteral("keep.ant");
        NetLineStyle = {175, 181, 129};
        PropParams.PropagationMode = 1;
        MapFileName = QStringLiteral("Maps/Area.map");
        LandHeightFile = QStringLiteral("landheight.dat");
        openPictures = {QStringLiteral("Maps/X.PNG")};
        RadioSysFileIndex = 3;
    }

    // The model as it reads back from the set of BuildProject.
    void ApplyCsvDifferences()
    {
        Units(4) = UnitRecord{0, 0, 0, 1, 0, 0, kWhiteRgb, 0, DefaultUnitName(4)};
        UnitIcon(4) = 0;
        UnitNote(4).clear();
        UnitNote(1) = QStringLiteral("Перший\\nдругий");
        NetMemberHeight(1, 1) = 7.5f;   // the system's height, written explicitly
        NetMemberHeight(2, 1) = 2;
        NetMemberTilt(2, 1) = 0;        // azimuth 0: neither is written
        NetMemberTilt(1, 2) = 0;        // pointing: the tilt matrix says "U3"
    }

    QString SavePath(const QString& name = QStringLiteral("Proj.csv")) const { return dir + QLatin1Char('/') + name; }

    QJsonArray PythonRows(const QStringList& files, const QString& sep)
    {
        int code = -1;
        const QByteArray out = testsupport::runProgram(
            Python(), QStringList{QStringLiteral(OVX_TEST_DATA_DIR "/csvcheck.py"), sep} + files, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return QJsonDocument::fromJson(out).array();
    }
};

TEST(CsvHelpers, QuotingKeywordsAndNotes)
{
    // The six characters "a""b", and "" for an empty text; spaces trimmed.
    EXPECT_EQ(CsvQuote(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(CsvQuote(QString()), QStringLiteral("\"\""));
    EXPECT_EQ(CsvQuote(QStringLiteral("  x y  ")), QStringLiteral("\"x y\""));

    const std::pair<const char*, int> keys[] = {
        {"$NET ", 8}, {" $Net", 0}, {"net", 0}, {"$version", 1}, {"$NetAntElv", 15}, {"$Nets", 0}, {"", 0}};
    for (auto [text, n] : keys)
        EXPECT_EQ(KeywordIndex(QString::fromLatin1(text)), n) << text;
    for (int n = 1; n <= kCsvKeywordCount; ++n)
        EXPECT_EQ(KeywordIndex(KeywordText(n)), n);
    EXPECT_TRUE(KeywordText(0).isEmpty());
    EXPECT_TRUE(KeywordText(16).isEmpty());

    InitNetData(1, 2, 1);
    UnitNote(1) = QStringLiteral("  a\"b\r\nc\td  ");
    EXPECT_EQ(UnitNoteText(1, 0), QStringLiteral("\"a\"\"b\\ncd\""));
    EXPECT_EQ(UnitNoteText(1, 1), QStringLiteral("a\"b\\ncd"));
    EXPECT_EQ(UnitNoteText(1, 2), QStringLiteral("a\"b\r\ncd"));
    EXPECT_EQ(UnitNoteText(2, 0), QStringLiteral("\"\""));

    EXPECT_DOUBLE_EQ(CsvNumber(QStringLiteral(" 12.5 m")), 12.5);
    EXPECT_DOUBLE_EQ(CsvNumber(QStringLiteral("-1E3x")), -1000);
    EXPECT_DOUBLE_EQ(CsvNumber(QStringLiteral("U7")), 0);
}

TEST(CsvHelpers, RealNumbersFollowTheLocale)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(CsvRealText(double(0.1f), 7), QStringLiteral("0.1"));
    EXPECT_EQ(CsvRealText(double(30.5234f), 7), QStringLiteral("30.5234"));
    EXPECT_EQ(CsvRealText(1234567.0, 7), QStringLiteral("1234567"));
    EXPECT_EQ(CsvRealText(0.1 + 0.2, 15), QStringLiteral("0.3"));
    EXPECT_EQ(CsvRealText(-0.0, 7), QStringLiteral("0"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CsvRealText(12345.5, 7), QStringLiteral("12345,5"));   // no grouping
    QLocale::setDefault(QLocale::c());
}

TEST_F(CsvSet, WritesFiveFilesThatCsvParsersRead)
{
    REQUIRE_PYTHON();
    BuildProject();
    const QString path = SavePath();
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty()) << messages[0].first.toStdString();

    const QString base = dir + QStringLiteral("/Proj");
    const QStringList files = {path, base + QStringLiteral("_Network.csv"), base + QStringLiteral("_Unit.csv"),
                               base + QStringLiteral("_System.csv"), base + QStringLiteral("_NetData.csv")};
    for (const QString& f : files)
        ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();

    // Every line of every file parses with python's csv module, CR LF ended;
    // and so does the same set written with ";".
    separator = QStringLiteral(";");
    SaveNetFile(SavePath(QStringLiteral("Semi.csv")));
    const QString semi = dir + QStringLiteral("/Semi");
    const QStringList semiFiles = {SavePath(QStringLiteral("Semi.csv")), semi + QStringLiteral("_Network.csv"),
                                   semi + QStringLiteral("_Unit.csv"), semi + QStringLiteral("_System.csv"),
                                   semi + QStringLiteral("_NetData.csv")};
    const QJsonArray semiParsed = PythonRows(semiFiles, QStringLiteral(";"));
    ASSERT_EQ(semiParsed.size(), 5);
    for (const QJsonValue& v : semiParsed)
        EXPECT_TRUE(v.toObject().value(QStringLiteral("crlf")).toBool());
    EXPECT_EQ(semiParsed.at(0).toObject().value(QStringLiteral("rows")).toArray().at(3).toArray(),
              QJsonArray{QStringLiteral(";")});
    EXPECT_EQ(semiParsed.at(2).toObject().value(QStringLiteral("rows")).toArray().at(3).toArray().at(1).toString(),
              QStringLiteral("Альфа & \"Бета\""));
    EXPECT_EQ(semiParsed.at(4).toObject().value(QStringLiteral("rows")).toArray().at(4).toArray(),
              (QJsonArray{"2", "2", "", "3"}));

    const QJsonArray parsed = PythonRows(files, QStringLiteral(","));
    ASSERT_EQ(parsed.size(), 5);
    for (const QJsonValue& v : parsed)
        EXPECT_TRUE(v.toObject().value(QStringLiteral("crlf")).toBool());
    auto rows = [&](int i) { return parsed.at(i).toObject().value(QStringLiteral("rows")).toArray(); };
    auto row = [&](int i, int r) {
        QStringList out;
        for (const QJsonValue& v : rows(i).at(r).toArray())
            out << v.toString();
        return out;
    };

    // Main file.
    const QStringList main = {QStringLiteral("Orvanta"), QStringLiteral("$Version"), QStringLiteral("4000"),
                              QStringLiteral(","), QStringLiteral("$Map"), QStringLiteral("Maps/Area.map"),
                              QStringLiteral("$Picture"), QStringLiteral("Maps/X.PNG"), QStringLiteral("$Land"),
                              QStringLiteral("landheight.dat"), QStringLiteral("$Include"), files[1], files[2],
                              files[3], files[4]};
    ASSERT_EQ(rows(0).size(), main.size());
    for (int i = 0; i < main.size(); ++i)
        EXPECT_EQ(row(0, i), QStringList{main[i]}) << i;

    // "_Network": every heading of the tables, every net column.
    EXPECT_EQ(row(1, 1), QStringList{QStringLiteral("$Style")});
    EXPECT_EQ(row(1, 2), (QStringList{"Prop mode", "Color 1", "Color 2", "Color 3"}));
    EXPECT_EQ(row(1, 3), (QStringList{"1", "AF", "B5", "81"}));
    EXPECT_EQ(row(1, 5), (QStringList{"AntAzt", "Area", "Color area", "Contour", "Color contour", "D min", "D max",
                                      "Azt min", "Azt max", "Azt inc", "Threshold mode", "Visual color", "Sensor h",
                                      "Target h"}));
    EXPECT_EQ(row(1, 6), testsupport::localNumbers({"45.5", "4", "123456", "1", "FF00", "0.5", "120", "10", "350", "2", "2", "FF",
                                      "1.5", "2.5"}));
    EXPECT_EQ(row(1, 7), QStringList{QStringLiteral("$Net")});
    EXPECT_EQ(row(1, 8), (QStringList{"Nbr nets", "Nbr units", "Nbr systems"}));
    EXPECT_EQ(row(1, 9), (QStringList{"3", "4", "3"}));
    EXPECT_EQ(row(1, 10), (QStringList{"Net ID", "Net name", "Visible", "Minimum fx", "Max Fx", "Refractivity",
                                       "Conductivity", "Permittivity", "Polarization", "Climate", "Stat. mode", "%Time",
                                       "%Location", "%Situation", "Topology", "Max Rebro", "%Urban or Tree"}));
    EXPECT_EQ(row(1, 11), testsupport::localNumbers({"1", "Мережа \"Північ\" & Co", "1", "144", "148", "301", "0.005", "15", "1",
                                       "5", "0", "50", "50", "70", "0", "0", "0"}));
    EXPECT_EQ(row(1, 12), testsupport::localNumbers({"2", "Друга", "0", "430.125", "148", "301", "0.005", "15", "1", "5", "0", "50",
                                       "50", "70", "1", "3", "12.5"}));
    EXPECT_EQ(rows(1).size(), 14);

    // "_Unit": units at (0, 0) are left out.
    EXPECT_EQ(row(2, 2), (QStringList{"Unit ID", "Unit name", "Enabled", "Latitude", "Longitude", "Elevation", "Icon",
                                      "Forecolor", "Style", "Backcolor", "Text", "Locked"}));
    EXPECT_EQ(row(2, 3), testsupport::localNumbers({"1", "Альфа & \"Бета\"", "1", "50.45", "30.5234", "179.5", "300", "FF00", "3",
                                      "AB", "Перший\\nдругий", "255"}));
    EXPECT_EQ(row(2, 4), testsupport::localNumbers({"2", "Браво", "0", "50.5", "30.75", "120", "0", "FFFFFF", "0", "0", "", "0"}));
    EXPECT_EQ(rows(2).size(), 6);

    // "_System".
    EXPECT_EQ(row(3, 2), (QStringList{"System ID", "System name", "Tx power(W)", "Line loss(dB)",
                                      "Supplemental Line loss(dB/m)", "Antenna type", "Antenna gain(dBi)",
                                      "Antenna height(m)", "Rx threshold(dBm)"}));
    EXPECT_EQ(row(3, 3), testsupport::localNumbers({"1", "Система   1", "10", "0.5", "0", "omni.ant", "2", "2", "-107"}));
    EXPECT_EQ(row(3, 4), testsupport::localNumbers({"2", "Сист \"X\"", "10", "0.5", "0", "yagi,5.ant", "2", "7.5", "-107"}));
    EXPECT_EQ(row(3, 5), testsupport::localNumbers({"3", "Система   3", "0.1", "0.5", "0.25", "omni.ant", "2", "2", "-107"}));

    // "_NetData", as bytes: an empty cell is bare in three matrices and "" in two.
    const QStringList data = Lines(files[4]);
    const QStringList expected = {
        "\"Orvanta\"",
        "\"$NetRole\"", "\"Net/Unit\",\"1\",\"2\",\"3\"", "\"1\",\"1\",\"2\",", "\"2\",\"2\",,\"3\"",
        "\"$NetSystem\"", "\"Net/Unit\",\"1\",\"2\",\"3\"", "\"1\",\"2\",\"1\",", "\"2\",\"1\",,\"3\"",
        "\"$NetAntHeight\"", "\"Net/Unit\",\"1\",\"2\",\"3\"", "\"1\",\"7.5\",\"12.5\",", "\"2\",\"2\",,\"3.25\"",
        "\"$NetAntAzt\"", "\"Net/Unit\",\"1\",\"2\",\"3\"", "\"1\",\"\",\"U3\",\"\"", "\"2\",\"\",\"\",\"45.5\"",
        "\"$NetAntElv\"", "\"Net/Unit\",\"1\",\"2\",\"3\"", "\"1\",\"\",\"U3\",\"\"", "\"2\",\"\",\"\",\"-2.5\""};
    EXPECT_EQ(data, testsupport::localNumbers(expected));

    // The names decode from code page 1251 with iconv too.
    if (testsupport::haveTool(QStringLiteral("iconv"))) {
        int code = -1;
        const QByteArray utf8 = testsupport::runProgram(
            QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"),
                                      QStringLiteral("UTF-8"), files[2]}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(QString::fromUtf8(utf8).contains(QStringLiteral("\"Альфа & \"\"Бета\"\"\"")));
    }

    EXPECT_EQ(NetFileName, SavePath(QStringLiteral("Semi.csv")));
    EXPECT_EQ(status, QStringLiteral("Semi.csv було збережено"));
    EXPECT_EQ(recent.value(0), SavePath(QStringLiteral("Semi.csv")));
    EXPECT_EQ(recent.value(1), path);
    EXPECT_EQ(settings.value(QStringLiteral("LastProject")), SavePath(QStringLiteral("Semi.csv")));
    EXPECT_EQ(CoverageFileName, dir + QStringLiteral("/Semi.cov"));
}

TEST_F(CsvSet, ReadsBackWithTheListedDifferences)
{
    // With "," and the C locale, and with ";" and a locale that writes "12,5".
    for (const bool semicolon : {false, true}) {
        SCOPED_TRACE(semicolon);
        separator = semicolon ? QStringLiteral(";") : QStringLiteral(",");
        QLocale::setDefault(semicolon ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        BuildProject();
        const QString path = SavePath(semicolon ? QStringLiteral("semi.csv") : QStringLiteral("comma.csv"));
        SaveNetFile(path);
        ASSERT_TRUE(messages.empty());
        if (semicolon)
            EXPECT_TRUE(Lines(path).contains(QStringLiteral("\";\"")));

        ApplyCsvDifferences();
        const QStringList before = ModelText();
        // The set does not carry these; they keep the values they had.
        InitNetData(1, 1, 1);
        CoverageSettings = {};
        CoverageSettings.ThresholdLevel = -95;
        CoverageSettings.AntennaFile = QStringLiteral("keep.ant");
        NetLineStyle = {1, 2, 3};
        PropParams.PropagationMode = 0;
        MapFileName.clear();
        // The map and the picture the set names are there; a picture open before
        // gets the focus.
        WriteMap(SavePath(QStringLiteral("Maps/Area.map")));
        WritePicture(SavePath(QStringLiteral("Maps/X.PNG")));
        openPictures = {QStringLiteral("open-before.bmp")};
        ops.clear();

        LoadNetFile(path);
        EXPECT_TRUE(messages.empty());
        const QStringList after = ModelText();
        for (int i = 0; i < std::max(before.size(), after.size()); ++i)
            EXPECT_EQ(after.value(i), before.value(i));
        // The after-load steps ran: map, pictures (case kept), nets drawn, focus.
        EXPECT_EQ(MapFileName, QStringLiteral("Maps/Area.map"));
        EXPECT_EQ(ElevationGrid.nx(), 4) << "the set's map was read";
        EXPECT_TRUE(PictureOpen(QStringLiteral("Maps/X.PNG")));
        EXPECT_TRUE(ops.contains(QStringLiteral("draw 0")));
        EXPECT_EQ(ops.last(), QStringLiteral("focus"));
        EXPECT_EQ(NetFileName, path);
        EXPECT_EQ(settings.value(QStringLiteral("LandHeightFile")), QStringLiteral("landheight.dat"));
        QLocale::setDefault(QLocale::c());
    }
}

// Spreadsheets and editors often leave a file's last line without its line
// break: a set whose every member ends so reads as the set written. A last line
// cut inside a quoted field, or a last table row short of its fields, is a cut
// file and stops the read.
TEST_F(CsvSet, ALastLineWithoutItsLineBreakReadsWhenWhole)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("bare.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    ApplyCsvDifferences();
    const QStringList written = ModelText();
    QStringList members{path};
    for (const QString& d : CsvDataFileNames(path))
        members << d;
    for (const QString& m : members) {
        QByteArray bytes = testsupport::readBytes(m);
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        bytes.chop(2);
        ASSERT_TRUE(testsupport::writeBytes(m, bytes));
    }
    InitNetData(1, 1, 1);
    messages.clear();
    LoadNetFile(path);
    EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
    EXPECT_EQ(NetFileName, path);
    EXPECT_EQ(ModelText(), written);

    const QString counts = kSetHead + CountsText(1, 1, 1) + NetRowText(1);
    const QString systemRow = QStringLiteral("\"$System\"\r\n\"1\",\"S\",\"5\",\"1\",\"0\",\"omni.ant\",\"6\","
                                             "\"10\",\"-100\"");
    struct Case {
        const char* name;
        QString text;
        bool reads;
    };
    const Case cases[] = {
        {"a whole last row", counts + systemRow, true},
        {"a last row cut inside its last field", counts + systemRow.chopped(2), false},
        {"a last row short of its fields", counts + systemRow.left(systemRow.lastIndexOf(QLatin1Char(','))), false},
        {"an unquoted last row", counts + QStringLiteral("\"$System\"\r\n1,S,5,1,0,omni.ant,6,10,-100"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitNetData(2, 2, 2);
        messages.clear();
        const QString file = SavePath(QStringLiteral("cut.csv"));
        ASSERT_TRUE(testsupport::writeBytes(file, StringToCp1251(c.text)));
        LoadNetFile(file);
        if (c.reads) {
            EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
            EXPECT_EQ(RadioSystems.Upper(), 1);
            EXPECT_EQ(RadioSystems(1).RxThreshold, -100);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].first.contains(QStringLiteral("обривається посеред рядка")))
                << messages[0].first.toStdString();
            EXPECT_EQ(RadioSystems.Upper(), 2);
        }
    }
}

// A project picture that is away at the open stays in the project of either
// form: saved again over itself, the project is the same bytes, the picture in
// its place; a new project forgets it.
TEST_F(CsvSet, APictureAwayAtTheOpenIsSavedAgainByBothForms)
{
    const QString away = SavePath(QStringLiteral("away/A.png"));
    const QString here = SavePath(QStringLiteral("here/B.png"));
    WritePicture(here);
    for (const QString& name : {QStringLiteral("pics.net"), QStringLiteral("pics.csv")}) {
        SCOPED_TRACE(name.toStdString());
        BuildProject();
        const QString path = SavePath(name);
        openPictures = {away, here};
        ASSERT_TRUE(SaveNetFile(path));
        QStringList files{path};
        if (name.endsWith(QStringLiteral(".csv")))
            for (const QString& d : CsvDataFileNames(path))
                files << d;
        std::vector<QByteArray> saved;
        for (const QString& f : files)
            saved.push_back(testsupport::readBytes(f));

        openPictures.clear();
        messages.clear();
        LoadNetFile(path);
        ASSERT_EQ(NetFileName, path);
        EXPECT_TRUE(PictureOpen(here));
        EXPECT_EQ(KeptProjectPictures(), QStringList{away});
        ASSERT_TRUE(SaveNetFile(path));
        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_EQ(testsupport::readBytes(files[qsizetype(i)]), saved[i]) << files[qsizetype(i)].toStdString();
    }
    NewProject(false);
    EXPECT_TRUE(KeptProjectPictures().isEmpty());
}

TEST_F(CsvSet, NamesComeBackWholeFromBothFormats)
{
    // Names with the separators, quotes and blanks inside, as the program holds
    // them, come back unchanged from a set written with "," and with ";" and from
    // a project file. Names written by another program with control characters
    // (a tab, NUL) come back with blanks in their place from either format.
    const QChar nul(0);
    struct Case {
        QString held;   // as the model holds it
        QString back;   // as it comes back, trimmed
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Кома, крапка; ще"), QStringLiteral("Кома, крапка; ще")},
        {QStringLiteral("\"Лапки\" \"\""), QStringLiteral("\"Лапки\" \"\"")},
        {QStringLiteral(";,\";,\""), QStringLiteral(";,\";,\"")},
        {QStringLiteral("$Unit"), QStringLiteral("$Unit")},
        {QStringLiteral("Таб\tNUL") + nul + QStringLiteral("кінець"), QStringLiteral("Таб NUL кінець")},
    };
    const QStringList files = {QStringLiteral("comma.csv"), QStringLiteral("semi.csv"), QStringLiteral("proj.net")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        separator = file == QStringLiteral("semi.csv") ? QStringLiteral(";") : QStringLiteral(",");
        InitNetData(int(cases.size()), int(cases.size()), int(cases.size()));
        MapFileName.clear();
        openPictures.clear();
        for (size_t i = 0; i < cases.size(); ++i) {
            const int k = int(i) + 1;
            Units(k).name = FixedText(cases[i].held, kUnitNameLength);
            Units(k).lat = 50.0f + float(k) / 10;
            Units(k).lon = 30.0f;
            Nets(k).name = FixedText(cases[i].held, kNetNameLength);
            RadioSystems(k).name = FixedText(cases[i].held, kSystemNameLength);
        }
        SaveNetFile(SavePath(file));
        ASSERT_TRUE(messages.empty());
        InitNetData(1, 1, 1);
        LoadNetFile(SavePath(file));
        ASSERT_TRUE(messages.empty());
        ASSERT_EQ(Units.Upper(), int(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            const int k = int(i) + 1;
            EXPECT_EQ(Units(k).name.trimmed(), cases[i].back) << k;
            EXPECT_EQ(Units(k).name.size(), kUnitNameLength) << k;
            EXPECT_FLOAT_EQ(Units(k).lat, 50.0f + float(k) / 10) << k;
            EXPECT_EQ(Nets(k).name.trimmed(), cases[i].back) << k;
            EXPECT_EQ(RadioSystems(k).name.trimmed(), cases[i].back) << k;
        }
    }
}

TEST_F(CsvSet, SameProjectAsTheBinaryFile)
{
    // A ".net" fixture written by the independent writer, loaded, saved as a set,
    // loaded from the set and saved as ".net" again: the python reader sees the
    // same project, but for what the set cannot carry.
    REQUIRE_PYTHON();
    const QString original = MakeFixture(QStringLiteral("4000"), QStringLiteral("orig.net"));
    LoadNetFile(original);
    ASSERT_TRUE(messages.empty());
    openPictures = {QStringLiteral("pic/Перша.bmp"), QStringLiteral("Друга.png")};
    SaveNetFile(SavePath(QStringLiteral("from.csv")));
    openPictures.clear();
    InitNetData(1, 1, 1);
    LoadNetFile(SavePath(QStringLiteral("from.csv")));
    ASSERT_TRUE(messages.empty());
    openPictures = {QStringLiteral("pic/Перша.bmp"), QStringLiteral("Друга.png")};
    const QString again = SavePath(QStringLiteral("again.net"));
    SaveNetFile(again);

    QJsonObject a = Parse(original), b = Parse(again);
    const int nn = a.value("counts").toArray()[0].toInt(), nu = a.value("counts").toArray()[1].toInt();
    // Members keep every value (height 0 becomes the system's height, azimuths of
    // 0 and below and pointing tilts become 0); non-members keep only defaults.
    QJsonArray member = a.value("member").toArray(), msys = a.value("msys").toArray(),
               height = a.value("height").toArray(), az = a.value("azimuth").toArray(),
               tilt = a.value("tilt").toArray();
    const QJsonArray systems = a.value("systems").toArray();
    for (int i = 0; i < nn * nu; ++i) {
        if (!(member[i].toInt() & 128)) {
            member[i] = 0;
            msys[i] = 1;
            height[i] = 0;
            az[i] = 0;
            tilt[i] = 0;
            continue;
        }
        if (height[i].toDouble() == 0)
            height[i] = systems[msys[i].toInt() - 1].toObject().value("AntennaHeight");
        if (az[i].toInt() <= 0)
            az[i] = 0, tilt[i] = 0;
        if (az[i].toInt() > 10000)
            tilt[i] = 0;
    }
    a["member"] = member, a["msys"] = msys, a["height"] = height, a["azimuth"] = az, a["tilt"] = tilt;
    QJsonArray notes = a.value("notes").toArray(), antennas = a.value("antennas").toArray();
    for (int i = 0; i < notes.size(); ++i)
        notes[i] = notes[i].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    for (int i = 0; i < antennas.size(); ++i)
        antennas[i] = antennas[i].toString().toLower();
    a["notes"] = notes, a["antennas"] = antennas;
    for (const QString& key : a.keys())
        EXPECT_EQ(b.value(key), a.value(key)) << key.toStdString();
}

// Every set that cannot be read whole is refused and said, with what it is: a
// file that is no set, a set of another version, one cut short or damaged; none
// is read over the open model or left to defaults.
TEST_F(CsvSet, ReaderStopsAndErrors)
{
    const QString& head = kSetHead;
    const QString counts = head + CountsText(2, 3, 3);
    const QString unitRow = QStringLiteral("\"$Unit\"\r\n\"%1\",\"u\",\"1\",\"1\",\"1\",\"1\",\"1\",\"0\",\"%2\","
                                           "\"0\",\"\",\"0\"\r\n");
    struct Case {
        const char* name;
        QString text;
        QString said;   // a part of what is said
    };
    const Case cases[] = {
        {"a spreadsheet", QStringLiteral("\"Назва\",\"Висота\"\r\n\"Щогла\",\"30\"\r\n"),
         QStringLiteral("Файл не є набором проекту CSV")},
        {"keyword before the version", QStringLiteral("\"$Map\"\r\n\"x.map\"\r\n"),
         QStringLiteral("розділ $Map стоїть перед розділом $Version")},
        {"other version", QStringLiteral("\"$Version\"\r\n\"3000\"\r\n"), QStringLiteral("версії «3000»")},
        {"empty line after $Version", QStringLiteral("\"$Version\"\r\n\r\n\"4000\"\r\n"), QStringLiteral("версії «»")},
        {"no counts (no _Network)", head + unitRow.arg(1).arg(0), QStringLiteral("перед кількостями")},
        {"nothing but the main file", head + QStringLiteral("\"$Map\"\r\n\"x.map\"\r\n"),
         QStringLiteral("немає кількостей мереж, станцій і систем")},
        {"a member not there", head + QStringLiteral("\"$Include\"\r\n\"/nowhere/bad_Unit.csv\"\r\n"),
         QStringLiteral("немає файлу «/nowhere/bad_Unit.csv»")},
        {"count line of two fields", head + QStringLiteral("\"$Net\"\r\n\"h\"\r\n\"2\",\"3\"\r\n"),
         QStringLiteral("у рядку кількостей 2 полів із 3")},
        {"count below 1", head + QStringLiteral("\"$Net\"\r\n\"h\"\r\n\"2\",\"0\",\"3\"\r\n"), QStringLiteral("2, 0, 3")},
        {"a table cut after its counts", counts, QStringLiteral("немає рядка мережі 1 з 2")},
        {"systems cut", counts + NetRowText(1) + NetRowText(2) + kSystemRow, QStringLiteral("немає рядка системи 2 з 3")},
        {"a net row cut short", counts + QStringLiteral("\"1\",\"n\",\"1\"\r\n"),
         QStringLiteral("рядок неповний (3 полів із 17)")},
        {"a file cut inside a line", counts + NetRowText(1).left(30), QStringLiteral("обривається посеред рядка")},
        {"net row beyond the nets", counts + NetRowText(9), QStringLiteral("мережа 9 поза межами 1..2")},
        {"unit row beyond the units", counts + unitRow.arg(4).arg(0), QStringLiteral("станція 4 поза межами 1..3")},
        {"system row beyond the systems",
         counts + QStringLiteral("\"$System\"\r\n\"4\",\"s\",\"1\",\"1\",\"1\",\"a\",\"1\",\"1\",\"1\"\r\n"),
         QStringLiteral("система 4 поза межами 1..3")},
        {"heading naming a unit beyond the last",
         counts + QStringLiteral("\"$NetRole\"\r\n\"Net/Unit\",\"1\",\"4\"\r\n"), QStringLiteral("станція 4 поза межами 1..3")},
        {"style of 300", counts + unitRow.arg(1).arg(300), QStringLiteral("Переповнення")},
        {"count of 40000", head + QStringLiteral("\"$Net\"\r\n\"h\"\r\n\"2\",\"40000\",\"3\"\r\n"),
         QStringLiteral("Переповнення")},
        {"matrix row outside the nets",
         counts + QStringLiteral("\"$NetRole\"\r\n\"Net/Unit\",\"1\"\r\n\"26\",\"1\"\r\n"),
         QStringLiteral("Номер мережі 26 поза межами 1..2")},
        {"tables larger than memory", head + QStringLiteral("\"$Net\"\r\n\"h\"\r\n\"32767\",\"32767\",\"3\"\r\n"),
         QStringLiteral("Недостатньо пам'яті")},
    };
    NetTableMemoryLimit = qint64(1) << 30;
    openPictures = {QStringLiteral("open.bmp")};   // would get the focus after a load
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitNetData(25, 50, 25);
        messages.clear();
        ops.clear();
        const QString path = SavePath(QStringLiteral("bad.csv"));
        ASSERT_TRUE(testsupport::writeBytes(path, StringToCp1251(c.text)));
        const QStringList modelBefore = ModelText();
        LoadNetFile(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(c.said)) << messages[0].first.toStdString();
        EXPECT_EQ(messages[0].second, 16);
        EXPECT_FALSE(ops.contains(QStringLiteral("draw 0")));
        EXPECT_FALSE(ops.contains(QStringLiteral("focus")));
        // A set that could not be read is not the current project, and leaves the
        // model that was loaded as it was (the rows read before the fault included).
        EXPECT_NE(NetFileName, path);
        EXPECT_EQ(ModelText(), modelBefore);
        EXPECT_FALSE(NetModified);
    }
    EXPECT_EQ(Nets.Upper(), 25);

    // The smallest whole set reads.
    messages.clear();
    const QString whole = SavePath(QStringLiteral("whole.csv"));
    ASSERT_TRUE(testsupport::writeBytes(whole, StringToCp1251(kOneOfEach)));
    LoadNetFile(whole);
    EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
    EXPECT_EQ(NetFileName, whole);
    EXPECT_EQ(Nets.Upper(), 1);
}

TEST_F(CsvSet, NumbersTooLargeForTheirFieldAreRefusedAlike)
{
    // A number past the double range is as much too large as one past the field's
    // own range: both end the load with the overflow message naming the value.
    const QString huge = QString(400, QLatin1Char('9'));
    const auto unitRow = [&](const QString& lat, const QString& elevation) {
        return kOneOfEach + QStringLiteral("\"$Unit\"\r\n\"h\"\r\n\"1\",\"u\",\"1\",\"%1\",\"30\",\"%2\",\"1\",\"0\",\"0\","
                                           "\"0\",\"\",\"0\"\r\n").arg(lat, elevation);
    };
    const auto netRow = [&](const QString& loss) {
        return kSetHead + CountsText(1, 1, 1) + NetRowText(1, loss) + kSystemRow;
    };
    const auto tiltCell = [&](const QString& tilt) {
        return kOneOfEach + QStringLiteral("\"$NetRole\"\r\n\"Net/Unit\",\"1\"\r\n\"$NetAntElv\"\r\n\"Net/Unit\",\"1\"\r\n"
                                           "\"1\",\"%1\"\r\n").arg(tilt);
    };
    const struct {
        const char* name;
        QString text;
        QString value;   // the refused value; empty when the set reads
    } cases[] = {
        {"latitude 1e39 (beyond a float)", unitRow("1e39", "1"), "1e39"},
        {"latitude 1e309", unitRow("1e309", "1"), "1e309"},
        {"latitude -1e309", unitRow("-1e309", "1"), "-1e309"},
        {"latitude of 400 digits", unitRow(huge, "1"), huge},
        {"elevation 1E400", unitRow("50", "1E400"), "1E400"},
        {"extra loss 1e309 (a double field)", netRow("1e309"), "1e309"},
        {"tilt of 400 digits", tiltCell(huge), huge},
        {"extra loss 1e39 fits a double", netRow("1e39"), QString()},
        {"latitude 1e-400 is 0", unitRow("1e-400", "1"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitNetData(25, 50, 25);
        messages.clear();
        const QString path = SavePath(QStringLiteral("big.csv"));
        ASSERT_TRUE(testsupport::writeBytes(path, StringToCp1251(c.text)));
        LoadNetFile(path);
        if (c.value.isEmpty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.startsWith(
            QStringLiteral("Переповнення: значення «%1» не вміщується в поле").arg(c.value)))
            << messages[0].first.toStdString();
        EXPECT_NE(NetFileName, path);
    }
    // The plain number reader used elsewhere still gives 0 for such a text.
    EXPECT_EQ(CsvNumber(QStringLiteral("1e309")), 0.0);
    EXPECT_EQ(CsvNumber(huge), 0.0);
}

TEST_F(CsvSet, PartialSetsPointingCellsAndKeptIndexes)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("part.csv"));
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());

    // Without "_Network" (or any other member) the set is refused, said by the
    // missing file's name: its rows are never written over the open model.
    for (const QString& member : CsvDataFileNames(path)) {
        SCOPED_TRACE(member.toStdString());
        const QByteArray bytes = testsupport::readBytes(member);
        ASSERT_TRUE(QFile::remove(member));
        InitNetData(5, 6, 4);
        const QStringList before = ModelText();
        messages.clear();
        ops.clear();
        LoadNetFile(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(QStringLiteral("немає файлу «%1»").arg(member)))
            << messages[0].first.toStdString();
        EXPECT_EQ(ModelText(), before);
        EXPECT_FALSE(ops.contains(QStringLiteral("draw 0")));
        ASSERT_TRUE(testsupport::writeBytes(member, bytes));
    }
    messages.clear();

    // "U7" gives 10007 and leaves the tilt alone; a system number beyond the
    // systems is kept as read and written back.
    const QString set = kSetHead + CountsText(2, 8, 1) + NetRowText(1) + NetRowText(2) + kSystemRow + QStringLiteral(
        "\"$NetRole\"\r\n\"Net/Unit\",\"2\",\"7\"\r\n\"1\",\"1\",\"2\"\r\n"
        "\"$NetSystem\"\r\n\"Net/Unit\",\"2\",\"7\"\r\n\"1\",\"99\",\"1\"\r\n"
        "\"$NetAntAzt\"\r\n\"Net/Unit\",\"2\",\"7\"\r\n\"1\",\"u7\",\"12,5\"\r\n"
        "\"$NetAntElv\"\r\n\"Net/Unit\",\"2\",\"7\"\r\n\"1\",\"U7\",\"-1,5\"\r\n");
    const QString hand = SavePath(QStringLiteral("hand.csv"));
    ASSERT_TRUE(testsupport::writeBytes(hand, StringToCp1251(set)));
    LoadNetFile(hand);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(NetMember(1, 2), 128);
    EXPECT_EQ(NetMember(1, 7), 129);
    EXPECT_EQ(NetMemberAzimuth(1, 2), 10007);
    EXPECT_EQ(NetMemberTilt(1, 2), 0);
    EXPECT_EQ(NetMemberAzimuth(1, 7), 125);
    EXPECT_EQ(NetMemberTilt(1, 7), -15);
    EXPECT_EQ(NetMemberSystem(1, 2), 99);
    SaveNetFile(SavePath(QStringLiteral("back.csv")));
    EXPECT_TRUE(Lines(SavePath(QStringLiteral("back_NetData.csv"))).contains(QStringLiteral("\"1\",\"99\",\"1\"")));
}

TEST_F(CsvSet, IncludeCyclesOldWindowsPathsAndAntennaCommas)
{
    // a includes b and b includes a: each is read once.
    const QString a = SavePath(QStringLiteral("a.csv")), b = SavePath(QStringLiteral("b.csv"));
    const QString head = kSetHead + CountsText(1, 1, 1) + NetRowText(1);
    ASSERT_TRUE(testsupport::writeBytes(
        a, StringToCp1251(head + QStringLiteral("\"$Include\"\r\n\"") + b + QStringLiteral("\"\r\n"))));
    // b names a by an old Windows path: found beside the main file by its name.
    ASSERT_TRUE(testsupport::writeBytes(
        b, StringToCp1251(QStringLiteral("\"t\"\r\n\"$Include\"\r\n\"C:\\Old\\a.csv\"\r\n\"$System\"\r\n"
                                         "\"1\",\"S\",\"5\",\"1\",\"0\",\"Yagi,12.ANT\",\"6\",\"10\",\"-100\"\r\n"))));
    LoadNetFile(a);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(ops.contains(QStringLiteral("draw 0")));
    const CsvReadResult r = ReadCsvSet(a);
    EXPECT_EQ(r.end, CsvReadEnd::Read);
    EXPECT_EQ(r.filesRead, (QStringList{a, b}));
    // The comma stays in the file name (lower-cased: antenna lookup ignores case);
    // the numbers around it are read.
    EXPECT_EQ(SystemAntenna(1), QStringLiteral("yagi,12.ant"));
    EXPECT_FLOAT_EQ(RadioSystems(1).TxPower, 5);
    EXPECT_FLOAT_EQ(RadioSystems(1).AntennaHeight, 10);
}

TEST_F(CsvSet, FailedSaveKeepsTheOldSet)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("keep.csv"));
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());
    const QString base = dir + QStringLiteral("/keep");
    const QStringList files = {path, base + "_Network.csv", base + "_Unit.csv", base + "_System.csv",
                               base + "_NetData.csv"};
    std::vector<QByteArray> old;
    for (const QString& f : files)
        old.push_back(testsupport::readBytes(f));

    // The fourth file cannot be replaced (a folder took its name).
    QFile::remove(files[3]);
    ASSERT_TRUE(QDir().mkdir(files[3]));
    Units(1).name = FixedText(QStringLiteral("Змінено"), kUnitNameLength);
    NetModified = true;
    NetFileName = QStringLiteral("/elsewhere/old.net");
    recent.clear();
    SaveNetFile(path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(testsupport::readBytes(files[i]), old[size_t(i)]) << i;
    EXPECT_EQ(NetFileName, QStringLiteral("/elsewhere/old.net"));
    EXPECT_TRUE(NetModified);
    EXPECT_TRUE(recent.isEmpty());

    // A cancelled separator window: RunLevel 0, nothing written, no message.
    messages.clear();
    QDir().rmdir(files[3]);
    separator.clear();
    RunLevel = 1;
    status = QStringLiteral("before");
    SaveNetFile(SavePath(QStringLiteral("cancelled.csv")));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_FALSE(QFileInfo::exists(SavePath(QStringLiteral("cancelled.csv"))));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(status, QStringLiteral("before"));
    EXPECT_TRUE(recent.isEmpty());

    // The name keeps its case; only the extension is compared without it.
    separator = QStringLiteral(",");
    SaveNetFile(SavePath(QStringLiteral("Mixed.CSV")));
    EXPECT_EQ(NetFileName, SavePath(QStringLiteral("Mixed.CSV")));
    EXPECT_TRUE(QFileInfo::exists(SavePath(QStringLiteral("Mixed_Unit.csv"))));
}

TEST_F(CsvSet, AFullDiskKeepsEveryFileOfTheOldSet)
{
    testsupport::FullDisk disk;
    BuildProject();
    const QString path = disk.dir() + QStringLiteral("/set.csv");
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());
    const auto dataFiles = CsvDataFileNames(path);
    const QStringList files = QStringList{path} + QStringList(dataFiles.begin(), dataFiles.end());
    std::vector<QByteArray> old;
    for (const QString& f : files) {
        old.push_back(testsupport::readBytes(f));
        ASSERT_FALSE(old.back().isEmpty()) << f.toStdString();
    }
    disk.fill();
    messages.clear();
    status.clear();
    Units(1).name = FixedText(QStringLiteral("Змінено"), kUnitNameLength);
    UnitNote(2) = QString(3000, QLatin1Char('n'));
    NetModified = true;
    SaveNetFile(path);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(testsupport::readBytes(files[i]), old[size_t(i)]) << files[i].toStdString();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("No space left on device"))) << messages[0].first.toStdString();
    EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("збережено")));
    EXPECT_TRUE(NetModified);
    // No temporary file is left beside the set, and the old set still opens.
    QStringList left = QDir(disk.dir()).entryList(QDir::Files);
    left.removeAll(QStringLiteral(".filler"));
    EXPECT_EQ(left.size(), 5) << left.join(QLatin1Char(' ')).toStdString();
    messages.clear();
    LoadNetFile(path);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Альфа & \"Бета\""));
}

TEST_F(CsvSet, TablesResizedAfterTheColumnHeadingDoNotAbort)
{
    // "$NetRole" names four units, then "$Net" makes the tables one by one,
    // then "$NetSystem" rows of five cells arrive for the old columns.
    const QString head = QStringLiteral("\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n");
    const QString crafted = head + QStringLiteral(
        "\"$NetRole\"\r\n\"Net/Unit\",\"1\",\"2\",\"3\",\"4\"\r\n\"1\",\"1\",\"1\",\"1\",\"1\"\r\n"
        "\"$Net\"\r\n\"Count\"\r\n\"1\",\"1\",\"1\"\r\n"
        "\"$NetSystem\"\r\n\"Net/Unit\",\"1\",\"2\",\"3\",\"4\"\r\n\"1\",\"7\",\"7\",\"7\",\"7\"\r\n");
    const QString path = SavePath(QStringLiteral("crafted.csv"));
    ASSERT_TRUE(testsupport::writeBytes(path, StringToCp1251(crafted)));
    InitNetData(25, 50, 25);
    const CsvReadResult r = ReadCsvSet(path);
    EXPECT_EQ(r.end, CsvReadEnd::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("перед кількостями"))) << r.error.toStdString();
    // Counts first, then matrix rows of five cells with no heading of the new
    // tables: no abort, and the cells of columns that do not exist written nowhere.
    const QString late = kOneOfEach + QStringLiteral(
        "\"$NetSystem\"\r\n\"Net/Unit\",\"1\",\"2\",\"3\",\"4\"\r\n\"1\",\"7\",\"7\",\"7\",\"7\"\r\n");
    ASSERT_TRUE(testsupport::writeBytes(path, StringToCp1251(late)));
    InitNetData(25, 50, 25);
    LoadNetFile(path);
    EXPECT_EQ(Units.Upper(), 1);
    EXPECT_EQ(Nets.Upper(), 1);
    EXPECT_EQ(NetMemberSystem(1, 1), 1);   // the default, as the tables were made
}

namespace {

// The hidden files a set save leaves beside the set while it runs.
QStringList HiddenLeftovers(const QString& dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral(".*.ovx-*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

// A set save killed at any of its steps (each file written, each old file kept
// aside, the record, each rename, the clean-up), then opened: the whole old
// project or the whole new one, never a mix; where the save had got past its
// record, the open finishes it and says so. A rename that fails puts the old set
// back whole and says why, with the project still marked.
TEST_F(CsvSet, ASetSaveCutShortOpensWholeOldOrWholeNew)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("cut.csv"));
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());
    const QStringList files = [&] {
        QStringList out{path};
        for (const QString& f : CsvDataFileNames(path))
            out << f;
        return out;
    }();
    std::vector<QByteArray> oldBytes;
    for (const QString& f : files)
        oldBytes.push_back(testsupport::readBytes(f));
    LoadNetFile(path);
    const QStringList oldModel = ModelText();

    // The new project differs in every file of the set.
    Units(1).name = FixedText(QStringLiteral("Нова"), kUnitNameLength);
    Nets(1).name = FixedText(QStringLiteral("Нова мережа"), kNetNameLength);
    RadioSystems(1).name = FixedText(QStringLiteral("Нова система"), kSystemNameLength);
    NetMember(3, 3) = 0x81;
    openPictures = {QStringLiteral("Maps/Y.PNG")};
    const QString newPath = SavePath(QStringLiteral("new.csv"));
    SaveNetFile(newPath);
    ASSERT_TRUE(messages.empty());
    LoadNetFile(newPath);
    const QStringList newModel = ModelText();
    ASSERT_NE(newModel, oldModel);

    // The steps of a whole save over an old set of other content, as the seam sees them.
    SaveNetFile(SavePath(QStringLiteral("count.csv")));
    for (const QString& f : QStringList{SavePath(QStringLiteral("count.csv"))} +
                                QStringList(CsvDataFileNames(SavePath(QStringLiteral("count.csv"))).begin(),
                                            CsvDataFileNames(SavePath(QStringLiteral("count.csv"))).end()))
        ASSERT_TRUE(testsupport::writeBytes(f, "older"));
    QStringList steps;
    FilesTogetherStepHook = [&steps](const QString& step, const QString&) {
        steps << step;
        return 0;
    };
    SaveNetFile(SavePath(QStringLiteral("count.csv")));
    FilesTogetherStepHook = nullptr;
    ASSERT_EQ(steps.size(), 17) << steps.join(QLatin1Char(' ')).toStdString();
    const qsizetype recordStep = steps.indexOf(QStringLiteral("record"));

    const auto putOldSetBack = [&] {
        for (const QString& f : HiddenLeftovers(dir))
            QFile::remove(dir + QLatin1Char('/') + f);
        for (int i = 0; i < files.size(); ++i)
            ASSERT_TRUE(testsupport::writeBytes(files[i], oldBytes[size_t(i)]));
    };
    for (qsizetype k = 0; k <= steps.size(); ++k) {
        SCOPED_TRACE(k < steps.size() ? QStringLiteral("killed at step %1 (%2)").arg(k).arg(steps[k]).toStdString()
                                      : std::string("not killed"));
        putOldSetBack();
        LoadNetFile(newPath);
        messages.clear();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qsizetype call = 0;
            FilesTogetherStepHook = [&call, k](const QString&, const QString&) {
                if (call++ == k)
                    std::_Exit(0);   // the kill: nothing after it runs
                return 0;
            };
            SaveNetFile(path);
            std::_Exit(messages.empty() ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        // Past the record, the open that finishes the save is itself killed at
        // each of its steps first (here for the save killed at its first rename):
        // the open after it still finds the save to finish.
        if (k == recordStep + 1) {
            const QByteArray cutRecord = testsupport::readBytes(dir + QStringLiteral("/.cut.csv.ovx-together"));
            // The same save cut short again, for the next cut of the open.
            const auto cutAgain = [&] {
                putOldSetBack();
                std::fflush(nullptr);
                const pid_t again = ::fork();
                ASSERT_GE(again, 0);
                if (again == 0) {
                    LoadNetFile(newPath);
                    qsizetype call = 0;
                    FilesTogetherStepHook = [&call, k](const QString&, const QString&) {
                        if (call++ == k)
                            std::_Exit(0);
                        return 0;
                    };
                    SaveNetFile(path);
                    std::_Exit(3);
                }
                int saved = 0;
                ASSERT_EQ(::waitpid(again, &saved, 0), again);
                ASSERT_TRUE(WIFEXITED(saved) && WEXITSTATUS(saved) == 0);
                ASSERT_EQ(testsupport::readBytes(dir + QStringLiteral("/.cut.csv.ovx-together")), cutRecord);
            };
            int cuts = 0;
            for (int j = 0;; ++j) {
                SCOPED_TRACE(QStringLiteral("the open killed at its step %1").arg(j).toStdString());
                std::fflush(nullptr);
                const pid_t opener = ::fork();
                ASSERT_GE(opener, 0);
                if (opener == 0) {
                    int call = 0;
                    FilesTogetherStepHook = [&call, j](const QString&, const QString&) {
                        if (call++ == j)
                            std::_Exit(5);
                        return 0;
                    };
                    LoadNetFile(path);
                    std::_Exit(0);
                }
                int opened = 0;
                ASSERT_EQ(::waitpid(opener, &opened, 0), opener);
                ASSERT_TRUE(WIFEXITED(opened));
                if (WEXITSTATUS(opened) == 0) {
                    cutAgain();   // an open past its last step: the others were each cut inside it
                    break;
                }
                ASSERT_EQ(WEXITSTATUS(opened), 5);
                ++cuts;
                InitNetData(1, 1, 1);
                messages.clear();
                LoadNetFile(path);
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_TRUE(messages[0].first.contains(QStringLiteral("його завершено")));
                EXPECT_EQ(ModelText(), newModel);
                EXPECT_TRUE(HiddenLeftovers(dir).isEmpty()) << HiddenLeftovers(dir).join(QLatin1Char(' ')).toStdString();
                cutAgain();
            }
            EXPECT_EQ(cuts, files.size() + 1);   // a rename of each file, then the clean-up
        }
        InitNetData(1, 1, 1);
        messages.clear();
        LoadNetFile(path);
        const bool pastRecord = k > recordStep && k < steps.size();
        if (k <= recordStep) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(ModelText(), oldModel);
        } else {
            if (pastRecord) {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_TRUE(messages[0].first.contains(QStringLiteral("його завершено"))) << messages[0].first.toStdString();
                EXPECT_EQ(messages[0].second, 64);
            } else {
                EXPECT_TRUE(messages.empty());
            }
            EXPECT_EQ(ModelText(), newModel);
        }
        EXPECT_EQ(NetFileName, path);
        // The open settled the save: the next open finds nothing to do.
        if (pastRecord || k == steps.size())
            EXPECT_TRUE(HiddenLeftovers(dir).isEmpty()) << HiddenLeftovers(dir).join(QLatin1Char(' ')).toStdString();
    }

    // A rename that fails at each file: the save says why, the old set is back
    // byte for byte with nothing beside it, and the project stays marked.
    for (int failing = 0; failing < files.size(); ++failing) {
        SCOPED_TRACE(files[failing].toStdString());
        putOldSetBack();
        LoadNetFile(newPath);
        NetModified = true;
        messages.clear();
        FilesTogetherStepHook = [&](const QString& step, const QString& file) {
            return step == QStringLiteral("finish") && file == files[failing] ? EIO : 0;
        };
        SaveNetFile(path);
        FilesTogetherStepHook = nullptr;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(files[failing])) << messages[0].first.toStdString();
        EXPECT_TRUE(messages[0].first.contains(qt_error_string(EIO)));
        EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
        EXPECT_TRUE(NetModified);
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(testsupport::readBytes(files[i]), oldBytes[size_t(i)]) << files[i].toStdString();
        EXPECT_TRUE(HiddenLeftovers(dir).isEmpty()) << HiddenLeftovers(dir).join(QLatin1Char(' ')).toStdString();
        messages.clear();
        LoadNetFile(path);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(ModelText(), oldModel);
    }
}

// File names in any letter: a set named with letters code page 1251 lacks reads
// back whole (its data files are found by its own name), and so does a project
// file; a name the files cannot carry back as the same file (a line break, a map
// or picture of such letters) refuses the save before anything is written, and
// the project stays unsaved and marked.
TEST_F(CsvSet, NamesInAnyLetterAreSavedAndControlCharactersRefused)
{
    BuildProject();
    const QStringList saved = ModelText();
    for (const QString& name : {QStringLiteral("Łódź.csv"), QStringLiteral("Łódź.net"), QStringLiteral("日本.csv")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = SavePath(name);
        messages.clear();
        SaveNetFile(path);
        ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
        InitNetData(1, 1, 1);
        LoadNetFile(path);
        EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
        EXPECT_EQ(NetFileName, path);
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Альфа & \"Бета\""));
        EXPECT_EQ(Units.Upper(), 4);
        EXPECT_EQ(Nets(2).name.trimmed(), QStringLiteral("Друга"));
    }

    struct Case {
        const char* name;
        QString file;
        QString map;
        QStringList pictures;
        QString said;
    };
    const QString map = MapFileName;
    const Case cases[] = {
        {"a set named with a line break", QStringLiteral("Line\nBreak.csv"), map, {}, QStringLiteral("розрив рядка")},
        {"a map with a line break", QStringLiteral("m.csv"), QStringLiteral("a\rb.map"), {},
         QStringLiteral("керівний символ")},
        {"a picture with a line break", QStringLiteral("p.net"), map, {QStringLiteral("a\nb.png")},
         QStringLiteral("розрив рядка")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = SavePath(c.file);
        MapFileName = c.map;
        openPictures = c.pictures;
        NetFileName = SavePath(QStringLiteral("Łódź.csv"));
        NetModified = true;
        recent.clear();
        messages.clear();
        SaveNetFile(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(c.said)) << messages[0].first.toStdString();
        EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
        EXPECT_TRUE(NetModified);
        EXPECT_EQ(NetFileName, SavePath(QStringLiteral("Łódź.csv")));
        EXPECT_TRUE(recent.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_FALSE(QFileInfo::exists(CsvDataFileNames(path)[1]));
    }
    EXPECT_TRUE(HiddenLeftovers(dir).isEmpty());

    // Names of letters code page 1251 lacks hold back no save: each is stored
    // without its folder (found again beside the project or the program), or
    // not at all when its own name lacks the letters, and told once while the
    // program runs.
    const QString far = dir + QStringLiteral("/Łódź/area.map");
    const QString orsted = QStringLiteral("Ørsted.png");
    for (const QString& file : {QStringLiteral("far.net"), QStringLiteral("far.csv")}) {
        SCOPED_TRACE(file.toStdString());
        const QString path = SavePath(file);
        MapFileName = far;
        openPictures = {orsted, QStringLiteral("Maps/X.PNG")};
        messages.clear();
        ASSERT_TRUE(SaveNetFile(path));
        if (file.endsWith(QStringLiteral(".net"))) {
            ASSERT_EQ(messages.size(), 1u);
            for (const QString& part : {far, orsted, QStringLiteral("кодовій сторінці 1251")})
                EXPECT_TRUE(messages[0].first.contains(part)) << messages[0].first.toStdString();
            const NetFileReadResult r = ReadNetFileBytes(testsupport::readBytes(path));
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.mapFile, QStringLiteral("area.map"));
            EXPECT_EQ(r.pictures, QStringList{QStringLiteral("Maps/X.PNG")});
        } else {
            EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
            const QStringList lines = Lines(path);
            const qsizetype at = lines.indexOf(QStringLiteral("\"$Map\""));
            ASSERT_GE(at, 0);
            EXPECT_EQ(lines.value(at + 1), QStringLiteral("\"area.map\""));
            EXPECT_EQ(lines.value(at + 2), QStringLiteral("\"$Picture\""));
            EXPECT_EQ(lines.value(at + 3), QStringLiteral("\"\""));
            EXPECT_EQ(lines.value(at + 4), QStringLiteral("\"Maps/X.PNG\""));
        }
        EXPECT_EQ(NetFileName, path);
    }
}

// Real kills: a child saves two projects over the same set in turn until it is
// killed at a random moment; every open afterwards gives one of the two whole.
TEST_F(CsvSet, ASetSaveKilledAtRandomOpensWhole)
{
    BuildProject();
    const QString a = SavePath(QStringLiteral("a.csv"));
    SaveNetFile(a);
    LoadNetFile(a);
    const QStringList textA = ModelText();
    const auto flip = [](bool toB) {
        Units(1).name = FixedText(toB ? QStringLiteral("Друга") : QStringLiteral("Перша"), kUnitNameLength);
        Nets(1).name = FixedText(toB ? QStringLiteral("Мережа Б") : QStringLiteral("Мережа А"), kNetNameLength);
        RadioSystems(1).name = FixedText(toB ? QStringLiteral("Система Б") : QStringLiteral("Система А"),
                                         kSystemNameLength);
        NetMemberSystem(1, 2) = toB ? 3 : 1;
    };
    QStringList texts[2];
    for (int b = 0; b < 2; ++b) {
        LoadNetFile(a);
        flip(b == 1);
        const QString p = SavePath(b ? QStringLiteral("b.csv") : QStringLiteral("first.csv"));
        SaveNetFile(p);
        LoadNetFile(p);
        texts[b] = ModelText();
    }
    ASSERT_NE(texts[0], texts[1]);
    ASSERT_NE(texts[0], textA);

    const QString path = SavePath(QStringLiteral("killed.csv"));
    std::srand(103);
    int finished = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        LoadNetFile(a);
        flip(false);
        messages.clear();
        SaveNetFile(path);
        ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                flip(i % 2 == 0);
                SaveNetFile(path);
            }
        }
        ::usleep(useconds_t(2000 + std::rand() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        messages.clear();
        InitNetData(1, 1, 1);
        LoadNetFile(path);
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(messages[i].first.contains(QStringLiteral("було перервано"))) << messages[i].first.toStdString();
        finished += int(messages.size());
        const QStringList now = ModelText();
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << now.join(QLatin1Char('\n')).left(300).toStdString();
        EXPECT_TRUE(HiddenLeftovers(dir).isEmpty() || messages.empty());
    }
    RecordProperty("saves_finished_on_open", finished);
}

// Two instances saving one set at once (real processes, started together, each
// step slowed so that they overlap): the set on disk is always one of the two
// whole, never a mix, it opens without a word, and the instance whose edit is on
// disk was told "saved".
TEST_F(CsvSet, TwoInstancesSavingOneSetNeverTearIt)
{
    BuildProject();
    const auto flip = [](int who) {
        Units(1).name = FixedText(who ? QStringLiteral("Друга") : QStringLiteral("Перша"), kUnitNameLength);
        Nets(1).name = FixedText(who ? QStringLiteral("Мережа Б") : QStringLiteral("Мережа А"), kNetNameLength);
        NetMemberSystem(1, 2) = who ? 3 : 1;
    };
    QStringList texts[2];
    for (int who = 0; who < 2; ++who) {
        flip(who);
        const QString p = SavePath(who ? QStringLiteral("b.csv") : QStringLiteral("a.csv"));
        SaveNetFile(p);
        LoadNetFile(p);
        texts[who] = ModelText();
    }
    ASSERT_NE(texts[0], texts[1]);
    const QString path = SavePath(QStringLiteral("shared.csv"));
    SaveNetFile(path);
    int overlapped = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t child[2];
        std::fflush(nullptr);
        for (int who = 0; who < 2; ++who) {
            child[who] = ::fork();
            ASSERT_GE(child[who], 0);
            if (child[who] == 0) {
                ::close(go[1]);
                flip(who);
                messages.clear();
                FilesTogetherStepHook = [](const QString&, const QString&) {
                    ::usleep(1500);
                    return 0;
                };
                char c;
                if (::read(go[0], &c, 1) != 1)
                    std::_Exit(4);
                SaveNetFile(path);
                std::_Exit(messages.empty() ? 0 : 3);
            }
        }
        ::close(go[0]);
        const char both[2] = {'g', 'g'};
        ASSERT_EQ(::write(go[1], both, 2), 2);
        ::close(go[1]);
        int status[2] = {0, 0};
        for (int who = 0; who < 2; ++who) {
            ASSERT_EQ(::waitpid(child[who], &status[who], 0), child[who]);
            ASSERT_TRUE(WIFEXITED(status[who])) << status[who];
        }
        messages.clear();
        InitNetData(1, 1, 1);
        LoadNetFile(path);
        EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
        const QStringList now = ModelText();
        const int onDisk = now == texts[0] ? 0 : now == texts[1] ? 1 : -1;
        ASSERT_NE(onDisk, -1) << now.join(QLatin1Char('\n')).left(300).toStdString();
        EXPECT_EQ(WEXITSTATUS(status[onDisk]), 0) << "the instance whose edit is on disk was not told it was saved";
        overlapped += WEXITSTATUS(status[0]) == 0 && WEXITSTATUS(status[1]) == 0;
        EXPECT_TRUE(HiddenLeftovers(dir).isEmpty()) << HiddenLeftovers(dir).join(QLatin1Char(' ')).toStdString();
    }
    RecordProperty("both_saved_rounds", overlapped);
}

// A whole set held by another instance, however long: the open does not wait,
// it reads the set as it stands and says so; a save is refused as busy.
TEST_F(CsvSet, ASetHeldElsewhereIsReadAsItStandsAndNotWritten)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("held.csv"));
    SaveNetFile(path);
    const QByteArray before = testsupport::readBytes(path);
    const pid_t holder = HoldFolderElsewhere(path);
    ASSERT_GT(holder, 0);
    bool stuck = false;
    QString asItStands;
    const QString said = SettleCsvSetSave(path, &stuck, &asItStands);
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(said.contains(QStringLiteral("таким, як він є"))) << said.toStdString();
    EXPECT_FALSE(asItStands.isEmpty());   // looked at again after the read
    const CsvReadResult read = ReadCsvSet(path);
    EXPECT_EQ(read.end, CsvReadEnd::Read) << read.error.toStdString();
    EXPECT_EQ(read.notice, said);
    QString why;
    EXPECT_FALSE(ReplaceFilesTogether({path}, {"changed"}, &why));
    EXPECT_TRUE(why.contains(FilesTogetherBusyText())) << why.toStdString();
    EXPECT_EQ(testsupport::readBytes(path), before);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// Another instance holds the set's folder: a save waits for it as a long
// operation the user sees, its status line saying why, the window serving its
// events all the while (a timer ticks through the wait), and Стій, pressed once
// the wait is seen, ends the wait: nothing written, the project still marked,
// the user told. An open does not wait for a whole set: it reads it as it
// stands, and says so, however long the other holds the folder; a set part old
// and part new under another's save is waited for, and Стій ends that wait.
// Once the holder is gone, a wait goes on to the save, and an open finishes a
// save killed under way and tells it.
TEST_F(CsvSet, AWaitForAnotherInstanceServesTheWindowAndStopsOnStop)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("wait.csv"));
    const QString units = SavePath(QStringLiteral("wait_Unit.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QByteArray before = testsupport::readBytes(path);
    const QByteArray unitsBefore = testsupport::readBytes(units);
    // Another instance: holds the folder (a save stopped at the step given,
    // after the moves of the members before it, or none) until it is ended.
    const auto startHolder = [&](const QString& stopAt) {
        int ready[2];
        if (::pipe(ready) != 0)
            return pid_t(-1);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (stopAt.isEmpty()) {
                const FilesTogetherLock lock(path);
                const char c = lock.held() ? 'y' : 'n';
                (void)!::write(ready[1], &c, 1);
                ::pause();
            }
            FilesTogetherStepHook = [&](const QString& step, const QString& at) {
                if (step == "finish" && at == stopAt) {
                    (void)!::write(ready[1], "y", 1);
                    ::pause();
                }
                return 0;
            };
            Units(1).lat = 44;                 // the "_Unit" file changes,
            NetMemberHeight(1, 2) = 21.5f;     // and the "_NetData" file, moved after it
            SaveNetFile(path);
            std::_Exit(0);
        }
        char c = 0;
        const bool ok = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
        return ok ? pid : pid_t(-1);
    };
    const auto end = [](pid_t& pid) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    };
    pid_t holder = startHolder({});
    ASSERT_GT(holder, 0);

    int ticks = 0;
    QStringList statusWhileWaiting;
    std::function<void()> onTick = [] {};
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        statusWhileWaiting << StatusText;
        onTick();
    });
    // Стій, at every tick once the wait line has been shown (never before the
    // wait began).
    const auto stopOnceWaiting = [&](const QString& line) {
        ticks = 0;
        statusWhileWaiting.clear();
        onTick = [&, line] {
            if (statusWhileWaiting.contains(line))
                RunLevel = 0;   // Стій
        };
    };

    stopOnceWaiting(CsvSetWaitText(path));
    Units(1).lat = 10;
    NetModified = true;
    messages.clear();
    timer.start();
    EXPECT_FALSE(SaveNetFile(path));
    EXPECT_TRUE(statusWhileWaiting.contains(CsvSetWaitText(path))) << statusWhileWaiting.join(" | ").toStdString();
    EXPECT_EQ(testsupport::readBytes(path), before);
    EXPECT_EQ(testsupport::readBytes(units), unitsBefore);
    EXPECT_TRUE(NetModified);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(CsvSetWaitStoppedText(path, true))) << messages[0].first.toStdString();

    // The open of the whole set, held elsewhere: read as it stands, said so,
    // with no wait (Стій only at a generous bound, reached only by an open
    // that waits).
    ticks = 0;
    onTick = [&] {
        if (ticks > 3000)
            RunLevel = 0;
    };
    RunLevel = 0;
    const CsvReadResult whole = ReadCsvSet(path);
    EXPECT_EQ(whole.end, CsvReadEnd::Read) << whole.error.toStdString();
    EXPECT_TRUE(whole.notice.contains(QStringLiteral("таким, як він є"))) << whole.notice.toStdString();
    messages.clear();
    Units(1).lat = 11;
    LoadNetFile(path);
    EXPECT_NE(Units(1).lat, 11);   // the set's, as saved
    end(holder);

    // A save under way elsewhere, stopped between its moves: the set is part
    // old and part new, and the open waits for it until Стій.
    holder = startHolder(SavePath(QStringLiteral("wait_NetData.csv")));
    ASSERT_GT(holder, 0);
    stopOnceWaiting(CsvSetWaitText(path));
    const CsvReadResult stopped = ReadCsvSet(path);
    EXPECT_EQ(stopped.end, CsvReadEnd::Failed);
    EXPECT_EQ(stopped.error, CsvSetWaitStoppedText(path, false));
    EXPECT_TRUE(statusWhileWaiting.contains(CsvSetWaitText(path))) << statusWhileWaiting.join(" | ").toStdString();
    // The save killed there while an open waits for it: the open settles it,
    // and says so.
    stopOnceWaiting(CsvSetWaitText(path));
    onTick = [&] {
        if (statusWhileWaiting.contains(CsvSetWaitText(path)))
            end(holder);
    };
    const CsvReadResult settled = ReadCsvSet(path);
    EXPECT_EQ(settled.end, CsvReadEnd::Read) << settled.error.toStdString();
    EXPECT_TRUE(settled.notice.contains(QStringLiteral("перервано"))) << settled.notice.toStdString();

    // The holder ends during the wait: the save goes through.
    holder = startHolder({});
    ASSERT_GT(holder, 0);
    onTick = [&] {
        if (statusWhileWaiting.contains(CsvSetWaitText(path)))
            end(holder);
    };
    statusWhileWaiting.clear();
    Units(1).lat = 12;
    NetModified = true;
    messages.clear();
    EXPECT_TRUE(SaveNetFile(path));
    timer.stop();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(NetModified);
    EXPECT_NE(testsupport::readBytes(units), unitsBefore);
    end(holder);
}

// A folder whose file system cannot lock: a save goes on and says the folder was
// not locked; a save that then fails (here: its hidden file gone, as another
// instance's save at the same moment would take it) says first that the folder
// could not be locked, then what it met; the set stays whole.
TEST_F(CsvSet, ASaveWhereLocksFailTellsTheTrueReason)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("nolock.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QByteArray before = testsupport::readBytes(path);
    const QString noLocks = QString::fromLocal8Bit(std::strerror(ENOLCK));
    testsupport::NoLocks none;
    Units(1).lat = 12;
    NetModified = true;
    messages.clear();
    FilesTogetherStepHook = [](const QString& step, const QString&) { return step == "record" ? ENOENT : 0; };
    EXPECT_FALSE(SaveNetFile(path));
    FilesTogetherStepHook = nullptr;
    ASSERT_EQ(messages.size(), 1u);
    const QString said = messages[0].first;
    // The folder that could not be locked first, then what the save met (its hidden file gone).
    const qsizetype unlocked = said.indexOf(CsvSetUnlockedSaveFailedText(noLocks, QString()));
    EXPECT_GE(unlocked, 0) << said.toStdString();
    EXPECT_GT(said.indexOf(QStringLiteral(".nolock.csv.ovx-together")), unlocked) << said.toStdString();
    EXPECT_EQ(testsupport::readBytes(path), before);
    EXPECT_TRUE(NetModified);

    messages.clear();
    EXPECT_TRUE(SaveNetFile(path));
    // Said once of the set's folder (the settings' folder, unlocked too, is told of its own).
    QStringList ofTheSet;
    for (const auto& m : messages.list())
        if (m.first.contains(path))
            ofTheSet << m.first;
    ASSERT_EQ(ofTheSet.size(), 1) << ofTheSet.join(' ').toStdString();
    EXPECT_TRUE(ofTheSet[0].contains(FilesTogetherUnlockedText(noLocks))) << ofTheSet[0].toStdString();
    EXPECT_FALSE(NetModified);
    messages.clear();
    EXPECT_TRUE(SaveNetFile(path));
    for (const auto& m : messages.list())
        EXPECT_FALSE(m.first.contains(path)) << m.first.toStdString();
}

// A member that is not a regular file (a FIFO put in its place) is told as such,
// at once, never as a file that is missing, and nothing waits on it.
TEST_F(CsvSet, AMemberThatIsNotARegularFileIsToldAsSuch)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("fifo.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QString unit = SavePath(QStringLiteral("fifo_Unit.csv"));
    ASSERT_TRUE(QFile::remove(unit));
    ASSERT_EQ(::mkfifo(QFile::encodeName(unit).constData(), 0666), 0);
    const CsvReadResult read = ReadCsvSet(path);
    EXPECT_EQ(read.end, CsvReadEnd::Failed);
    EXPECT_TRUE(read.error.contains(QStringLiteral("не є звичайним файлом"))) << read.error.toStdString();
    EXPECT_FALSE(read.error.contains(QStringLiteral("немає файлу"))) << read.error.toStdString();
}

// A FIFO swapped in for a member after the reader looked at it (another process
// swaps the member between a file and a FIFO while the set is read again and
// again): no read ever waits on it; each reads the set or tells the member.
TEST_F(CsvSet, AFifoSwappedInAfterTheLookIsNeverWaitedOn)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("swap.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QByteArray unit = QFile::encodeName(SavePath(QStringLiteral("swap_Unit.csv")));
    const QByteArray copy = unit + ".copy", fifo = unit + ".fifo";
    ASSERT_EQ(::link(unit.constData(), copy.constData()), 0);
    std::fflush(nullptr);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        ::alarm(120);
        for (;;) {
            ::mkfifo(fifo.constData(), 0666);
            ::rename(fifo.constData(), unit.constData());
            ::link(copy.constData(), fifo.constData());
            ::rename(fifo.constData(), unit.constData());
        }
    }
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::alarm(60);   // a wait on the FIFO ends the reader, and fails the test
        int read = 0, told = 0;
        for (int i = 0; i < 300; ++i) {
            const CsvReadResult r = ReadCsvSet(path);
            (r.end == CsvReadEnd::Read ? read : told) += 1;
            if (r.end != CsvReadEnd::Read && !r.error.contains(QString::fromLocal8Bit(unit.mid(unit.lastIndexOf('/') + 1))))
                std::_Exit(2);
        }
        std::_Exit(read + told == 300 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A record planted beside a received set that names a file outside it: the open
// moves nothing, sets the record aside, says so and reads the set as it is.
TEST_F(CsvSet, APlantedRecordIsSetAsideAtTheOpen)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("got.csv"));
    SaveNetFile(path);
    LoadNetFile(path);
    const QStringList model = ModelText();
    const QString outside = dir + QStringLiteral("/../outside-") + QFileInfo(dir).fileName();
    QDir().mkpath(outside);
    ASSERT_TRUE(testsupport::writeBytes(outside + QStringLiteral("/victim.txt"), "mine"));
    const QByteArray sum = QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/.got.csv.ovx-together"),
                                        "ovx files together 2\ngot.csv\t1\t" + sum + "\t-\t-\n" +
                                            QByteArray("../") + QFile::encodeName(QFileInfo(outside).fileName()) +
                                            "/victim.txt\t1\t" + sum + "\t-\t-\nend\n"));
    messages.clear();
    InitNetData(1, 1, 1);
    LoadNetFile(path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("Жоден файл не змінено"))) << messages[0].first.toStdString();
    EXPECT_EQ(ModelText(), model);
    EXPECT_EQ(testsupport::readBytes(outside + QStringLiteral("/victim.txt")), "mine");
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/.got.csv.ovx-together.refused")));
    messages.clear();
    LoadNetFile(path);
    EXPECT_TRUE(messages.empty());

    // Planted again and met by a save: set aside the same way, said, and the set saved.
    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/.got.csv.ovx-together.refused"),
                              dir + QStringLiteral("/.got.csv.ovx-together")));
    messages.clear();
    EXPECT_TRUE(SaveNetFile(path));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.startsWith(path)) << messages[0].first.toStdString();
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("Жоден файл не змінено")));
    EXPECT_EQ(messages[0].second, 48);
    EXPECT_EQ(testsupport::readBytes(outside + QStringLiteral("/victim.txt")), "mine");
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/.got.csv.ovx-together")));
}

// An open of a set whose folder cannot be locked (something else than a lock
// file at the lock's place) finishes, undoes and clears nothing of a save cut
// short beside it: a set whole as it stands is read so, and said why; one part
// old and part new is waited for, with its line, until Стій, and nothing is
// read. Once the folder can be held, the open settles it.
TEST_F(CsvSet, AnOpenThatCannotHoldTheFolderReadsAWholeSetOrWaits)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("team.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QString record = SavePath(QStringLiteral(".team.csv.ovx-together"));
    const QString fifo = SavePath(QString::fromLatin1(kFolderLockName));
    const auto listing = [this] {
        QStringList out;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
            out << name + QLatin1Char(' ') +
                       (QFileInfo(dir + "/" + name).isFile()   // never the lock's place: a FIFO
                            ? QString::fromLatin1(testsupport::readBytes(dir + "/" + name).toHex().left(64))
                            : QString());
        return out;
    };
    QStringList statusWhileWaiting;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        statusWhileWaiting << StatusText;
        ++ticks;
        // Стій, once the wait is seen (never before it began).
        if (StatusText.contains(QStringLiteral("доки набір стане цілим")))
            RunLevel = 0;
    });
    // A save killed as it moves the member named (all old before the first,
    // part new after it).
    for (const QString& killedAt : {path, SavePath(QStringLiteral("team_Unit.csv"))}) {
        SCOPED_TRACE(killedAt.toStdString());
        const bool whole = killedAt == path;
        ASSERT_TRUE(QFile::remove(fifo) || !QFileInfo::exists(fifo));
        std::fflush(nullptr);
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            FilesTogetherStepHook = [&](const QString& step, const QString& at) {
                if (step == "finish" && at == killedAt)
                    ::raise(SIGKILL);
                return 0;
            };
            Units(1).lat = 33;
            Units(1).name = QStringLiteral("renamed");
            MapFileName = QStringLiteral("other.map");
            CoverageSettings.ThresholdLevel += 1;
            SaveNetFile(path);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(QFileInfo::exists(record));
        ASSERT_TRUE(QFile::remove(fifo));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QStringList before = listing();
        statusWhileWaiting.clear();
        ticks = 0;
        RunLevel = 0;
        timer.start();
        const CsvReadResult read = ReadCsvSet(path);
        timer.stop();
        EXPECT_EQ(listing(), before);
        if (whole) {
            EXPECT_NE(read.end, CsvReadEnd::Failed) << read.error.toStdString();
            EXPECT_TRUE(read.notice.contains(record) && read.notice.contains(fifo)) << read.notice.toStdString();
        } else {
            EXPECT_EQ(read.end, CsvReadEnd::Failed);
            EXPECT_TRUE(read.error.contains(QStringLiteral("Очікування зупинено")) && read.error.contains(record))
                << read.error.toStdString();
            EXPECT_TRUE(std::any_of(statusWhileWaiting.cbegin(), statusWhileWaiting.cend(),
                                    [](const QString& s) { return s.contains(QStringLiteral("доки набір стане цілим")); }))
                << statusWhileWaiting.join(" | ").toStdString();
        }
    }
    // The folder can be held again: the open settles what was cut short.
    ASSERT_TRUE(QFile::remove(fifo));
    const CsvReadResult read = ReadCsvSet(path);
    EXPECT_NE(read.end, CsvReadEnd::Failed) << read.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(record));
}

namespace {

// A saver of another instance, in a child: saves the set at path with the
// model changed, pausing at the step given (at the file given, or any), and at
// the second one given, until told to go on ('g') or ended. ready: it says 'y'
// at each pause.
struct PausedSaver {
    pid_t pid = -1;
    int ready = -1, go = -1;
    bool Start(const QString& path, const QString& step, const QString& at, const std::function<void()>& change,
               const QString& step2 = {}, const QString& at2 = {})
    {
        int r[2], g[2];
        if (::pipe(r) != 0 || ::pipe(g) != 0)
            return false;
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::close(r[0]);
            ::close(g[1]);
            FilesTogetherStepHook = [=](const QString& s, const QString& p) {
                if ((s == step && (at.isEmpty() || p == at)) || (s == step2 && p == at2)) {
                    char c = 0;
                    (void)!::write(r[1], "y", 1);
                    (void)!::read(g[0], &c, 1);
                }
                return 0;
            };
            change();
            std::_Exit(SaveNetFile(path) ? 0 : 1);
        }
        ::close(r[1]);
        ::close(g[0]);
        ready = r[0];
        go = g[1];
        return pid > 0 && Paused();
    }
    bool Paused() const
    {
        char c = 0;
        return ::read(ready, &c, 1) == 1 && c == 'y';
    }
    void Go() const { (void)!::write(go, "g", 1); }
    // Its exit code; -1 for a signal.
    int End(bool kill = false)
    {
        if (pid <= 0)
            return -1;
        if (kill)
            ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        ::close(ready);
        ::close(go);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~PausedSaver() { End(true); }
};

}  // namespace

// An open beside another instance's save paused at each of its moves, and at
// its last step, on a disk that locks and on one that cannot: the open waits,
// its status line saying why, as a long operation Стій would end (RunLevel
// set), and once that save goes on and ends reads the new set whole. It never
// gives up at once, and never says it read the set as it stands to say after
// that it changed.
TEST_F(CsvSet, AnOpenBesideASaveAtItsMovesWaitsAndReadsTheNewSet)
{
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "a disk that locks" : "a disk that cannot lock");
        std::optional<testsupport::NoLocks> noLocks;
        if (!locks)
            noLocks.emplace();
        BuildProject();
        const QString path = SavePath(QStringLiteral("moves.csv"));
        ASSERT_TRUE(SaveNetFile(path));
        QStringList stops;
        for (const QString& f : QStringList{path} + QStringList(CsvDataFileNames(path).begin(), CsvDataFileNames(path).end()))
            stops << QStringLiteral("finish ") + f;
        stops << QStringLiteral("clean ");
        QTimer timer;
        timer.setInterval(5);
        std::function<void()> onTick = [] {};
        QObject::connect(&timer, &QTimer::timeout, [&] { onTick(); });
        for (int i = 0; i < stops.size(); ++i) {
            const QString step = stops[i].section(QLatin1Char(' '), 0, 0), at = stops[i].section(QLatin1Char(' '), 1);
            SCOPED_TRACE(stops[i].toStdString());
            PausedSaver saver;
            const float lat = 40.0f + float(i);
            // Every file of the set changes, so that the save moves each.
            ASSERT_TRUE(saver.Start(path, step, at, [lat] {
                Units(1).lat = lat;
                MapFileName = QStringLiteral("m%1.map").arg(lat);
                Nets(1).name = FixedText(QStringLiteral("n%1").arg(lat), kNetNameLength);
                RadioSystems(1).name = FixedText(QStringLiteral("s%1").arg(lat), kSystemNameLength);
                NetMemberHeight(1, 2) = lat;
            }));
            bool released = false;
            qint16 levelSeen = 0;
            int ticks = 0;
            onTick = [&] {
                if (!released && StatusText.endsWith(QStringLiteral("(Стій: не чекати)..."))) {
                    released = true;
                    levelSeen = RunLevel;
                    saver.Go();
                }
                if (++ticks > 12000)
                    RunLevel = 0;   // a generous bound: an open that never ends fails here
            };
            timer.start();
            messages.clear();
            InitNetData(1, 1, 1);
            LoadNetFile(path);
            timer.stop();
            EXPECT_TRUE(released) << "the open did not wait";
            EXPECT_NE(levelSeen, 0) << "the wait is no long operation Стій ends";
            EXPECT_EQ(Units.Upper(), 4);
            EXPECT_FLOAT_EQ(Units(1).lat, lat) << "not the new set";
            for (const auto& m : messages.list())
                ADD_FAILURE() << m.first.toStdString();
            if (!released)
                saver.Go();
            EXPECT_EQ(saver.End(), 0);
        }
    }
}

// A save killed under way just after an open looked at its set (held then by
// that save) and before the open read it: the open's read finishes the save
// and says so, as every open that finishes or undoes a save does.
TEST_F(CsvSet, AnOpenThatFinishesASaveKilledAfterItsLookSaysSo)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("told.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    PausedSaver saver;
    ASSERT_TRUE(saver.Start(path, QStringLiteral("write"), path, [] {
        Units(1).lat = 33;
        RadioSystems(1).name = FixedText(QStringLiteral("s33"), kSystemNameLength);
    }, QStringLiteral("finish"),
                            SavePath(QStringLiteral("told_System.csv"))));
    // The open's look said the set was read as it stands (held, no record):
    // the save then goes on to its moves and is killed in the middle of them.
    bool killed = false;
    SetPromptSpy([&](const PromptRequest&) {
        if (killed)
            return;
        killed = true;
        saver.Go();   // on to its record and moves; killed with the "_Unit" file in place
        EXPECT_TRUE(saver.Paused());
        saver.End(true);
    });
    messages.clear();
    InitNetData(1, 1, 1);
    LoadNetFile(path);
    SetPromptSpy(nullptr);
    ASSERT_TRUE(killed);
    const auto said = messages.list();
    EXPECT_TRUE(std::any_of(said.cbegin(), said.cend(),
                            [](const auto& m) { return m.first.contains(QStringLiteral("було перервано")); }))
        << (said.empty() ? std::string("nothing said") : said.back().first.toStdString());
    EXPECT_FALSE(QFileInfo::exists(SavePath(QStringLiteral(".told.csv.ovx-together"))));
    for (const auto& m : said)
        EXPECT_FALSE(m.first.contains(QStringLiteral("змінився"))) << m.first.toStdString();
}

namespace {

// The team of the tests that run as other users: its group, and two members
// each in a primary group of their own.
constexpr gid_t kTeamGroup = 65520;
constexpr uid_t kMemberAnna = 65521, kMemberBohdan = 65522;

// Runs what in a child that becomes the member (ChildAnswer).
QByteArray AsMember(uid_t member, const std::function<QByteArray()>& what)
{
    return ChildAnswer(what, BecomeMember(member, kTeamGroup));
}

// The team's folder "team" in top (made searchable by all), root's, of the
// team's group, with mode; empty where it could not be made so.
QString TeamFolderIn(const QTemporaryDir& top, mode_t mode)
{
    const QString team = top.path() + QStringLiteral("/team");
    const QByteArray at = QFile::encodeName(team);
    const bool made = ::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0 &&
                      ::mkdir(at.constData(), 0700) == 0 && ::chown(at.constData(), 0, kTeamGroup) == 0 &&
                      ::chmod(at.constData(), mode) == 0;
    return made ? team : QString();
}

}  // namespace

// What another member left at the record's place that Anna cannot read (a
// FIFO or a file of Bohdan's own group, 0660) in the team's folder: never told
// as a save cut short, nor as the system's bare "permission denied" or "busy".
// Her open reads the set as it stands, whole, naming what stands there, its
// owner, group and mode; either is set aside whole and her save goes on (no
// save of ours writes a record the folder's writers cannot read). With a
// save's new file beside the set as well, the set may be part old: nothing is
// read, and the file is named.
TEST_F(CsvSet, AnEntryAtTheRecordsPlaceAMemberCannotReadIsNamedAndTheSetRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    BuildProject();
    QTemporaryDir top(QDir::tempPath() + QStringLiteral("/recordplace-XXXXXX"));
    const QString team = TeamFolderIn(top, 0770);
    ASSERT_FALSE(team.isEmpty());
    const QString path = team + QStringLiteral("/s.csv");
    const QByteArray record = QFile::encodeName(team + QStringLiteral("/.s.csv.ovx-together"));
    TogetherPlan plan;
    plan.kind = TogetherKind::Set;
    plan.folder = team;
    const QByteArray fresh = QFile::encodeName(TogetherPlacesOf(plan, QStringLiteral("s_Unit.csv")).fresh);
    const float savedLat = Units(1).lat;
    const QString noAccess = QString::fromLocal8Bit(std::strerror(EACCES));
    const QString busy = QString::fromLocal8Bit(std::strerror(EBUSY));
    struct Case {
        const char* name;
        bool fifo, newFileBeside;
    };
    for (const Case& c : {Case{"a FIFO", true, false}, Case{"a file", false, false},
                          Case{"a file and a save's new file", false, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AsMember(kMemberBohdan, [&] { return QByteArray(SaveNetFile(path) ? "saved" : "unsaved"); }), "saved");
        for (const QString& name : QDir(team).entryList({QStringLiteral(".s.csv.ovx-together*")},
                                                         QDir::AllEntries | QDir::Hidden | QDir::System))
            QFile::remove(team + QLatin1Char('/') + name);
        QFile::remove(QFile::decodeName(fresh));
        ASSERT_TRUE(c.fifo ? ::mkfifo(record.constData(), 0660) == 0 : testsupport::writeBytes(record, "ovx files together 3\n"));
        if (c.newFileBeside)
            ASSERT_TRUE(testsupport::writeBytes(fresh, "half"));
        for (const QByteArray& at : {record, fresh})
            if (::lstat(at.constData(), &*std::make_unique<struct stat>()) == 0) {
                ASSERT_EQ(::chown(at.constData(), kMemberBohdan, kMemberBohdan), 0);
                ASSERT_EQ(::chmod(at.constData(), 0660), 0);
            }
        const QList<QByteArray> got = AsMember(kMemberAnna, [&] {
            QByteArray out;
            messages.clear();
            InitNetData(1, 1, 1);
            LoadNetFile(path);
            out += Units.Upper() == 4 && Units(1).lat == savedLat ? "read\n" : "unread\n";
            out += Said() + '\n';
            messages.clear();
            Units(1).lat = 12;
            out += SaveNetFile(path) ? "saved\n" : "unsaved\n";
            out += Said() + '\n';
            return out;
        }).split('\n');
        ASSERT_GE(got.size(), 4) << got.join('\n').toStdString();
        const QString openSaid = QString::fromUtf8(got[1]), saveSaid = QString::fromUtf8(got[3]);
        for (const QString& words : {openSaid, saveSaid}) {
            if (words.isEmpty())
                continue;
            if (!c.newFileBeside)   // a save's new file beside: it may be one cut short
                EXPECT_FALSE(words.contains(QStringLiteral("перервано"))) << words.toStdString();
            EXPECT_FALSE(words.contains(noAccess) || words.contains(busy)) << words.toStdString();
        }
        const QString owner = QStringLiteral("власник — uid %1").arg(kMemberBohdan);
        const QString mode = QStringLiteral("права — 0660");
        EXPECT_TRUE(openSaid.contains(owner) && openSaid.contains(mode) &&
                    openSaid.contains(c.fifo ? QStringLiteral("FIFO") : QStringLiteral("не можна прочитати")))
            << openSaid.toStdString();
        EXPECT_FALSE(openSaid.contains(QStringLiteral("chmod g+r"))) << openSaid.toStdString();
        if (c.newFileBeside) {
            EXPECT_EQ(got[0], "unread");
            continue;
        }
        EXPECT_EQ(got[0], "read");
        // Stepped round: set aside whole by the open, and the save goes on.
        EXPECT_EQ(got[2], "saved") << saveSaid.toStdString();
        struct stat aside {};
        EXPECT_TRUE(::lstat(record + ".refused", &aside) == 0 && (c.fifo ? S_ISFIFO(aside.st_mode) : S_ISREG(aside.st_mode)));
    }
}

// A sticky team folder (3770): Anna's save of her set killed before its first
// move (the set whole, old), after its last (whole, new) and between its moves
// (part old, part new). Bohdan's open, headless, answers at once: no one holds
// the folder, so nothing is waited for. A whole set is read as it stands, in
// words that say so and name the sticky bit and Anna, whose save only she or the
// folder's owner can finish; never as a folder that cannot be locked. A mixed
// one is not read, in the same words. Anna's own open then settles her save and
// says so.
TEST_F(CsvSet, AnOpenBesideAnotherMembersSaveCutShortInAStickyFolderSaysWhoseItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    BuildProject();
    struct Case {
        const char* name;
        const char* step;
        int member;   // the set's file at whose step the save is killed; -1: the record
        bool whole;
        mode_t umask;   // Anna's
    };
    const Case cases[] = {{"before its first move", "finish", 0, true, 002},
                          {"after its last move", "clean", -1, true, 002},
                          {"between its moves", "finish", 2, false, 002},
                          {"between its moves, umask 022", "finish", 2, false, 022}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top(QDir::tempPath() + QStringLiteral("/stickyset-XXXXXX"));
        const QString team = TeamFolderIn(top, 03770);
        ASSERT_FALSE(team.isEmpty());
        const QString path = team + QStringLiteral("/s.csv");
        const QString record = team + QStringLiteral("/.s.csv.ovx-together");
        QStringList files{path};
        for (const QString& f : CsvDataFileNames(path))
            files << f;
        ASSERT_GT(files.size(), 2);
        ASSERT_EQ(AsMember(kMemberAnna, [&] {
                      ::umask(c.umask);
                      return QByteArray(SaveNetFile(path) ? "saved" : "unsaved");
                  }),
                  "saved");
        const QByteArray cut = AsMember(kMemberAnna, [&] {
            ::umask(c.umask);
            FilesTogetherStepHook = [&](const QString& step, const QString& at) {
                if (step == QLatin1String(c.step) && at == (c.member < 0 ? record : files[c.member]))
                    ::raise(SIGKILL);
                return 0;
            };
            Units(1).lat = 21;
            Nets(1).name = FixedText(QStringLiteral("n21"), kNetNameLength);
            RadioSystems(1).name = FixedText(QStringLiteral("s21"), kSystemNameLength);
            NetMemberHeight(1, 2) = 21;
            MapFileName = QStringLiteral("m21.map");
            SaveNetFile(path);
            return QByteArray("not killed");
        });
        ASSERT_EQ(cut, "ended by signal 9");
        ASSERT_TRUE(QFileInfo::exists(record));
        // A wait that is not bounded by its progress would last to the alarm.
        const QList<QByteArray> got = AsMember(kMemberBohdan, [&] {
            ::alarm(30);
            RunLevel = 0;
            CsvSetStillWaitS = 1e6;
            messages.clear();
            InitNetData(1, 1, 1);
            LoadNetFile(path);
            QByteArray out = Units.Upper() == 4 ? "read\n" : "unread\n";
            QStringList all;
            for (const auto& m : messages.list())
                all << m.first;
            return out + all.join(QStringLiteral(" | ")).simplified().toUtf8();
        }).split('\n');
        ASSERT_EQ(got.size(), 2) << "no answer: " << got.join('\n').toStdString();
        const QString said = QString::fromUtf8(got[1]);
        EXPECT_EQ(got[0], c.whole ? "read" : "unread") << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("sticky")) && said.contains(QString::number(kMemberAnna)))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("не вдається заблокувати"))) << said.toStdString();
        if (c.whole)
            EXPECT_TRUE(said.contains(QStringLiteral("прочитано таким, як він є")) &&
                        said.contains(QStringLiteral("перерване збереження")))
                << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(record));
        // Anna's open settles her save, and says so.
        const QByteArray anna = AsMember(kMemberAnna, [&] {
            ::umask(c.umask);
            messages.clear();
            InitNetData(1, 1, 1);
            LoadNetFile(path);
            QStringList all;
            for (const auto& m : messages.list())
                all << m.first;
            return QByteArray(Units.Upper() == 4 ? "read " : "unread ") + all.join(QStringLiteral(" | ")).toUtf8();
        });
        EXPECT_TRUE(anna.startsWith("read ") && anna.contains("було перервано")) << anna.toStdString();
        EXPECT_FALSE(QFileInfo::exists(record));
    }
}

// No wait without end, headless too (no Стій there): a wait for a set in which
// nothing of the set changes ends in words. An open beside a save cut short
// where the folder cannot be locked (no one may settle it), an open beside
// such a save while another process holds the folder and does nothing, and a
// save waiting for that holder: each ends, saying why.
TEST_F(CsvSet, AWaitThatMakesNoProgressEndsInWords)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("still.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QString lock = SavePath(QString::fromLatin1(kFolderLockName));
    // A save killed with the "_Unit" file moved: the set part old, part new.
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        FilesTogetherStepHook = [&](const QString& step, const QString& at) {
            if (step == "finish" && at == SavePath(QStringLiteral("still_System.csv")))
                ::raise(SIGKILL);
            return 0;
        };
        Units(1).lat = 33;
        RadioSystems(1).name = FixedText(QStringLiteral("s33"), kSystemNameLength);
        SaveNetFile(path);
        std::_Exit(0);
    }
    ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);
    ASSERT_TRUE(QFileInfo::exists(SavePath(QStringLiteral(".still.csv.ovx-together"))));
    // Each in a child, which a wait without end would leave to its alarm.
    const auto headless = [](const std::function<QString()>& what) {
        return QString::fromUtf8(ChildAnswer([&] {
            ::alarm(60);
            CsvSetStillWaitS = 0.5;
            RunLevel = 0;
            return what().toUtf8();
        }));
    };
    const auto open = [&] {
        const CsvReadResult r = ReadCsvSet(path);
        return r.end == CsvReadEnd::Failed ? r.error : QStringLiteral("read");
    };

    const double bound = CsvSetStillWaitS;
    CsvSetStillWaitS = 0.5;   // as the children have it, for the words
    // The folder cannot be locked: a FIFO at the lock's place.
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    EXPECT_EQ(headless(open), CsvSetStillText(path, false, false));
    ASSERT_TRUE(QFile::remove(lock));

    // Another process holds the folder and does nothing.
    const pid_t holder = HoldFolderElsewhere(path);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(headless(open), CsvSetStillText(path, false, true));
    EXPECT_EQ(headless([&] {
                  Units(1).lat = 12;
                  return SaveNetFile(path) ? QStringLiteral("saved") : messages.front().first;
              }),
              QStringLiteral("Не вдається зберегти %1\r\n%2")
                  .arg(path, CsvSetStillText(path, true, true).mid(path.size() + 2)));
    CsvSetStillWaitS = bound;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder gone, the open settles the save cut short, and says so.
    messages.clear();
    LoadNetFile(path);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("було перервано"))) << messages[0].first.toStdString();
}

// A folder all may write (1777, and 0777): an outsider's file at the record's
// place, closed to the member or not, with the member's lock file or the
// outsider's in its place. The member's open answers at once (a wait without
// end would leave it to its alarm): the set read as it stands, whole, and
// what stands at the record's place named with its owner; a save ends in words.
TEST_F(CsvSet, AnOutsidersFileInAFolderAllMayWriteNeverHoldsAnOpen)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    constexpr uid_t kOutsider = 65534;
    BuildProject();
    const float savedLat = Units(1).lat;
    struct Case {
        const char* name;
        mode_t folder;
        bool outsidersLock;
        mode_t recordMode;
    };
    const Case cases[] = {
        {"1777, closed file", 01777, false, 0600},
        {"1777, closed file, the outsider's lock file", 01777, true, 0600},
        {"1777, readable file, the outsider's lock file", 01777, true, 0644},
        {"0777, closed file, the outsider's lock file", 0777, true, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top(QDir::tempPath() + QStringLiteral("/allwrite-XXXXXX"));
        ::chmod(QFile::encodeName(top.path()).constData(), 0755);
        const QString pub = top.path() + QStringLiteral("/pub");
        ASSERT_EQ(::mkdir(QFile::encodeName(pub).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(pub).constData(), c.folder), 0);
        const QString path = pub + QStringLiteral("/s.csv");
        ASSERT_EQ(AsMember(kMemberAnna, [&] { return QByteArray(SaveNetFile(path) ? "saved" : "unsaved"); }), "saved");
        const QByteArray record = QFile::encodeName(pub + QStringLiteral("/.s.csv.ovx-together"));
        const QByteArray lock = QFile::encodeName(pub + QLatin1Char('/') + QLatin1String(kFolderLockName));
        ASSERT_TRUE(testsupport::writeBytes(record, "not a record of anyone's"));
        ASSERT_EQ(::chown(record.constData(), kOutsider, kOutsider), 0);
        ASSERT_EQ(::chmod(record.constData(), c.recordMode), 0);
        if (c.outsidersLock) {
            ASSERT_EQ(::unlink(lock.constData()), 0);
            ASSERT_TRUE(testsupport::writeBytes(lock, ""));
            ASSERT_EQ(::chown(lock.constData(), kOutsider, kOutsider), 0);
            ASSERT_EQ(::chmod(lock.constData(), 0600), 0);
        }
        const QList<QByteArray> got = AsMember(kMemberAnna, [&] {
            ::alarm(30);   // the open answers within this, or the child ends unanswered
            RunLevel = 0;
            messages.clear();
            InitNetData(1, 1, 1);
            LoadNetFile(path);
            QByteArray out = Units.Upper() == 4 && Units(1).lat == savedLat ? "read\n" : "unread\n";
            QStringList all;
            for (const auto& m : messages.list())
                all << m.first;
            out += all.join(QStringLiteral(" | ")).simplified().toUtf8() + '\n';
            messages.clear();
            Units(1).lat = 12;
            out += SaveNetFile(path) ? "saved\n" : "unsaved\n";
            return out;
        }).split('\n');
        ASSERT_GE(got.size(), 3) << "no answer: " << got.join('\n').toStdString();
        const QString said = QString::fromUtf8(got[1]);
        EXPECT_EQ(got[0], "read") << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(record))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("перервано"))) << said.toStdString();
        if (c.recordMode == 0600)
            EXPECT_TRUE(said.contains(QStringLiteral("uid %1").arg(kOutsider)) && said.contains(QStringLiteral("0600")))
                << said.toStdString();
        EXPECT_TRUE(got[2] == "saved" || got[2] == "unsaved");
    }
}

// What an open or a save says (here of a record planted beside the set, set
// aside) is said with the set's folder let go: another instance never waits on
// this one's message box.
TEST_F(CsvSet, WhatIsSaidIsSaidWithTheFolderLetGo)
{
    BuildProject();
    const QString path = SavePath(QStringLiteral("said.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    const QString record = SavePath(QStringLiteral(".said.csv.ovx-together"));
    QStringList heldWhileSaid;
    SetPromptSpy([&](const PromptRequest& asked) {
        const QByteArray got = ChildAnswer([&] { return QByteArray(FilesTogetherLock(path).held() ? "free" : "held"); });
        if (got != "free")
            heldWhileSaid << asked.text;
    });
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "a save" : "an open");
        ASSERT_TRUE(testsupport::writeBytes(record, "ovx files together 2\nnot a record\n"));
        messages.clear();
        if (save)
            EXPECT_TRUE(SaveNetFile(path));
        else
            LoadNetFile(path);
        EXPECT_FALSE(messages.empty());
        EXPECT_TRUE(heldWhileSaid.isEmpty()) << heldWhileSaid.join(QLatin1Char('\n')).toStdString();
        heldWhileSaid.clear();
    }
    SetPromptSpy(nullptr);
}

// On a disk that cannot lock, an open beside another instance's save paused
// with its record written and no file moved yet (the set whole): the wait's
// status line, and its end when nothing changes, never call the set part old
// and part new, nor send the user to wait for a lock that disk never gives.
TEST_F(CsvSet, AnOpenBesideAPausedSaveOnADiskThatCannotLockSaysWhatIsTrue)
{
    testsupport::NoLocks noLocks;
    BuildProject();
    const QString path = SavePath(QStringLiteral("paused.csv"));
    ASSERT_TRUE(SaveNetFile(path));
    PausedSaver saver;
    // Paused before its first move (the "_Unit" file's: the others are as before).
    const bool started = saver.Start(path, QStringLiteral("finish"), CsvDataFileNames(path)[1], [] { Units(1).lat = 44; });
    ASSERT_TRUE(started) << saver.End();
    ASSERT_TRUE(QFileInfo::exists(SavePath(QStringLiteral(".paused.csv.ovx-together"))));
    const double bound = CsvSetStillWaitS;
    CsvSetStillWaitS = 0.5;
    QStringList statuses;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!statuses.contains(StatusText))
            statuses << StatusText;
        if (++ticks > 12000)
            RunLevel = 0;   // a generous bound: an open that never ends fails here
    });
    timer.start();
    messages.clear();
    LoadNetFile(path);
    timer.stop();
    CsvSetStillWaitS = bound;
    saver.Go();
    EXPECT_EQ(saver.End(), 0);
    EXPECT_TRUE(std::any_of(statuses.cbegin(), statuses.cend(),
                            [](const QString& s) { return s.endsWith(QStringLiteral("(Стій: не чекати)...")); }))
        << statuses.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(messages.empty());
    const QString said = messages.front().first;
    for (const QString& words : statuses + QStringList{said}) {
        EXPECT_FALSE(words.contains(QStringLiteral("частково старий"))) << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("коли теку можна буде заблокувати"))) << words.toStdString();
    }
    EXPECT_TRUE(said.contains(QStringLiteral("не вміє блокувати"))) << said.toStdString();
}

// A team's folder whose mode now shuts a member out (0700): her open of a set
// and of a project file there names the folder, its owner, group and mode, as
// her save there does; never only "cannot open the file".
TEST_F(CsvSet, AnOpenShutOutByTheFolderNamesTheFolderAsTheSaveDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as another user";
    BuildProject();
    QTemporaryDir top(QDir::tempPath() + QStringLiteral("/shutout-XXXXXX"));
    const QString team = TeamFolderIn(top, 0770);
    ASSERT_FALSE(team.isEmpty());
    const QString csv = team + QStringLiteral("/s.csv"), net = team + QStringLiteral("/p.net");
    ASSERT_TRUE(SaveNetFile(csv));
    ASSERT_TRUE(SaveNetFile(net));
    ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), 0700), 0);
    const QList<QByteArray> got = AsMember(kMemberAnna, [&] {
        QByteArray out;
        for (const QString& path : {csv, net}) {
            messages.clear();
            LoadNetFile(path);
            out += Said() + '\n';
        }
        messages.clear();
        Units(1).lat = 3;
        SaveNetFile(csv);
        return out + Said();
    }).split('\n');
    ASSERT_EQ(got.size(), 3);
    const QString mode = QStringLiteral("rwx------ (0700)");
    for (const QByteArray& words : got) {
        const QString text = QString::fromUtf8(words);
        EXPECT_TRUE(text.contains(team) && text.contains(mode)) << text.toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(got[2]).count(csv), 1) << got[2].toStdString();   // the save's: its path once
}
