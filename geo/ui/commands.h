// The main window commands of the coordinate windows.
#pragma once

// Registers the handlers of the coordinate settings ("mnuCoor_Click"), the unit
// converter ("mnuMetric_Click") and the UTM grid ("mnuGRll_Click"), installs the
// converter behind ShowUnitConverter, and binds the grid texts.
void RegisterGeoCommands();
// The geo folder's part of a program's binding.
void BindGeo();
