// The main window's way to the combined coverage dialog.
#pragma once

// Registers the window "frmCombine", which the Tools menu item
// "&В декартових координатах" (mnuCov_Click 1, key F4, toolbar button 44) opens,
// and binds the PNG overlay window of the combined coverage's PNG frames.
void RegisterCoverageStudiesCommands();
// The coverage studies' part of a program's binding.
void BindCoverageStudies();
