// PNG: everything the program knows of the format.
//
// Its parts, read by our own code (written once for every reader of them:
// the weighing, our own reader of small PNGs and the copy without metadata
// the library decodes in the program, tiledecode.cpp):
// - the walk over its chunks (PngChunks), from just after the signature;
// - the passes of its rows (PngPasses: one, or Adam7's seven) and their bytes;
// - the inflating of its compressed rows to at most their size and one byte
//   more (RowsInflater): a stream that gives that byte runs on past its rows,
//   and one that runs on costs no more than the rows.
//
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
// profile, significant-bits or histogram chunk, a wrong checksum, a cut or
// overlong stream, a chunk out of its place, an unknown critical chunk. The
// chunks that carry only text, dates or other metadata are passed over
// unread, and so are the colour space chunks (sRGB, cHRM) and a gamma (gAMA):
// the samples are read as they are stored, as ImageMagick and GDAL read them
// (the library is told to leave them so too, PictureLoadFlags).
#pragma once

#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"

#include <QByteArray>
#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>


// The bitmap of a small PNG's bytes, built by our own reader (above); null
// when the file is not one it takes (nothing said) or the bitmap cannot be
// made. The caller releases it (FreeDib). inflatedRows, when given, are the
// file's compressed rows already inflated whole (exactly their size, the
// stream ending with the last byte of the image data), as the weighing of the
// same bytes inflated them: they are taken as they are.
Dib ReadSmallPng(const QByteArray& bytes, QByteArray inflatedRows = {});

// Our reader of PNG pictures of 16-bit samples in the decoder (grey or RGB
// with one transparent colour too, made RGB with an alpha as the library
// makes it; without a palette; the other chunks the small reader leaves to
// the library left to it too): the rows inflated and unfiltered one at a time,
// each brought down to 8 bits a sample as the small reader brings them down,
// into the bitmap the library's reading would have after the program brought
// it down; the samples as stored are never held whole, so a large picture
// takes its 8-bit bitmap and a few rows. Not ours (nothing made) for any
// other file, or one whose chunks, checksums or rows are not plainly whole
// (the library then reads it, and refuses it or not as before).
OwnReading ReadWidePng(QIODevice& file);

// The PNG's signature and chunks into a copy with its critical chunks and the
// ancillary ones that set its pixels' values: what the library decodes of a
// small PNG in the program (tiledecode.h). Empty when its rows cannot be
// weighed or inflate to more than their size.
QByteArray PngWithoutMetadata(const QByteArray& in);

// The fields of a PNG's header (the 13 bytes of its header chunk).
struct PngHeaderFields {
    int width = 0, height = 0, depth = 0, colour = 0;
    bool interlaced = false;
    int channels = 0;
    int BitsPerPixel() const { return channels * depth; }
};
// The header of a small PNG (sides 1 to kSmallPictureSide) of a depth its
// colour type allows, of the one compression and filtering and interlaced or
// not: the header our reader and the copy without metadata take; false for
// any other.
bool ReadSmallPngHeader(const unsigned char* data, PngHeaderFields& h);





inline constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// ---- the chunks ----

struct PngChunk {
    qint64 at = 0;          // its length field
    quint32 length = 0;     // its data's length, as declared
    char type[4] = {};
    qint64 held = 0;        // the bytes of its data the file holds (fewer than length when cut)
    bool cut = false;       // the file ends inside it (its checksum included)
    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
    bool Critical() const { return type[0] >= 'A' && type[0] <= 'Z'; }
    qint64 DataAt() const { return at + 8; }
};

// Bytes in memory as the walk reads them (filebound::Bytes reads a file alike).
class PngMemory {
public:
    explicit PngMemory(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 Size() const { return bytes_.size(); }
    QByteArray At(qint64 at, qint64 n) const
    {
        return at < 0 || at >= Size() || n <= 0 ? QByteArray() : bytes_.mid(qsizetype(at), qsizetype(n));
    }

private:
    const QByteArray& bytes_;
};

// Whether a chunk's type is four letters (any other is no chunk's).
bool PngTypeLetters(const char* type);

// The chunks of a PNG one after another, read from a Source (At(at, n) and
// Size(), as filebound::Bytes and PngMemory give them). The walk stops after
// the end chunk (Ended), after a chunk the file ends inside (its cut set),
// where fewer than a chunk head's 8 bytes are left, and at a head no chunk
// has: a length past 2^31 - 1 or a type not of four letters (Damaged).
template <class Source>
class PngChunks {
public:
    explicit PngChunks(Source& source) : source_(source) {}

