#include "shell/startup_settings.h"

#include "platform/helpers.h"
#include "runtime/recent.h"
#include "runtime/settings.h"


namespace {
using Row = StartupSetting;

Row text(int step, const char* key, const QString& def, QString& var)
{
    return {step, QString::fromLatin1(key), def, ReadAs::Text, 0, 0,
            [&var](const QString& s) { var = s; return true; },
            [&var] { return var; }};
}
template <class T>
Row number(int step, const char* key, const QString& def, T& var)
{
    return {step, QString::fromLatin1(key), def, ReadAs::Number, 0, 0,
            [&var](const QString& s) { return ReadSettingNumber(s, var); },
            [&var] { return SettingText(var); }};
}
Row boolean(int step, const char* key, const QString& def, bool& var)
{
    return {step, QString::fromLatin1(key), def, ReadAs::Boolean, 0, 0,
            [&var](const QString& s) { return ReadSettingBoolean(s, var); },
            [&var] { return SettingText(var); }};
}
template <class T>
Row leading(int step, const char* key, const QString& def, T& var)
{
    return {step, QString::fromLatin1(key), def, ReadAs::Leading, 0, 0,
            [&var](const QString& s) { return ReadSettingLeading(s, var); },
            [&var] { return SettingText(var); }};
}
template <class T>
Row limited(int step, const char* key, const QString& def, double lo, double hi, T& var)
{
    return {step, QString::fromLatin1(key), def, ReadAs::Limited, lo, hi,
            [&var, lo, hi](const QString& s) { return ReadSettingLimited(s, lo, hi, var); },
            [&var] { return SettingText(var); }};
}

std::vector<Row> buildTable()
{
    using namespace StartupStep;
    const QString T = QStringLiteral("True"), F = QStringLiteral("False");
    std::vector<Row> t;
    t.push_back(text(Coordinates, "Coor", QStringLiteral("QRA"), CoordinateGridName));
    t.push_back(text(AppIdentity, "AppId", {}, AppId));
    t.push_back(number(Home, "HomeLat", QStringLiteral("45.5"), HomePosition.lat));
    t.push_back(number(Home, "HomeLon", QStringLiteral("-73.5"), HomePosition.lon));
    t.push_back(number(Home, "HomeSize", QStringLiteral("50"), HomePosition.size));
    t.push_back(number(Home, "CursLabel", QStringLiteral("61"), CoordinateFormat));
    t.push_back(text(LandCover, "LandCoverFile", {}, LandCoverFile));
    t.push_back(boolean(LandCover, "UseLandCover", T, LandCoverMode));
    t.push_back(boolean(LandCover, "LandCoverIcon", T, LandCoverIconShown));
    t.push_back(text(LandCover, "LandHeightFile", QStringLiteral("\x01/landheight.dat"), LandHeightFile));
    t.push_back(text(General, "LastProject", QStringLiteral("Default.net"), NetFileName));
    t.push_back(text(General, "AdrgDrive", QStringLiteral("C"), AdrgFolder));
    t.push_back(text(General, "ObjectDrive", QStringLiteral("C"), ObjectEditorState.ObjectDrive));
    InternetSettingsRecord& is = InternetSettings;
    const QString zero = QStringLiteral("0");
    t.push_back(text(General, "OpenStreetMapPath", {}, is.OpenStreetMapPath));
    t.push_back(limited(General, "OpenStreetMapSave", zero, 0, 2, is.OpenStreetMapSave));
    t.push_back(text(General, "NationalMapPath", {}, is.NationalMapPath));
    t.push_back(limited(General, "NationalMapSave", zero, 0, 2, is.NationalMapSave));
    t.push_back(text(General, "ToporamaPath", {}, is.ToporamaPath));
    t.push_back(limited(General, "ToporamaSave", zero, 0, 2, is.ToporamaSave));
    t.push_back(limited(General, "ToporamaGrid", zero, 0, 1, SheetIndexGrid));
    t.push_back(text(General, "VirtualEarthPath", {}, is.VirtualEarthPath));
    t.push_back(limited(General, "VirtualEarthSave", zero, 0, 2, is.VirtualEarthSave));
    t.push_back(text(General, "GoogleMapPath", {}, is.GoogleMapPath));
    t.push_back(limited(General, "GoogleMapSave", zero, 0, 2, is.GoogleMapSave));
    t.push_back(number(General, "UnitFontSize", zero, UnitFontSize));
    t.push_back(text(General, "SRTMinternetPath", {}, SrtmInternetPath));
    t.push_back(text(General, "SRTMlocalPath", {}, SrtmLocalPath));
    t.push_back(limited(General, "SRTMinternet", QStringLiteral("1"), 0, 2, SrtmInternet));
    t.push_back(text(General, "LCVinternetPath", {}, LcvInternetPath));
    t.push_back(text(General, "LCVlocalPath", {}, LcvLocalPath));
    t.push_back(limited(General, "LCVinternet", QStringLiteral("1"), 0, 2, LcvInternet));
    t.push_back(number(General, "WmapMode", QStringLiteral("1"), WmapMode));
    t.push_back(text(General, "DrawFontName", QStringLiteral("MS Sans Serif"), DrawFont.Name));
    t.push_back(number(General, "DrawFontSize", QStringLiteral("8"), DrawFont.Size));
    t.push_back(boolean(General, "DrawFontbold", T, DrawFont.Bold));
    t.push_back(boolean(General, "DrawFontItalic", F, DrawFont.Italic));
    t.push_back(boolean(General, "DrawTransparent", T, DrawFont.Transparent));
    t.push_back(boolean(General, "DrawObject", T, DrawObject));
    t.push_back(number(General, "Def_h1", QStringLiteral("2"), Def_h1));
    t.push_back(number(General, "Def_h2", QStringLiteral("2"), Def_h2));
    t.push_back(number(General, "MaxPflPts", QStringLiteral("2000"), MaxPflPts));
    t.push_back(text(General, "ColorFile", QStringLiteral("\x01/colors.dat"), ObjectEditorState.ColorFile));
    t.push_back(text(General, "ColorFile2", QStringLiteral("\x01/colors.dat"), ObjectEditorState.ColorFile2));
    t.push_back(limited(General, "PngTransparency", QStringLiteral("255"), 1, 255, PicSaveOptions.PngTransparency));
    t.push_back(boolean(General, "PngWhiteTrans", T, PicSaveOptions.PngWhiteTrans));
    t.push_back(boolean(General, "PngOptPallette", F, PicSaveOptions.PngOptPallette));
    t.push_back(boolean(General, "WWWsite1", QStringLiteral("-1"), VersionCheckSettings.WWWsite1));
    t.push_back(boolean(General, "WWWsite2", QStringLiteral("-1"), VersionCheckSettings.WWWsite2));
    t.push_back(boolean(General, "WWWstart", zero, VersionCheckSettings.WWWstart));
    t.push_back(number(General, "SRTMuse", zero, ElevationFromFiles));
    t.push_back(number(General, "mapNoData", zero, MapNoData));
    t.push_back(text(General, "Proxyname", {}, is.Proxyname));
    t.push_back(number(General, "ProxyFlag", QStringLiteral("3"), is.ProxyFlag));
    t.push_back(text(General, "UserAgent", {}, is.UserAgent));
    t.push_back(leading(General, "RadioSysIndex", zero, RadioSysFileIndex));
    t.push_back(boolean(General, "SetSlave", F, SetSlaveFlag));
    t.push_back(text(General, "MergePath", QStringLiteral("\x01"), MergeFolder));
    t.push_back(text(General, "MergeFilter", QStringLiteral("*.png"), MergeFileFilter));
    for (int i = 0; i < 5; ++i) {
        const QByteArray type = "DATASOURCE" + QByteArray::number(i);
        const QByteArray drv = "DRV" + QByteArray::number(i);
        Row a = leading(Sources, "", i == 0 ? QStringLiteral("1") : QString(), ElevationSources[i].type);
        a.key = QString::fromLatin1(type);
        Row b = text(Sources, "", QStringLiteral("C"), ElevationSources[i].folder);
        b.key = QString::fromLatin1(drv);
        t.push_back(a);
        t.push_back(b);
    }
    t.push_back(boolean(Ignore, "IGNMIS", F, IgnoreMissing));
    GpsSettingsRecord& g = GpsSettings;
    t.push_back(leading(Gps, "GPSstatus", zero, g.GPSstatus));
    t.push_back(leading(Gps, "GPSserial", QStringLiteral("1"), g.GPSserial));
    t.push_back(leading(Gps, "GPSspeed", QStringLiteral("4800"), g.GPSspeed));
    t.push_back(leading(Gps, "GPSunit", zero, g.GPSunit));
    t.push_back(text(Gps, "GPSlog", QStringLiteral("GPS.TXT"), g.GPSlog));
    t.push_back(text(Gps, "GPSudp", QStringLiteral("231.31.31.31"), g.GPSudp));
    t.push_back(leading(Gps, "GPSport", QStringLiteral("3500"), g.GPSport));
    t.push_back(leading(Gps, "GPSTTL", QStringLiteral("1"), g.GPSTTL));
    t.push_back(leading(Gps, "GPStx", QStringLiteral("60"), g.GPStx));
    t.push_back(leading(Gps, "GPSdraw", QStringLiteral("10"), g.GPSdraw));
    t.push_back(leading(Gps, "GPSplay", QStringLiteral("2"), g.GPSplay));
    t.push_back(text(Gps, "LocalGPSHost", QStringLiteral("127.0.0.1"), g.LocalGPSHost));
    t.push_back(leading(Gps, "LocalGPSport", QStringLiteral("2222"), g.LocalGPSport));
    AprsSettingsRecord& a = AprsSettings;
    t.push_back(text(Aprs, "AprsHost", QStringLiteral("127.0.0.1"), a.AprsHost));
    t.push_back(leading(Aprs, "AprsPort", QStringLiteral("8000"), a.AprsPort));
    t.push_back(leading(Aprs, "AprsMode", QStringLiteral("2"), a.AprsMode));
    t.push_back(leading(Aprs, "AprsMinUnit", QStringLiteral("10"), a.AprsMinUnit));
    t.push_back(text(Aprs, "APRSserverFilter", QStringLiteral("t/p"), a.AprsServerFilter));
    t.push_back(leading(Aprs, "AprsLog", zero, a.AprsLog));
    t.push_back(leading(Plots, "StratLegend", QStringLiteral("1"), ElevationLegendPosition));
    t.push_back(leading(Plots, "StratLegendCov", QStringLiteral("2"), CoverageLegendPosition));
    t.push_back(limited(Plots, "RainbowNbCol", QStringLiteral("12"), 3, 12, RainbowNbCol));
    t.push_back(leading(Plots, "CombSize", QStringLiteral("5"), CombSize));
    t.push_back(leading(Plots, "KeepChoice", zero, KeepChoice));
    t.push_back(leading(Plots, "UnitShowIfMember", zero, UnitShowIfMember));
    t.push_back(leading(Plots, "NetHeight", QStringLiteral("2000"), NetHeight));
    t.push_back(leading(Plots, "SU1", zero, SUnitParams.SU1));
    t.push_back(leading(Plots, "SU2", QStringLiteral("6"), SUnitParams.SU2));
    t.push_back(leading(Plots, "SU3", zero, SUnitParams.SU3));
    t.push_back(leading(Plots, "SU4", QStringLiteral("3"), SUnitParams.SU4));
    t.push_back(leading(Plots, "CombSav", QStringLiteral("32"), PlotFlags));
    return t;
}

// Defaults naming the program folder are kept as "\x01" + rest and resolved here.
QString resolveDefault(const QString& def)
{
    if (def.startsWith(QChar(1)))
        return ProgramFolder() + def.mid(1);
    return def;
}

const Row* findRow(const QString& key)
{
    for (const Row& r : StartupSettings())
        if (r.key.compare(key, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}
}  // namespace

const std::vector<StartupSetting>& StartupSettings()
{
    static const std::vector<StartupSetting> table = buildTable();
    return table;
}

void ReadStartupSettings(int step)
{
    if (step == StartupStep::Recent) {
        ReadRecentProjects();
        return;
    }
    for (const Row& r : StartupSettings())
        if (r.step == step)
            r.apply(GetIniSetting(r.key, resolveDefault(r.def)));

    switch (step) {
    case StartupStep::Coordinates:
        if (SetCoordinateGridHook)
            SetCoordinateGridHook(CoordinateGridName);
        break;
    case StartupStep::Home:
        // A value stored before bit 0x20 existed gains the elevation and land-cover read-outs.
        if (!(CoordinateFormat & 0x20))
            CoordinateFormat = qint16(CoordinateFormat | 0x38);
        break;
    case StartupStep::General:
        // The profile arrays hold at most 2002 intervals (entries 0..2005).
        MaxPflPts = VMin(MaxPflPts, int32_t(2002));
        ProfileExportPoints = qint16(VMax(3, VMin(2000, qint64(MaxPflPts) + 1)));
        if (InternetSettings.UserAgent.isEmpty())
            InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
        break;
    case StartupStep::Gps:
        // A log replay never resumes by itself at start-up.
        GpsSettings.GPSstatus &= ~qint32(2);
        break;
    default:
        break;
    }
}

void ReadAllStartupSettings()
{
    for (int step : {StartupStep::Coordinates, StartupStep::AppIdentity, StartupStep::Home,
                     StartupStep::LandCover, StartupStep::General, StartupStep::Sources,
                     StartupStep::Ignore, StartupStep::Recent, StartupStep::Gps, StartupStep::Aprs,
                     StartupStep::Plots})
        ReadStartupSettings(step);
}

QString StartupSettingText(const QString& key)
{
    const Row* r = findRow(key);
    if (!r) {
        // The recent list is written back under "Previous0".."Previous7".
        if (key.size() == 9 && key.startsWith(QLatin1String("Previous"), Qt::CaseInsensitive)) {
            const int i = key.at(8).digitValue();
            if (i >= 0 && i < kRecentCount)
                return RecentNets[size_t(i)];
        }
        return {};
    }
    return r->text ? r->text() : QString();
}

bool SaveStartupSetting(const QString& key)
{
    const bool recent = key.startsWith(QLatin1String("Previous"), Qt::CaseInsensitive);
    if (!findRow(key) && !recent)
        return false;
    return SaveIniSetting(key, StartupSettingText(key));
}
