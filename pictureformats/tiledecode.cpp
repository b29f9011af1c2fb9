#include "pictureformats/tiledecode.h"

#include "pictureformats/format_jpeg.h"
#include "pictureformats/formats.h"
#include "pictureformats/imagelibrary.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

Dib DecodeCopyHere(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, bool* wide, PictureDamage* damage)
{
    *wide = false;
    const auto damaged = [damage](PictureDamage what, Dib dib) {
        FreeDib(dib);
        if (damage)
            *damage = what;
        return Dib(nullptr);
    };
    if (!ImageLibraryLoaded())
        return nullptr;
    ImageLibraryMessages messages;
    QStringList remarks;
    Dib dib = nullptr;
    // A JPEG is decoded by the JPEG library directly, as the image library
    // would decode it (a good part of the time of a small one is the image
    // library's row by row reading and its colours turned about).
    // Its remarks judged by it, as the decoder process judges them.
    PictureDamage judged = PictureDamage::None;
    std::optional<Dib> jpeg = fif == FIF_JPEG ? DecodeSmallJpegCopy(bytes, nullptr, &judged) : std::nullopt;
    if (judged != PictureDamage::None)
        return damaged(judged, jpeg.value_or(nullptr));
    if (jpeg) {
        dib = *jpeg;
    } else {
        // The library only reads from a stream it is given to load from.
        BYTE* data = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.constData()));
        FIMEMORY* stream = FreeImage_OpenMemory(data, DWORD(bytes.size()));
        if (!stream)
            return nullptr;
        dib = FreeImage_LoadFromMemory(fif, stream, PictureLoadFlags(fif));
        FreeImage_CloseMemory(stream);
        remarks = messages.Texts();
    }
    // A reading whose messages name damage is refused with it, in every route.
    if (const PictureDamage said = LibraryMessagesDamage(fif, remarks); said != PictureDamage::None)
        return damaged(said, dib);
    if (!dib)
        return nullptr;
    // As a picture file is opened: a reading that drew a remark, of a type
    // whose row can tell, is checked for whether every pixel was in the file
    // (a JPEG decoded once more).
    if (const auto remarked = PictureFormatOf(fif).remarkedDamage; remarked && !remarks.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (const PictureDamage found = remarked(buffer, remarks); found != PictureDamage::None)
            return damaged(found, dib);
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
    // The frame the library will decode is the one weighed. The copy is made
    // of the segments or chunks our walk read, one after the other, with no
    // byte between them that a decoder could pass over as our walk does not:
    // the library's header reading of the copy is ours of the copy (read
    // without the library, whose header reading of a progressive JPEG
    // would decode its scans once more).
    QBuffer file;
    file.setData(copy);
    return file.open(QIODevice::ReadOnly) && DeclaredPictureSize(fif, file) == declared ? copy : QByteArray();
}
