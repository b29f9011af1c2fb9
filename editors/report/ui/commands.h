// The report window as the main window reaches it.
#pragma once

// Registers the window "frmReport": Tools > "Звіт про мережу" (mnuReport_Click, toolbar
// button 56) computes every net's links and then shows it modally over the main window.
void RegisterReportCommands();