    std::optional<PngChunk> Next()
    {
        if (stopped_)
            return std::nullopt;
        const qint64 size = source_.Size();
        const QByteArray head = source_.At(at_, 8);
        if (head.size() < 8) {
            stopped_ = true;
            return std::nullopt;
        }
        PngChunk c;
        c.at = at_;
        c.length = quint32(quint8(head[0])) << 24 | quint32(quint8(head[1])) << 16 | quint32(quint8(head[2])) << 8 |
                   quint32(quint8(head[3]));
        std::memcpy(c.type, head.constData() + 4, 4);
        if (c.length > 0x7FFFFFFFu || !PngTypeLetters(c.type)) {
            damaged_ = stopped_ = true;
            return std::nullopt;
        }
        c.cut = at_ + 12 + qint64(c.length) > size;
        c.held = std::min<qint64>(c.length, std::max<qint64>(size - at_ - 8, 0));
        at_ += 12 + qint64(c.length);
        ended_ = c.Is("IEND");
        stopped_ = ended_ || c.cut;
        // The image data: one run of chunks.
        if (c.Is("IDAT")) {
            secondDataRun_ = secondDataRun_ || dataDone_;
            inData_ = true;
        } else if (inData_) {
            inData_ = false;
            dataDone_ = true;
        }
        return c;
    }
    bool Ended() const { return ended_; }
    bool Damaged() const { return damaged_; }
    // Image data chunks came after a chunk of another type that followed image data.
    bool SecondDataRun() const { return secondDataRun_; }
    // The image data's run is over (a chunk of another type followed it).
    bool DataDone() const { return dataDone_; }

private:
    Source& source_;
    qint64 at_ = 8;
    bool stopped_ = false, ended_ = false, damaged_ = false;
    bool inData_ = false, dataDone_ = false, secondDataRun_ = false;
};

// ---- the passes of the rows ----

// The first column and row of each of Adam7's seven passes, and their steps.
inline constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

struct PngPass {
    int x0 = 0, y0 = 0, dx = 1, dy = 1;
    qint64 width = 0, height = 0;
    qint64 rowLength = 0;   // packed samples, without the filter byte
    qint64 Bytes() const { return height * (rowLength + 1); }
};

// The passes of a picture's rows (the one of a picture without interlacing,
// else Adam7's that hold pixels), each row its filter byte and packed samples.
std::vector<PngPass> PngPasses(qint64 width, qint64 height, int bitsPerPixel, bool interlaced);
// The bytes of all the passes' rows: what the compressed rows inflate to.
qint64 PngRowsBytes(qint64 width, qint64 height, int bitsPerPixel, bool interlaced);

// ---- the compressed rows ----

// Inflates a zlib stream fed piece by piece to at most `most` bytes and one
// more: into out (room for most + 1 bytes) or, with out null, counted only.
class RowsInflater {
public:
    explicit RowsInflater(qint64 most, unsigned char* out = nullptr);
    ~RowsInflater();
    RowsInflater(const RowsInflater&) = delete;
    RowsInflater& operator=(const RowsInflater&) = delete;

    // Feeds the stream's next bytes; false once it is damaged, has given more
    // than `most`, or has bytes after its end.
    bool Feed(const unsigned char* data, qint64 size);
    qint64 Given() const { return given_; }
    bool Ended() const { return ended_; }
    bool Longer() const { return longer_; }
    bool Damaged() const { return damaged_; }
    // Damaged where its data failed zlib's own check of it.
    bool FailedCheck() const { return failedCheck_; }
    bool Trailing() const { return trailing_; }

private:
    z_stream z_{};
    qint64 most_;
    unsigned char* out_;
    std::unique_ptr<unsigned char[]> scratch_;
    qint64 given_ = 0;
    bool ok_ = false, ended_ = false, longer_ = false, damaged_ = false, trailing_ = false, failedCheck_ = false;
};


namespace formatparts {

// ---- the weighing ----

struct PngHeader {
    qint64 width = 0, height = 0, bitsPerPixel = 0;
    int depth = 0, colour = 0;
    bool interlaced = false;
};
bool IsPngAt(filebound::Bytes& b, qint64 at);
QSize PngSizeAt(filebound::Bytes& b, qint64 at);
std::optional<PngHeader> PngHeaderOf(filebound::Bytes& b);
QSize PngSize(filebound::Bytes& b);
// Whether the file cannot hold its rows (formats.h, FileCannotHoldPicture):
// among them compressed rows that, inflated as far as they are weighed, fail
// zlib's check or hold codes no deflate coder makes, the rows whole or not
// (the library stops reading once it has its rows). With damage, that is
// named there.
bool PngCannotHold(filebound::Bytes& b, QByteArray* keep = nullptr);
bool PngCannotHold(filebound::Bytes& b, QByteArray* keep, PictureDamage* damage);
// What the weighing found damaged in a PNG's compressed rows.
PictureDamage PngDamage(filebound::Bytes& b);
// What a PNG's compressed rows show damaged past what the weighing inflated
// (a picture of more rows than it weighs): the whole stream inflated, counted
// only, to its end (as far as twice its rows): a failed check, codes no
// deflate coder makes. None for a picture the weighing inflated whole.
PictureDamage PngStreamDamage(filebound::Bytes& b);
// The most bytes a pixel takes while the library decodes it, by its header; 0
// when the header cannot be read.
int PngBytesPerPixel(filebound::Bytes& b);
// The colours of a palette PNG's table; -1 for any other PNG.
qint64 PngTableColours(filebound::Bytes& b);
// What a message of the PNG library on a decoding names damaged: its image
// data failing zlib's check, or holding codes no deflate coder makes.
PictureDamage PngMessageDamage(const QString& text);

} // namespace formatparts
