// The combined coverage data text ("CoverageData.txt"): the level range, the
// stations of the study, and one row per computed cell; cp1251, CR LF, TAB fields,
// numbers with the locale's decimal separator.
#pragma once

#include "coverage/plots/coveragetarget.h"

#include <QString>

// Writes the file for the last combined run (CombinedGrid, BestStationGrid,
// CombinedLevels) of run on target, whole or not at all (the program's whole-file
// writer). False when it cannot be written, with the system's reason in *error;
// the old file then stays as it was. Stops early (the rows so far kept) when
// feedback says stopped.
struct CombinedRun;
class OperationFeedback;
bool WriteCoverageData(const QString& file, const CoverageTarget& target, const CombinedRun& run,
                       OperationFeedback& feedback, QString* error = nullptr);

// Draws the cells of a data file again on the current map picture with the
// colouring chosen now (net style, best station, rainbow or single colour).
void LoadCoverageData(const QString& file);
void LoadCoverageData(const QString& file, const CoverageTarget& target);

// "-" and the pattern of |x| for a negative x, else the pattern of x; padded puts
// a blank before a value that is not negative.
QString FormatSignedNumber(double x, int intDigits, int decimals, bool padded);
