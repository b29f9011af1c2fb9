// Visual coverage: the area around an observer (a unit or the cursor position)
// in which a target is in direct line of sight, radial by radial over a sector,
// one picture pixel per step, with the land-cover clutter on the ground and the
// drop of the earth's curvature. Visible cells are filled and the borders between
// visible and hidden cells outlined.
#pragma once

#include "coverage/plots/coveragetarget.h"

#include <cstdint>

class OperationFeedback;

// Everything one visual plot reads besides the map; the dialog fills it from the
// coverage plot state (VisualRunOfState).
struct VisualRun {
    float lon = 0, lat = 0, elevation = 0;   // the observer's position and ground elevation
    QString observer = QStringLiteral("Курсор");   // the unit's name, or the cursor
    float sensorHeight = 2;                  // eye above the ground, m
    float targetHeight = 2;                  // m: above the terrain top, or above sea level
    bool targetFollowsTerrain = true;
    float aztMin = 0, aztMax = 360, aztInc = 1;   // degrees
    float dMin = 0.001f, dMax = 10;          // km
    float angleMin = -89, angleMax = 89;     // elevation angles of a visible target, degrees
    int16_t areaStyle = 1;                   // bit 1 fill, bit 2 opaque
    int32_t fillColour = 0x00FF00;           // 0x00BBGGRR
    int16_t contour = 0;                     // outline width, 0 = none (2 at most)
    int32_t contourColour = 0;
};
// The observer is CurrentUnit when it is a unit of the project, else the cursor
// position (CursorPosition).
VisualRun VisualRunOfState();

// The drop of the earth's curvature at a distance, m (radius 6375 km, no refraction).
inline double VisualCurvatureDrop(double d) { return d * d / 12750000.0; }

// Draws the visual coverage on the target. True when the run went to its end
// (the keep question was asked); false when the observer lies off the picture
// (said so on the status line, PlotCentreOffPictureText, nothing else done), the
// grid is too small or the run was stopped.
bool VisualCoverage(const VisualRun& run, const CoverageTarget& target, OperationFeedback& feedback);
// The same from the coverage plot state on the current map picture.
bool VisualCoverage();
