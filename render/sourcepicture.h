// The map picture of the current map: finding it (or offering to draw it) before
// an operation takes colours or positions from it.
#pragma once

// Makes SourcePicture the picture that shows the current map (PictureShowsMap):
// the active window when it does, else the first open picture that does, in the
// order they were opened. When none does, asks whether to draw one; Yes draws the
// map into one new picture (closed again when nothing could be drawn into it) and
// answers DrawMap's answer, No answers false and leaves SourcePicture empty.
bool EnsureSourcePicture();
