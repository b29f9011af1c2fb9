// The settings the close writes, as recorded bytes: the key/value sequence of a
// fixed session and the settings file it leaves behind, once into a file holding
// only a pad line and once into a file that already holds some of the keys in
// other spellings. The recorded files in data/ were made by the closing sequence
// before the settings table moved to the folders that own the values; any change
// of a key, its spelling, its write form or the order shows here.
//
// OVX_RECORD_CLOSING=1 rewrites the recorded files (only when the close itself is
// meant to change).
#include "imagery/settings_vars.h"
#include "live/settings_vars.h"
#include "network/settings_vars.h"
#include "picture/settings_vars.h"
#include "radio/settings_vars.h"
#include "render/settings_vars.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "shell/closing.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every value the close writes, set to a value of its own.
void FixedSession()
{
    UnitFontSize = 3;
    DrawFont = {QString::fromUtf8("Шрифт Ж"), 11, false, true, false};
    DrawObject = true;
    AdrgFolder = QStringLiteral("/data/adrg");
    ObjectEditorState.ObjectDrive = QStringLiteral("/data/objects");
    ObjectEditorState.ColorFile = QStringLiteral("/p/colors.dat");
    ObjectEditorState.ColorFile2 = QString::fromUtf8("/p/кольори.dat");
    Def_h1 = 2.5f;
    Def_h2 = 30;
    GpsSettings = {6, 3, 9600, 12, QStringLiteral("GPS.TXT"), QStringLiteral("231.31.31.31"),
                   3500, 2, 60, 10.5f, 0.3f, QStringLiteral("127.0.0.1"), 2222};
    AprsSettings = {QStringLiteral("aprs.example"), 14580, 3, 10, QStringLiteral("t/p r/50/30/100"), 1};
    PicSaveOptions = {200, true, false};
    KeepChoice = 2;
    UnitShowIfMember = 1;
    NetHeight = 1234.5f;
    SUnitParams = {-73, 6, -93, 3};
    HomePosition = {50.45f, 30.5236f, 75};
    PlotFlags = 32 | 4;
    LandCoverMode = false;
    WmapMode = 2;
    RadioSysFileIndex = 4;
    SetSlaveFlag = true;
    ElevationLegendPosition = 1;
    CoverageLegendPosition = 3;
    RainbowNbCol = 9;
    for (int i = 0; i < kRecentCount; ++i)
        RecentNets[size_t(i)] = i % 3 == 2 ? QString() : QString::fromUtf8("/нет/проект%1.net").arg(i);
}

MainPlacement FixedPlacement()
{
    MainPlacement p;
    p.normal = true;
    p.left = 1005;
    p.top = 990.5f;
    p.width = 12000;
    p.height = 8250;
    return p;
}

const QString kActBut = QStringLiteral("1011000000000000000000000000000000000000000000000000000000000001");

QByteArray PairsText(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray b;
    for (const auto& [k, v] : pairs)
        b += k.toUtf8() + '\t' + v.toUtf8() + '\n';
    return b;
}

// Writes the pairs the way the close does, into a settings file that starts as given.
QByteArray WriteInto(const QByteArray& start, const QList<QPair<QString, QString>>& pairs)
{
    SettingsFilePath = testsupport::scratchDir() + QStringLiteral("/ovx.ini");
    testsupport::writeBytes(SettingsFilePath, start);
    for (const auto& [k, v] : pairs)
        EXPECT_TRUE(SaveIniSetting(k, v)) << k.toStdString();
    const QByteArray out = testsupport::readBytes(SettingsFilePath);
    SettingsFilePath.clear();
    return out;
}

void Compare(const char* name, const QByteArray& now)
{
    const QString path = QStringLiteral(OVX_TEST_DATA_DIR "/") + QString::fromLatin1(name);
    if (qEnvironmentVariableIntValue("OVX_RECORD_CLOSING") == 1)
        ASSERT_TRUE(testsupport::writeBytes(path, now));
    ASSERT_TRUE(QFile::exists(path)) << name;
    EXPECT_EQ(now, testsupport::readBytes(path)) << name;
}

}  // namespace

