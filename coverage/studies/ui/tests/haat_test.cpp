// The HAAT report and its dialog on a flat 64 x 64 map of 100 m ground, 1 km per
// cell: the worked example's figures, the radials of a step and the presets, the
// "?" rules, the header with the injected clock, the report under C and uk_UA,
// the file and the editor, the cursor centre and the settings keys.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/studies/haat.h"
#include "coverage/studies/ui/frmhaat.h"
#include "geo/cursorinfo.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/launcher.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <QLocale>

namespace {

struct Haat : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    QString folder;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        folder = p->folder + "/program";
        QDir().mkpath(folder);
        SetProgramFolder(folder);
        SetLocalDateTimeSource([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)); });
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        ElevationFromFiles = 0;
        DegreeSign = QStringLiteral("°");   // set at start-up
    }
    void TearDown() override
    {
        SetLocalDateTimeSource({});
        SetLaunchRecording(false);
        p.reset();
    }
    // The centre of the map, a 30 m antenna on 150.1 m of ground.
    HaatInput Input(float step = 45, int points = 5, float distance = 3.218688f)
    {
        HaatInput in;
        in.lon = 30;
        in.lat = 50;
        in.ground = 150.1f;
        in.antennaHeight = 30;
        in.azimuthStep = step;
        in.distanceStep = distance;
        in.points = points;
        in.start = distance;
        return in;
    }
    static QStringList Lines(const QString& text) { return text.split(QStringLiteral("\r\n")); }
    static QStringList RowsOf(const QString& text, const QString& what)
    {
        QStringList out;
        for (const QString& l : Lines(text))
            if (l.section('\t', 1, 1) == what)
                out << l;
        return out;
    }
};

TEST_F(Haat, FiguresOfTheWorkedExample)
{
    const HaatFigures f = HaatFiguresOf(93.55 * 4, 4, 150.1f + 30.0f);
    EXPECT_EQ(f.average, Local("93.55m"));
    EXPECT_EQ(f.haat, Local("86.5500061035156m"));
    // Averages round halves to even at 2 decimals.
    EXPECT_EQ(HaatFiguresOf(0.125, 1, 0).average, Local("0.12m"));
    EXPECT_EQ(HaatFiguresOf(0.135, 1, 0).average, Local("0.14m"));
}

TEST_F(Haat, ReportTextUnderEachLocale)
{
    UnderEachLocale([&](const QString& point) {
        const QString text = HaatText(Input());
        const QStringList l = Lines(text);
        const QString dashes(60, '-');
        EXPECT_EQ(l[0], "Висота над середнім рельєфом");
        // The short time and the short date of the locale.
        const bool uk = QLocale().language() == QLocale::Ukrainian;
        EXPECT_EQ(l[1], uk ? "Звіт, створений о 09:05, 07.03.26" : "Звіт, створений о 09:05:04, 7 Mar 2026");
        EXPECT_EQ(l[2], dashes);
        EXPECT_EQ(l[3], "Географічні координати антени");
        EXPECT_EQ(l[6], "Висота землі: 150" + point + "1m");
        EXPECT_EQ(l[7], dashes);
        EXPECT_EQ(l[8], "Висота антени над землею: 30m");
        EXPECT_EQ(l[10], "Азм(°)\tД(км)\tВисота землі (м)");
        EXPECT_EQ(l[11], "000\t03" + point + "22\t0100" + point + "0");
        EXPECT_TRUE(text.contains("045\tСереднє\t100m\r\n"));
        EXPECT_TRUE(text.contains("315\tHAAT\t80" + point + "1000061035156m\r\n"));
        EXPECT_TRUE(text.endsWith("Висота антени над рівнем моря: 180" + point + "1m\r\nСередні висоти над рівнем моря: "
                                  "100m\r\n" + dashes + "\r\nHAAT: 80" + point + "1000061035156m\r\n"));
    });
    // Line 6: the locator of the centre.
    HaatInput in = Input();
    in.lon = -73.54f;
    in.lat = 45.52f;
    EXPECT_EQ(Lines(HaatText(in))[5], "FN35FM");
}

TEST_F(Haat, RadialsAndUnknownHeights)
{
    struct Case { float step; int radials; const char* last; };
    for (const Case& c : {Case{45, 8, "315"}, Case{90, 4, "270"}, Case{7, 52, "357"}}) {
        const QStringList haat = RowsOf(HaatText(Input(c.step, 2)), "HAAT");
        ASSERT_EQ(haat.size(), c.radials) << c.step;
        EXPECT_TRUE(haat.last().startsWith(c.last)) << c.step;
    }
    // Points beyond the map: "?", left out of the averages.
    const QString text = HaatText(Input(90, 10, 4));   // 4..40 km on a map of +-31.5 km
    EXPECT_TRUE(text.contains(Local("000\t40.00\t?\r\n")));
    EXPECT_TRUE(text.contains("000\tСереднє\t100m\r\n"));
    // A radial without a point on the map, and fewer than 6 points in all.
    const QString none = HaatText(Input(90, 1, 50));
    EXPECT_TRUE(none.contains("090\tСереднє\t?\r\n090\tHAAT\t?\r\n"));
    EXPECT_TRUE(none.endsWith("HAAT: ?\r\n"));
    HaatInput five = Input(90, 1, 5);
    five.start = 10;
    EXPECT_TRUE(HaatText(five).endsWith("HAAT: ?\r\n"));   // 4 points
}

