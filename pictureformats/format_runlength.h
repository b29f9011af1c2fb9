// The run-length coded raster formats of small fixed headers: TGA, PCX, SGI
// and Dr. Halo CUT. Everything the program knows of each: the size its header
// declares, the least bytes that header asks for and whether its runs can
// fill the picture, and our own readers of what the library reads wrong or
// not at all: colour-mapped TGA pictures (ReadTargaMapped), SGI pictures of
// 16-bit samples and their rows' runs weighed (SgiDamage), PCX pictures of four
// 8-bit planes (the library refuses them; the alpha of the four planes kept)
// and 16-colour PCX pictures of four 1-bit planes (the last column of an odd
// width drawn in one colour), PCX pictures of one row (of one or three 8-bit
// planes; the library refuses every one), and of every layout of planes and
// depths.
#pragma once

#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QSize>
#include <QString>

namespace formatparts {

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
// What an SGI picture's run-length coded rows show damaged: a row past the end
// of the file (ending early), a row table that points into the header, a row
// whose runs do not make its width within its bytes (ImageMagick: "improper
// image header").
PictureDamage SgiDamage(filebound::Bytes& b);
QSize HaloSize(filebound::Bytes& b);
qint64 HaloBytes(const QByteArray& head);
bool IsPcx(QIODevice& file, const QString& name);

} // namespace formatparts
