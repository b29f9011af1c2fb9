// Opening pictures into picture windows: a picture file with its companion, a
// reload of a file already shown, a new empty window for a drawing, and a blank
// copy of a window.
#pragma once

#include <QString>
#include <cstdint>

class PicDoc;

// The number of the last new empty picture; grows by one per new picture and is
// never reset while the program runs.
extern int16_t NewPictureCounter;

// The world map window's caption; such a window is never reused for a file.
extern const QString PictureWorldMapCaption;

// Opens path (a picture file, or "" for a new empty picture) in a picture window:
// the window that already shows the file is reloaded, otherwise a new one is
// made. kind: the kind to give the window; negative = load nothing, the window
// ends as kind 1. hidden leaves the window hidden. Answers the window, or null
// when a named file is not found and kind is not negative, or gives no picture
// (said so): no window is then made, and a window already showing the file stays
// as it was. The path keeps its
// spelling (only quotes and outer blanks are removed); files already shown are
// found by their absolute path compared without case.
PicDoc* OpenPicture(const QString& path, int16_t kind, bool hidden);

// A new empty window of the same size, kind, source and corners as window, with
// a white bitmap, made SourcePicture.
void NewPictureLike(PicDoc* window);

// A picture window an operation has just made (a copy, a 3-D, stereo or
// observation picture): shown in front of the others, made the main window's
// active window (also once a dialog that ran the operation closes) and
// SourcePicture. Every operation that makes a picture ends with it, so they all
// leave the new picture the same way. Nothing for a window already closed.
void ShowMadePicture(PicDoc* window);
