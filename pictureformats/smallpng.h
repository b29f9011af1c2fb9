// Our own reader of the common small PNG pictures (web map tiles): the rows
// inflated once, bounded by their own size, the filters undone and the bitmap
// built as the image library's plain reading of the file builds it, without
// the library's PNG reader and without reading any metadata.
//
// It takes a file only when every part of it is plainly whole and of a kind
// whose bitmap it gives exactly as the library does (width, height, bits a
// pixel, rows in the library's channel order, colour table, transparency
// table, background colour, resolution):
// - 8-bit RGB (24 bits a pixel; with its one transparent colour, 32 bits, the
//   alpha set from it), 8-bit RGB with alpha and 8-bit grey with alpha (32
//   bits a pixel);
// - grey of 1, 4 or 8 bits (1, 4 or 8 bits a pixel over a grey table; 2 bits
//   widen to 8, as the library widens them), and 8-bit grey with its one
//   transparent level (a transparency table of 256);
// - a palette of 1, 2, 4 or 8 bits, with or without its transparency (2 bits,
//   and fewer than 8 with transparency, widen to 8 bits a pixel as the
//   library widens them);
// - 16-bit RGB, RGB with alpha, grey and grey with alpha, brought down to 8
//   bits a sample as the program brings down the library's 16-bit bitmap
//   (each sample divided by 257: 24 bits a pixel for RGB, 32 with alpha, 8
//   over a grey table for grey), without the background or resolution that
//   bitmap does not keep;
// - with or without interlacing.
// Its signature, header, palette, transparency, background, resolution, image
// data and end chunks carry their right checksums, in their places; the
// compressed rows inflate to exactly their size, end there and fill the image
// data chunks (one run of them) to their last byte. Inflating stops one byte
// past the rows' size, so a stream that runs on past its rows costs no more
// than the rows.
//
// Anything else goes on to the caller's other path, unread here:
// transparency on 16-bit samples, on grey under 8 bits or on a level past a byte, a
// gamma other than about 1/2.2 (the library corrects the samples by it), a
// profile, significant-bits or histogram chunk, a wrong checksum, a cut or
// overlong stream, a chunk out of its place, an unknown critical chunk. The
// chunks that carry only text, dates or other metadata are passed over
// unread, and so are the colour space chunks (sRGB, cHRM) and a gamma of about
// 1/2.2, by which the library changes nothing.
#pragma once
#include "pictureformats/dib.h"

#include <QByteArray>

// The bitmap of a small PNG's bytes, built by our own reader (above); null
// when the file is not one it takes (nothing said) or the bitmap cannot be
// made. The caller releases it (FreeDib). inflatedRows, when given, are the
// file's compressed rows already inflated whole (exactly their size, the
// stream ending with the last byte of the image data), as the weighing of the
// same bytes inflated them: they are taken as they are.
Dib ReadSmallPng(const QByteArray& bytes, QByteArray inflatedRows = {});
