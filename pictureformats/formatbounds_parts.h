// The format checks behind formatbounds.h, one file a family of formats:
//   formatbounds.cpp         the four public questions, the sizes of the
//                            simple headers (portable maps, WBMP, WebP), and
//                            GIF (the first picture's coded pixels)
//   formatbounds_png.cpp     PNG (its chunks and its compressed rows), BMP, ICO
//   formatbounds_jpeg.cpp    JPEG (and whether it decodes to every pixel)
//   formatbounds_other.cpp   PSD, IFF, DDS, Sun raster, PICT; XBM, XPM, HDR (text
//                            headers)
//   formatbounds_j2k.cpp     JPEG 2000 (its tiles and their packets)
// Each family gives the size its header declares (…Size) and whether the file
// cannot hold it (…CannotHold); both read the file through filebound::Bytes.
#pragma once

#include "pictureformats/picturecheck.h"

#include <QSize>

#include <optional>

namespace formatparts {

// The bounded arithmetic and byte reading every family's weighing uses.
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

// BMP (the info header at at), ICO
QSize BmpSize(filebound::Bytes& b, qint64 at);
QSize IcoSize(filebound::Bytes& b);
bool IcoCannotHold(filebound::Bytes& b);

// PNG
struct PngHeader {
    qint64 width = 0, height = 0, bitsPerPixel = 0;
    int depth = 0, colour = 0;
    bool interlaced = false;
};
bool IsPngAt(filebound::Bytes& b, qint64 at);
QSize PngSizeAt(filebound::Bytes& b, qint64 at);
std::optional<PngHeader> PngHeaderOf(filebound::Bytes& b);
bool PngCannotHold(filebound::Bytes& b, QByteArray* keep = nullptr);

// JPEG
struct JpegFrame {
    quint32 marker = 0;   // the SOF marker, 0xC0..0xCF
    qint64 width = 0, height = 0, components = 0;
    qint64 at = 0;        // where its segment begins
};
std::optional<JpegFrame> JpegFrameOf(filebound::Bytes& b);
QSize JpegSize(filebound::Bytes& b);
// Each scan of a JPEG is a pass of the decoder over the blocks it codes, and a
// scan may take a few bytes: more scans than kMostJpegScans, more than
// kMostJpegPasses scans of one component, or scans whose blocks come to more
// than kMostJpegPasses times the frame's, are past any encoder's (a common
// progressive file makes 4 to 6 such passes; one that gives each coefficient a
// scan of its own, 64) and would hold the decoder for longer than a whole
// picture of that size takes.
inline constexpr int kMostJpegScans = 1000;
inline constexpr int kMostJpegPasses = 64;
// The frames whose scans are walked code by code: those of more pixels than a
// tile's (512 x 512). A smaller one decodes in a few milliseconds, which the
// walk would lengthen by a good part, and its decoding (in the program for a
// tile) tells data that ends early itself.
inline constexpr qint64 kJpegWalkedFromPixels = qint64(512) * 512;
// Whether the JPEG cannot hold its frame: fewer bytes than a bit an 8 x 8
// block, a Huffman coded scan with fewer bits than the blocks it codes take
// at the least, a Huffman coded scan that codes blocks whole (sequential, or a
// progressive first pass at DC) whose data ends before its last block (walked
// code by code, in a frame past kJpegWalkedFromPixels), a component no scan codes (its DC coefficients), or scans
// past those bounds.
bool JpegCannotHold(filebound::Bytes& b);

// PSD, IFF, DDS, Sun raster
QSize PsdSize(filebound::Bytes& b);
bool PsdCannotHold(filebound::Bytes& b);
QSize IffSize(filebound::Bytes& b);
bool IffCannotHold(filebound::Bytes& b);
QSize DdsSize(filebound::Bytes& b);
bool DdsCannotHold(filebound::Bytes& b);
QSize RasterSize(filebound::Bytes& b);
bool RasterCannotHold(filebound::Bytes& b);

// PICT
QSize PictSize(filebound::Bytes& b);
bool PictCannotHold(filebound::Bytes& b);

// XBM, XPM, HDR
QSize XbmSize(filebound::Bytes& b);
bool XbmCannotHold(filebound::Bytes& b);
QSize XpmSize(filebound::Bytes& b);
bool XpmCannotHold(filebound::Bytes& b);
QSize HdrSize(filebound::Bytes& b);
bool HdrCannotHold(filebound::Bytes& b);

// JPEG 2000
QSize J2kSize(filebound::Bytes& b);
bool J2kCannotHold(filebound::Bytes& b);

} // namespace formatparts
