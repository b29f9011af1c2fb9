// The combined coverage settings file: the worked example byte for byte (with
// python and iconv as oracles), the round trip, and one table of load cases.
#include "coverage/plots/coveragestate.h"
#include "coverage/studies/covfile.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "saving/saving.h"
#include "radio/antenna.h"
#include "radio/settings_vars.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QLocale>

#include <cerrno>
#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace testsupport;

namespace {

// Three units (Hill, Tower, Car) in two nets, an antenna folder with two patterns.
struct CovProject : ::testing::Test {
    // Scratch folder that holds the settings files and the antenna subfolder; SetUp empties and
    // rebuilds it.
    QString folder;
    void SetUp() override
    {
        folder = scratchDir() + "/cov";
        // Files left by an earlier test or load case would otherwise still be found, such as an
        // antenna that a test expects to be missing.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + "/antenna");
        writeBytes(folder + "/antenna/yagi.ant", QByteArray("10\n"));
        writeBytes(folder + "/antenna/Panel.ant", QByteArray("5\n"));
        AntennaFolder = folder + "/antenna/";
        // Has to come before the names, memberships and selections below, which fill the entries
        // it sets up.
        InitNetData(2, 3, 1);
        Nets(1).name = FixedText("Net 1", kNetNameLength);
        Nets(2).name = FixedText("Net 2", kNetNameLength);
        const char* names[3] = {"Hill", "Tower", "Car"};
        for (int u = 1; u <= 3; ++u) {
            Units(u).name = FixedText(QString::fromLatin1(names[u - 1]), kUnitNameLength);
            NetMember(1, u) = 0x80;
            UnitSelected(u) = 0;
            UnitAntennaFile(u) = QStringLiteral("omni.ant");
            UnitAntennaAzimuth(u) = 0;
            UnitAntennaTilt(u) = 0;
        }
        // Net 1 holds all three units, while Net 2 holds only Hill and Car.
        NetMember(2, 1) = NetMember(2, 3) = 0x80;
        // The example set-up.
        CombNet = 1;
        CombMobile = 3;
        CombThresholdMode = 1;
        CombSize = 5;
        const float ranges[8] = {1, -107, 1, 50, 40, -67, 100, 200};
        for (int i = 0; i < 8; ++i)
            CombThresholds(i) = ranges[i];
        FillColor = 0x00FFFF;
        // A selection of 3 is written as 1 in the second field of the station row, and a selection
        // of 1 as 0. Car keeps 0 and gets no row, so the file counts two stations.
        UnitSelected(1) = 3;
        UnitAntennaAzimuth(1) = 45;
        UnitAntennaFile(1) = QStringLiteral("yagi.ant");
        UnitAntennaTilt(1) = 2;
        UnitSelected(2) = 1;
        CombFixedRole = 0;
    }
    void TearDown() override { AntennaFolder.clear(); }

    // The file that SetUp's state must produce, in 18 lines: check number, net name padded to 30
    // characters, mobile, threshold unit, plot size, eight ranges, colour, station count, one row
    // per station and the direction. A row holds name, outline, azimuth, antenna file and tilt,
    // each followed by a TAB, which makes five TABs. The load cases address these lines by number,
    // so a line added here shifts them.
    static QByteArray Example()
    {
        return QByteArray("1223.122\r\n"
                          "Net 1                         \r\n"
                          "Car\r\n"
                          "1\r\n"
                          "5\r\n"
                          "1\r\n40\r\n-107\r\n-67\r\n1\r\n100\r\n50\r\n200\r\n"
                          "00FFFF\r\n"
                          "2\r\n"
                          "Hill\t1\t45\tyagi.ant\t2\t\r\n"
                          "Tower\t0\t0\tomni.ant\t0\t\r\n"
                          "0\r\n");
    }
    // Writes the bytes unchanged and returns the full path; a second call with the same name
    // replaces the file.
    QString Write(const QByteArray& bytes, const char* name = "test.cov")
    {
        const QString path = folder + "/" + name;
        writeBytes(path, bytes);
        return path;
    }
};

TEST_F(CovProject, SavesTheWorkedExampleUnderEveryLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "uk_UA.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) {
            std::cout << "[ SKIPPED  ] the " << locale << " locale is not generated\n";
            continue;
        }
        // Qt keeps its own default locale apart from the C library's, so both are switched. The
        // section call cuts uk_UA.UTF-8 to uk_UA. Ukrainian uses a decimal comma, so number
        // formatting that followed the locale would write 1223,122 and break the comparison.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale).section('.', 0, 0)));
        const QString path = folder + "/example.cov";
        QString error;
        ASSERT_TRUE(SaveCovFile(path, &error)) << error.toStdString();
        EXPECT_EQ(readBytes(path), Example()) << locale;
    }
    // The locale belongs to the whole process and would carry over into later tests.
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(QLocale::c());

    // Independent readers: python counts lines, CR LF, TABs per station row and the
    // padding of the net name; iconv decodes cp1251.
    const QString path = folder + "/example.cov";
    if (haveTool("python3")) {
        // Splitting at 18 line ends gives 19 pieces, the last one empty, hence the minus 1. Python
        // counts from 0, so lines[15:17] are the two station rows and lines[13] is the colour. The
        // net name is 5 characters plus 25 blanks.
        const QByteArray out = runProgram(
            "python3",
            {"-c", "import sys\n"
                   "b=open(sys.argv[1],'rb').read()\n"
                   "lines=b.split(b'\\r\\n')\n"
                   "print(len(lines)-1, b.count(b'\\n')==b.count(b'\\r\\n'), lines[1]==b'Net 1'+b' '*25,"
                   " [l.count(b'\\t') for l in lines[15:17]], lines[13].decode())",
             path});
        EXPECT_EQ(out.trimmed(), QByteArray("18 True True [5, 5] 00FFFF"));
    }
    if (haveTool("iconv")) {
        // Starts at a failing value, so the check passes only if the call reports an exit code of
        // 0.
        int code = -1;
        const QByteArray utf8 = runProgram("iconv", {"-f", "CP1251", "-t", "UTF-8", path}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(utf8.startsWith("1223.122\r\nNet 1"));
    }
}

