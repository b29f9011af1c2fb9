// TIFF: everything the program knows of the format. Its first directory read
// by our own code (classic or big TIFF): the size it declares, whether the
// file can hold its strips or tiles, colour map and JPEG tables; and our own
// reader of the TIFF pictures the library reads wrong or not at all: samples
// of 12 bits (or any count the library does not read, up to 32), CIE L*a*b*
// samples (shown in sRGB) and planes in tiles of their own, read through the
// TIFF library's rows and tiles.
#pragma once

#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QSize>
#include <QString>

namespace formatparts {

// From the first directory of the TIFF (classic or big). The size it declares;
// invalid when there is none, a side is 0 or past INT_MAX.
QSize TiffSize(filebound::Bytes& b);
// Whether its JPEG-coded strips or tiles (old and new style) have fewer bytes
// than a bit an 8 x 8 block, or their counts are cut.
bool TiffJpegShort(filebound::Bytes& b, QByteArray* = nullptr);
// What its coded strips or tiles show damaged, walked before any decode:
// CodedData for a PackBits run past the rows of its strip or tile (a flipped
// run's length: the decoder drops the rest of it, and the rows after it are
// out of step); None when nothing is found.
PictureDamage TiffDamage(filebound::Bytes& b);
// Whether the file cannot hold its picture: TiffJpegShort, or TiffDamage finds damage.
bool TiffCannotHold(filebound::Bytes& b, QByteArray* = nullptr);
// Whether the file cannot hold that picture: a strip or tile beyond the end of
// the file (a strip stored as it is by the bytes its rows take, whatever its
// count: the library reads them so), fewer of them than the rows need, fewer
// bytes than the pixels need
// (uncompressed, or by a scheme whose packing has a limit), a palette picture
// whose colour map is short or beyond the end, JPEG tables beyond the end.
// False when the directory cannot be read (the image library refuses such a
// file itself) or gives no bound.
bool TiffNotWhole(filebound::Bytes& b, const QByteArray& head);
// TIFF pictures of the layouts and samples the library reads wrong or not at
// all (not ours for any other TIFF).
OwnReading ReadTiffLayouts(QIODevice& file);

// Whether a message of the TIFF library under the image library means that
// pixels of the picture it read were made up: a warning when the JPEG library
// says that a strip's coded data ended before its last pixel, when a
// strip's or tile's JPEG picture is smaller than the strip or tile ("Improper
// JPEG strip/tile size"; the rest shown black), any warning of its PackBits
// decoder (a run cut short); any error but those of its
// look-up of a tag by number (which the image library asks of every tag it
// knows, the file's or not), which say nothing of the file.
bool TiffWarningMeansMadeUp(const char* module, const QString& text);
bool TiffErrorMeansMadeUp(const char* module);
// What a message of the TIFF library on a decoding names damaged: a strip's
// JPEG data corrupt or ending early, a fax line of the wrong length or a code
// word no coder makes (its warnings; the picture is shown as it came out).
PictureDamage TiffMessageDamage(const QString& text);
// What a decoding that drew remarks left damaged, where a remark tells of
// bytes the JPEG decoder passed over before a strip's restart or end marker:
// each JPEG strip or tile (with the file's tables) judged as a JPEG file of
// its own is (JpegRemarkedDamage: a writer's padding after a scan's last
// block opens, a scan decoded out of step is refused). None for remarks of
// no such bytes.
PictureDamage TiffRemarkedDamage(QIODevice& file, const QStringList& remarks);

} // namespace formatparts
