// JPEG: everything the program knows of the format. Its header and scans
// weighed by our own code (the size its frame declares, whether its scans can
// fill it, code by code for a large frame), and whether it decodes to every
// pixel, by the JPEG library the image library decodes with, opened at the
// first such question as that one is.
#pragma once

#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QSize>
#include <QStringList>

#include <optional>
#include <vector>

// What a JPEG file shows damaged (asked once a decoding drew remarks, or
// before any): what the walk over every scan finds, whatever the frame's
// size (JpegScanDamage: a writer's padding after a scan's last block is
// passed over, bytes left of a scan decoded out of step are BytesPastScan);
// then, for what the walk does not follow, what decoding it (by the JPEG
// library, at an eighth of its size: every coded bit is still read) shows,
// told by the codes of the library's warnings: EndsEarly when its coded data
// ends before the last pixel (the decoder would make the rest up), when a
// progressive file ends before its last scan, or when it cannot be decoded;
// CodedData for a code of no table or a restart marker out of its turn. None for a whole file, also
// one without its end marker or with bytes after it, stray bytes between its
// segments or padding after its scans; None as well when the JPEG library
// cannot be opened, or is not the one the program was built against (no
// second opinion).
PictureDamage JpegRemarkedDamage(QIODevice& file, const QStringList& remarks);
// Whether it decodes whole, asked before any decoding.
bool JpegDecodesWhole(QIODevice& file);
// What a message of the JPEG library on a decoding (its text, as another
// reader of the library passes it on) names damaged, by the warning it is of
// in the library loaded (its own table of messages, read by code): a code of
// no table or a restart marker out of its turn (CodedData), the coded data
// ending at a marker while the decoder still needed bits (EndsEarly: the
// rest made up; a file whose end marker alone is missing is told by another
// warning, and decodes whole). Not bytes passed over before a marker, which
// may be a writer's padding (JpegRemarkedDamage tells).
PictureDamage JpegMessageDamage(const QString& text);
// Whether a message of the JPEG library tells of bytes it passed over before a
// restart marker or the end marker.
bool JpegPassedOverScanBytes(const QString& text);
// Whether a message of the JPEG library tells that its data ended before the
// end marker (the decoder made up the rest of the scan it was in).
bool JpegDataEndedEarly(const QString& text);
// Whether a JPEG file does not end with its end marker (a file cut short
// does not): whether it decodes whole is then asked before it is decoded.
bool JpegEndsShort(QIODevice& file);

// The JPEG's segments and coded data, read forward as the format lays them
// out, into a copy without its application (APPn) and comment segments: what
// the library decodes of a small JPEG in the program (tiledecode.h). Empty
// when the segments do not walk or there are more than kSmallJpegMostScans
// scans.
QByteArray JpegWithoutMetadata(const QByteArray& in);

// A small JPEG's copy (JpegWithoutMetadata) decoded in the program by the
// JPEG library the image library decodes with, as the image library decodes
// it with the program's flags (the accurate transform, smooth colour), its
// grey pictures as 8-bit grey and its colour ones as 24-bit, with the density
// its JFIF segment gives, its colours put in the bitmap's order by the
// library and every row read at once. *remarks: the text of each warning the
// library gave (the words the image library passes on), for the same verdict
// (DecodeCopyHere). Nothing when the library cannot be opened or is not the
// one the program was built against, when the copy's colours are not grey,
// YCbCr or RGB, is past a small picture's side, or the library failed on it:
// the image library's reading then tells.
// The first warning that names damage (JpegMessageDamage) ends the decoding,
// as does a file that ends before its last scan (EndsEarly), before a row is
// made; a decoding that drew another remark is judged by the walk over its
// scans as the decoder process judges a file's (ReadJpegRows): the bitmap is
// then null, *damage (when given) naming it. The remarks are judged already.
std::optional<Dib> DecodeSmallJpegCopy(const QByteArray& copy, QStringList* remarks, PictureDamage* damage = nullptr);
// A JPEG file of any size decoded so in the decoder process (its readOurs):
// a file cut short has its scans walked first (JpegScanDamage), as the image
// library's decoding of one is preceded; a decoding stops at the damage above;
// one that drew another remark (bytes passed over, its end marker missing)
// is kept only where the walk finds none. Not ours where the reading above
// does not take it (CMYK and other colours, no memory for its bitmap, a
// failure of the library): the image library reads it then.
OwnReading ReadJpegRows(QIODevice& file);

namespace formatparts {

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
// What makes the JPEG unable to hold its frame (None: nothing found):
// EndsEarly for fewer bytes than a bit an 8 x 8 block, a Huffman coded scan
// with fewer bits than the blocks it codes take at the least, a component no
// scan codes (its DC coefficients), or scans past those bounds; and, walking
// code by code a Huffman coded scan that codes blocks whole (sequential, or a
// progressive first pass at DC) in a frame past kJpegWalkedFromPixels:
// EndsEarly for data that ends before its last block, BytesPastScan for whole
// bytes left once its last block (or a restart interval's) is decoded after
// bits that are no encoder's fill (the decoding out of step with the bytes),
// CodedData for a code of no table or a
// restart marker out of its turn. Bytes between segments (a writer's stray
// ones) are passed over as the decoder passes over them, and so is a
// writer's padding after a scan's last block (or a restart interval's), after
// the encoder's fill bits. A progressive file cut short (no end marker) whose
// scans never bring every coefficient to its last bit: EndsEarly.
PictureDamage JpegDamage(filebound::Bytes& b);
// The most bytes a pixel takes while the library decodes it, by its frame; 0
// when the frame cannot be read.
int JpegBytesPerPixel(filebound::Bytes& b);

} // namespace formatparts
