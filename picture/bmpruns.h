// Our own reader of run-length coded BMP pictures (4 and 8 bits a pixel). A
// stream may skip pixels (a move, the end of a row, the end of the picture
// before its last row is full): every pixel it skips is the first colour of
// the picture's table, as other readers show it, never what the memory under
// the bitmap held before (the image library leaves skipped pixels unwritten).
#pragma once

#include "picture/ownreaders.h"

#include <QIODevice>

// Reads the file (open, a BMP) when its pixels are run-length coded: a bitmap
// of 4 or 8 bits a pixel with the file's colour table, as the image library
// makes it; null (ours) when the stream ends before the end of the picture;
// not ours for any other BMP.
OwnReading ReadBmpRuns(QIODevice& file);
