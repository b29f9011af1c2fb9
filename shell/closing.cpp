#include "shell/closing.h"

#include "network/settings_vars.h"
#include "network/settings_vars.h"
#include "imagery/settings_vars.h"
#include "live/settings_vars.h"
#include "network/settings_vars.h"
#include "picture/settings_vars.h"
#include "platform/promptsink.h"
#include "radio/settings_vars.h"
#include "render/settings_vars.h"
#include "runtime/operation.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "shell/timer.h"
#include "terrain/settings_vars.h"
#include "network/settings_vars.h"

bool CloseCancelled = false;
CloseHookSet CloseHooks;

QList<QPair<QString, QString>> ClosingSettings(const MainPlacement& p, const QString& actBut,
                                               bool netAutoRedraw)
{
    QList<QPair<QString, QString>> s;
    auto add = [&s](const char* key, const QString& value) {
        s.append({QString::fromLatin1(key), value});
    };
    const QString zero = QStringLiteral("0");
    add("MainLeft", p.normal ? SettingText(p.left) : zero);
    add("MainTop", p.normal ? SettingText(p.top) : zero);
    add("MainWidth", p.normal ? SettingText(p.width) : zero);
    add("MainHeight", p.normal ? SettingText(p.height) : zero);
    add("UnitFontSize", SettingText(UnitFontSize));
    add("DrawFontName", DrawFont.Name);
    add("DrawFontSize", SettingText(DrawFont.Size));
    add("DrawFontBold", SettingText(DrawFont.Bold));
    add("DrawFontItalic", SettingText(DrawFont.Italic));
    add("DrawTransparent", SettingText(DrawFont.Transparent));
    add("DrawObject", SettingText(DrawObject));
    add("AdrgDrive", AdrgFolder);
    add("ObjectDrive", ObjectEditorState.ObjectDrive);
    add("Def_h1", SettingText(Def_h1));
    add("Def_h2", SettingText(Def_h2));
    const GpsSettingsRecord& g = GpsSettings;
    add("GPSstatus", SettingText(g.GPSstatus));
    add("GPSserial", SettingText(g.GPSserial));
    add("GPSspeed", SettingText(g.GPSspeed));
    add("GPSunit", SettingText(g.GPSunit));
    add("GPSlog", g.GPSlog);
    add("GPSudp", g.GPSudp);
    add("GPSport", SettingText(g.GPSport));
    add("GPSTTL", SettingText(g.GPSTTL));
    add("GPStx", SettingText(g.GPStx));
    add("GPSdraw", SettingText(g.GPSdraw));
    add("GPSplay", SettingText(g.GPSplay));
    add("LocalGPSHost", g.LocalGPSHost);
    add("LocalGPSport", SettingText(g.LocalGPSport));
    const AprsSettingsRecord& a = AprsSettings;
    add("AprsHost", a.AprsHost);
    add("AprsPort", SettingText(a.AprsPort));
    add("AprsMode", SettingText(a.AprsMode));
    add("AprsMinUnit", SettingText(a.AprsMinUnit));
    add("AprsServerFilter", a.AprsServerFilter);
    add("AprsLog", SettingText(a.AprsLog));
    add("ColorFile", ObjectEditorState.ColorFile);
    add("ColorFile2", ObjectEditorState.ColorFile2);
    add("PngTransparency", SettingText(PicSaveOptions.PngTransparency));
    add("PngWhiteTrans", SettingText(PicSaveOptions.PngWhiteTrans));
    add("PngOptPallette", SettingText(PicSaveOptions.PngOptPallette));
    add("KeepChoice", SettingText(KeepChoice));
    add("UnitShowIfMember", SettingText(UnitShowIfMember));
    add("NetHeight", SettingText(NetHeight));
    add("SU1", SettingText(SUnitParams.SU1));
    add("SU2", SettingText(SUnitParams.SU2));
    add("SU3", SettingText(SUnitParams.SU3));
    add("SU4", SettingText(SUnitParams.SU4));
    add("HomeLat", SettingText(HomePosition.lat));
    add("HomeLon", SettingText(HomePosition.lon));
    add("HomeSize", SettingText(HomePosition.size));
    add("CombSav", SettingText(PlotFlags));
    add("UseLandCover", SettingText(LandCoverMode));
    add("WmapMode", SettingText(WmapMode));
    add("RadioSysIndex", SettingText(RadioSysFileIndex));
    add("SetSlave", SettingText(SetSlaveFlag));
    add("NetAutoRedraw", SettingText(netAutoRedraw));
    add("StratLegend", SettingText(ElevationLegendPosition));
    add("StratLegendCov", SettingText(CoverageLegendPosition));
    add("RainbowNbCol", SettingText(RainbowNbCol));
    for (int i = 0; i < kRecentCount; ++i)
        s.append({QStringLiteral("Previous%1").arg(i), RecentNets[i]});
    add("ActBut", actBut);
    return s;
}

