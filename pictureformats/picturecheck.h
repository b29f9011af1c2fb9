// Whether a picture file can hold the pixels its header declares, before any
// pixel is read or any bitmap made: a file cut short (a download stopped
// part-way, a copy to a full disk) or a header that lies (a few hundred bytes
// declaring 12000 x 12000) must not open as a picture of the declared size with
// the rest made up, nor take the memory of such a picture first.
//
// Every figure is taken from the header with its range checked first, and every
// bound is worked out in 64 bits, saturating: no header value can make it wrap.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>

#include <FreeImage.h>
#include <QtEndian>

#include <algorithm>
#include <optional>

// A bound no file can reach: the header declares more than any file holds.
inline constexpr qint64 kNoFileHolds = qint64(1) << 62;

// Saturating arithmetic on non-negative figures for the file bounds: a result beyond
// what any file holds stays kNoFileHolds, never wraps.
namespace filebound {
inline qint64 Add(qint64 a, qint64 b) { return a >= kNoFileHolds - b ? kNoFileHolds : a + b; }
inline qint64 Mul(qint64 a, qint64 b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > kNoFileHolds / b ? kNoFileHolds : a * b;
}
inline qint64 CeilDiv(qint64 a, qint64 b) { return a / b + (a % b != 0); }

// The file's bytes from an offset, read on demand (nothing is kept but the
// last block asked for).
class Bytes {
public:
    explicit Bytes(QIODevice& file) : file_(file), size_(file.size()) {}
    // The size bytes from base on, as a file of their own (a picture inside another).
    Bytes(QIODevice& file, qint64 base, qint64 size)
        : file_(file), base_(base), size_(std::clamp<qint64>(size, 0, std::max<qint64>(file.size() - base, 0))) {}
    qint64 Size() const { return size_; }
    // n bytes at at; shorter (or empty) where the file ends first.
    QByteArray At(qint64 at, qint64 n)
    {
        if (at < 0 || at >= size_ || n <= 0 || !file_.seek(base_ + at))
            return {};
        return file_.read(std::min<qint64>(n, size_ - at));
    }
    QIODevice& File() { return file_; }
    std::optional<quint32> Be32(qint64 at) { return Number<quint32>(at, true); }
    std::optional<quint32> Be16(qint64 at) { return Number<quint16>(at, true); }
    std::optional<quint32> Le32(qint64 at) { return Number<quint32>(at, false); }
    std::optional<quint32> Le16(qint64 at) { return Number<quint16>(at, false); }
    std::optional<quint32> U8(qint64 at) { return Number<quint8>(at, false); }

private:
    template <typename T>
    std::optional<quint32> Number(qint64 at, bool bigEndian)
    {
        const QByteArray b = At(at, sizeof(T));
        if (b.size() != qsizetype(sizeof(T)))
            return std::nullopt;
        return quint32(bigEndian ? qFromBigEndian<T>(b.constData()) : qFromLittleEndian<T>(b.constData()));
    }
    QIODevice& file_;
    qint64 base_ = 0;
    qint64 size_;
};

// The file's bytes read forward from an offset, a block at a time.
class ByteStream {
public:
    ByteStream(Bytes& b, qint64 at) : b_(b), at_(at) {}
    // The next byte, -1 at the end of the file.
    int Next()
    {
        if (pos_ == block_.size()) {
            block_ = b_.At(at_, 1 << 16);
            at_ += block_.size();
            pos_ = 0;
            if (block_.isEmpty())
                return -1;
        }
        return quint8(block_[pos_++]);
    }
    qint64 Position() const { return at_ - block_.size() + pos_; }
    // Passes over n bytes; false when the file ends first.
    bool Skip(qint64 n)
    {
        const qint64 to = Add(Position(), n);
        if (to > b_.Size())
            return false;
        const qint64 inBlock = std::min<qint64>(n, block_.size() - pos_);
        if (inBlock == n) {
            pos_ += int(n);
        } else {
            at_ = to;
            block_.clear();
            pos_ = 0;
        }
        return true;
    }

private:
    Bytes& b_;
    qint64 at_;
    QByteArray block_;
    int pos_ = 0;
};
} // namespace filebound

