// The map drawing settings of the program's settings table.
#include "render/settings_vars.h"
#include "runtime/settingstable.h"

// Each row ties a settings name and its default, given as text, to one global of settings_vars.h.
// The default can differ from the variable's own initial value: WmapMode starts as 0 but its row
// says 1, so a changed default belongs here.
void AddRenderSettings(SettingRows& rows)
{
    using namespace StartupStep;
    const QString zero = QStringLiteral("0");
    rows.push_back(NumberSetting("WmapMode", QStringLiteral("1"), WmapMode).Read(General, 32).Write(52));
    rows.push_back(BoolSetting("DrawObject", QStringLiteral("True"), DrawObject).Read(General, 38).Write(11));
    rows.push_back(NumberSetting("Def_h1", QStringLiteral("2"), Def_h1).Read(General, 39).Write(14));
    rows.push_back(NumberSetting("Def_h2", QStringLiteral("2"), Def_h2).Read(General, 40).Write(15));
    rows.push_back(LeadingSetting("StratLegend", QStringLiteral("1"), ElevationLegendPosition).Read(Plots, 89).Write(56));
    rows.push_back(LeadingSetting("StratLegendCov", QStringLiteral("2"), CoverageLegendPosition).Read(Plots, 90).Write(57));
    // The default 12 is also the upper limit, so a limit lowered below 12 needs a new default too.
    rows.push_back(LimitedSetting("RainbowNbCol", QStringLiteral("12"), 3, 12, RainbowNbCol).Read(Plots, 91).Write(58));
    rows.push_back(LeadingSetting("KeepChoice", zero, KeepChoice).Read(Plots, 93).Write(40));
    rows.push_back(LeadingSetting("NetHeight", QStringLiteral("2000"), NetHeight).Read(Plots, 95).Write(42));
}
