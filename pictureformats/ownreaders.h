// Readers of our own for the picture files the image library reads wrong or not
// at all: block-coded (DXT) surfaces whose sides are not multiples of their
// 4 x 4 blocks (the library cuts them and shears the rows), palette bit maps of
// version 2 pictures (rows of an odd byte count drawn as stripes) and their
// 32-bit direct bit maps (rows of three components read as if of four), the
// first frame of an animated WebP (the library reads still ones), TIFF pictures
// of samples of 12 bits (or any count the library does not read) or of planes
// in tiles of their own (which the library refuses), SGI pictures
// of 16-bit samples, PCX pictures of four 8-bit planes and portable arbitrary
// maps (P7), which the library refuses (the alpha of the four planes kept), 16-colour PCX pictures of four 1-bit
// planes (the last column of an odd width drawn in one colour); BMP bit-field
// pixels of 16 bits, and of 32 bits in other masks than the library's bytes
// (it swaps or mixes their colours), each colour widened to 8 bits as
// ImageMagick widens it (the library shifts 16-bit ones up, so that white is
// drawn as 248, 252, 248).
//
// Each reader weighs the file as it goes: a picture comes out only when the file
// holds every one of its pixels (a run or a row that ends early, a table that
// points past the file, is a refusal), never with made-up pixels. They run where
// the library runs, in the decoder program under its limits, and read the file
// row by row: no copy of the whole file is made.
#pragma once

#include "pictureformats/dib.h"

#include <QIODevice>
#include <QSize>
#include <QString>

#include <FreeImage.h>

// The portable arbitrary map, a format the image library does not number: a
// number of our own beside the library's (within the range its enumeration
// holds, above every format the library knows).
inline constexpr FREE_IMAGE_FORMAT kFifPam = FREE_IMAGE_FORMAT(63);

// A picture file's format: from its content as the image library tells it, a
// portable arbitrary map from its own "P7" line, and a wireless bitmap (which has
// no magic number) from name's extension "wbmp" when the file's bytes are
// exactly such a picture. An empty name stands for a name already checked (the
// decoder is handed only the file, once the program chose it by its name): the
// bytes alone then tell a wireless bitmap.
// The file at path is opened once, as a plain file only (OpenPlainFileNoWait).
FREE_IMAGE_FORMAT PictureFileType(const QString& path, const QString& name);
// The same for a file already open (read from its start): the type of the
// very file that is weighed and decoded.
FREE_IMAGE_FORMAT PictureOpenFileType(QIODevice& file, const QString& name);
// The same for a file's whole bytes, already read.
FREE_IMAGE_FORMAT PictureBytesType(const QByteArray& bytes, const QString& name);
// The formats without the library's magic numbers, read from the file open at
// file: PAM, and WBMP when name (empty: any) says so.
FREE_IMAGE_FORMAT PictureTypeWithoutMagic(QIODevice& file, const QString& name);

// What our readers made of a file.
struct OwnReading {
    bool ours = false;    // false: a kind of file left to the image library
    Dib dib = nullptr;    // when ours: the picture (24 bits a pixel, 32 with an alpha), or null for a file not whole
};

// Reads the file (open, of format fif) when it is of a kind read here.
OwnReading ReadWithOwnReader(FREE_IMAGE_FORMAT fif, QIODevice& file);

// The size a portable arbitrary map's header declares; invalid when it has no
// readable header.
QSize PamDeclaredSize(QIODevice& file);
// Whether a portable arbitrary map cannot hold the samples its header declares
// (or has a header no whole picture has).
bool PamCannotBeWhole(QIODevice& file);

// A bitmap of 16-bit bit-field pixels as 24 bits a pixel, each colour's bits
// repeated down to 8 (5 bits of 31 give 255); dib itself for any other bitmap,
// null when the new one cannot be made. The caller releases what it gave when
// another comes back.
Dib WidenBitFields(Dib dib);
