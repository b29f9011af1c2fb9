// What the formats' files share (one file a format family, formats.h the
// table of them): the bounded arithmetic and byte reading of every weighing,
// numbers read from bytes in memory, and the pieces with which each of our
// readers writes its bitmap.
//
// Every figure is taken from a header with its range checked first, and every
// bound is worked out in 64 bits, saturating: no header value can make it wrap.
#pragma once

#include "pictureformats/dib.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>

#include <FreeImage.h>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>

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

// What our readers made of a file.
// What a file's coded data shows damaged, as a reader or a decoder found it:
// pixels it would show that the file does not hold. Such a file is refused
// with these words, never shown (PictureDamageWords).
enum class PictureDamage : int {
    None = 0,
    DataCheck,        // the compressed data fails its own check (zlib's "incorrect data check")
    CodedData,        // the coded data holds codes no coder makes (a bad Huffman code, bytes lost or added)
    BytesPastScan,    // a scan's coded data, decoded, ends before its bytes do (it fell out of step)
    EndsEarly,        // the coded data ends before the picture does
    LineLength,       // a coded line is longer or shorter than the picture's width
    RowTable,         // the table of where the rows lie points past their data
    RunPastRow,       // a run of pixels runs past the end of its row
    IndexPastTable,   // a pixel's colour index lies past the file's colour table
    FileEndsEarly,    // the file ends before the data its header declares (cut short)
    HeaderDamaged,    // its header describes no picture (values no picture has, or cut inside it)
    NotDecodable,     // its data could not be decoded, and no reader named why (damaged, or a variant not read)
};
inline constexpr int kPictureDamageKinds = int(PictureDamage::NotDecodable) + 1;

// The words naming the damage, in the user's language; fileBytes (when known,
// else -1) the file's size, where the file ends.
QString PictureDamageWords(PictureDamage damage, qint64 fileBytes = -1);

struct OwnReading {
    bool ours = false;    // false: a kind of file left to the image library
    Dib dib = nullptr;    // when ours: the picture (24 bits a pixel, 32 with an alpha), or null for a file not whole
    PictureDamage damage = PictureDamage::None;   // a file not whole: what is wrong, where the reader names it
};

namespace formatparts {

using filebound::Add;
using filebound::Bytes;
using filebound::ByteStream;
using filebound::CeilDiv;
using filebound::Mul;

// A size no header of a whole picture has (a side of 0, or past what any
// reader counts in) reads as none: the weighing refuses such a file.
QSize Sides(qint64 w, qint64 h);
// The sides of a header read (its width and height), none for no header.
template <class Header>
QSize SidesOf(const std::optional<Header>& h) { return h ? Sides(h->width, h->height) : QSize(); }
// Bytes of a row of w pixels of bits each, padded to a multiple of padBytes.
qint64 RowBytes(qint64 w, qint64 bits, qint64 padBytes);
// The 8 x 8 blocks of a w x h picture: one bit each is the least any block
// coding (JPEG's Huffman coded scans) takes.
qint64 OneBitPerBlock(qint64 w, qint64 h);

// Numbers of bytes in memory, at an offset the caller has checked.
inline int Byte(const QByteArray& b, qint64 at) { return quint8(b[qsizetype(at)]); }
inline quint32 Be16(const QByteArray& b, qint64 at) { return qFromBigEndian<quint16>(b.constData() + at); }
inline quint32 Le16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
inline quint32 Le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// n bytes at at, or fewer where the file ends.
QByteArray At(QIODevice& file, qint64 at, qint64 n);
// The next n bytes into buffer; false when the file ends first.
bool ReadNext(QIODevice& file, std::vector<char>& buffer, qint64 n);

// What our readers write their bitmaps with.
inline bool SideFits(qint64 side) { return side >= 1 && side <= MaxPixelArraySide; }

// Row top (0 the top row) of a bitmap whose rows the library keeps bottom row first.
inline BYTE* TopRow(Dib dib, int top) { return FreeImage_GetScanLine(dib, DibHeight(dib) - 1 - top); }

inline void Put(BYTE* px, int r, int g, int b)
{
    px[FI_RGBA_RED] = BYTE(r);
    px[FI_RGBA_GREEN] = BYTE(g);
    px[FI_RGBA_BLUE] = BYTE(b);
}

// What a reader answers for a file that turned out not to be whole: the bitmap
// it had begun is given back.
inline OwnReading Refused(Dib dib = nullptr, PictureDamage damage = PictureDamage::None)
{
    FreeDib(dib);
    return {true, nullptr, damage};
}

inline OwnReading Read(Dib dib) { return {true, dib}; }

// A 16-bit sample in 8 bits: divided by 257 and cut, the one rule of every
// format (as the image library's 16-bit bitmaps are brought down,
// EightBitsAChannel, and as the outside readers bring them down).
inline BYTE Sample16(quint32 v) { return BYTE(std::min<quint32>(v, 65535) / 257); }
// A sample of 0 to most in 8 bits: taken to 16 bits (rounded), then as above.
BYTE SampleOf(quint32 v, quint32 most);
// A sample of linear light (0 to 1) as the sRGB curve gives it for a
// display, as ImageMagick brings its linear colours to sRGB.
double SrgbFromLinear(double v);

} // namespace formatparts
