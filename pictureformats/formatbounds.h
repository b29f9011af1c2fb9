// What a picture file declares, read by our own code from its header without the
// image library (whose header-only reading decodes some formats whole, a
// progressive JPEG among them) and without allocating anything beyond a few
// kilobytes of header (and a count for each tile of a JPEG 2000 file); and whether the file can hold the pixels it declares, for
// the formats picturecheck.h does not weigh (DDS, IFF, PICT, ICO, Sun raster,
// PSD, JPEG, JPEG 2000, PNG, GIF, HDR, XPM, XBM, JPEG-compressed TIFF).
// The checks of each family of formats are in a file of their own
// (formatbounds_parts.h lists them).
//
// Every figure is range-checked and every bound saturates (filebound::).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>

#include <FreeImage.h>

// The width and height the file's header declares for the picture the image
// library would read from it (its first image); invalid when the format is not
// one read here, the header is not readable, or a side is 0 or past INT_MAX.
// Sides may exceed the program's limit (that is what it is read for).
QSize DeclaredPictureSize(FREE_IMAGE_FORMAT fif, QIODevice& file);

// Whether DeclaredPictureSize reads the size of this format from its header
// (a file of it whose size it cannot read has a damaged header).
bool SizeIsReadFromHeader(FREE_IMAGE_FORMAT fif);

// The most bytes a pixel of the picture in file, of format fif, takes while
// the image library decodes it: its bitmap (as the header's depth makes it
// where it is read here: PNG, JPEG, BMP, GIF; else the format's most) and
// what the format's reader holds beside it (the decoded components of a JPEG
// 2000 file, the coefficients of a JPEG of several scans, a PSD's channels as
// stored).
int DecodingBytesPerPixel(FREE_IMAGE_FORMAT fif, QIODevice& file);

// Whether the file cannot hold the picture its header declares: shorter than the
// declared pixels need at the format's best compression, a coded stream (runs,
// strips, chunks, hexadecimal values, a JPEG 2000 tile's packets, a GIF's
// codes, a PNG's compressed rows) that ends before the picture does or does
// not take its data (or holds a code no coder makes), rows that do not match
// the width, or a colour table or mask that is missing. False when the file may be whole, or the
// format is not one weighed here. With rows, a PNG's compressed rows that the
// weighing inflated whole (a picture of up to about 4 MB of rows) are kept
// there, for a reader of the same bytes not to inflate them again.
bool FileCannotHoldPicture(FREE_IMAGE_FORMAT fif, QIODevice& file, QByteArray* rows = nullptr);
