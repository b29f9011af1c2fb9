// Small JPEG, PNG, GIF and BMP pictures, the size of a web map tile, are decoded in
// the program's own process, wherever they are read (a tile, a merge's source,
// the program's open: the route InProgram of readpicture.h); every other
// picture goes to the decoder process (picturedecoder.h).
//
// Why this is safe enough, and why it is done: a web map merge reads a tile
// after a tile, and a decoder process started for each cost about 45 ms a tile
// (a 64-tile merge from the cache a third slower than before); a decoder that
// serves a run still hands every picture over between two processes, which a
// busy machine makes cost more than the small picture's decoding. A keeper
// process for the merge would still copy every tile's pixels through a pipe.
// The library decodes a picture here only when it is JPEG or PNG, and the
// pixel decoders of those two formats are the most fuzzed there are,
// continuously, upstream. What a hostile file could still do to them is take
// memory or time, and both are bounded here by our own weighing before the
// library decodes a pixel: the sides our own header reading gives (at most
// kSmallPictureSide, so the bitmap is at most a few megabytes), which the
// copy the library decodes must give too (so the frame it decodes is the
// frame weighed: the copy holds the segments or chunks our walk read, each
// right after the one before, so the library's reading of its header is
// ours), the file's own length (at most
// kSmallPictureBytes; JPEG's entropy decoding is linear in it), for PNG its
// compressed rows, inflated here only up to the rows' own size and one byte
// more (a stream that runs on past its rows, a gigabyte of zeros after a
// tile's pixels, is no small picture), and for JPEG the number of its scans (a
// progressive file with thousands of tiny scans would pass over every block
// thousands of times).
//
// The common small PNGs, the GIFs and the BMPs of rows stored as they are
// never reach the library here: our own readers take them (format_png.h,
// format_gif.h, format_bmp.h), each bounded by the file's bytes and the picture's
// own pixels, and one not sure of a file leaves it to the decoder process.
//
// The library's metadata readers (Exif, ICC profiles, text, comments) never run
// here: the library decodes a copy of the file without them, made by the
// format's own file as its row in the table of types names it (libraryCopy,
// formats.h; a type without one is never decoded by the library here): a JPEG without its
// application and comment segments (a JFIF or Adobe segment, which the JPEG
// decoder itself reads for the colours, cut to its fixed fields), a PNG with
// its critical chunks and only those ancillary ones that set its pixels'
// values (transparency, gamma, colour space; the library is told to leave the
// samples as stored whatever the gamma says). The decoder process reads the
// file whole, metadata included, as every outside picture.
//
// A file that is not whole by our checks, or is anything else, or is larger,
// goes to the decoder process as any outside picture does. The bytes weighed
// are the bytes decoded: the file is read once into memory, so a file changed
// between the weighing and the decoding cannot slip past.
#pragma once
#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"

#include <QByteArray>
#include <QSize>

#include <FreeImage.h>

// The largest side of a picture decoded in the program's own process (a web
// tile has 256; a high-density tile 512).
constexpr int kSmallPictureSide = 512;
// The longest file decoded in the program's own process (a 512 x 512 PNG of
// noise with an alpha channel takes about 1 MB).
constexpr qint64 kSmallPictureBytes = qint64(3) << 19;
// The most scans a JPEG decoded in the program's own process may have (the
// usual progressive coding has ten or so).
constexpr int kSmallJpegMostScans = 64;

// The copy of a small PNG or JPEG file's bytes (declared: the size our header
// reading gives) that the library decodes in the program's own process: the
// copy without metadata (above). Empty when the file is to go to the decoder
// process: sides outside 1..kSmallPictureSide by our own header reading of
// the file or of the copy, a JPEG with more than kSmallJpegMostScans scans or segments
// that do not walk as the format lays them, a PNG whose compressed rows
// inflate to more than the rows' size. The weighing of the whole file
// (readpicture.h) comes first.
QByteArray SmallPictureCopy(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, QSize declared);

// The bitmap of such a copy; null when the library refuses it, and null with
// *wide set when its samples are not 8 bits a channel (those go to the
// decoder process, which brings them down as a window keeps them). Null with
// *damage set (when given) when the library's messages name damage
// (LibraryMessagesDamage) or its coded data ends early: refused, as the
// decoder process refuses the file.
Dib DecodeCopyHere(const QByteArray& copy, FREE_IMAGE_FORMAT fif, bool* wide, PictureDamage* damage = nullptr);
