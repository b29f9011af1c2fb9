/*
 * Checks how the texts in a settings file become the program's variables and how those turn back
 * into texts. Each test writes a file in a scratch folder through useSettings, which also points
 * the program at it, then runs one start-up step or all of them and looks at the result. The
 * variables are globals that outlive a test, and the fixture clears only the file path, so a test
 * that depends on a starting value has to set it before the read.
 */
#include "platform/codepage.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "shell/startup_settings.h"
#include "testing/testsupport.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using testsupport::readBytes;
using testsupport::scratchDir;
using testsupport::writeBytes;

namespace {
// A settings file holding the given key/value lines.
void useSettings(const QList<QPair<QString, QString>>& pairs)
{
    // A new folder for every call, so a second call in one test starts from a file without the
    // keys saved before.
    const QString dir = scratchDir();
    SettingsFilePath = dir + QStringLiteral("/ovx.ini");
    QByteArray bytes = "Pad\tline";  // keeps even a single short line above 5 bytes
    // The separator comes before each pair because the padding line has no line end. Keys and
    // values are written in code page 1251, with a tab between them.
    for (const auto& [k, v] : pairs)
        bytes += "\r\n" + StringToCp1251(k) + '\t' + StringToCp1251(v);
    writeBytes(SettingsFilePath, bytes);
    // Some defaults, such as LandHeightFile and MergeFolder, are built from this folder, so it
    // must be set before the settings are read.
    SetProgramFolder(dir);
}

// Clears the file path after each test, so that later code in the same process does not go on
// using a scratch file.
class StartupSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsFilePath.clear(); }
};
}  // namespace

