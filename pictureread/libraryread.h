// The image library's reading of a whole picture file, with the mends of what it
// reads wrong (our own readers, pictureformats/formats.h): what the decoder
// process runs (picturedecoder.h). The program itself opens files through
// ReadPictureForUser (readpicture.h).
#pragma once
#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"

#include <QSize>
#include <QString>

#include <FreeImage.h>

// Loads any picture file the image library recognises by content, in this
// process: what the picture decoder runs (picturedecoder.h); the program opens
// files through ReadPictureForUser. Null on failure.
// A file whose header claims more than MaxPixelArraySide pixels on a side is
// refused with a message (PictureTooLargeText) before any pixel is read.
// *reported is set when the loader has already told the user why (a picture
// too large for the program's arrays, or for the memory left: the not-enough-
// memory message, ReportNotEnoughMemory).
// The bitmap answered has 8 bits a channel, as a window shows it: 16-bit and
// float samples are brought down (float colours, Radiance's among them, 0 to 1
// as black to white; one channel from its least to its largest sample; 16-bit
// bit fields widened to the full range), float maps stand the right way up, and
// a GIF without its trailer or a BMP without the padding of its last row opens
// whole, as other viewers open them. The files the library reads wrong or not
// at all go to our own readers (ReadWithOwnReader, formats.h).
// The type is the file's (PictureFileType, the path's own name telling a
// wireless bitmap); LoadDibOfType takes one the caller found.
Dib LoadDibFromFile(const QString& path, bool* reported = nullptr);
// LoadDibFromFile of a file whose type the caller found (the
// decoder, which has the file but not its name). A file refused as damaged
// (its coded data as its row walks it, or the weighing, WeighingDamage; the
// library's messages on its decoding, LibraryMessagesDamage; a colour index
// past its table; coded data that ends early; our reader's or the library's
// refusal naming nothing: NotDecodable) sets *damage (when given) to what.
Dib LoadDibOfType(const QString& path, FREE_IMAGE_FORMAT fif, bool* reported = nullptr, PictureDamage* damage = nullptr);
// LoadDibOfType of the plain file open at file (the decoder, handed the open
// file and no name: it opens none), read where it stands, never reopened; path
// names it in the messages only.
class QFile;
Dib LoadDibOfOpenFile(QFile& file, FREE_IMAGE_FORMAT fif, const QString& path, bool* reported = nullptr,
                      PictureDamage* damage = nullptr);
// The size its header declares, as LoadDibOfType weighs it.
QSize DeclaredSize(const QString& path, FREE_IMAGE_FORMAT fif);
QSize DeclaredSizeOfOpenFile(QFile& file, FREE_IMAGE_FORMAT fif);


// Whether LoadDibFromFile weighs a picture against the memory left before it
// decodes it: its bitmap and a pixel array beside it (false, the default: the
// picture operations read a window's bitmap into one), or not at all (true:
// the decoder process, whose address-space limit, set from the picture's
// declared size, is its allowance; a reading that runs out of it is told as
// not enough memory, *reported set).
void WeighBitmapsAlone(bool alone);
QString PictureTooLargeText(const QString& path, int width, int height);
// The same without a size (no header the program reads gave one).
QString PictureTooLargeText(const QString& path);

// The size a picture file's header claims, read without decoding a pixel;
// invalid when the file is no picture the program reads or its header is bad.
QSize PictureFileSize(const QString& path);
