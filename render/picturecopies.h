// New georeferenced pictures made from a picture: a turned and stretched copy, a
// north-up copy whose corners span the picture's whole range of latitudes and
// longitudes, and an orthorectified copy sized by the ground's true proportions.
// Each opens a new picture, sizes it, sets its corners and has the old picture
// warped into it (SetMergedPictureHook), kept without the keep question.
#pragma once
#include "platform/hookslot.h"

#include <QString>

#include <cstdint>

class PicDoc;

// The merge of another picture into a picture (the map imagery folder lies above
// this one): source warped into target's corners with mode, the merge dialog's
// contrast and brightness when useSettings, nearest pixel and near-white
// transparency when nearWhite.
inline Hook<void(PicDoc* source, PicDoc* target, int16_t mode, bool useSettings, bool nearWhite)>
    SetMergedPictureHook{"SetMergedPictureHook"};

// A copy of window turned by angle (degrees, clockwise) and stretched by factor.
// A plain picture first gets kind 2 and, without corners, the unit square; 3-D and
// observation pictures are refused silently.
void RotatePicture(PicDoc* window, float angle, float factor);
// A north-up copy of the active map or georeferenced picture.
void NorthUpPicture();
// An orthorectified copy (kind 1) of the active georeferenced picture (kind 2).
void OrthorectifyPicture();

// The message of a copy larger than the program's pixel arrays: shown in a box and
// on the status line, the new picture left empty.
QString CopyTooLargeText();
