// GIF: everything the program knows of the format. The one walk over its
// blocks (its screen, colour tables, extensions, images and their coded data),
// the size of its first picture, whether its coded data gives every pixel of
// that picture, and our own reader:
//
// Small GIF pictures (a web map tile from a server that sends GIF) read by our
// own reader in the program's own process, so that a merge of such tiles does
// not hand every tile to the decoder process.
//
// The reader gives exactly the bitmap the image library's plain reading of the
// file gives (its first picture, at the picture's own size, 1, 4 or 8 bits a
// pixel by the size of its colour table, the colour table, the transparency
// and the background colour), with one mend: the rows of an interlaced
// picture 2 to 4 rows high, which the library leaves empty past its first
// pass, are all drawn, as other readers draw them. It takes only files it is
// sure to give that bitmap for. Everything else (no colour table, a stream
// that ends early or carries a code the table does not hold, a pixel past the
// colour table, a cut file, a picture outside its screen or larger than
// kSmallPictureSide, an odd code size) is not for it: the caller hands the
// file to the decoder process as any other picture.
//
// Its work is bounded by the file: the blocks are walked once up to the
// trailer, the coded data is decoded only up to the picture's own pixels (a
// stream that runs on past them costs nothing more), and nothing is allocated
// but the bitmap (the code table is fixed). No metadata is read.
#pragma once
#include "pictureformats/formatshared.h"

#include <QByteArray>
#include <QIODevice>


// Whether the bytes start as a GIF file (either version).
bool IsGifFile(const QByteArray& bytes);

// The first picture of the GIF file of these bytes as the library's plain
// reading gives it; null when the file is not one this reader takes (it then
// goes to the decoder process). The caller releases the bitmap (FreeDib).
// (The table of types hands every small reader what the weighing kept for
// it: nothing, for a GIF.)
Dib ReadSmallGif(const QByteArray& bytes, QByteArray kept = {});

// In the decoder process, a GIF of any size the program takes whose first
// picture is interlaced and 2 to 4 rows high: read by this reader from the
// blocks up to that picture (the library would leave rows empty). Not ours
// for any other GIF, nor for one this reader does not take (the library reads
// it then).
OwnReading ReadShortInterlacedGif(QIODevice& file);

// Whether the first picture of the GIF open in file has a pixel no colour
// table gives a colour: no table of its own nor the screen's, or a colour
// index past its table (ImageMagick: "invalid colormap index"). Such a file
// is refused, never shown in colours the file does not hold. False when the
// coded data cannot be followed so far (the reading decides).
bool GifColoursPastTable(QIODevice& file);


// Whether the GIF open in file is whole but for its last byte, the trailer:
// every block up to the end of the file complete (the colour tables, each
// extension, each image's coded pixels to the empty block that ends them), at
// least one image among them, and the file ending where the next block would
// begin. Readers that want the trailer refuse such a file; its pictures are all
// there. False for a file cut inside a block, or one with its trailer.
bool GifLacksOnlyItsTrailer(QIODevice& file);
// Such a GIF read with its trailer put back (the library refuses it without);
// null for any other file.
Dib ReadGifWithItsTrailer(QIODevice& file);

// The size of a GIF's first image, the size the image library's bitmap of it
// takes (its logical screen, larger or smaller, takes no memory); empty for
// no GIF or no image.
QSize GifPictureSize(QIODevice& file);

namespace formatparts {

QSize GifSize(filebound::Bytes& b);
// FileCannotHoldPicture: the first picture's codes do not give its pixels.
bool GifCannotHold(filebound::Bytes& b, QByteArray* = nullptr);
// PictureCannotBeWhole: fewer coded bytes than the first picture's pixels need.
bool GifTooShort(filebound::Bytes& b, const QByteArray& head);

} // namespace formatparts