TEST_F(Haat, DialogPresetsCursorAndSettings)
{
    // A number of the report or a box: the locale's decimal separator.
    const auto L = [](QString text) { return text.replace(QLatin1Char('.'), QLocale().decimalPoint()); };
    CurrentUnit = 0;
    SensorH = 30;
    CursorPosition.lon = 30;
    CursorPosition.lat = 50;
    CursorPosition.elevation = 150.1f;
    {
        frmHaat d;
        EXPECT_EQ(d.windowTitle(), "Висота над середнім рельєфом");
        EXPECT_EQ(d.Label2->text(), "Крок по азимуту (°)");
        EXPECT_EQ(d.Combo1->currentText(), "Cursor");
        EXPECT_EQ(CurrentUnit, 4);
        // The stored "." shows in the locale's separator, as the other boxes.
        EXPECT_EQ(d.Text3->text(), L("3.218688"));
        EXPECT_EQ(d.Text5->text(), L("3.218688"));
        d.Command4_Click();   // Europe
        d.Command2->click();  // Cancel: nothing written
    }
    EXPECT_TRUE(testsupport::readBytes(SettingsFilePath).isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/Haat.txt"));
    frmHaat d;
    d.Command4_Click();
    d.Command1_Click();
    // The file as the desktop's editor takes it: UTF-8 with a byte-order mark, the
    // Ukrainian texts whole.
    const QByteArray bytes = testsupport::readBytes(folder + "/Haat.txt");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_EQ(text.toUtf8(), bytes.mid(3)) << "valid UTF-8";
    for (const char* said : {"Висота над середнім рельєфом\r\nЗвіт, створений о ", "Географічні координати антени\r\n",
                             "Висота антени над землею: 30m\r\n", "Азм(°)\tД(км)\tВисота землі (м)\r\n",
                             "\tСереднє\t", "Висота антени над рівнем моря: ", "Середні висоти над рівнем моря: "})
        EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said;
    const QStringList rows = RowsOf(text, "Середнє");
    EXPECT_EQ(rows.size(), 36);
    QStringList distances;
    for (const QString& l : Lines(text))
        if (l.startsWith("010\t") && l.section('\t', 1, 1) != "Середнє" && l.section('\t', 1, 1) != "HAAT")
            distances << l.section('\t', 1, 1);
    EXPECT_EQ(distances, QStringList({L("03.00"), L("06.00"), L("09.00"), L("12.00"), L("15.00")}));
    EXPECT_TRUE(text.contains(L("Висота землі: 150.1m")));
    ASSERT_EQ(RecordedLaunches().size(), 1);
    EXPECT_EQ(RecordedLaunches()[0].target, folder + "/Haat.txt");
    const QString ini = QString::fromUtf8(testsupport::readBytes(SettingsFilePath));
    EXPECT_TRUE(ini.contains("HaatAzt\t10\r\n"));
    EXPECT_TRUE(ini.contains("HaatDis\t3\r\n"));
    EXPECT_TRUE(ini.contains("HaatNbr\t5\r\n"));
    EXPECT_TRUE(ini.contains("HaatMin\t3"));
    // USA preset: 8 radials of 51 points from 3.00 to 16.00 km.
    frmHaat u;
    u.Command3_Click();
    EXPECT_EQ(u.PointsPerRadial, 51);
    HaatInput in = Input(u.AzimuthStep, u.PointsPerRadial, u.DistanceStep);
    in.start = u.StartDistance;
    const QString usa = HaatText(in);
    EXPECT_EQ(RowsOf(usa, "HAAT").size(), 8);
    EXPECT_TRUE(usa.contains(L("000\t03.00\t")));
    EXPECT_TRUE(usa.contains(L("315\t16.00\t")));
    EXPECT_FALSE(usa.contains(L("\t16.26\t")));
}

TEST_F(Haat, UnwritableFolderShowsTheMessageAndOpensNothing)
{
    SetProgramFolder(folder + "/missing/deeper");
    EXPECT_FALSE(HaatReport(Input()));
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_EQ(AskedPrompts().last().text, "Не вдається створити звіт HAAT");
    EXPECT_EQ(AskedPrompts().last().style, 48);
    EXPECT_TRUE(RecordedLaunches().isEmpty());
}

}  // namespace
