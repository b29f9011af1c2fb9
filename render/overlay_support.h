// Small helpers shared by the overlay drawings.
#pragma once

#include "geo/corners.h"

class PicDoc;

// The window's kind, corners and drawing-area size for the corner model.
PictureFrame FrameOfWindow(const PicDoc* window);
