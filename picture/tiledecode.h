// Small JPEG and PNG pictures, the size of a web map tile, are decoded in the
// program's own process; every other picture goes to the decoder process
// (picturedecoder.h).
//
// Why this is safe enough, and why it is done: a web map merge reads a tile
// after a tile, and a decoder process started for each cost about 45 ms a tile
// (a 64-tile merge from the cache a third slower than before). A keeper
// process for the merge would still copy every tile's pixels through a pipe. A
// tile is only ever JPEG or PNG, and the readers of those two formats are the
// most fuzzed decoders there are, continuously, upstream. What a hostile file
// could still do to them is take memory or time, and both are bounded here by
// our own weighing before the library decodes a pixel: the sides our own
// header reading gives (at most kSmallPictureSide, so the bitmap is at most a
// few megabytes), which the library's own header reading must give too (so the
// frame it decodes is the frame weighed), the file's own length (at most kSmallPictureBytes; PNG's inflate
// and JPEG's entropy decoding are linear in it), and for JPEG the number of its
// scans (a progressive file with thousands of tiny scans would pass over every
// block thousands of times). A file that is not whole by our checks, or is
// anything else, or is larger, goes to the decoder process as any outside
// picture does. The bytes weighed are the bytes decoded: the file is read once
// into memory, so a file changed between the weighing and the decoding cannot
// slip past.
#pragma once
#include "picture/bitmaps.h"

#include <QByteArray>
#include <QString>

// The largest side of a picture decoded in the program's own process (a web
// tile has 256; a high-density tile 512).
constexpr int kSmallPictureSide = 512;
// The longest file decoded in the program's own process (a 512 x 512 PNG of
// noise with an alpha channel takes about 1 MB).
constexpr qint64 kSmallPictureBytes = qint64(3) << 19;
// The most scans a JPEG decoded in the program's own process may have (the
// usual progressive coding has ten or so).
constexpr int kSmallJpegMostScans = 64;

// Whether the file's bytes may be decoded in the program's own process: JPEG
// or PNG by their content, sides 1..kSmallPictureSide by our own header
// reading and the library's alike, at most kSmallPictureBytes, a JPEG with at
// most kSmallJpegMostScans scans, and whole by our checks of the format.
bool SmallPictureDecodesInProcess(const QByteArray& bytes);

// The picture file's bitmap, null for any refusal, nothing said (a downloaded
// tile, where no one is asked): decoded in this process when its bytes pass
// SmallPictureDecodesInProcess, else in the decoder process
// (DecodePictureQuietly).
Dib DecodeSmallPicture(const QString& path);
// The same into pixels, top-down (LoadImageToPixels for a tile).
bool LoadSmallPictureToPixels(const QString& path, PixelArray& pixels);