TEST(ClosingSettingsBytes, SequenceAndFileStayAsRecorded)
{
    FixedSession();
    const auto pairs = ClosingSettings(FixedPlacement(), kActBut, true);
    Compare("closing_pairs.txt", PairsText(pairs));
    Compare("closing_fresh.ini", WriteInto("Pad\tline", pairs));
    // A file written by an earlier run: keys in other spellings are replaced where
    // they stand, keys the close does not write stay.
    Compare("closing_existing.ini",
            WriteInto("AppId\tA1B2\r\ndrawfontbold\tTrue\r\nAPRSserverFilter\tt/p\r\n"
                      "Previous3\told.net\r\nCoor\tUTM\r\nMainLeft\t7\r\nLastProject\tx.net\r\n",
                      pairs));

    // Maximised: the placement keys read "0"; the rest is unchanged.
    MainPlacement maxed = FixedPlacement();
    maxed.normal = false;
    const auto pairs2 = ClosingSettings(maxed, QString(), false);
    Compare("closing_pairs_maximised.txt", PairsText(pairs2));
}

#include "shell/startup_settings.h"

// The table the folders declare is sound, and start-up reads its keys in the order
// it read them when the table was one list in the shell.
TEST(ClosingSettingsBytes, TableIsSoundAndReadsInTheRecordedOrder)
{
    EXPECT_EQ(SettingTableProblems(ProgramSettings()), QStringList());
    QStringList expected = QStringLiteral(
        "Coor AppId HomeLat HomeLon HomeSize CursLabel LandCoverFile UseLandCover LandCoverIcon "
        "LandHeightFile LastProject AdrgDrive ObjectDrive OpenStreetMapPath OpenStreetMapSave "
        "NationalMapPath NationalMapSave ToporamaPath ToporamaSave ToporamaGrid VirtualEarthPath "
        "VirtualEarthSave GoogleMapPath GoogleMapSave UnitFontSize SRTMinternetPath SRTMlocalPath "
        "SRTMinternet LCVinternetPath LCVlocalPath LCVinternet WmapMode DrawFontName DrawFontSize "
        "DrawFontbold DrawFontItalic DrawTransparent DrawObject Def_h1 Def_h2 MaxPflPts ColorFile "
        "ColorFile2 PngTransparency PngWhiteTrans PngOptPallette WWWsite1 WWWsite2 WWWstart SRTMuse "
        "mapNoData Proxyname ProxyFlag UserAgent RadioSysIndex SetSlave MergePath MergeFilter DownloadLimitMB "
        "WmsHost NationalMapHost ToporamaHost "
        "DATASOURCE0 DRV0 DATASOURCE1 DRV1 DATASOURCE2 DRV2 DATASOURCE3 DRV3 DATASOURCE4 DRV4 "
        "IGNMIS GPSstatus GPSserial GPSspeed GPSunit GPSlog GPSudp GPSport GPSTTL GPStx GPSdraw "
        "GPSplay LocalGPSHost LocalGPSport AprsHost AprsPort AprsMode AprsMinUnit APRSserverFilter "
        "AprsLog StratLegend StratLegendCov RainbowNbCol CombSize KeepChoice UnitShowIfMember "
        "NetHeight SU1 SU2 SU3 SU4 CombSav").split(' ');
    QStringList read;
    for (const StartupSetting& r : StartupSettings())
        read << r.key;
    EXPECT_EQ(read, expected);
    // A table with a key declared twice or a shared write order is reported.
    SettingRows bad = ProgramSettings();
    bad.push_back(WriteOnlySetting(QStringLiteral("drawfontBOLD"), [] { return QString(); }).Write(5));
    EXPECT_EQ(SettingTableProblems(bad).size(), 2);
}
