// Connects the project operations to the program: the map file's look-up in the
// project's folder.
#include "network/netservices.h"

#include "network/settings_vars.h"

#include "terrain/maphooks.h"

void BindNetServices()
{
    // The map file of a project is also looked for in the project's folder.
    ProjectFileNameHook = [] { return NetFileName; };
}
