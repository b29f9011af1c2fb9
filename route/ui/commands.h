// The route coverage window's registration: the "frmRoute" factory and the radio
// link window's question whether the route window is loaded.
#pragma once

void RegisterRouteCommands();
