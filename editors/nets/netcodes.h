// Display names of the codes of a net's propagation parameters: the captions of the
// option buttons of the network properties window, and the names every text that
// describes a net (the network report) gives these codes. One table each.
#pragma once

#include <QString>

// Polarization 0 horizontal, 1 vertical; empty outside.
QString PolarizationName(int code);
// Variability mode 0..3; empty outside.
QString VariabilityModeName(int code);
// Radio climate 1..7; empty outside.
QString ClimateName(int code);
// Extra-loss kind 1 city, 2 forest; empty outside.
QString ExtraLossKindName(int kind);
// The topology option captions 0 voice, 1 star, 2 cluster; empty outside.
QString TopologyCaption(int code);
