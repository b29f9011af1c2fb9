// Small helpers shared by the overlay drawings.
#pragma once

#include "picture/picdoc.h"   // FrameOfPicture

#include "geo/corners.h"

class PicDoc;

