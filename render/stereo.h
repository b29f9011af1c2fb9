// The red/blue stereoscopic picture of the map picture (DrawStereoView, through
// the engine's anaglyph export) and the stereo cursor: a red and a cyan square,
// one for each eye, whose horizontal offset gives the cursor a depth.
#pragma once
#include <QString>

class PicDoc;

// The program-wide stereo cursor: position in pixels of the stereo picture and
// depth d (pixels, -10 .. 30).
struct StereoCursorState {
    float x = 0;
    float y = 0;
    float d = 0;
};
extern StereoCursorState StereoCursor;

// Draws the anaglyph of the current map picture into a new picture window, as
// long operation 12; the new window becomes SourcePicture. Without the engine's
// anaglyph export no window is made and the operation is refused with
// StereoNotDrawnText on the status line.
void DrawStereoView();
QString StereoNotDrawnText();

// On a stereo picture (Source beginning with "stereo", any case) places and
// shows the four markers Shape1 at the cursor (relative: adds x, y and the depth
// step, the depth held to -10 .. 30); on any other picture hides them.
void ShowStereoCursor(PicDoc* window, float x, float y, float depthStep, bool relative);

// A picture whose Source begins with "stereo" (any case).
bool IsStereoPicture(const PicDoc* window);
