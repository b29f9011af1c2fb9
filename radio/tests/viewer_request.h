// What the antenna pattern viewer was asked to show when it opened: the tests of
// its openers record it from WindowShownHook.
#pragma once

#include "radio/linkmargin.h"  // before the project model, whose PropParams hides the type
#include "network/coveragesettings.h"
#include "radio/linkstate.h"

#include <QList>
#include <QString>

struct PatternViewerOpening {
    double viewAzimuth = 0;   // PatternView.ViewAzimuth
    QString file;             // PatternView.File
    float azimuth = 0;        // CoverageSettings.AntennaAzimuth
    float tilt = 0;           // PatternView.Tilt
    double gain = 0;          // LinkResults.PathGainA
};

inline PatternViewerOpening PatternViewerRequest()
{
    return {PatternView.ViewAzimuth, PatternView.File, CoverageSettings.AntennaAzimuth, PatternView.Tilt,
            LinkResults.PathGainA};
}

// Every opening since the last clear.
inline QList<PatternViewerOpening> PatternViewerOpenings;
