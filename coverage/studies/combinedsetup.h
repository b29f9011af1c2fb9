// The state logic of the combined coverage dialog, without windows: when Draw may
// run, and the stations' antennas taken from the net's settings.
#pragma once

#include "coverage/studies/combined.h"

#include <vector>

// The combined run the coverage plot state describes: CombMobile, CombNet, the
// units' selection and antennas, the cell size, selection use, flags, lead,
// thresholds, legend, colours, maximum range, rainbow palette and levels, where
// frames go and their picture type, the thread count and the data file's name.
CombinedRun CombinedRunOfState();

// Draw is allowed when the mobile unit and the net are chosen (1-based, 0 none),
// the mobile unit is a member of the net, and some other unit that is selected
// (selected[k - 1] for unit k) is a member too.
bool CombinedDrawAllowed(int mobile, int net, const std::vector<bool>& selected);

// Every unit's UnitAntenna entries from the net: the pattern file of its system
// (a unit without a system in the net keeps its file), and the net's azimuth and
// tilt, or for an azimuth of 10000 + k the forward azimuth toward unit k and the
// elevation angle between the two antennas.
void TakeNetAntennas(int net);
