// The formats of small fixed headers but the run-length coded rasters
// (format_runlength.h): PSD, IFF (ILBM and PBM), DDS, Sun raster, WBMP (which
// has no magic number) and WebP. Everything the program knows of each: the
// size its header declares, the least bytes that header asks for and whether
// the file can hold its pixels (planes, channels, colour tables), and our own
// readers of what the library reads wrong or not at all: block-coded (DXT)
// surfaces whose sides are not multiples of their 4 x 4 blocks (the library
// cuts them and shears the rows), Sun rasters of 32 bits a pixel, the first
// frame of an animated WebP (the library reads still ones).
#pragma once

#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QSize>
#include <QString>

namespace formatparts {

QSize PsdSize(filebound::Bytes& b);
bool PsdCannotHold(filebound::Bytes& b);
QSize IffSize(filebound::Bytes& b);
bool IffCannotHold(filebound::Bytes& b);
QSize DdsSize(filebound::Bytes& b);
bool DdsCannotHold(filebound::Bytes& b);
OwnReading ReadDxt(QIODevice& file);
QSize RasterSize(filebound::Bytes& b);
bool RasterCannotHold(filebound::Bytes& b);
// What a Sun raster's pixels show damaged: an 8-bit index past a colour map of
// fewer than 256 colours (ImageMagick: "invalid colormap index").
PictureDamage RasterDamage(filebound::Bytes& b);
// A Sun raster of 32 bits a pixel (an alpha before each colour's bytes), as
// ImageMagick reads it: the library reads a row of an odd width one byte too
// long, shearing the picture.
OwnReading ReadRaster32(QIODevice& file);


// WBMP, told by name's extension "wbmp" (an empty name: any) when the file's
// bytes are exactly such a picture: the header (type 0, no extension headers,
// the sizes) and rows that end exactly where the file does.
bool IsWbmp(QIODevice& file, const QString& name);
QSize WbmpSize(filebound::Bytes& b);
qint64 WirelessBytes(const QByteArray& head);

QSize WebpSize(filebound::Bytes& b);
bool WebpCannotHold(filebound::Bytes& b);
OwnReading ReadWebpFirstFrame(QIODevice& file);

} // namespace formatparts