namespace {

void CloseProgramFiles()
{
    CloseAllTileFiles();
    if (GpsReplayLog)
        GpsReplayLog->close();
    if (CloseHooks.closeAllFiles)
        CloseHooks.closeAllFiles();
}

}  // namespace

bool MainQueryUnload()
{
    // 1. The first request during an operation only stops it.
    if (RunLevel != 0) {
        RunLevel = 0;
        CloseCancelled = true;
        return true;
    }
    // 2. Never during start-up.
    if (!StartupDone) {
        CloseCancelled = true;
        return true;
    }
    // 3. Ask.
    int answer = MsgAnswer::No;
    try {
        if (CloseHooks.ask)
            answer = CloseHooks.ask(CloseQuestion, MsgStyle::YesNo | MsgStyle::Question);
    } catch (...) {
        answer = MsgAnswer::No;
    }
    if (answer != MsgAnswer::Yes) {
        CloseCancelled = true;
        return true;
    }
    // 4., 5.
    if (CloseHooks.stopTimer)
        CloseHooks.stopTimer();
    CloseProgramFiles();
    // 6., 7.
    if (CloseHooks.setStatus)
        CloseHooks.setStatus(QStringLiteral("Збереження налаштувань..."));
    const MainPlacement placement = CloseHooks.placement ? CloseHooks.placement() : MainPlacement{};
    const QString actBut = CloseHooks.toolbarSelection ? CloseHooks.toolbarSelection() : QString();
    const bool autoRedraw = CloseHooks.netAutoRedraw && CloseHooks.netAutoRedraw();
    for (const auto& [key, value] : ClosingSettings(placement, actBut, autoRedraw))
        SaveIniSetting(key, value);
    // 8. The save offer; a cancel keeps the window open and the program alive.
    bool cancelled = true;
    try {
        cancelled = CloseHooks.cleanNet ? CloseHooks.cleanNet() : false;
    } catch (...) {
        cancelled = true;
    }
    if (cancelled) {
        CloseCancelled = true;
        // Bring the program back to life: every reader opens its file again.
        CloseAllTileFiles();
        CloseGpsReplay();
        if (CloseHooks.restartTimer)
            CloseHooks.restartTimer();
        return true;
    }
    // 9.
    if (CloseHooks.closeInternet)
        CloseHooks.closeInternet();
    if (CloseHooks.closeGpsSerial)
        CloseHooks.closeGpsSerial();
    if (CloseHooks.closeGpsSockets)
        CloseHooks.closeGpsSockets();
    if (CloseHooks.stopSockets)
        CloseHooks.stopSockets();
    // 10., 11.
    if (CloseHooks.hideWindow)
        CloseHooks.hideWindow();
    if (CloseHooks.waitSeconds)
        CloseHooks.waitSeconds(2.0);
    // 12.
    CloseCancelled = false;
    if (CloseHooks.endProgram)
        CloseHooks.endProgram(0);
    return false;
}
