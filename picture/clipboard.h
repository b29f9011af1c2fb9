// The clipboard and committed images: a picture box's rectangle onto the
// clipboard next to the text already there, a clipboard picture into a picture
// window, and what is drawn on a box made its lasting picture. No temporary
// files are needed: the toolkit's clipboard takes images directly, and another
// program's picture is read from its bytes as a picture file is.
//
// What runs where in a paste (ReadClipboardPicture), by the route the
// clipboard takes (ClipboardRouteFor):
//   XSelection  another program's clipboard on an X display. The interface
//               thread asks nothing of the toolkit's clipboard (which would
//               hold it for the whole transfer). One worker does it all: our
//               own X connection (platform/x11selection.h) asks the owner for
//               its forms and then for each picture form's bytes, bounded in
//               bytes (ClipboardMostBytes), ended when the transfer makes no
//               progress for kClipboardStallMs, by Стій, and when the owner
//               goes; the bytes go into a sealed file of memory, which the
//               decoder process is handed after the weighing
//               (pictureread/readpicture.h). The text beside the picture (its
//               georeference) comes the same way, bounded too.
//   InProcess   this program's own clipboard data (its copy, or every
//               clipboard of a platform without other programs: offscreen):
//               already in memory, no transfer. Its picture forms' bytes are
//               weighed and decoded as above (a sealed file, the decoder
//               process, on a worker); a picture this program put there as a
//               picture is taken as it is, never decoded.
//   Toolkit     another program's clipboard elsewhere (the toolkit gives its
//               bytes only on the interface thread): the bytes as the
//               toolkit gives them, then weighed and decoded as above.
// On no route are another program's bytes decoded in this process: the
// toolkit's own image of them (QClipboard::image, QMimeData::imageData) is
// never asked for.
#pragma once

#include "pictureformats/dib.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class PicDoc;
class PictureBox;

// Puts the rectangle at (x, y), width x height pixels, of the box on the
// clipboard as an image; height 0 takes the whole box. A text already on the
// clipboard stays offered beside the image.
void CopyPictureToClipboard(PictureBox& box, int16_t x, int16_t y, int16_t width, int16_t height);
// A picture read from the clipboard: its bitmap, and the surface that shows
// it, written aside (off the interface thread) so that a window takes it with
// no pass over its pixels there. Released with it unless taken.
class PastedPicture {
public:
    PastedPicture() = default;
    PastedPicture(Dib picture, QImage shown) : dib_(picture), shown_(std::move(shown)) {}
    PastedPicture(PastedPicture&& other) noexcept
        : dib_(std::exchange(other.dib_, nullptr)), shown_(std::move(other.shown_)), text_(std::move(other.text_))
    {
    }
    PastedPicture& operator=(PastedPicture&& other) noexcept
    {
        std::swap(dib_, other.dib_);
        std::swap(shown_, other.shown_);
        std::swap(text_, other.text_);
        return *this;
    }
    ~PastedPicture() { FreeDib(dib_); }
    // The text that came with it, where the read took it itself (another
    // program's clipboard on X; empty: none came); none: the clipboard's
    // text is to be asked.
    void SetText(const QString& text) { text_ = text; }
    const std::optional<QString>& Text() const { return text_; }
    explicit operator bool() const { return dib_ != nullptr; }
    Dib Picture() const { return dib_; }
    // The bitmap and its surface, now the caller's.
    Dib TakePicture() { return std::exchange(dib_, nullptr); }
    QImage TakeShown() { return std::exchange(shown_, QImage()); }

private:
    Dib dib_ = nullptr;
    QImage shown_;
    std::optional<QString> text_;
};

// The clipboard's picture, read whole as a picture file is read: another
// program's picture comes as a file's bytes (its "image/..." forms, in the
// order offered; a form of no picture type the program reads gives way to the
// next), weighed, routed and decoded by the picture reading pipeline in the
// decoder process, on a worker while the windows serve their events, shown in
// the status line with Стій once it lasts (the routes: above). A picture this
// program put there as a picture (its own copy) is taken as it is. Nothing is
// decoded, nor any pass made over the pixels, on the calling thread, and the
// toolkit's picture reader (and its allocation limit) is left alone. None
// when the clipboard holds no picture, or when it is not taken: *why (when
// given) then says why where nothing said it yet (a picture past the
// program's limits, MaxPixelArraySide a side, weighed from its header before
// any pixel is decoded, and the surface's pixel limit: its size and the
// limits; one no reader takes; on X: no picture offered, a transfer past its
// bytes, stalled, or whose owner went), and is left empty where the read said
// it itself (a damaged file, not enough memory) or was stopped.
PastedPicture ReadClipboardPicture(QString* why = nullptr);
// How the clipboard's picture is read (the map above): by the platform's name
// and whether this program owns the clipboard now.
enum class ClipboardRoute { InProcess, XSelection, Toolkit };
ClipboardRoute ClipboardRouteFor(const QString& platform, bool ownsClipboard);
// The most bytes a form of another program's clipboard may hold: the largest
// picture the program takes (MaxPixelArraySide a side, the surface's pixel
// limit) at kClipboardBytesPerPixel, and kClipboardHeaderBytes.
inline constexpr int kClipboardBytesPerPixel = 8;   // 16-bit samples with alpha, unpacked
inline constexpr qint64 kClipboardHeaderBytes = qint64(64) << 20;
qint64 ClipboardMostBytes();
// A transfer from another program that makes no progress for this long ends.
inline constexpr int kClipboardStallMs = 15000;
// The most bytes of the text beside another program's picture.
inline constexpr qint64 kClipboardMostTextBytes = qint64(64) << 10;
// Why a paste did nothing: the clipboard holds no picture.
QString NoClipboardPictureText();
// The name the clipboard's picture goes by in the words of its read.
QString ClipboardPictureName();
// Why a clipboard picture of width x height pixels is not taken.
QString ClipboardPictureTooLargeText(qint64 width, qint64 height);
// Takes picture as the picture of window: its box takes the picture's size
// and surface, the window keeps it as its bitmap.
void TakePastedPicture(PicDoc& window, PastedPicture picture);
// When the clipboard holds a picture the program can take (ReadClipboardPicture):
// the box takes its size and picture, and the picture window the box lies in
// keeps it as its bitmap. Nothing otherwise (false, the box and its window as
// they were, *why, when given, telling why as ReadClipboardPicture does).
bool PasteClipboardPicture(PictureBox& box, QString* why = nullptr);
// Makes what is drawn on the box its lasting picture: for a picture window's
// Picture1 the window's bitmap (PicSet), for any other box its Picture.
void CommitPictureImage(PictureBox& box);
