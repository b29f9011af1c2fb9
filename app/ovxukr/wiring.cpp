// The main program's wiring check: every registered hook slot a built feature needs,
// the toolbar's and the menus' commands, and commands registered twice. Runs after
// start-up has built the main window (see main()).
#include "app/ovxukr/binding.h"
#include "runtime/wiring.h"
#include "shell/menutable.h"

QStringList ProgramCommandNames()
{
    QStringList commands = ToolbarCommandNames();
    for (const QString& n : MenuHandlerNames())
        if (!commands.contains(n))
            commands << n;
    return commands;
}

int CheckProgramWiring()
{
    return ReportWiring(WiringProblems(ProgramCommandNames()));
}
