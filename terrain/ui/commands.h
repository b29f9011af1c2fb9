// The commands of the terrain windows: the map properties window ("Властивості
// карти", F8, toolbar button 8) and the elevation data parameters ("&Дані про
// висоту", toolbar button 62).
#pragma once

// Registers "mnuFileMap_Click" and "mnuData_Click" with the main window's command
// hooks (keeping handlers already there), binds F8 on the main window, and adds
// the map properties window to the windows that opening a menu closes.
void RegisterTerrainCommands();
// The terrain folder's part of a program's binding: the map operations, the map
// properties window and its helpers, the map history commands.
void BindTerrain();
