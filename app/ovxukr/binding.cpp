/*
 * Joins the separate folders into one program by calling their Bind and Register functions in a
 * fixed sequence, with no condition and no status returned.
 */
#include "app/ovxukr/binding.h"

#include "commands/ui/commands.h"
#include "coverage/plots/ui/commands.h"
#include "coverage/studies/ui/commands.h"
#include "editors/nets/ui/netwindows.h"
#include "editors/report/ui/commands.h"
#include "editors/units/ui/unitwindows.h"
#include "geo/ui/commands.h"
#include "imagery/ui/commands.h"
#include "live/ui/commands.h"
#include "network/ui/commands.h"
#include "picture/ui/commands.h"
#include "radio/ui/commands.h"
#include "render/ui/commands.h"
#include "route/ui/commands.h"
#include "shell/binding.h"
#include "terrain/ui/commands.h"
#include "tools/ui/commands.h"

// Runs after the memory check and before Main, so a std::bad_alloc thrown here ends the start
// through EndForWantOfMemory. The APRS fixture calls it in SetUp for each test, so the steps must
// bear repeating within one process.
void BindMainProgram()
{
    BindCommonServices();
    BindPicture();
    BindRender();
    BindNetwork();
    BindRadio();
    BindGeo();
    BindTerrain();
    BindCoveragePlots();
    BindCoverageStudies();
    RegisterImageryCommands();
    RegisterRouteCommands();
    RegisterToolsCommands();
    BindLive();
    BindUnitEditor();
    BindNetEditor();
    RegisterReportCommands();
    BindShell();
    BindCommands();
}
