// CADRG chart frames as a merge source: the frame reader (a NITF file whose first
// image is vector-quantised with a 4 x 4 pixel codebook, plain "C4" or masked "M4")
// and the merge of every frame under the chart folder that overlaps a picture.
#pragma once
#include "picture/bitmaps.h"

#include <QString>
#include <cstdint>

class PicDoc;
class QIODevice;

inline constexpr int32_t kCadrgFrameSide = 1536;

// The bounds of the frame whose corners were read last, in degrees.
struct CadrgFrameBoundsRecord {
    float South = 0;
    float West = 0;
    float North = 0;
    float East = 0;
};
extern CadrgFrameBoundsRecord CadrgFrameBounds;

// The next n (1..8) bytes of file as an unsigned big-endian number; false, and
// nothing consumed that matters, when fewer are left.
bool ReadBigEndian(int n, QIODevice& file, quint64& out);

// Reads the frame at path when it overlaps the box (strictly) and decodes it into
// frame (1536 x 1536, white where nothing is stored). False, frame untouched, for
// anything that is not a decodable frame: no file, no image segment, corners not
// geographic or not 60 characters, no overlap, a compression other than "C4" or
// "M4", other than three colour tables, an offset or length past the file's end,
// or a stop after a subframe. CadrgFrameBounds is written once the corners are read.
bool ReadCadrgFrame(const QString& path, float minLat, float minLon, float maxLat, float maxLon, PixelArray& frame);

// Every file under AdrgFolder offered to the reader, each overlapping frame warped
// into target (Pictype 0..2) in list order by mode with MergeContrast and
// MergeBrightness, redrawn after each; then the question "Зберегти CADRG у
// зображенні?". A drive letter ("C", "C:") names no folder: nothing is listed.
void MergeCadrg(int16_t mode, PicDoc* target);
