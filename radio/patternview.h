// What the antenna pattern viewer shows when it opens: the direction it marks,
// or how it was opened. The coverage dialogs set -2 (show PatternFile turned to
// AntAzt and AntElv, the choice locked), the main window -1 (the user chooses).
#pragma once

inline double PatternViewAzimuth = -1;
