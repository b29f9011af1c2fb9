// The tools folder's windows in the program: the object editor's factory and its
// bindings to the picture windows and the main menu.
#pragma once

// Registers the factories of "frmObject", of the picture tool dialogs
// (frmFlood, frmRotate, frmStrat, frmShadow, frmContour), of the colour
// scale editor (frmColors) and of the overlay dialogs (frmCircle, frmDrawGrid,
// frmScale, frmFox) and binds the editor to the picture
// windows (Enter and mouse presses add points while it adds) and to the main
// menus (opening one closes the editor while it adds points).
void RegisterToolsCommands();
