// The terrain and land-cover settings of the program's settings table.
#include "terrain/settings_vars.h"
#include "platform/helpers.h"
#include "runtime/settings_vars.h"
#include "runtime/settingstable.h"

void AddTerrainSettings(SettingRows& rows)
{
    using namespace StartupStep;
    const QString T = QStringLiteral("True"), F = QStringLiteral("False"), zero = QStringLiteral("0");
    rows.push_back(TextSetting("LandCoverFile", {}, LandCoverFile).Read(LandCover, 7));
    rows.push_back(BoolSetting("UseLandCover", T, LandCoverMode).Read(LandCover, 8).Write(51));
    rows.push_back(BoolSetting("LandCoverIcon", T, LandCoverIconShown).Read(LandCover, 9));
    rows.push_back(TextSetting("LandHeightFile", QStringLiteral("\x01/landheight.dat"), LandHeightFile).Read(LandCover, 10));
    rows.push_back(TextSetting("SRTMinternetPath", {}, SrtmInternetPath).Read(General, 26));
    rows.push_back(TextSetting("SRTMlocalPath", {}, SrtmLocalPath).Read(General, 27));
    rows.push_back(LimitedSetting("SRTMinternet", QStringLiteral("1"), 0, 2, SrtmInternet).Read(General, 28));
    rows.push_back(TextSetting("LCVinternetPath", {}, LcvInternetPath).Read(General, 29));
    rows.push_back(TextSetting("LCVlocalPath", {}, LcvLocalPath).Read(General, 30));
    rows.push_back(LimitedSetting("LCVinternet", QStringLiteral("1"), 0, 2, LcvInternet).Read(General, 31));
    rows.push_back(NumberSetting("MaxPflPts", QStringLiteral("2000"), MaxPflPts).Read(General, 41).Then([] {
        // The profile arrays hold at most 2002 intervals (entries 0..2005).
        MaxPflPts = VMin(MaxPflPts, int32_t(2002));
        ProfileExportPoints = qint16(VMax(3, VMin(2000, qint64(MaxPflPts) + 1)));
    }));
    rows.push_back(NumberSetting("SRTMuse", zero, ElevationFromFiles).Read(General, 50));
    rows.push_back(NumberSetting("mapNoData", zero, MapNoData).Read(General, 51));
    for (int i = 0; i < 5; ++i) {
        const QByteArray type = "DATASOURCE" + QByteArray::number(i);
        const QByteArray drv = "DRV" + QByteArray::number(i);
        rows.push_back(LeadingSetting(type.constData(), i == 0 ? QStringLiteral("1") : QString(),
                                      ElevationSources[size_t(i)].type)
                           .Read(Sources, 59 + 2 * i));
        rows.push_back(TextSetting(drv.constData(), QStringLiteral("C"), ElevationSources[size_t(i)].folder)
                           .Read(Sources, 60 + 2 * i));
    }
    rows.push_back(BoolSetting("IGNMIS", F, IgnoreMissing).Read(Ignore, 69));
}