// Each row stores one text under one key, runs the step that reads it and compares the variable as
// text. Numbers are limited as well as converted: RainbowNbCol stays within 3 to 12, so 20 gives
// 12 and 1 gives 3. Home coordinates must be numeric as a whole, so "50,2,5" gives 0, while
// NetHeight takes the leading number of "12,5 m".
TEST_F(StartupSettingsTest, ReadAsRulesOnStoredTexts)
{
    struct Case {
        QString key, stored;
        int step;
        // A function and not a value, because the variable must be read after the step has run,
        // not when the table is built.
        std::function<QString()> value;
        QString expected;
    } cases[] = {
        {"HomeLat", "abc", StartupStep::Home, [] { return SettingText(HomePosition.lat); }, "0"},
        {"HomeLat", "50.45", StartupStep::Home, [] { return SettingText(HomePosition.lat); }, "50.45"},
        // Either decimal point: the program writes ".", a Ukrainian desktop ",".
        {"HomeLat", "50,25", StartupStep::Home, [] { return SettingText(HomePosition.lat); }, "50.25"},
        {"HomeLon", " -30,5 ", StartupStep::Home, [] { return SettingText(HomePosition.lon); }, "-30.5"},
        {"HomeLat", "50,2,5", StartupStep::Home, [] { return SettingText(HomePosition.lat); }, "0"},
        {"HomeLat", "1 234,5", StartupStep::Home, [] { return SettingText(HomePosition.lat); }, "0"},
        {"NetHeight", "2000,5", StartupStep::Plots, [] { return SettingText(NetHeight); }, "2000.5"},
        {"NetHeight", "12,5 m", StartupStep::Plots, [] { return SettingText(NetHeight); }, "12.5"},
        {"RainbowNbCol", "4,5", StartupStep::Plots, [] { return SettingText(RainbowNbCol); }, "4"},
        {"GPStx", "0,25", StartupStep::Gps, [] { return SettingText(GpsSettings.GPStx); }, "0.25"},
        {"RadioSysIndex", "abc", StartupStep::General, [] { return SettingText(RadioSysFileIndex); }, "0"},
        {"RadioSysIndex", " 7x", StartupStep::General, [] { return SettingText(RadioSysFileIndex); }, "7"},
        {"SRTMinternet", "7", StartupStep::General, [] { return SettingText(SrtmInternet); }, "2"},
        {"SRTMinternet", "-1", StartupStep::General, [] { return SettingText(SrtmInternet); }, "0"},
        {"RainbowNbCol", "20", StartupStep::Plots, [] { return SettingText(RainbowNbCol); }, "12"},
        {"RainbowNbCol", "1", StartupStep::Plots, [] { return SettingText(RainbowNbCol); }, "3"},
        {"RainbowNbCol", "4.5", StartupStep::Plots, [] { return SettingText(RainbowNbCol); }, "4"},  // halves to even
        {"RainbowNbCol", "5.5", StartupStep::Plots, [] { return SettingText(RainbowNbCol); }, "6"},
        {"MaxPflPts", "5000", StartupStep::General, [] { return SettingText(ProfileExportPoints); }, "2000"},
        {"MaxPflPts", "5000", StartupStep::General, [] { return SettingText(MaxPflPts); }, "2002"},   // the arrays' limit
        {"MaxPflPts", "2001", StartupStep::General, [] { return SettingText(MaxPflPts); }, "2001"},
        {"MaxPflPts", "1", StartupStep::General, [] { return SettingText(ProfileExportPoints); }, "3"},
        {"GPSspeed", "99999", StartupStep::Gps, [] { return SettingText(GpsSettings.GPSspeed); }, "0"},
        {"GPSspeed", "9600", StartupStep::Gps, [] { return SettingText(GpsSettings.GPSspeed); }, "9600"},
        {"GPSstatus", "7", StartupStep::Gps, [] { return SettingText(GpsSettings.GPSstatus); }, "5"},
        {"PngTransparency", "0", StartupStep::General, [] { return SettingText(PicSaveOptions.PngTransparency); }, "1"},
        {"UserAgent", "", StartupStep::General, [] { return InternetSettings.UserAgent; }, "Mozilla/5.0 (compatible: Orvanta)"},
        {"UserAgent", "Agent/1", StartupStep::General, [] { return InternetSettings.UserAgent; }, "Agent/1"},
        {"PngWhiteTrans", "TRUE", StartupStep::General, [] { return SettingText(PicSaveOptions.PngWhiteTrans); }, "True"},
        {"PngWhiteTrans", "false", StartupStep::General, [] { return SettingText(PicSaveOptions.PngWhiteTrans); }, "False"},
        {"PngWhiteTrans", "0", StartupStep::General, [] { return SettingText(PicSaveOptions.PngWhiteTrans); }, "False"},
        {"PngWhiteTrans", "-1", StartupStep::General, [] { return SettingText(PicSaveOptions.PngWhiteTrans); }, "True"},
        {"CursLabel", "3", StartupStep::Home, [] { return SettingText(CoordinateFormat); }, "59"},
        {"CursLabel", "37", StartupStep::Home, [] { return SettingText(CoordinateFormat); }, "37"},
        {"DATASOURCE2", "3", StartupStep::Sources, [] { return SettingText(ElevationSources[2].type); }, "3"},
        {"NetHeight", "1e3", StartupStep::Plots, [] { return SettingText(NetHeight); }, "1000"},
    };
    for (const Case& c : cases) {
        // Values a failed conversion must leave alone start from 0, as at start-up.
        HomePosition = {};
        // Without these resets a row such as "abc" could pass or fail on what the row before it
        // left behind.
        RadioSysFileIndex = 0;
        GpsSettings = {};
        PicSaveOptions = {};
        InternetSettings = {};
        useSettings({{c.key, c.stored}});
        // Only the step named in the row runs, so a key moved to another step makes its row fail.
        ReadStartupSettings(c.step);
        EXPECT_EQ(c.value(), c.expected) << c.key.toStdString() << " = " << c.stored.toStdString();
    }
}