TEST_F(CovProject, CyrillicNamesAreWrittenInTheEightBitCodePage)
{
    Units(2).name = FixedText(QStringLiteral("Вежа"), kUnitNameLength);
    ASSERT_TRUE(SaveCovFile(folder + "/cyr.cov"));
    const QByteArray bytes = readBytes(folder + "/cyr.cov");
    // Four letters become four bytes, where UTF-8 would need eight. The TAB straight after them
    // shows that a station name, unlike the net name, is written without padding.
    EXPECT_TRUE(bytes.contains(QByteArray("\xC2\xE5\xE6\xE0\t0\t")));
    if (haveTool("iconv"))
        EXPECT_TRUE(runProgram("iconv", {"-f", "CP1251", "-t", "UTF-8", folder + "/cyr.cov"})
                        .contains(QStringLiteral("Вежа\t").toUtf8()));
}

TEST_F(CovProject, RoundTripRestoresEveryChoiceSilently)
{
    FillColor = 0x0000FF;   // pure red: "0000FF"
    ASSERT_TRUE(SaveCovFile(folder + "/round.cov"));
    EXPECT_TRUE(readBytes(folder + "/round.cov").contains("\r\n0000FF\r\n"));
    // From here on the saved choices are overwritten with different values, so a net, mobile,
    // size, colour, selection or antenna name that the load leaves alone fails its check below.
    CombNet = 2;
    CombMobile = 1;
    CombThresholdMode = 0;
    CombSize = 9;
    for (int i = 0; i < 8; ++i)
        CombThresholds(i) = 0;
    FillColor = 0;
    for (int u = 1; u <= 3; ++u) {
        UnitSelected(u) = 0;
        UnitAntennaFile(u).clear();
    }
    CombFixedRole = 1;
    const CovLoadResult r = LoadCovFile(folder + "/round.cov");
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(CombNet, 1);
    EXPECT_EQ(CombMobile, 3);
    EXPECT_EQ(CombThresholdMode, 1);
    EXPECT_EQ(CombSize, 5);
    EXPECT_FLOAT_EQ(CombThresholds(1), -107);
    EXPECT_FLOAT_EQ(CombThresholds(6), 100);
    // The low byte of the colour is red, so the text 0000FF comes back as 255.
    EXPECT_EQ(FillColor, 255);
    EXPECT_EQ(UnitSelected(1), 3);
    EXPECT_EQ(UnitSelected(2), 1);
    EXPECT_EQ(UnitSelected(3), 0);
    EXPECT_EQ(UnitAntennaFile(1), "yagi.ant");
    EXPECT_FLOAT_EQ(UnitAntennaAzimuth(1), 45);
    EXPECT_FLOAT_EQ(UnitAntennaTilt(1), 2);
    EXPECT_EQ(UnitAntennaFile(2), "omni.ant");
    EXPECT_EQ(CombFixedRole, 0);
}

