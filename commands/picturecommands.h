// The Edit menu's picture and map commands that compute something themselves:
// the corner labels, the scale that fits a picture into its window, the map that
// covers the units, the redraw of the last legend, the object files in their
// order and the vector text import. The guards of the menu (which window is
// active) are the handlers' (commands/ui/commands.cpp); these work on the picture
// they are given.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <QStringList>
#include <functional>

class PicDoc;

// ---- corner labels ----
// The four lines of a corner's label: FormatLat, FormatLon, the absolute latitude
// ("00.00000"), the degree sign and the latitude's hemisphere designator, and the
// longitude brought into -180 <= lon < 180 ("000.00000") with the longitude's
// designator (no degree sign). Both designators are whole, so east and west stay
// apart.
QStringList CornerLabelLines(float lon, float lat);
// The label box of a corner (1 top left, 2 top right, 3 bottom right, 4 bottom
// left) for a picture of width x height and a label of labelWidth x labelHeight.
void CornerLabelPlace(int corner, double width, double height, double labelWidth, double labelHeight, double& x,
                      double& y);
// mnuCorners on a map picture (kind 1 or 2; others: nothing): removes the
// overlays, draws the four labels, asks whether to keep them ("координати
// кутів") and leaves RunLevel 0.
void DrawCornerLabels(PicDoc* window);

// ---- fit the picture into its window ----
// The smaller of (innerWidth - 1) / pictureWidth and (innerHeight - 1) /
// pictureHeight; 0 when a picture side is 0.
double FitPictureFactor(double innerWidth, double innerHeight, double pictureWidth, double pictureHeight);
// Hands RotatePicture the angle 0 and that factor.
void FitPictureCommand(PicDoc* window, double innerWidth, double innerHeight);

// ---- the map covering the units ----
struct UnitsMapFit {
    float centreLon = 0, centreLat = 0;
    double sizeDegrees = 0.01;
    double sizeKm = 0;
    QString Text1, Text2, Text6;   // the map properties window's boxes
};
// The units that count (placed: a coordinate not 0; enabled: flag bit 0; member of
// a shown net), or, when none counts, every placed enabled unit; the map centred
// on them with the size that covers them on a grid whose highest column index is
// highestColumn and highest row index highestRow.
UnitsMapFit ComputeUnitsMap(int highestColumn, int highestRow);
// Shows the map properties window modal with the fit's boxes; set by the window
// layer. Unset: nothing opens.
inline Hook<void(const UnitsMapFit& fit)> ShowUnitsMapHook{"ShowUnitsMapHook"};
// mnuFitMapUnits over the current elevation grid.
void FitMapToUnitsCommand();

// ---- legend, objects, vector files ----
// mnuLegend: with a legend drawn before and a map picture, draws it again and
// asks whether to keep it ("легенда").
void RedrawLastLegend(PicDoc* window);
// mnuObjects(index): 1 filled areas, 2 lines, 3 text labels, 4 city names, 5 all,
// as long operation 1 that a stop ends between files; asks "об'єкти" at the end.
// Nothing on a picture whose kind is not 1 or 2 or whose caption is worldMapTitle.
void DrawObjectsCommand(PicDoc* window, int index, const QString& worldMapTitle);
// Draws the city file; unset: DrawCities with "cities.dat" (tests spy here).
inline Hook<void(PicDoc* window)> DrawCitiesHook{"DrawCitiesHook", HookNeed::TestSeam};
// mnuImpTxt: the open dialog for a vector text file, then DrawVectorFile on window.
void ImportVectorTextCommand(PicDoc* window);
