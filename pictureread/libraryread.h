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
// (its coded data as its row walks it, PictureDataDamage; the library's
// messages on its decoding, LibraryMessagesDamage; a colour index past its
// table; coded data that ends early) sets *damage (when given) to what.
Dib LoadDibOfType(const QString& path, FREE_IMAGE_FORMAT fif, bool* reported = nullptr, PictureDamage* damage = nullptr);
// The size its header declares, as LoadDibOfType weighs it.
QSize DeclaredSize(const QString& path, FREE_IMAGE_FORMAT fif);


// Whether the memory LoadDibFromFile weighs a picture against is its bitmap
// alone (true: the decoder process, which makes the bitmap and sends it, no
// pixel array beside it) or its bitmap and a pixel array (the default: the
// picture operations read a window's bitmap into one).
void WeighBitmapsAlone(bool alone);
QString PictureTooLargeText(const QString& path, int width, int height);
// The same without a size (no header the program reads gave one).
QString PictureTooLargeText(const QString& path);

// The size a picture file's header claims, read without decoding a pixel;
// invalid when the file is no picture the program reads or its header is bad.
QSize PictureFileSize(const QString& path);
