// The live position feeds' part of the main program's binding: the feeds behind
// the start-up and timer slots, and the GPS parameters and monitor windows.
#pragma once

// The window factories "frmGPS" and "frmDebug" and the monitor's feed.
void RegisterLiveCommands();
// Fills LiveHooks with the built feeds and registers the windows.
void BindLive();
