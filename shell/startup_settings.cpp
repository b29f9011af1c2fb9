/*
 * Joins the rows declared by the separate folders into one table, built on first use, and works
 * from it: start-up reads it step by step, while text look-up and saving go by key.
 */
#include "shell/startup_settings.h"

#include "runtime/recent.h"
#include "runtime/settings.h"
#include "shell/closing.h"

#include <QtDebug>

namespace {
SettingRows assemble()
{
    SettingRows t;
    AddRuntimeSettings(t);
    AddGeoSettings(t);
    AddTerrainSettings(t);
    AddPictureSettings(t);
    AddNetworkSettings(t);
    AddRenderSettings(t);
    AddRadioSettings(t);
    AddImagerySettings(t);
    AddLiveSettings(t);
    AddShellSettings(t);
    // Problems are only logged; the table is still returned and used as assembled.
    for (const QString& p : SettingTableProblems(t))
        qWarning("settings table: %s", qPrintable(p));
    return t;
}
}  // namespace

const SettingRows& ProgramSettings()
{
    // Built once per run, so problems are logged once and row pointers handed out by look-ups stay
    // valid.
    static const SettingRows table = assemble();
    return table;
}

std::vector<StartupSetting> StartupSettings()
{
    std::vector<StartupSetting> rows;
    for (const SettingRow* r : RowsInReadOrder(ProgramSettings()))
        rows.push_back(*r);
    return rows;
}

void ReadStartupSettings(int step)
{
    // Recent projects have their own reader, so this step never reaches the table.
    if (step == StartupStep::Recent) {
        ReadRecentProjects();
        return;
    }
    ReadSettingRows(ProgramSettings(), step);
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
    // A known row without a text function also gives an empty string.
    const SettingRow* r = FindSettingRow(ProgramSettings(), key);
    return r && r->text ? r->text() : QString();
}

bool SaveStartupSetting(const QString& key)
{
    // Without this check an unknown key would be saved with the empty text StartupSettingText
    // answers for it.
    if (!FindSettingRow(ProgramSettings(), key))
        return false;
    return SaveIniSetting(key, StartupSettingText(key));
}
