// BMP, and the icons (ICO) that hold its pictures: everything the program knows
// of them. The size a header declares (its info header, the first icon's
// picture), whether the file can hold its rows (stored whole, run-length coded,
// an icon's rows and mask), and our own readers of them:
//
// Our own readers of BMP pictures: of run-length coded ones (4 and 8 bits a pixel). A
// stream may skip pixels (a move, the end of a row, the end of the picture
// before its last row is full): every pixel it skips is the first colour of
// the picture's table, as other readers show it, never what the memory under
// the bitmap held before (the image library leaves skipped pixels unwritten).
#pragma once

#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QString>

#include <bit>



// Reads the file (open, a BMP) when its pixels are run-length coded: a bitmap
// of 4 or 8 bits a pixel with the file's colour table, as the image library
// makes it; null (ours) when the stream ends before the end of the picture;
// not ours for any other BMP.
OwnReading ReadBmpRuns(QIODevice& file);

// The bitmap of a small BMP's bytes (sides up to kSmallPictureSide) whose
// rows are stored as they are, built as the image library builds it (rows
// bottom-up to a 4-byte boundary, its colour table, its resolution): a
// Windows info header of 40 bytes (the library reads none of the later ones),
// one plane, 1, 4, 8 or 24 bits a pixel uncoded, or 32 bits uncoded or in the
// usual bit fields (blue, green and red bytes), the rows stored bottom-up or
// top-down, the colour table within the header's room, and every padded row
// within the bytes. Null for any other file (nothing said): the caller's
// other path reads it.
// (The table of types hands every small reader what the weighing kept for
// it: nothing, for a BMP.)
Dib ReadSmallBmp(const QByteArray& bytes, QByteArray kept = {});

// The map picture the engine drew: a BMP file the program asked it for, read
// here in the program by our own reader, never by the picture decoder, so that
// a map is drawn whatever became of the decoder. Only the bitmaps the engine
// writes are taken: uncompressed, 24 or 32 bits a pixel, rows bottom-up or
// top-down, sides 1 to MaxPixelArraySide, every row in the file. A 24-bit
// bitmap, or null: *unreadable is then set when the file is no such bitmap,
// cleared when memory ran short (said already, ReportNotEnoughMemory).
Dib ReadMapBitmap(const QString& path, bool* unreadable = nullptr);


// A BMP the image library cannot decode (some newer variants, with a version
// 4 or 5 header, which it recognises), read by the toolkit's reader from the
// open file; a file that lacks only the padding after its last row is read
// as if it had it. Null when the toolkit cannot read it either.
Dib ReadBmpWithToolkit(QIODevice& file);
// Where the rows of a BMP stored whole end, the last row's padding included:
// the length a reader that wants that padding needs; 0 when the header gives
// no such length (run-length coded rows, no BMP header).
qint64 BmpPaddedRowsEnd(const QByteArray& head);

// A bitmap of 16-bit bit-field pixels as 24 bits a pixel, each colour's bits
// repeated down to 8 (5 bits of 31 give 255); dib itself for any other bitmap,
// null when the new one cannot be made. The caller releases what it gave when
// another comes back.
Dib WidenBitFields(Dib dib);

namespace formatparts {

// Three colour masks of a 16-bit pixel, each colour widened to 8 bits by
// repeating its bits below them (5 bits of 31 give 255, not 248).
class BitFields {
public:
    BitFields(quint32 red, quint32 green, quint32 blue) : masks_{red, green, blue}
    {
        for (int k = 0; k < 3; ++k) {
            shift_[k] = masks_[k] ? std::countr_zero(masks_[k]) : 0;
            bits_[k] = std::popcount(masks_[k]);
        }
    }
    void Put(BYTE* px, quint32 pixel) const
    {
        formatparts::Put(px, Widen(pixel, 0), Widen(pixel, 1), Widen(pixel, 2));
    }
    // Colour k (0 red, 1 green, 2 blue) of the pixel.
    int Widen(quint32 pixel, int k) const
    {
        const int bits = bits_[k];
        if (bits == 0)
            return 0;
        const quint32 v = (pixel & masks_[k]) >> shift_[k];
        if (bits >= 8)
            return int(v >> (bits - 8));
        quint32 out = 0;
        for (int at = 8 - bits; at > -bits; at -= bits)
            out |= at >= 0 ? v << at : v >> -at;
        return int(out & 0xFF);
    }

private:
    quint32 masks_[3];
    int shift_[3] = {}, bits_[3] = {};
};

// The size the BMP's info header at at declares (the file's at 14).
QSize BmpSize(filebound::Bytes& b, qint64 at);
QSize BmpFileSize(filebound::Bytes& b);
QSize IcoSize(filebound::Bytes& b);
bool IcoCannotHold(filebound::Bytes& b);
// LeastPictureFileBytes: where its rows stored whole end.
qint64 BmpLeastBytes(const QByteArray& head);
// PictureCannotBeWhole: run-length coded rows that end before the picture.
bool BmpRunsCannotEnd(filebound::Bytes& b, const QByteArray& head);
int BmpBytesPerPixel(filebound::Bytes& b);
// The colours the header says the table holds; -1 for room for every index.
qint64 BmpTableColours(filebound::Bytes& b);
// FileCannotHoldPicture: a pixel's index past those colours, in rows stored
// whole or run-length coded, in every version of the header.
// What a BMP's rows show damaged: a run past the end of its row, codes that
// end before the picture does, a colour index past the table its header
// tells (rows stored whole or run-length coded).
PictureDamage BmpDamage(filebound::Bytes& b);
// Our readers of what the library reads wrong: run-length coded rows, bit fields.
OwnReading ReadBmpOurs(QIODevice& file);
// An icon whose first picture is of 1, 2, 4 or 8-bit indices into a table of
// fewer colours than they reach (its header's colours used): read with that
// table, its rows after it, as ImageMagick reads it; a pixel past the table
// refuses it. Not ours for any other icon.
OwnReading ReadIcoPalette(QIODevice& file);

} // namespace formatparts