TEST_F(CovProject, LoadCases)
{
    // One edit of the example file and what loading it must give. The check runs after the load
    // and looks at the global state, which shows how far the load got.
    struct Case {
        const char* what;
        std::function<QByteArray(QByteArray)> edit;   // the example changed
        bool refused, failed;
        QStringList messages;   // texts, style 49 but for the missing antennas' 48
        std::function<void()> check;
    };
    // Counts lines from 1, as the case table does. Splitting at the line feed leaves the carriage
    // return on each piece, so the new text needs its own. The inner lambda captures by value
    // because it outlives this call.
    auto replaceLine = [](int line, const QByteArray& text) {
        return [line, text](QByteArray b) {
            QList<QByteArray> lines = b.split('\n');
            lines[line - 1] = text + "\r";
            return lines.join('\n');
        };
    };
    // Some limits are clamped and others fail: plot size 99 becomes 50 and 0 becomes 1, but 70000
    // stops the load. A half goes to the even number, so 6.5 gives 6. When the count says 3 for
    // two rows, the direction line is used up as the third row, so one station is reported missing
    // and the direction becomes 0. Check number 1223.1223 is refused, although CovSingleText
    // writes that value as 1223.122.
    const Case cases[] = {
        {"check number with 8 decimals", replaceLine(1, "1223.1223"), true, false, {},
         [] { EXPECT_EQ(CombNet, 2); }},
        {"check number cut at its comma", replaceLine(1, "1223,122"), true, false, {}, [] { EXPECT_EQ(CombNet, 2); }},
        {"net the project lacks", replaceLine(2, "Net 9"), false, false, {"Мережа Net 9 не виявлено"},
         [] { EXPECT_EQ(CombNet, 2); EXPECT_EQ(CombMobile, 1); }},
        {"mobile the project lacks", replaceLine(3, "Bus"), false, false, {"Мобільний Bus не виявлено"},
         [] { EXPECT_EQ(CombNet, 1); EXPECT_EQ(CombMobile, 1); EXPECT_EQ(CombSize, 9); }},
        {"names in other case, quoted, with blanks", [&](QByteArray b) {
             return replaceLine(3, "\"  cAR \"")(replaceLine(2, "  NET 2  ")(b));
         }, false, false, {}, [] { EXPECT_EQ(CombNet, 2); EXPECT_EQ(CombMobile, 3); }},
        {"name read whole past its comma", replaceLine(3, "Car,Bus"), false, false,
         {"Мобільний Car,Bus не виявлено"}, [] { EXPECT_EQ(CombMobile, 1); }},
        {"station the project lacks", replaceLine(17, "Mast\t0\t0\tomni.ant\t0\t"), false, false,
         {"1 станції відсутні"}, [] { EXPECT_EQ(UnitSelected(2), 0); EXPECT_EQ(CombFixedRole, 0); }},
        {"row of two fields", replaceLine(17, "Tower\t1"), false, false, {"1 станції відсутні"},
         [] { EXPECT_EQ(UnitSelected(2), 0); }},
        {"threshold unit 7 keeps the old one", replaceLine(4, "7"), false, true, {},
         [] { EXPECT_EQ(CombThresholdMode, 0); EXPECT_EQ(CombSize, 9); EXPECT_EQ(CombMobile, 3); }},
        {"threshold unit -1", replaceLine(4, "-1"), false, true, {}, [] { EXPECT_EQ(CombThresholdMode, 0); }},
        {"direction 2 keeps the old one", replaceLine(18, "2"), false, true, {},
         [] { EXPECT_EQ(CombFixedRole, 1); EXPECT_EQ(UnitSelected(1), 3); }},
        {"direction 1", replaceLine(18, "1"), false, false, {}, [] { EXPECT_EQ(CombFixedRole, 1); }},
        {"integer too large", replaceLine(5, "70000"), false, true, {}, [] { EXPECT_EQ(CombSize, 9); }},
        {"plot size held to 50", replaceLine(5, "99"), false, false, {}, [] { EXPECT_EQ(CombSize, 50); }},
        {"plot size held to 1", replaceLine(5, "0"), false, false, {}, [] { EXPECT_EQ(CombSize, 1); }},
        {"plot size rounds halves to even", replaceLine(5, "6.5"), false, false, {},
         [] { EXPECT_EQ(CombSize, 6); }},
        {"range too large for a Single", replaceLine(7, "1e39"), false, true, {},
         [] { EXPECT_FLOAT_EQ(CombThresholds(4), 0); }},
        {"range with a comma", replaceLine(7, "40,5"), false, false, {},
         [] { EXPECT_FLOAT_EQ(CombThresholds(4), 40.5f); }},
        {"red as FF", replaceLine(14, "FF"), false, false, {}, [] { EXPECT_EQ(FillColor, 255); }},
        {"colour of 9 digits", replaceLine(14, "1FFFFFFFF"), false, true, {}, [] { EXPECT_EQ(FillColor, 0); }},
        {"colour that is not hex", replaceLine(14, "00FFZZ"), false, true, {}, [] { EXPECT_EQ(FillColor, 0); }},
        {"system colour of 8 digits", replaceLine(14, "80000005"), false, false, {},
         [] { EXPECT_EQ(FillColor, int32_t(0x80000005u)); }},
        {"negative count reads no rows", replaceLine(15, "-3"), false, false, {},
         [] { EXPECT_EQ(UnitSelected(1), 0); EXPECT_EQ(CombFixedRole, 0); }},
        {"one row fewer than counted", replaceLine(15, "3"), false, false, {"1 станції відсутні"},
         [] { EXPECT_EQ(UnitSelected(2), 1); EXPECT_EQ(CombFixedRole, 0); }},
        {"file ending after the rows", [](QByteArray b) { return b.left(b.lastIndexOf("0\r\n")); }, false, false,
         {}, [] { EXPECT_EQ(CombFixedRole, 0); EXPECT_EQ(UnitSelected(2), 1); }},
        {"file ending inside the rows", [](QByteArray b) { return b.left(b.indexOf("Tower")); }, false, false,
         {"1 станції відсутні"}, [] { EXPECT_EQ(UnitSelected(1), 3); EXPECT_EQ(CombFixedRole, 0); }},
        {"antenna path cut to its name", replaceLine(16, "Hill\t1\t45\tC:\\ant\\..\\yagi.ant\t2\t"), false,
         false, {}, [] { EXPECT_EQ(UnitAntennaFile(1), "yagi.ant"); }},
        {"antenna outside the folder cut to its name", replaceLine(16, "Hill\t1\t45\t../../etc/passwd\t2\t"), false,
         false, {MissingAntennaText({"passwd"})}, [] { EXPECT_EQ(UnitAntennaFile(1), "passwd"); }},
        {"antenna named ..", replaceLine(16, "Hill\t1\t45\t..\t2\t"), false, false, {},
         [] { EXPECT_EQ(UnitAntennaFile(1), "omni.ant"); }},
        {"antenna of another case", replaceLine(16, "Hill\t0.4\t45\tPANEL.ANT\t2\t"), false, false, {},
         [] { EXPECT_EQ(UnitAntennaFile(1), "PANEL.ANT"); EXPECT_EQ(UnitSelected(1), 1); }},
        {"outline 0.75 rounds to 2", replaceLine(16, "Hill\t0.75\t45\tyagi.ant\t2\t"), false, false, {},
         [] { EXPECT_EQ(UnitSelected(1), 3); }},
        {"line longer than the limit", replaceLine(16, QByteArray(kCovLineLimit + 10, 'x')), false, true, {},
         [] { EXPECT_EQ(UnitSelected(1), 0); EXPECT_EQ(CombFixedRole, 1); }},
        {"binary bytes", [](QByteArray) { return QByteArray(20000, '\x01'); }, false, true, {},
         [] { EXPECT_EQ(CombNet, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework runs SetUp only once per test, so each case calls it again; otherwise
        // colours, antennas and selections loaded by one case would leak into the next.
        SetUp();
        const QString path = Write(c.edit(Example()));
        // State that the file does not name keeps these values.
        CombNet = 2;
        CombMobile = 1;
        CombThresholdMode = 0;
        CombSize = 9;
        for (int i = 0; i < 8; ++i)
            CombThresholds(i) = 0;
        FillColor = 0;
        for (int u = 1; u <= 3; ++u)
            UnitSelected(u) = 0;
        CombFixedRole = 1;
        const CovLoadResult r = LoadCovFile(path);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(r.failed, c.failed);
        QStringList texts;
        for (const CovMessage& m : r.messages) {
            texts << m.text;
            // The missing antenna text is recognised by its first four characters, because the
            // file names in it vary.
            EXPECT_EQ(m.style, m.text.startsWith(MissingAntennaText({}).left(4)) ? 48 : 49);
        }
        // Compares the whole list in order, so a case with an empty list also demands that the
        // load stays silent.
        EXPECT_EQ(texts, c.messages);
        c.check();
    }
}

// A station whose antenna file is missing keeps the name as written through a
// load and the next save: one message names the file, and the station computes
// as isotropic until the file is back.
TEST_F(CovProject, AMissingAntennaKeepsItsNameThroughLoadAndSave)
{
    const QString path = Write(Example());
    // Removed only after SetUp has created it, so the row for Hill now names a file that the
    // folder lacks.
    QFile::remove(folder + "/antenna/yagi.ant");
    Units(2).name = FixedText("Hill", kUnitNameLength);   // two stations of one row: still one message
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Both units start from another name, so yagi.ant can only come from the file. The second
        // round reads what the first one saved, which shows that the name also survives the save.
        UnitAntennaFile(1) = UnitAntennaFile(2) = QStringLiteral("omni.ant");
        const CovLoadResult r = LoadCovFile(path);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(UnitAntennaFile(1), "yagi.ant");
        EXPECT_EQ(UnitAntennaFile(2), "yagi.ant");
        ASSERT_EQ(r.messages.size(), 1);
        EXPECT_EQ(r.messages[0].text, MissingAntennaText({"yagi.ant"}));
        EXPECT_TRUE(r.messages[0].text.contains("yagi.ant"));
        EXPECT_EQ(r.messages[0].style, 48);
        // Looks at the bytes to be saved before the file is overwritten: the name must stand there
        // as a whole field between TABs.
        EXPECT_TRUE(CovFileBytes().contains("\tyagi.ant\t"));
        ASSERT_TRUE(SaveCovFile(path));
    }
}

TEST_F(CovProject, EveryUnitOfARowNameCountsAsFound)
{
    // Differs from unit 1's name, and the net below from net 1's, only in case, so one name in the
    // file matches two entries. A station row applies to both units, while for the net the last
    // match is taken.
    Units(2).name = FixedText("hill", kUnitNameLength);
    Nets(2).name = FixedText("NET 1", kNetNameLength);
    const QString path = Write(Example());
    for (int u = 1; u <= 3; ++u)
        UnitSelected(u) = 0;
    const CovLoadResult r = LoadCovFile(path);
    EXPECT_TRUE(r.complete);
    // Both "Hill"s count, so two rows give two stations found although "Tower"
    // is missing: no message.
    EXPECT_EQ(r.stationsFound, 2);
    EXPECT_EQ(UnitSelected(1), 3);
    EXPECT_EQ(UnitSelected(2), 3);
    EXPECT_EQ(CombNet, 2);   // the last net of the name
    EXPECT_TRUE(r.messages.isEmpty());
}

TEST_F(CovProject, TheLastUnitOfTheMobileNameWins)
{
    const QString path = Write(Example());
    // Units 1 and 3 now both match the mobile's name Car, and the higher number is taken. After
    // unit 3 is renamed, only unit 1 is left. The row for Hill finds no unit in either load, which
    // does not make the load incomplete.
    Units(1).name = FixedText("CAR", kUnitNameLength);
    ASSERT_TRUE(LoadCovFile(path).complete);
    EXPECT_EQ(CombMobile, 3);
    Units(3).name = FixedText("Bus", kUnitNameLength);
    ASSERT_TRUE(LoadCovFile(path).complete);
    EXPECT_EQ(CombMobile, 1);
}

TEST_F(CovProject, AFailedSaveKeepsTheOldFile)
{
    const QString path = Write("old", "x.cov");
    // Makes the save fail as if the disk were full. The hook is global, so it has to be cleared
    // before the second save and before other tests; the check in between is an EXPECT, which lets
    // the test go on to that line even when it fails.
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    QString error;
    EXPECT_FALSE(SaveCovFile(path, &error));
    SaveFileFaultHook = nullptr;
    EXPECT_FALSE(error.isEmpty());
    // The old bytes must still be there in full after the failure, and the next save to the same
    // path must succeed.
    EXPECT_EQ(readBytes(path), QByteArray("old"));
    EXPECT_TRUE(SaveCovFile(path));
    EXPECT_EQ(readBytes(path), Example());
}

// Singles are written with at most seven significant digits, so 1223.1223 loses its last digit,
// and 1e20 takes the exponent form. Colours have at least six hex digits. The system colour is
// negative as a 32-bit integer, -2147483643, yet must be written as its eight unsigned digits.
TEST(CovNumbers, SinglesAndColoursAsWritten)
{
    EXPECT_EQ(CovSingleText(1223.1223f), "1223.122");
    EXPECT_EQ(CovSingleText(-107.0f), "-107");
    EXPECT_EQ(CovSingleText(0.01f), "0.01");
    EXPECT_EQ(CovSingleText(2.5f), "2.5");
    EXPECT_EQ(CovSingleText(1e20f), "1E+20");
    EXPECT_EQ(CovColourText(0xFF), "0000FF");
    EXPECT_EQ(CovColourText(0x00FFFF), "00FFFF");
    EXPECT_EQ(CovColourText(int32_t(0x80000005u)), "80000005");
}

}  // namespace
