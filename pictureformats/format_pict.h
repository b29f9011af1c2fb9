// PICT (Macintosh pictures of version 2, after their 512-byte file header):
// everything the program knows of the format. The frame its header declares,
// whether the file holds its opcodes and the pixels of its bit maps, and our
// own reader of the bit maps the library reads wrong: palette bit maps (rows
// of an odd byte count drawn as stripes) and 32-bit direct bit maps (rows of
// three components read as if of four).
#pragma once

#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QSize>

namespace formatparts {

QSize PictSize(filebound::Bytes& b);
bool PictCannotHold(filebound::Bytes& b);
// A picture of one bit map of those kinds; not ours for any other picture.
OwnReading ReadPict(QIODevice& file);

} // namespace formatparts
