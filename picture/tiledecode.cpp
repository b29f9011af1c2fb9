#include "picture/tiledecode.h"

#include "picture/formatbounds.h"
#include "picture/imagelibrary.h"
#include "picture/picturecheck.h"
#include "picture/picturedecoder.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <climits>

namespace {

// The format by the file's first bytes, as the library tells them apart; the
// two formats taken here only.
FREE_IMAGE_FORMAT SmallFormat(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return FIF_PNG;
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")))
        return FIF_JPEG;
    return FIF_UNKNOWN;
}

// The start-of-scan markers of a JPEG's bytes. Coded data never holds one: a
// 0xFF byte there is followed by a stuffed 0 or a restart marker.
int JpegScans(const QByteArray& bytes)
{
    int scans = 0;
    for (qsizetype at = bytes.indexOf("\xFF\xDA"); at >= 0; at = bytes.indexOf("\xFF\xDA", at + 2))
        ++scans;
    return scans;
}

// The file's bytes when it is no longer than the in-process bound; empty
// otherwise.
QByteArray SmallFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kSmallPictureBytes)
        return {};
    // Read to at most one byte past the bound: a file that grew meanwhile is
    // no small picture.
    QByteArray bytes = file.read(kSmallPictureBytes + 1);
    return bytes.size() > kSmallPictureBytes ? QByteArray() : bytes;
}

// The sides the library's own header reading finds in the bytes, no pixel
// decoded; invalid when it refuses them. Our header reading and the library's
// may part where a file strays from the format (the JPEG reader passes over
// bytes between segments that a plain walk of the segments takes for one), and
// the library decodes the frame it finds.
QSize LibrarySides(const QByteArray& bytes, FREE_IMAGE_FORMAT fif)
{
    if (!ImageLibraryLoaded())
        return {};
    BYTE* data = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.constData()));
    FIMEMORY* stream = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    if (!stream)
        return {};
    ImageLibraryMessages messages;
    QSize sides;
    if (Dib header = FreeImage_LoadFromMemory(fif, stream, FIF_LOAD_NOPIXELS)) {
        sides = QSize(int(std::min<unsigned>(FreeImage_GetWidth(header), INT_MAX)),
                      int(std::min<unsigned>(FreeImage_GetHeight(header), INT_MAX)));
        FreeDib(header);
    }
    FreeImage_CloseMemory(stream);
    return sides;
}

// The bitmap of bytes already weighed; null when the library refuses it, and
// null with *wide set when its samples are not 8 bits a channel (those go to
// the decoder process, which brings them down as a window keeps them).
Dib DecodeWeighed(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, bool* wide)
{
    *wide = false;
    if (!ImageLibraryLoaded())
        return nullptr;
    // The library only reads from a stream it is given to load from.
    BYTE* data = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.constData()));
    FIMEMORY* stream = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    if (!stream)
        return nullptr;
    ImageLibraryMessages messages;
    Dib dib = FreeImage_LoadFromMemory(fif, stream, 0);
    FreeImage_CloseMemory(stream);
    if (!dib)
        return nullptr;
    // As a picture file is opened: a JPEG whose reading drew a remark is
    // decoded once more to tell whether every pixel was in the file.
    if (fif == FIF_JPEG && !messages.Texts().isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!JpegDecodesWhole(buffer)) {
            FreeDib(dib);
            return nullptr;
        }
    }
    *wide = FreeImage_GetImageType(dib) != FIT_BITMAP;
    if (*wide || DibWidth(dib) > kSmallPictureSide || DibHeight(dib) > kSmallPictureSide) {
        FreeDib(dib);
        return nullptr;
    }
    return dib;
}

}  // namespace

bool SmallPictureDecodesInProcess(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kSmallPictureBytes)
        return false;
    const FREE_IMAGE_FORMAT fif = SmallFormat(bytes);
    if (fif == FIF_UNKNOWN)
        return false;
    if (fif == FIF_JPEG && JpegScans(bytes) > kSmallJpegMostScans)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = DeclaredPictureSize(fif, buffer);
    if (!declared.isValid() || declared.width() < 1 || declared.height() < 1 ||
        declared.width() > kSmallPictureSide || declared.height() > kSmallPictureSide)
        return false;
    buffer.seek(0);
    if (PictureCannotBeWhole(fif, bytes))
        return false;
    buffer.seek(0);
    if (FileCannotHoldPicture(fif, buffer))
        return false;
    // Last, as it costs most: the frame the library will decode is the one
    // weighed.
    return LibrarySides(bytes, fif) == declared;
}

Dib DecodeSmallPicture(const QString& path)
{
    const QByteArray bytes = SmallFileBytes(path);
    if (SmallPictureDecodesInProcess(bytes)) {
        bool wide = false;
        Dib dib = DecodeWeighed(bytes, SmallFormat(bytes), &wide);
        if (!wide)
            return dib;   // the picture, or a file the library refused
    }
    return DecodePictureQuietly(path);
}

bool LoadSmallPictureToPixels(const QString& path, PixelArray& pixels)
{
    Dib dib = DecodeSmallPicture(path);
    const bool ok = dib && DibToPixels(dib, pixels, false);
    FreeDib(dib);
    return ok;
}
