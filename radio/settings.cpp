// The S-unit scale of the program's settings table.
#include "radio/settings_vars.h"
#include "runtime/settingstable.h"

void AddRadioSettings(SettingRows& rows)
{
    using namespace StartupStep;
    SUnitParamsRecord& s = SUnitParams;
    rows.push_back(LeadingSetting("SU1", QStringLiteral("0"), s.SU1).Read(Plots, 96).Write(43));
    rows.push_back(LeadingSetting("SU2", QStringLiteral("6"), s.SU2).Read(Plots, 97).Write(44));
    rows.push_back(LeadingSetting("SU3", QStringLiteral("0"), s.SU3).Read(Plots, 98).Write(45));
    rows.push_back(LeadingSetting("SU4", QStringLiteral("3"), s.SU4).Read(Plots, 99).Write(46));
}
