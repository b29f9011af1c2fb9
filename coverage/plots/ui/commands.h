// The main window's way to the polar coverage dialog.
#pragma once

// Registers the window "frmCoverage", which the Tools menu item
// "&В полярних координатах" (mnuCov_Click 0, key F3, toolbar button 43) opens.
void RegisterCoveragePlotsCommands();
// The coverage plots' part of a program's binding: the coverage target on the
// picture windows and the polar coverage window.
void BindCoveragePlots();
