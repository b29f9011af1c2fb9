// Our own readers of BMP pictures: of run-length coded ones (4 and 8 bits a pixel). A
// stream may skip pixels (a move, the end of a row, the end of the picture
// before its last row is full): every pixel it skips is the first colour of
// the picture's table, as other readers show it, never what the memory under
// the bitmap held before (the image library leaves skipped pixels unwritten).
#pragma once

#include "pictureformats/ownreaders.h"

#include <QIODevice>

// Reads the file (open, a BMP) when its pixels are run-length coded: a bitmap
// of 4 or 8 bits a pixel with the file's colour table, as the image library
// makes it; null (ours) when the stream ends before the end of the picture;
// not ours for any other BMP.
OwnReading ReadBmpRuns(QIODevice& file);

// The bitmap of a small BMP's bytes (sides up to kSmallPictureSide) whose
// rows are stored as they are, built as the image library builds it (rows
// bottom-up to a 4-byte boundary, its colour table, its resolution): a
// Windows info header of 40 bytes (the library reads none of the later ones),
// one plane, 1, 4, 8 or 24 bits a pixel uncoded, or 32 bits uncoded or in the
// usual bit fields (blue, green and red bytes), the rows stored bottom-up or
// top-down, the colour table within the header's room, and every padded row
// within the bytes. Null for any other file (nothing said): the caller's
// other path reads it.
Dib ReadSmallBmp(const QByteArray& bytes);

// The map picture the engine drew: a BMP file the program asked it for, read
// here in the program by our own reader, never by the picture decoder, so that
// a map is drawn whatever became of the decoder. Only the bitmaps the engine
// writes are taken: uncompressed, 24 or 32 bits a pixel, rows bottom-up or
// top-down, sides 1 to MaxPixelArraySide, every row in the file. A 24-bit
// bitmap, or null: *unreadable is then set when the file is no such bitmap,
// cleared when memory ran short (said already, ReportNotEnoughMemory).
Dib ReadMapBitmap(const QString& path, bool* unreadable = nullptr);
