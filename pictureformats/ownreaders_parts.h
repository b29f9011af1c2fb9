// What our own picture readers share (ownreaders.cpp, and the TIFF reader in
// ownreaders_tiff.cpp): the checks and pixel writing every reader uses, and the
// readers that live in files of their own.
#pragma once

#include "pictureformats/ownreaders.h"

#include <QIODevice>

namespace ownparts {

inline bool SideFits(qint64 side) { return side >= 1 && side <= MaxPixelArraySide; }

// Row top (0 the top row) of a bitmap whose rows the library keeps bottom row first.
inline BYTE* TopRow(Dib dib, int top) { return FreeImage_GetScanLine(dib, DibHeight(dib) - 1 - top); }

inline void Put(BYTE* px, int r, int g, int b)
{
    px[FI_RGBA_RED] = BYTE(r);
    px[FI_RGBA_GREEN] = BYTE(g);
    px[FI_RGBA_BLUE] = BYTE(b);
}

// What a reader answers for a file that turned out not to be whole: the bitmap
// it had begun is given back.
inline OwnReading Refused(Dib dib = nullptr)
{
    FreeDib(dib);
    return {true, nullptr};
}

inline OwnReading Read(Dib dib) { return {true, dib}; }

// A 16-bit sample in 8 bits, rounded to the nearest.
inline BYTE Sample16(quint32 v) { return BYTE((v * 255 + 32767) / 65535); }

// TIFF pictures of the layouts and samples the library reads wrong or not at
// all (not ours for any other TIFF).
OwnReading ReadTiffLayouts(QIODevice& file);

}  // namespace ownparts
