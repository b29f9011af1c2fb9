// The formats of small fixed headers: PSD, IFF (ILBM and PBM), DDS, Sun
// raster, TGA, PCX, SGI, Dr. Halo CUT, WBMP (which has no magic number) and
// WebP. Everything the program knows of each: the size its header declares,
// the least bytes that header asks for and whether the file can hold its
// pixels (runs, planes, channels, colour tables), and our own readers of what
// the library reads wrong or not at all: block-coded (DXT) surfaces whose
// sides are not multiples of their 4 x 4 blocks (the library cuts them and
// shears the rows), SGI pictures of 16-bit samples, PCX pictures of four 8-bit
// planes (the library refuses them; the alpha of the four planes kept) and
// 16-colour PCX pictures of four 1-bit planes (the last column of an odd width
// drawn in one colour), PCX pictures of one row (of one or three 8-bit planes;
// the library refuses every one), colour-mapped TGA pictures (ReadTargaMapped),
// the first frame of an animated WebP (the library reads still ones).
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

QSize TargaSize(filebound::Bytes& b);
qint64 TargaBytes(const QByteArray& head);
bool TargaRunsCannotEnd(filebound::Bytes& b, const QByteArray& head);
// A colour-mapped TGA, read by our reader: its map of 8 (grey), 15, 16, 24 or 32-bit
// entries indexed from its first entry, its indices checked against the map
// however they are coded (the library misreads a map that starts past index
// 0, refuses 15-bit entries and lets an index past the map through a run).
OwnReading ReadTargaMapped(QIODevice& file);
// A colour-mapped TGA the library does not tell (a map whose first entry is
// at or past its length), told by its header: the kinds ReadTargaMapped reads.
bool IsMappedTarga(QIODevice& file, const QString& name);
QSize PcxSize(filebound::Bytes& b);
qint64 PcxBytes(const QByteArray& head);
bool PcxNotWhole(filebound::Bytes& b, const QByteArray& head);
OwnReading ReadPcxOurs(QIODevice& file);
QSize SgiSize(filebound::Bytes& b);
qint64 SgiBytes(const QByteArray& head);
OwnReading ReadSgi16(QIODevice& file);
// What an SGI picture's run-length coded rows show damaged: a row table that
// points into the header or past the file, a row whose runs do not make its
// width within its bytes (ImageMagick: "improper image header").
PictureDamage SgiDamage(filebound::Bytes& b);
QSize HaloSize(filebound::Bytes& b);
qint64 HaloBytes(const QByteArray& head);

// WBMP, told by name's extension "wbmp" (an empty name: any) when the file's
// bytes are exactly such a picture: the header (type 0, no extension headers,
// the sizes) and rows that end exactly where the file does.
bool IsWbmp(QIODevice& file, const QString& name);
bool IsPcx(QIODevice& file, const QString& name);
QSize WbmpSize(filebound::Bytes& b);
qint64 WirelessBytes(const QByteArray& head);

QSize WebpSize(filebound::Bytes& b);
OwnReading ReadWebpFirstFrame(QIODevice& file);

} // namespace formatparts
