// The link details text: four lines describing the last link computed (distance,
// true and magnetic azimuth and elevation angle; relief; propagation mode and
// worst clearance; frequency, losses, system gains, worst reception and the
// statistics), and the five loss items the profile read-out splits at " = ".
#pragma once
#include "platform/hookslot.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class PictureBox;

// Details lines 1 to 4 (elements 0 to 3) of the last link; they may hold CR LF.
extern std::array<QString, 4> LinkDetailsLines;
// 0 free space, 1 obstacle with the model tag, 2 urban, 3 forest, 4 statistics;
// entry 5 is never written here.
extern std::array<QString, 6> LinkLossItems;

// The magnetic declination at latitude, longitude (degrees) and ground elevation
// (m), degrees east; 1000 or more when there is none. May throw: a failure counts
// as none.
using DeclinationProvider = std::function<double(double lat, double lon, double elevationM)>;

// Writes the details lines and the loss items from the link state that the
// profile computation of unitA -> unitB in net left, n being its number of
// intervals. Nothing is written for n <= 1 (a profile of one interval never ran
// the propagation model, so the results in the state are another link's); answers
// whether the lines were written. With net < 1 line 1 says that no details can be
// shown and lines 2 to 4 are empty. Numbers use the locale's decimal separator.
bool WriteLinkDetails(int n, int unitA, int unitB, int net, const DeclinationProvider& declination,
                      const QLocale& locale = QLocale::system());

// The picture the link is drawn into: the radio link window's profile picture
// (loading the window when needed). Unset: an offscreen picture of this module.
inline Hook<PictureBox*()> LinkPictureHook{"LinkPictureHook"};
// The offscreen picture used while LinkPictureHook is unset (600 x 250 pixels).
PictureBox& LinkPictureStandIn();

// Computes the link into the link picture (ComputeLinkProfile), gives the picture
// a horizontal user scale in profile positions (left edge -0.005 n, width 1.01 n)
// and writes the details (WriteLinkDetails) with the magnetic declination of the
// World Magnetic Model and the system locale. Ends after the computation when
// there is no profile of at least two intervals.
void LinkDetailsText(int16_t unitA, int16_t unitB, int16_t net);
void LinkDetailsText(int16_t unitA, int16_t unitB, int16_t net, const DeclinationProvider& declination,
                     const QLocale& locale);
