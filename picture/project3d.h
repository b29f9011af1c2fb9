// The projection of a position onto a perspective 3-D picture, from the view
// stored on that picture. The 3-D view lies above this folder and binds it; the
// unit and net drawing, the link arrow and the cursor marks call it.
#pragma once
#include "platform/hookslot.h"

class PicDoc;

// The pixel of (lon, lat) at elevation m above sea level on a perspective
// picture; false (x and y untouched) for another kind of picture, a position off
// its map or a point behind the eye. Unset: false (3-D pictures show no marks).
inline Hook<bool(PicDoc* window, float lon, float lat, float elevation, float& x, float& y)>
    ProjectTo3DPictureHook{"ProjectTo3DPictureHook"};