// First reads a file without any of the keys to see the defaults, then saves every key from
// changed variables and reads it all back.
TEST_F(StartupSettingsTest, MissingKeysGiveTheDefaultsAndEveryKeyRoundTrips)
{
    // The file holds only the padding line, so each key is missing.
    useSettings({});
    ReadAllStartupSettings();
    const QString folder = ProgramFolder();
    // Exact comparison works here because 45.5 and -73.5 have exact float values.
    EXPECT_EQ(HomePosition.lat, 45.5f);
    EXPECT_EQ(HomePosition.lon, -73.5f);
    EXPECT_EQ(CoordinateFormat, 61);
    EXPECT_EQ(LandHeightFile, folder + QStringLiteral("/landheight.dat"));
    EXPECT_EQ(MergeFolder, folder);
    EXPECT_EQ(NetFileName, QStringLiteral("Default.net"));
    EXPECT_EQ(ElevationSources[0].type, 1);
    EXPECT_EQ(ElevationSources[4].type, 0);
    EXPECT_EQ(ElevationSources[4].folder, QStringLiteral("C"));
    EXPECT_TRUE(DrawFont.Bold);
    EXPECT_EQ(GpsSettings.GPStx, 60.0f);
    EXPECT_EQ(AprsSettings.AprsServerFilter, QStringLiteral("t/p"));
    EXPECT_EQ(PlotFlags, 32);
    EXPECT_TRUE(VersionCheckSettings.WWWsite1);
    EXPECT_FALSE(VersionCheckSettings.WWWstart);

    // Give every variable a value of its own, write all keys, read them into a
    // fresh start: each key's text comes back the same.
    HomePosition = {12.345678f, -0.1f, 7.25f};
    // Cyrillic letters, so the name survives only if writing and reading agree on the code page.
    DrawFont.Name = QString::fromUtf8("Шрифт");
    // 0.3 has no exact binary form, so the saved text must carry enough digits to give the same
    // text after the read.
    GpsSettings.GPSplay = 0.3f;
    NetHeight = 1234.5f;
    MaxPflPts = 1500;
    // Taken before anything is saved or cleared; these texts are both what is written and what the
    // second read is measured against.
    QMap<QString, QString> before;
    for (const StartupSetting& r : StartupSettings())
        before[r.key] = StartupSettingText(r.key);
    // Switches to a fresh file, so the values read back can only be those saved in the loop below.
    useSettings({});
    for (const StartupSetting& r : StartupSettings())
        ASSERT_TRUE(SaveIniSetting(r.key, StartupSettingText(r.key)));
    // Cleared after saving, so a key that is not read back shows up as a different text.
    HomePosition = {};
    DrawFont = {};
    GpsSettings = {};
    NetHeight = 0;
    ReadAllStartupSettings();
    for (const StartupSetting& r : StartupSettings())
        EXPECT_EQ(StartupSettingText(r.key), before[r.key]) << r.key.toStdString();
    // MaxPflPts was 1500 before the save; the count for exporting comes out one higher.
    EXPECT_EQ(ProfileExportPoints, 1501);
    // The closing sequence's spellings find the rows read under other cases.
    EXPECT_EQ(StartupSettingText(QStringLiteral("DrawFontBold")), QStringLiteral("True"));
    // Keys are found whatever the case of their letters, so both spellings lead to the same row.
    EXPECT_EQ(StartupSettingText(QStringLiteral("AprsServerFilter")), QStringLiteral("t/p"));
}

// The grid text goes to a hook, so the test catches it there instead of looking at a variable.
TEST_F(StartupSettingsTest, CoordinateGridIsHandedOver)
{
    QString seen;
    SetCoordinateGridHook = [&](const QString& g) { seen = g; };
    useSettings({{"Coor", "UTM"}});
    ReadStartupSettings(StartupStep::Coordinates);
    EXPECT_EQ(seen, QStringLiteral("UTM"));
    // The hook refers to the local variable seen, so it must be removed before the test returns.
    SetCoordinateGridHook = nullptr;
}
