#include "pictureformats/tiledecode.h"

#include "pictureformats/formats.h"
#include "pictureformats/imagelibrary.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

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

}  // namespace

Dib DecodeCopyHere(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, bool* wide)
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
    Dib dib = FreeImage_LoadFromMemory(fif, stream, PictureLoadFlags(fif));
    FreeImage_CloseMemory(stream);
    if (!dib)
        return nullptr;
    // As a picture file is opened: a reading that drew a remark, of a type
    // whose row can tell, is checked for whether every pixel was in the file
    // (a JPEG decoded once more).
    if (const auto whole = PictureFormatOf(fif).wholeDespiteRemarks; whole && !messages.Texts().isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!whole(buffer)) {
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

QByteArray SmallPictureCopy(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, QSize declared)
{
    const auto withoutMetadata = PictureFormatOf(fif).libraryCopy;
    if (!withoutMetadata)
        return {};
    if (!declared.isValid() || declared.width() < 1 || declared.height() < 1 ||
        declared.width() > kSmallPictureSide || declared.height() > kSmallPictureSide)
        return {};
    const QByteArray copy = withoutMetadata(bytes);
    if (copy.isEmpty())
        return {};
    // Last, as it costs most: the frame the library will decode is the one
    // weighed.
    return LibrarySides(copy, fif) == declared ? copy : QByteArray();
}