// The least number of bytes a file of format fif whose first bytes are head
// must have to hold the pixels its header declares: exact for the formats that
// store their pixels uncompressed (BMP without compression, binary PBM/PGM/PPM,
// PFM, WBMP, SGI, uncompressed TGA and PCX; the last row of a BMP without its
// padding), a
// bound no valid file falls below for the run-length coded ones (TGA, PCX,
// SGI, Dr. Halo CUT); kNoFileHolds
// for a header no whole picture has (a PCX whose lines are shorter than its
// width, sizes of zero); 0 when the header gives no such bound.
qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head);

// The width and height (sides) the text header of a portable pixmap or float
// map (the numbers after its magic, comments passed over), or the header of a
// wireless bitmap (fif FIF_WBMP), declares, read as LeastPictureFileBytes
// reads them from the file's first bytes head; false when the header does not
// give them. A signed side reads as -1.
bool HeaderSides(FREE_IMAGE_FORMAT fif, const QByteArray& head, qint64* sides);

// Whether the picture file open in file (read from wherever it is; a QBuffer
// over bytes serves too), of format fif, cannot be a whole picture: shorter than
// any picture its header could describe, a header no whole picture has, run-
// length coded pixels (BMP, TGA, PCX) that end before the picture does (a
// BMP's end code before its last row among them), an 8-bit PCX without its
// 256 colours after its lines, a GIF whose first image has fewer coded bytes
// than the densest LZW coding of its pixels takes, a size with a sign, or a
// TIFF whose strips or tiles lie beyond the file or are too few or too short
// for its declared pixels, or whose colour map or JPEG tables are short or
// beyond the file. False when the file may be whole; the image library's
// reading then decides.
bool PictureCannotBeWhole(FREE_IMAGE_FORMAT fif, QIODevice& file);

// The TIFF part, from the first directory of the TIFF (classic or big) open in
// file. The size it declares; invalid when there is none, a side is 0 or past
// INT_MAX.
QSize TiffPictureSize(QIODevice& file);
// Whether the file cannot hold that picture: a strip or tile beyond the end of
// the file, fewer of them than the rows need, fewer bytes than the pixels need
// (uncompressed, or by a scheme whose packing has a limit), a palette picture
// whose colour map is short or beyond the end, JPEG tables beyond the end.
// False when the directory cannot be read (the image library refuses such a
// file itself) or gives no bound.
bool TiffCannotBeWhole(QIODevice& file);
// Whether its JPEG-coded strips or tiles (old and new style) have fewer bytes
// than a bit an 8 x 8 block, or their counts are cut.
bool TiffJpegCannotHold(QIODevice& file);

// Where the rows of a BMP stored whole end, the last row's padding included:
// the length a reader that wants that padding needs; 0 when the header gives
// no such length (run-length coded rows, no BMP header).
qint64 BmpPaddedRowsEnd(const QByteArray& head);

// Whether the GIF open in file is whole but for its last byte, the trailer:
// every block up to the end of the file complete (the colour tables, each
// extension, each image's coded pixels to the empty block that ends them), at
// least one image among them, and the file ending where the next block would
// begin. Readers that want the trailer refuse such a file; its pictures are all
// there. False for a file cut inside a block, or one with its trailer.
bool GifLacksOnlyItsTrailer(QIODevice& file);

// The size of a GIF's first image, the size the image library's bitmap of it
// takes (its logical screen, larger or smaller, takes no memory); empty for
// no GIF or no image.
QSize GifPictureSize(QIODevice& file);

// Whether a palette bitmap decoded from the PNG or BMP open in file (of
// format fif) has a pixel whose colour index lies past the colour table the
// file holds: a PNG's palette, the colours a BMP's header says it uses. Such
// a pixel has no colour in the file (ImageMagick: "invalid colormap index"):
// the picture is refused, never shown in grey levels or black. False for a
// bitmap of another kind.
bool ColourIndexPastTable(FREE_IMAGE_FORMAT fif, QIODevice& file, FIBITMAP* dib);

// Whether a JPEG file decodes to every pixel: true for a whole file, also one
// without its end marker or with bytes after it; false when its coded data ends
// before the last pixel (the decoder would make the rest up), when a
// progressive file ends before its last scan, or when it cannot be decoded.
// True as well when the JPEG library cannot be opened (no second opinion).
bool JpegDecodesWhole(QIODevice& file);
