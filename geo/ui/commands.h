// The main window commands of the coordinate windows.
#pragma once

// Registers the handlers of the coordinate settings ("mnuCoor_Click") and the
// unit converter ("mnuMetric_Click"), installs the converter behind
// ShowUnitConverter, and binds the grid texts. The UTM grid is drawn through the
// grid dialog (frmDrawGrid, tools/ui).
void RegisterGeoCommands();
// The geo folder's part of a program's binding.
void BindGeo();
